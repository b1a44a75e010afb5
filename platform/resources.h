// Files embedded in the program at build time, found by type and id
// (the "BINARY", "BITMAP" ... resources of the Windows build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexo {

// Empty span when the resource does not exist.
std::span<const uint8_t> FindResource(std::string_view type, int id);
bool HasResource(std::string_view type, int id);

// Called by the generated resource tables (vexo_embed_resources in CMake).
void RegisterResource(std::string_view type, int id, const uint8_t* data, size_t size);

}  // namespace vexo

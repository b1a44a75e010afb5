// Registered window messages: names map to stable ids from one table, so the
// same name gives the same id in every run (0xC000 and up, as on Windows).
#pragma once

#include <cstdint>
#include <string_view>

namespace vexo {

// Id of a registered message; a name outside the table gets the next free
// id for this run. 0 for an empty name.
uint32_t RegisterWindowMessage(std::string_view name);

}  // namespace vexo

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), as used by the device telegrams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

// Start with 0; feed the returned value back to continue over further pieces.
uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t length);

}  // namespace zem

/*
 * Computes the checksum byte by byte from a 256-entry table that is built at compile time.
 */
#include "zem/base/crc32.h"

#include <array>

namespace zem {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t length) {
    if (!bytes) return crc;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The register is the complement of the value returned, so inverting on entry and exit lets
    // calls chain; a start of 0 becomes 0xFFFFFFFF.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

}  // namespace zem

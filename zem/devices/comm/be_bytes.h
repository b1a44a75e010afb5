// Big-endian 16-bit integers and single floats inside telegram bytes, read
// and written through memcpy, never through unaligned casts.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zem {

inline int16_t ReadBe16(const uint8_t* at) {
    return static_cast<int16_t>(static_cast<uint16_t>((at[0] << 8) | at[1]));
}
inline void WriteBe16(uint8_t* at, int32_t value) {
    const auto v = static_cast<uint16_t>(value & 0xFFFF);
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v & 0xFF);
}
inline float ReadBe32f(const uint8_t* at) {
    const uint32_t bits = (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
    return std::bit_cast<float>(bits);
}
inline void WriteBe32f(uint8_t* at, float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                              static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    std::memcpy(at, bytes, 4);
}

}  // namespace zem

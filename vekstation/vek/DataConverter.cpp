/*
 * Converts between big-endian bytes and integers, singles and strings. The array versions check
 * the length through At and then use the pointer versions, which check nothing, so their caller
 * must guarantee enough bytes.
 */
#include "vekstation/vek/DataConverter.h"

#include <cstring>
#include <stdexcept>

namespace vek {

namespace {
const uint8_t* At(const TDynamicByteArray& bytes, size_t offset, size_t n) {
    // Subtracting after the first test avoids an overflow of offset + n. Five bytes with offset 4
    // and n 2 leave 1, which is less than 2, so it throws.
    if (offset > bytes.size() || bytes.size() - offset < n)
        throw std::out_of_range("DataConverter: too few bytes");
    return bytes.data() + offset;
}
}  // namespace

uint16_t BytesToWord(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

uint16_t BytesToWord(const TDynamicByteArray& bytes, size_t offset) {
    return BytesToWord(At(bytes, offset, 2));
}

uint32_t BytesToLongWord(const uint8_t* b) {
    // Without the cast, a first byte of 0x80 or more would be shifted into the sign bit of an int.
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

uint32_t BytesToLongWord(const TDynamicByteArray& bytes, size_t offset) {
    return BytesToLongWord(At(bytes, offset, 4));
}

float BytesToSingle(const uint8_t* b) {
    const uint32_t bits = BytesToLongWord(b);
    // Bytes 41 20 00 00 have exponent 130, that is 2 to the power 3, and a fraction of 1.25, which
    // makes 10.0.
    const uint32_t exponent = bits >> 23 & 0xFF;
    if (exponent == 0) return 0.0f;
    float value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);  // normal numbers, infinities and NaN as IEEE gives them
    return value;
}

float BytesToSingle(const TDynamicByteArray& bytes, size_t offset) {
    return BytesToSingle(At(bytes, offset, 4));
}

std::string BytesToString(const uint8_t* bytes, size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

std::string BytesToString(const TDynamicByteArray& bytes, size_t n) {
    return BytesToString(At(bytes, 0, n), n);
}

void AppendWord(TDynamicByteArray& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void AppendLongWord(TDynamicByteArray& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendSingle(TDynamicByteArray& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    AppendLongWord(out, bits);
}

}  // namespace vek

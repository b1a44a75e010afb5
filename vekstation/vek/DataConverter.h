// Big-endian values of the vek press protocol: readers from the start of a
// byte array and writers that append to one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

using TDynamicByteArray = std::vector<uint8_t>;

// Byte 0 * 256 + byte 1. Callers take it as signed or unsigned 16-bit.
uint16_t BytesToWord(const uint8_t* bytes);
uint16_t BytesToWord(const TDynamicByteArray& bytes, size_t offset = 0);
// Bytes 0..3, byte 0 most significant.
uint32_t BytesToLongWord(const uint8_t* bytes);
uint32_t BytesToLongWord(const TDynamicByteArray& bytes, size_t offset = 0);
// Bytes 0..3 as an IEEE 754 single. Exponent 0 (zero and subnormals) gives 0;
// exponent 255 gives the IEEE infinity or NaN.
float BytesToSingle(const uint8_t* bytes);
float BytesToSingle(const TDynamicByteArray& bytes, size_t offset = 0);
// The first n bytes, one character per byte.
std::string BytesToString(const uint8_t* bytes, size_t n);
std::string BytesToString(const TDynamicByteArray& bytes, size_t n);

// Writers: high byte first.
void AppendWord(TDynamicByteArray& out, uint16_t value);
void AppendLongWord(TDynamicByteArray& out, uint32_t value);
void AppendSingle(TDynamicByteArray& out, float value);

}  // namespace vek

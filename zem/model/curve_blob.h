// The sample blobs of a CURVES row ("ForceValues", "WayValues",
// "TORVAValues"; the CAL session's curves too): the samples in their order,
// each a 32-bit little-endian integer, nothing before or after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zem {

class CDataObject;
struct DBBlob;

namespace curve_blob {

inline constexpr size_t kSampleBytes = 4;

// The whole samples that a blob of that many bytes holds.
constexpr size_t SampleCount(size_t bytes) { return bytes / kSampleBytes; }

// The blob of the samples.
std::vector<uint8_t> Encode(const int32_t* samples, size_t count);

// The sample at a 0-based position of the whole samples.
inline int32_t SampleAt(const uint8_t* bytes, size_t position) {
    const uint8_t* b = bytes + kSampleBytes * position;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Every sample of the bytes into out, which has room for
// (count + kSampleBytes - 1) / kSampleBytes of them; a trailing part of a
// sample is read as its low bytes, the missing ones 0.
void Decode(const uint8_t* bytes, size_t count, int32_t* out);

// The row's blob of the field; null for a missing row or field, or a field
// that is no binary one.
const DBBlob* Find(const CDataObject* row, const char* field);

// Stores the samples into the row's binary field (the record is marked
// modified; a field of another type is left alone); false, nothing written,
// for a missing row or field.
bool Write(CDataObject* row, const char* field, const int32_t* samples, size_t count);
inline bool Write(CDataObject* row, const char* field, const std::vector<int32_t>& samples) {
    return Write(row, field, samples.data(), samples.size());
}

}  // namespace curve_blob

}  // namespace zem

/*
 * Turns curve samples into little-endian bytes and back, and finds or stores them as a binary
 * field of a row's record. On a little-endian host the memory already has the stored layout and is
 * copied whole; other hosts build each value byte by byte. Find and Write share one lookup, in
 * which index 0 stands for a missing row, record or name.
 */
#include "zem/model/curve_blob.h"

#include <bit>
#include <cstring>

#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem::curve_blob {

namespace {

int FieldIndex(const CDataObject* row, const char* field) {
    const CDataRecord* record = row ? row->GetRecord() : nullptr;
    return record && field && *field ? record->FindField(field) : 0;
}

}  // namespace

std::vector<uint8_t> Encode(const int32_t* samples, size_t count) {
    std::vector<uint8_t> bytes(count * kSampleBytes);
    if constexpr (std::endian::native == std::endian::little) {
        // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
        if (count) std::memcpy(bytes.data(), samples, bytes.size());
    } else {
        // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < kSampleBytes; ++k)
                bytes[kSampleBytes * i + k] =
                    static_cast<uint8_t>(static_cast<uint32_t>(samples[i]) >> (8 * k));
    }
    return bytes;
}

void Decode(const uint8_t* bytes, size_t count, int32_t* out) {
    const size_t whole = SampleCount(count);
    if constexpr (std::endian::native == std::endian::little) {
        if (count) std::memcpy(out, bytes, count);
        const size_t rest = count % kSampleBytes;
        // The copy filled only the low bytes of the last sample, so its other bytes are cleared.
        // With count 6, whole is 1 and rest is 2: bytes 2 and 3 of out[1] become 0.
        if (rest) std::memset(reinterpret_cast<uint8_t*>(out + whole) + rest, 0, kSampleBytes - rest);
    } else {
        for (size_t i = 0; i < whole; ++i) out[i] = SampleAt(bytes, i);
        if (const size_t rest = count % kSampleBytes) {
            uint32_t v = 0;
            for (size_t k = 0; k < rest; ++k)
                v |= static_cast<uint32_t>(bytes[kSampleBytes * whole + k]) << (8 * k);
            out[whole] = static_cast<int32_t>(v);
        }
    }
}

const DBBlob* Find(const CDataObject* row, const char* field) {
    const int index = FieldIndex(row, field);
    return index ? row->GetRecord()->GetBlobAt(index) : nullptr;
}

bool Write(CDataObject* row, const char* field, const int32_t* samples, size_t count) {
    const int index = FieldIndex(row, field);
    if (!index) return false;
    // The blob size has 32 bits, so four times the sample count has to fit into them.
    const auto size = static_cast<uint32_t>(count * kSampleBytes);
    if constexpr (std::endian::native == std::endian::little) {
        row->GetRecord()->SetBlobAt(index, count ? reinterpret_cast<const uint8_t*>(samples) : nullptr, size,
                                    false);
    } else {
        const std::vector<uint8_t> bytes = Encode(samples, count);
        row->GetRecord()->SetBlobAt(index, bytes.data(), size, false);
    }
    return true;
}

}  // namespace zem::curve_blob

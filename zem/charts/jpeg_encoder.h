// Baseline JPEG encoder for report pages: a 24-bit bottom-up BGR bitmap
// (rows padded to 4 bytes, bottom row first) becomes a JFIF file image in
// memory. YCbCr with 2 x 2 chroma subsampling (the top-left pixel of each
// 2 x 2 group), the standard quantisation and Huffman tables scaled by the
// quality, no restart markers. Encoding allocates nothing and uses integer
// arithmetic only; every write stays inside the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zem {

class CJpegEncoder {
public:
    // Bytes from SOI to the end of SOS.
    static constexpr size_t kHeaderSize = 623;
    // Largest width and height the frame header can carry.
    static constexpr int kMaxDimension = 65535;

    // Quality is clamped to 1..100; the tables are built here.
    explicit CJpegEncoder(int quality);

    // Row stride of the input: 3 bytes a pixel, rounded up to 4 bytes.
    static size_t RowStride(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }
    // Upper bound of the file image of a width x height picture; 0 when the
    // size cannot be encoded (above kMaxDimension).
    static size_t MaxEncodedSize(int width, int height);

    // Encodes the whole picture into out[0 .. capacity). True with *outLength
    // the bytes written. False, *outLength untouched, when pixels or out is
    // null or a side exceeds kMaxDimension (nothing written), when width or
    // height is 0 or less (after the header), when the file image does not
    // fit into capacity (nothing written past it), or when a value has no
    // Huffman code.
    bool Encode(const uint8_t* pixels, uint8_t* out, size_t capacity, int width, int height,
                size_t* outLength);
    // The same into a vector sized from MaxEncodedSize and cut to the bytes
    // written; empty on failure.
    bool Encode(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out);

    int Quality() const { return quality_; }
    int Scale() const { return scale_; }
    // Quantisation tables as written in the DQT segments, natural order.
    const uint8_t* LuminanceTable() const { return quant_[0]; }
    const uint8_t* ChrominanceTable() const { return quant_[1]; }

private:
    struct HuffTable {
        uint32_t code[256];
        uint8_t length[256];  // 0: the symbol has no code
        uint8_t bits[16];
        uint8_t values[256];
        int count;
    };

    void BuildHuffTable(HuffTable* table, const uint8_t* bits, const uint8_t* values);
    void WriteHeader(int width, int height);
    void WriteSegmentStart(uint8_t marker, int length);
    void WriteHuffSegment(uint8_t classId, const HuffTable& table);
    void LoadUnit(const uint8_t* pixels, size_t stride, int x0, int y0);
    bool EncodeBlock(int32_t* block, int table, int32_t* predictor);
    bool Emit(uint32_t bits, int length);
    void FlushBits();

    inline void PutByte(uint8_t b) {
        if (cursor_ != end_)
            *cursor_++ = b;
        else
            overflow_ = true;
    }

    int16_t quality_;
    int16_t scale_;
    // Fixed-point colour products, 16 fraction bits, offsets included.
    int32_t ry_[256], gy_[256], by_[256];
    int32_t rcb_[256], gcb_[256], bcb_[256];
    int32_t rcr_[256], gcr_[256], bcr_[256];
    // Divisors of the scaled DCT output and their reciprocals (2^32 / d,
    // rounded up), natural order; 0 luminance, 1 chrominance.
    uint16_t divisor_[2][64];
    uint32_t reciprocal_[2][64];
    uint8_t quant_[2][64];
    HuffTable dc_[2];
    HuffTable ac_[2];

    int width_ = 0;
    int height_ = 0;
    uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
    uint8_t* cursor_ = nullptr;
    uint8_t* end_ = nullptr;
    bool overflow_ = false;
    // One unit: four luminance blocks, Cb, Cr.
    int32_t blocks_[6][64];
};

}  // namespace zem

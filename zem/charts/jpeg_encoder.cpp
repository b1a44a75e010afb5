/*
 * Encodes a 24-bit bottom-up image, blue byte first, as a baseline JPEG with chrominance at half
 * resolution in both directions. The constructor derives the quantisation, colour and Huffman
 * tables from the quality, and they then serve every image. Encode writes the header, cuts the
 * image into units of 16 by 16 pixels, and for each has LoadUnit fill six blocks and EncodeBlock
 * transform, quantise and code them into the bit buffer. Cursor, bit buffer, blocks and the
 * overflow flag are members, so one encoder handles one image at a time.
 */
#include "zem/charts/jpeg_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace zem {

namespace {

// Zigzag position -> natural (row-major) index.
constexpr uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Luminance and chrominance quantisation tables of T.81 Annex K, natural order.
constexpr uint8_t kLuminanceBase[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
constexpr uint8_t kChrominanceBase[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                          24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Huffman tables of T.81 Annex K: code-length counts (lengths 1..16), then symbols.
constexpr uint8_t kDcLuminanceBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChrominanceBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The counts add up to 162, the number of symbols in the list below; BuildHuffTable copies as many
// symbols as the counts announce, so the two must change together.
constexpr uint8_t kAcLuminanceBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
// In an AC symbol the high four bits are the number of zeros skipped and the low four the bit size
// of the value after them. 0x00 ends a block and 0xF0 stands for sixteen zeros.
constexpr uint8_t kAcLuminanceValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

constexpr uint8_t kAcChrominanceBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Worst case of one coded block: DC code and bits (11 + 11), 63 AC
// coefficients of code and bits (16 + 10 each), every byte stuffed.
constexpr size_t kMaxBlockBytes = 2 * ((11 + 11 + 63 * 26 + 7) / 8);

// Fast DCT constants, 8 fraction bits.
constexpr int32_t kC4 = 181;     // 0.707106781
constexpr int32_t kC6 = 98;      // 0.382683433
constexpr int32_t kC2mC6 = 139;  // 0.541196100
constexpr int32_t kC2pC6 = 334;  // 1.306562965

// The shift rounds towards minus infinity: 100 times kC4 gives 18100 >> 8 = 70, while -100 gives
// -71.
inline int32_t Mul(int32_t v, int32_t c) { return (v * c) >> 8; }

// Arai-Agui-Nakajima forward DCT of eight values at stride s; the outputs
// stay scaled by the AAN factors, which the divisors undo.
inline void Dct8(int32_t* d, int s) {
    // All eight inputs are read into sums and differences before the first output is stored, which
    // is what lets the transform work in place.
    const int32_t t0 = d[0] + d[7 * s], t7 = d[0] - d[7 * s];
    const int32_t t1 = d[s] + d[6 * s], t6 = d[s] - d[6 * s];
    const int32_t t2 = d[2 * s] + d[5 * s], t5 = d[2 * s] - d[5 * s];
    const int32_t t3 = d[3 * s] + d[4 * s], t4 = d[3 * s] - d[4 * s];

    // The sums yield the even-numbered outputs with a single multiplication; the differences below
    // yield the odd ones.
    int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    d[0] = t10 + t11;
    d[4 * s] = t10 - t11;
    const int32_t z1 = Mul(t12 + t13, kC4);
    d[2 * s] = t13 + z1;
    d[6 * s] = t13 - z1;

    t10 = t4 + t5;
    t11 = t5 + t6;
    t12 = t6 + t7;
    const int32_t z5 = Mul(t10 - t12, kC6);
    const int32_t z2 = Mul(t10, kC2mC6) + z5;
    const int32_t z4 = Mul(t12, kC2pC6) + z5;
    const int32_t z3 = Mul(t11, kC4);
    const int32_t z11 = t7 + z3, z13 = t7 - z3;
    d[5 * s] = z13 + z2;
    d[3 * s] = z13 - z2;
    d[s] = z11 + z4;
    d[7 * s] = z11 - z4;
}

// Rows first, then columns over the row results. The result is 8 times the true coefficient, times
// the AAN factors: a flat block of value 10 gives 640 at index 0, where the true DCT has 80.
inline void ForwardDct(int32_t* block) {
    for (int row = 0; row < 8; ++row) Dct8(block + 8 * row, 1);
    for (int column = 0; column < 8; ++column) Dct8(block + column, 8);
}

}  // namespace

CJpegEncoder::CJpegEncoder(int quality) {
    const int q = std::clamp(quality, 1, 100);
    // quality_ keeps the requested number, limited to the 16-bit range, while the tables use q,
    // which is limited to 1..100.
    quality_ = int16_t(std::clamp(quality, -32768, 32767));
    // The scale is a percentage of the base tables: quality 25 gives 200, 50 gives 100, 75 gives
    // 50 and 100 gives 0.
    scale_ = int16_t(q < 50 ? 5000 / q : 200 - 2 * q);

    const uint8_t* bases[2] = {kLuminanceBase, kChrominanceBase};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 64; ++k) {
            // A step of 0 could not be divided by and one above 255 would not fit the header's
            // 8-bit table, hence the limits. At quality 75 the first luminance entry becomes (16 *
            // 50 + 50) / 100 = 8.
            const int value = std::clamp((bases[t][k] * scale_ + 50) / 100, 1, 255);
            quant_[t][k] = uint8_t(value);
            const auto s = [](int n) {
                return n == 0 ? 1.0 : std::cos(n * std::numbers::pi / 16) * std::sqrt(2.0);
            };
            const int32_t aan = int32_t(std::lround(16384.0 * s(k / 8) * s(k % 8)));
            // The factor carries 14 fraction bits; shifting by 11 instead of 14 leaves the divisor
            // 8 times larger, matching the gain of ForwardDct. A step of 16 at index 0 gives 128,
            // so the flat block's 640 quantises to 5, just as 80 / 16 does.
            const uint32_t d = uint32_t((value * aan + 1024) >> 11);
            divisor_[t][k] = uint16_t(d);
            // For 0 <= x < 2^16 and d <= 2^16, (x * ceil(2^32 / d)) >> 32 == x / d.
            reciprocal_[t][k] = uint32_t(((uint64_t(1) << 32) + d - 1) / d);
        }
    }

    for (int i = 0; i < 256; ++i) {
        // The colour weights carry 16 fraction bits. The three luminance weights add up to 65536,
        // so white stays exactly 255; by_ alone holds the rounding half, because each sum takes
        // one entry from each table.
        ry_[i] = 19595 * i;
        gy_[i] = 38470 * i;
        by_[i] = 7471 * i + 32768;
        rcb_[i] = -11059 * i;
        gcb_[i] = -21709 * i;
        // The constant is the offset 128 << 16 plus one less than a half. For pure blue the sum is
        // 32768 * 255 + 0x807FFF = 0xFFFFFF, which shifts down to 255; a full half would make it
        // 256.
        bcb_[i] = 32768 * i + 0x807FFF;
        rcr_[i] = 32768 * i + 0x807FFF;
        gcr_[i] = -27439 * i;
        bcr_[i] = -5329 * i;
    }

    BuildHuffTable(&dc_[0], kDcLuminanceBits, kDcValues);
    BuildHuffTable(&ac_[0], kAcLuminanceBits, kAcLuminanceValues);
    BuildHuffTable(&dc_[1], kDcChrominanceBits, kDcValues);
    BuildHuffTable(&ac_[1], kAcChrominanceBits, kAcChrominanceValues);
}

// Assigns canonical codes: consecutive numbers within a length, then a doubling for the next
// length. For the DC luminance table symbol 0 gets 00, symbols 1 to 5 get 010 to 110 and symbol 6
// gets 1110. Counts and symbols are kept as well, since WriteHuffSegment stores them for the
// decoder.
void CJpegEncoder::BuildHuffTable(HuffTable* table, const uint8_t* bits, const uint8_t* values) {
    std::fill(std::begin(table->code), std::end(table->code), 0u);
    // A length of 0 marks a symbol without a code; EncodeBlock gives up when it meets one.
    std::fill(std::begin(table->length), std::end(table->length), uint8_t(0));
    std::copy(bits, bits + 16, table->bits);
    table->count = 0;
    for (int i = 0; i < 16; ++i) table->count += bits[i];
    std::copy(values, values + table->count, table->values);
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < bits[length - 1]; ++i, ++k) {
            table->code[values[k]] = code++;
            table->length[values[k]] = uint8_t(length);
        }
        code <<= 1;
    }
}

size_t CJpegEncoder::MaxEncodedSize(int width, int height) {
    if (width > kMaxDimension || height > kMaxDimension) return 0;
    if (width <= 0 || height <= 0) return kHeaderSize;
    // Partly filled units count as whole ones, six blocks each: 17 by 16 pixels make two units and
    // so twelve blocks of at most 416 bytes.
    const size_t units = size_t((width + 15) / 16) * size_t((height + 15) / 16);
    return kHeaderSize + units * 6 * kMaxBlockBytes + 2 /* padding, stuffed */ + 2 /* EOI */;
}

// The length is stored high byte first and includes its own two bytes, but not the marker.
void CJpegEncoder::WriteSegmentStart(uint8_t marker, int length) {
    PutByte(0xFF);
    PutByte(marker);
    PutByte(uint8_t(length >> 8));
    PutByte(uint8_t(length));
}

// The high four bits of classId tell DC (0) from AC (1), the low four give the table number that
// the scan header refers to.
void CJpegEncoder::WriteHuffSegment(uint8_t classId, const HuffTable& table) {
    WriteSegmentStart(0xC4, 2 + 1 + 16 + table.count);
    PutByte(classId);
    for (uint8_t b : table.bits) PutByte(b);
    for (int i = 0; i < table.count; ++i) PutByte(table.values[i]);
}

void CJpegEncoder::WriteHeader(int width, int height) {
    PutByte(0xFF);
    PutByte(0xD8);

    // JFIF 1.1 with the density in dots per inch, 0x012C = 300 both ways, and no thumbnail.
    static constexpr uint8_t kApp0[] = {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0};
    WriteSegmentStart(0xE0, 2 + int(sizeof kApp0));
    for (uint8_t b : kApp0) PutByte(b);

    for (int t = 0; t < 2; ++t) {
        WriteSegmentStart(0xDB, 2 + 1 + 64);
        PutByte(uint8_t(t));
        // The file wants the steps in zigzag order, while quant_ holds them in natural order.
        for (int i = 0; i < 64; ++i) PutByte(quant_[t][kNatural[i]]);
    }

    WriteSegmentStart(0xC0, 17);
    PutByte(8);
    PutByte(uint8_t(height >> 8));
    PutByte(uint8_t(height));
    PutByte(uint8_t(width >> 8));
    PutByte(uint8_t(width));
    // Component 1 is sampled 2 by 2 and the two others 1 by 1, which fixes the block order of a
    // unit: four luminance blocks, one Cb, one Cr. LoadUnit and Encode must keep to it.
    static constexpr uint8_t kComponents[] = {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    for (uint8_t b : kComponents) PutByte(b);

    WriteHuffSegment(0x00, dc_[0]);
    WriteHuffSegment(0x10, ac_[0]);
    WriteHuffSegment(0x01, dc_[1]);
    WriteHuffSegment(0x11, ac_[1]);

    WriteSegmentStart(0xDA, 12);
    // Luminance uses Huffman tables 0 and chrominance tables 1, matching the table argument Encode
    // passes to EncodeBlock.
    static constexpr uint8_t kScan[] = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    for (uint8_t b : kScan) PutByte(b);
}

// Appends `length` (1..26) low bits of `bits`; full bytes go out with a 00
// after every FF.
bool CJpegEncoder::Emit(uint32_t bits, int length) {
    // Length 0 means the symbol has no code, and the caller takes false as a failure. A full
    // output buffer is not reported here; Encode looks at overflow_ for that.
    if (length == 0) return false;
    bitBuffer_ = (bitBuffer_ << length) | (bits & ((uint32_t(1) << length) - 1));
    bitCount_ += length;
    while (bitCount_ >= 8) {
        bitCount_ -= 8;
        // Bits already written stay above bitCount_ in the buffer and the cast drops them. At most
        // seven bits are left waiting after the loop.
        const uint8_t b = uint8_t(bitBuffer_ >> bitCount_);
        PutByte(b);
        if (b == 0xFF) PutByte(0);
    }
    return true;
}

// Fills the last byte with 1-bits.
void CJpegEncoder::FlushBits() {
    // With three bits waiting, five 1-bits complete the byte. The end marker needs this, as it has
    // to start on a byte boundary.
    if (bitCount_ > 0) Emit(0x7F, 8 - bitCount_);
    bitBuffer_ = 0;
    bitCount_ = 0;
}

void CJpegEncoder::LoadUnit(const uint8_t* pixels, size_t stride, int x0, int y0) {
    int columns[16];
    // Beyond the right edge the last column is repeated, and likewise the last row below, so
    // partial units are filled without reading outside the image.
    for (int c = 0; c < 16; ++c) columns[c] = 3 * std::min(x0 + c, width_ - 1);
    int32_t* cb = blocks_[4];
    int32_t* cr = blocks_[5];
    for (int r = 0; r < 16; ++r) {
        const int y = std::min(y0 + r, height_ - 1);
        // The bottom row comes first in memory, so image row 0 is read from row height_ - 1.
        const uint8_t* row = pixels + size_t(height_ - 1 - y) * stride;
        // Blocks 0 and 1 are the upper pair, 2 and 3 the lower. Adding 64 moves on to the
        // right-hand block: row 9, column 10 starts in block 2 at its row 1 and lands in block 3,
        // row 1, column 2.
        int32_t* lum = blocks_[(r >> 3) * 2] + (r & 7) * 8;
        for (int c = 0; c < 16; ++c) {
            const uint8_t* p = row + columns[c];
            const int b = p[0], g = p[1], red = p[2];
            lum[(c >> 3) * 64 + (c & 7)] = ((ry_[red] + gy_[g] + by_[b]) >> 16) - 128;
            // Chrominance is taken from the upper left pixel of each 2 by 2 group, not averaged.
            if (((r | c) & 1) == 0) {
                const int k = (r >> 1) * 8 + (c >> 1);
                cb[k] = ((rcb_[red] + gcb_[g] + bcb_[b]) >> 16) - 128;
                cr[k] = ((rcr_[red] + gcr_[g] + bcr_[b]) >> 16) - 128;
            }
        }
    }
}

// Works on the block in place, so its samples are gone afterwards. False means a value has no
// code, and Encode then abandons the image.
bool CJpegEncoder::EncodeBlock(int32_t* block, int table, int32_t* predictor) {
    ForwardDct(block);
    int32_t coefficients[64];
    const uint16_t* divisors = divisor_[table];
    const uint32_t* reciprocals = reciprocal_[table];
    for (int i = 0; i < 64; ++i) {
        const int k = kNatural[i];
        const int32_t v = block[k];
        // Adding half the divisor rounds to the nearest, and negative values go through as
        // magnitudes to round alike. With divisor 128, 200 becomes (200 + 64) / 128 = 2 and -200
        // becomes -2.
        const uint32_t h = divisors[k] >> 1;
        const uint64_t r = reciprocals[k];
        coefficients[i] = v >= 0 ? int32_t((uint64_t(uint32_t(v) + h) * r) >> 32)
                                 : -int32_t((uint64_t(h + uint32_t(-v)) * r) >> 32);
    }

    const HuffTable& dc = dc_[table];
    const HuffTable& ac = ac_[table];

    int32_t diff = coefficients[0] - *predictor;
    *predictor = coefficients[0];
    int size = std::bit_width(uint32_t(diff < 0 ? -diff : diff));
    if (size > 11) return false;
    // A negative value is stored as the low bits of value - 1: -3 has size 2 and is written as 00,
    // while 3 is written as 11. The leading bit thus tells the decoder the sign.
    if (diff < 0) diff -= 1;
    if (dc.length[size] == 0 ||
        !Emit((dc.code[size] << size) | (uint32_t(diff) & ((1u << size) - 1)), dc.length[size] + size))
        return false;

    int run = 0;
    for (int i = 1; i < 64; ++i) {
        int32_t v = coefficients[i];
        if (v == 0) {
            ++run;
            continue;
        }
        // A symbol holds a run of at most 15, so longer ones are split: 18 zeros before a 5 give
        // one 0xF0 and then symbol 0x23. Doing this only ahead of a nonzero value keeps trailing
        // zeros out of it.
        while (run >= 16) {
            if (!Emit(ac.code[0xF0], ac.length[0xF0])) return false;
            run -= 16;
        }
        size = std::bit_width(uint32_t(v < 0 ? -v : v));
        if (size > 10) return false;
        if (v < 0) v -= 1;
        const int symbol = run * 16 + size;
        if (ac.length[symbol] == 0) return false;
        if (!Emit((ac.code[symbol] << size) | (uint32_t(v) & ((1u << size) - 1)), ac.length[symbol] + size))
            return false;
        run = 0;
    }
    // One end-of-block code covers all trailing zeros, however many. If the last coefficient is
    // nonzero the run is 0 and the code must be left out.
    if (run > 0 && !Emit(ac.code[0x00], ac.length[0x00])) return false;
    return true;
}

bool CJpegEncoder::Encode(const uint8_t* pixels, uint8_t* out, size_t capacity, int width, int height,
                          size_t* outLength) {
    if (!pixels || !out || width > kMaxDimension || height > kMaxDimension) return false;
    cursor_ = out;
    end_ = out + capacity;
    overflow_ = false;

    // An empty image still gets its header written before the call returns false.
    WriteHeader(std::max(width, 0), std::max(height, 0));
    if (width <= 0 || height <= 0 || overflow_) return false;

    width_ = width;
    height_ = height;
    bitBuffer_ = 0;
    bitCount_ = 0;
    // DC values are coded as differences from the previous block of the same component, so the
    // four luminance blocks share one predictor and Cb and Cr have their own. They start at 0 for
    // each image.
    int32_t predictors[3] = {0, 0, 0};
    const size_t stride = RowStride(width);
    for (int y0 = 0; y0 < height; y0 += 16) {
        for (int x0 = 0; x0 < width; x0 += 16) {
            LoadUnit(pixels, stride, x0, y0);
            for (int b = 0; b < 4; ++b)
                if (!EncodeBlock(blocks_[b], 0, &predictors[0])) return false;
            if (!EncodeBlock(blocks_[4], 1, &predictors[1]) || !EncodeBlock(blocks_[5], 1, &predictors[2]))
                return false;
        }
        // Overflow is checked once per row of units, so the rest of a row is still processed after
        // the buffer has filled up.
        if (overflow_) return false;
    }
    FlushBits();
    PutByte(0xFF);
    PutByte(0xD9);
    if (overflow_) return false;
    if (outLength) *outLength = size_t(cursor_ - out);
    return true;
}

bool CJpegEncoder::Encode(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out) {
    if (!out) return false;
    // The worst-case size is reserved up front and cut to the real length at the end. At least one
    // byte is kept even for oversized dimensions, where MaxEncodedSize is 0. The old contents of
    // out are lost even if encoding fails.
    out->assign(std::max<size_t>(MaxEncodedSize(width, height), 1), 0);
    size_t length = 0;
    if (!Encode(pixels, out->data(), out->size(), width, height, &length)) {
        out->clear();
        return false;
    }
    out->resize(length);
    return true;
}

}  // namespace zem

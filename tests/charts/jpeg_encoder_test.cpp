/*
 * Checks the JPEG encoder in three ways: its header bytes against fixed values and against
 * libjpeg's tables, its pictures by decoding them and measuring the loss, and its behaviour on
 * refused input and short buffers. EncodeOk produces the files, and HeaderSegments and All cut
 * them into segments for comparison. ExpectStuffedScan walks the data behind the header and relies
 * on the header having the fixed size kHeaderSize. Quality is given to the constructor, so a test
 * that varies it builds an encoder for each value.
 */
#include "zem/charts/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "tests/charts/jpeg_reference.h"

namespace zem {
namespace {

using test::BgrImage;
using test::DecodeJpeg;
using test::Psnr;

using Bytes = std::vector<uint8_t>;

// The range is not checked, so from + count must lie within the bytes. Callers check the file size
// first or work on buffers known to be large enough.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(from + count));
}

// The marker segments of a file up to SOS: marker -> the segments' bytes
// (marker, length and content), in file order.
std::multimap<int, Bytes> HeaderSegments(const Bytes& file) {
    std::multimap<int, Bytes> segments;
    // Skips the two bytes of the start marker, which has no length field.
    size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF) {
        const int marker = file[i + 1];
        // The length is big-endian and counts its own two bytes but not the marker's two. 00 43 is
        // 67, so that segment takes 69 bytes.
        const size_t length = size_t(file[i + 2]) << 8 | file[i + 3];
        segments.emplace(marker, Slice(file, i, length + 2));
        i += length + 2;
        // The entropy-coded data follows SOS without a length, so reading on would take picture
        // data for segments.
        if (marker == 0xDA) break;
    }
    return segments;
}

std::vector<Bytes> All(const std::multimap<int, Bytes>& segments, int marker) {
    std::vector<Bytes> found;
    // A multimap keeps equal keys in the order they were inserted, so two files compare table by
    // table in file order.
    for (auto [it, end] = segments.equal_range(marker); it != end; ++it) found.push_back(it->second);
    return found;
}

Bytes EncodeOk(int quality, const BgrImage& image) {
    CJpegEncoder encoder(quality);
    Bytes out;
    // ASSERT cannot be used in a function that returns a value. After a failure the caller still
    // gets whatever is in out.
    EXPECT_TRUE(encoder.Encode(image.pixels.data(), image.width, image.height, &out));
    return out;
}

TEST(JpegEncoderHeader, LaysOutTheSegmentsOfABaselineJfifFile) {
    const Bytes file = EncodeOk(95, BgrImage(300, 200));
    ASSERT_GT(file.size(), CJpegEncoder::kHeaderSize);

    EXPECT_EQ(Slice(file, 0, 20), (Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46,
                                         0x00, 0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00}));
    EXPECT_EQ(Slice(file, 20, 12),
              (Bytes{0xFF, 0xDB, 0x00, 0x43, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02}));
    // The second table starts at 20 + 69 = 89, and the frame header behind it at 89 + 69 = 158.
    EXPECT_EQ(Slice(file, 89, 5), (Bytes{0xFF, 0xDB, 0x00, 0x43, 0x01}));
    // The frame header gives the height first: 00 C8 is 200, then 01 2C is 300. The sides differ
    // so that swapped fields would fail.
    EXPECT_EQ(Slice(file, 158, 19), (Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xC8, 0x01, 0x2C, 0x03, 0x01,
                                           0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
    size_t at = 177;
    const std::pair<int, int> dht[] = {{0x1F, 0x00}, {0xB5, 0x10}, {0x1F, 0x01}, {0xB5, 0x11}};
    for (auto [length, classId] : dht) {
        EXPECT_EQ(Slice(file, at, 5), (Bytes{0xFF, 0xC4, 0x00, uint8_t(length), uint8_t(classId)})) << at;
        at += size_t(length) + 2;
    }
    EXPECT_EQ(Slice(file, at, 14),
              (Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
    // The four Huffman segments take 33 + 183 + 33 + 183 = 432 bytes. From 177 that leads to 609,
    // and the 14 bytes of SOS end the header at 623.
    EXPECT_EQ(at + 14, CJpegEncoder::kHeaderSize);
    EXPECT_EQ(Slice(file, file.size() - 2, 2), (Bytes{0xFF, 0xD9}));
}

// libjpeg writes the same standard tables for the same quality: the
// quantisation and Huffman segments must match its own byte for byte.
TEST(JpegEncoderHeader, TablesMatchLibjpegsStandardTables) {
    const BgrImage image = test::MakeGradient(48, 32);
    for (int quality : {1, 25, 50, 75, 95, 100}) {
        SCOPED_TRACE(quality);
        test::ReferenceEncoder reference;
        ASSERT_TRUE(reference.Encode(image, quality));
        const auto theirs = HeaderSegments(reference.Bytes());
        const auto ours = HeaderSegments(EncodeOk(quality, image));
        EXPECT_EQ(All(ours, 0xDB), All(theirs, 0xDB));
        EXPECT_EQ(All(ours, 0xC4), All(theirs, 0xC4));
        // The frame header holds size and sampling factors, so both encoders must be given the
        // same picture.
        EXPECT_EQ(All(ours, 0xC0), All(theirs, 0xC0));
    }
}

TEST(JpegEncoderHeader, QualityIsClampedAndScaled) {
    // Quality is first limited to 1 to 100. The scales fit 5000 / quality below 50 and 200 - 2 *
    // quality from there on, so 95 gives 10. The first luminance entry is 16 at scale 100: scale
    // 10 makes it 1.6, rounded to 2, and scale 5000 makes it 800, limited to 255.
    struct Case {
        int quality;
        int scale;
        uint8_t firstLuminance;
    } cases[] = {{-40, 5000, 255}, {0, 5000, 255}, {1, 5000, 255}, {50, 100, 16},
                 {95, 10, 2},      {100, 0, 1},    {300, 0, 1}};
    for (const Case& c : cases) {
        CJpegEncoder encoder(c.quality);
        EXPECT_EQ(encoder.Scale(), c.scale) << c.quality;
        EXPECT_EQ(encoder.LuminanceTable()[0], c.firstLuminance) << c.quality;
    }
    // Scale 0 would turn each entry into 0. Entries are divisors, so they are raised to 1.
    CJpegEncoder best(100);
    EXPECT_TRUE(
        std::all_of(best.LuminanceTable(), best.LuminanceTable() + 64, [](uint8_t v) { return v == 1; }));
    EXPECT_TRUE(
        std::all_of(best.ChrominanceTable(), best.ChrominanceTable() + 64, [](uint8_t v) { return v == 1; }));
}

// After SOS every FF of the entropy-coded data is followed by 00, up to EOI.
void ExpectStuffedScan(const Bytes& file) {
    // The size is asserted first because the next lines index back from the end. A failure here
    // leaves only this helper, and the calling test goes on.
    ASSERT_GE(file.size(), CJpegEncoder::kHeaderSize + 2);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);
    // Stops before the end marker, whose FF is followed by D9 and not by 00.
    for (size_t i = CJpegEncoder::kHeaderSize; i + 2 < file.size(); ++i)
        if (file[i] == 0xFF) {
            ASSERT_EQ(file[i + 1], 0x00) << "at " << i;
        }
}

TEST(JpegEncoderDecode, ReportPageMatchesLibjpegsOwnQuality) {
    const BgrImage page = test::MakeReportPage();
    const Bytes file = EncodeOk(95, page);
    ExpectStuffedScan(file);
    const test::Decoded ours = DecodeJpeg(file);
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_EQ(ours.width, 1800);
    ASSERT_EQ(ours.height, 1200);

    test::ReferenceEncoder reference;
    ASSERT_TRUE(reference.Encode(page, 95));
    const test::Decoded theirs = DecodeJpeg(reference.data(), reference.size);
    ASSERT_TRUE(theirs.ok) << theirs.error;

    const double psnr = Psnr(page, ours), reference_psnr = Psnr(page, theirs);
    EXPECT_GE(psnr, 40.0);
    // The first limit is absolute, the second relative: at the same quality the encoder may be at
    // most 1.5 dB worse than libjpeg on the same page.
    EXPECT_GE(psnr, reference_psnr - 1.5) << "libjpeg " << reference_psnr;
    std::printf("report page: %.2f dB, libjpeg %.2f dB; %zu bytes, libjpeg %zu\n", psnr, reference_psnr,
                file.size(), reference.size);
}

TEST(JpegEncoderDecode, GradientKeepsItsColours) {
    // Neither side is a multiple of 16. The last unit across holds 333 - 320 = 13 picture columns
    // and the last one down 217 - 208 = 9 rows, so both edges need filling.
    const BgrImage image = test::MakeGradient(333, 217);
    const test::Decoded decoded = DecodeJpeg(EncodeOk(95, image));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.width, 333);
    ASSERT_EQ(decoded.height, 217);
    EXPECT_GE(Psnr(image, decoded), 45.0);
}

// 17 x 1: two units across, one down; the overhang repeats the 17th pixel
// across and the one row down, so the unit's picture part is a flat colour.
TEST(JpegEncoderDecode, NarrowImageSpansTwoUnits) {
    BgrImage image(17, 1, 0);
    for (int x = 0; x < 16; ++x) image.Set(x, 0, 255, 255, 255);
    image.Set(16, 0, 20, 90, 200);
    const Bytes file = EncodeOk(95, image);
    const test::Decoded decoded = DecodeJpeg(file, false);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, 17);
    EXPECT_EQ(decoded.height, 1);
    // The 17th pixel, at x = 16 with three bytes a pixel. It is the only picture column in the
    // second unit, so wrong filling beside it would bleed into its colour.
    const uint8_t* last = decoded.rgb.data() + 16 * 3;
    EXPECT_NEAR(last[0], 20, 4);
    EXPECT_NEAR(last[1], 90, 4);
    EXPECT_NEAR(last[2], 200, 4);
}

// One-pixel black and white stripes at quality 100 drive AC values to their
// largest size (10 bits).
TEST(JpegEncoderDecode, StripesAtBestQuality) {
    for (bool vertical : {false, true}) {
        BgrImage image(64, 48, 0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if ((vertical ? x : y) % 2 == 0) {
                    image.Set(x, y, 255, 255, 255);
                }
        const Bytes file = EncodeOk(100, image);
        ExpectStuffedScan(file);
        const test::Decoded decoded = DecodeJpeg(file);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.width, 64);
        // Black and white have no colour difference, so the coarser sampling of the colour parts
        // costs nothing here and the limit tests the luminance path.
        EXPECT_GE(Psnr(image, decoded), 30.0) << vertical;
    }
}

TEST(JpegEncoderBounds, RefusedInputWritesNothingOrOnlyTheHeader) {
    CJpegEncoder encoder(95);
    const BgrImage image(32, 32);
    // The filler AA and the odd length make any write visible, even one made before the call
    // fails.
    Bytes out(4096, 0xAA);
    size_t length = 12345;

    EXPECT_FALSE(encoder.Encode(nullptr, out.data(), out.size(), 32, 32, &length));
    EXPECT_FALSE(encoder.Encode(image.pixels.data(), nullptr, out.size(), 32, 32, &length));
    // The frame header stores each side in 16 bits, so 65535 is the largest that fits. These four
    // calls are refused before the first byte is written.
    EXPECT_FALSE(encoder.Encode(image.pixels.data(), out.data(), out.size(), 65536, 1, &length));
    EXPECT_FALSE(encoder.Encode(image.pixels.data(), out.data(), out.size(), 1, 70000, &length));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAA; }));
    EXPECT_EQ(length, 12345u);

    // A side of zero or less is noticed only after the header is out. The call still returns false
    // and leaves length alone, so a caller must go by the result and not by the buffer's content.
    for (auto [width, height] : {std::pair{0, 32}, {32, 0}, {-5, 10}}) {
        std::fill(out.begin(), out.end(), 0xAA);
        EXPECT_FALSE(encoder.Encode(image.pixels.data(), out.data(), out.size(), width, height, &length));
        EXPECT_EQ(length, 12345u);
        EXPECT_EQ(Slice(out, 0, 2), (Bytes{0xFF, 0xD8}));
        // SOS is the last segment of the header and 14 bytes long, so finding it there shows that
        // the header is complete.
        EXPECT_EQ(Slice(out, CJpegEncoder::kHeaderSize - 14, 2), (Bytes{0xFF, 0xDA}));
        EXPECT_TRUE(std::all_of(out.begin() + CJpegEncoder::kHeaderSize, out.end(),
                                [](uint8_t b) { return b == 0xAA; }));
    }
    // The vector overload drops the old content on failure, so no stale bytes can pass for a file.
    Bytes vectorOut{1, 2, 3};
    EXPECT_FALSE(encoder.Encode(image.pixels.data(), 0, 32, &vectorOut));
    EXPECT_TRUE(vectorOut.empty());
}

// A picture that does not fit: false, nothing past the capacity. The buffer
// is its own allocation so the sanitizer sees any write past it; a canary
// in a second buffer checks the same without it.
TEST(JpegEncoderBounds, OutputThatDoesNotFitStopsAtTheCapacity) {
    // Noise at quality 100 hardly compresses. The file must exceed 60000 bytes for the first
    // capacity below to be too small, which is checked further down.
    const BgrImage noise = test::MakeNoise(256, 256, 7);
    CJpegEncoder encoder(100);
    size_t length = 777;
    // The capacities end within the scan, within the header, right behind the header and before
    // the first byte.
    for (size_t capacity : {size_t(60000), size_t(100), CJpegEncoder::kHeaderSize, size_t(0)}) {
        SCOPED_TRACE(capacity);
        auto exact = std::make_unique<uint8_t[]>(std::max<size_t>(capacity, 1));
        EXPECT_FALSE(encoder.Encode(noise.pixels.data(), exact.get(), capacity, 256, 256, &length));

        Bytes guarded(capacity + 64, 0x5C);
        EXPECT_FALSE(encoder.Encode(noise.pixels.data(), guarded.data(), capacity, 256, 256, &length));
        EXPECT_TRUE(std::all_of(guarded.begin() + long(capacity), guarded.end(),
                                [](uint8_t b) { return b == 0x5C; }));
        EXPECT_EQ(length, 777u);
    }

    // The bound is enough, and an exact-size buffer is too.
    Bytes file;
    ASSERT_TRUE(encoder.Encode(noise.pixels.data(), 256, 256, &file));
    EXPECT_GT(file.size(), 60000u);
    EXPECT_LE(file.size(), CJpegEncoder::MaxEncodedSize(256, 256));
    Bytes exact(file.size());
    ASSERT_TRUE(encoder.Encode(noise.pixels.data(), exact.data(), exact.size(), 256, 256, &length));
    EXPECT_EQ(length, file.size());
    EXPECT_EQ(exact, file);
    // One byte less must fail, so the end marker counts towards the capacity like all other
    // output.
    EXPECT_FALSE(encoder.Encode(noise.pixels.data(), exact.data(), exact.size() - 1, 256, 256, &length));
}

// Random sizes, pixels and qualities; each file decodes to its size.
TEST(JpegEncoderDecode, RandomImagesDecodeToTheirSize) {
    // The fixed seed gives the same 500 pictures on each run, so a failure can be repeated.
    std::mt19937 random(4711);
    for (int i = 0; i < 500; ++i) {
        const int width = 1 + int(random() % 70), height = 1 + int(random() % 70);
        // Gives -10 to 109, so qualities outside 1 to 100 are covered too.
        const int quality = int(random() % 120) - 10;
        BgrImage image = test::MakeNoise(width, height, random());
        // Each third picture is a smooth gradient, with sides of at least 2, so long runs of zero
        // coefficients occur as well as noise.
        if (i % 3 == 0) image = test::MakeGradient(std::max(width, 2), std::max(height, 2));
        SCOPED_TRACE(testing::Message() << image.width << " x " << image.height << " q" << quality);
        CJpegEncoder encoder(quality);
        Bytes file;
        ASSERT_TRUE(encoder.Encode(image.pixels.data(), image.width, image.height, &file));
        ExpectStuffedScan(file);
        const test::Decoded decoded = DecodeJpeg(file);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        ASSERT_EQ(decoded.width, image.width);
        ASSERT_EQ(decoded.height, image.height);
    }
}

}  // namespace
}  // namespace zem

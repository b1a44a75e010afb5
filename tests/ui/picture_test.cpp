// Picture loading without a screen: resource bytes by size and buffer, and a
// program without a decoder, whose loads fail.
#include "zem/ui/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/resources.h"

namespace zem {
namespace {

constexpr int kId = 64901;
const uint8_t kBytes[] = {1, 2, 3, 4, 5};

TEST(PictureTest, ResourceBytesGiveTheSizeThenCopyIntoABufferLargeEnough) {
    vexo::RegisterResource("PICTTEST", kId, kBytes, sizeof kBytes);
    size_t size = 0;
    // With a null buffer the call just reports the size. With a buffer, the same argument carries
    // the capacity in and the byte count out.
    ASSERT_TRUE(LoadResourceBytes(kId, "PICTTEST", nullptr, size));
    EXPECT_EQ(size, sizeof kBytes);

    std::vector<uint8_t> small(4, 0);
    size = small.size();
    // Four bytes cannot hold five, and the call must then write nothing at all rather than a part.
    EXPECT_FALSE(LoadResourceBytes(kId, "PICTTEST", small.data(), size));
    EXPECT_EQ(small, (std::vector<uint8_t>{0, 0, 0, 0}));

    std::vector<uint8_t> large(8, 0);
    size = large.size();
    ASSERT_TRUE(LoadResourceBytes(kId, "PICTTEST", large.data(), size));
    EXPECT_EQ(size, sizeof kBytes);
    EXPECT_EQ(large, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));

    size = 77;
    // An unknown id fails and leaves the caller's size as it was.
    EXPECT_FALSE(LoadResourceBytes(kId + 1, "PICTTEST", nullptr, size));
    EXPECT_EQ(size, 77u);
}

struct OnePixel final : IPictureDecoder {
    bool Decode(std::span<const uint8_t> bytes, DecodedPicture& out) override {
        // Accepts just the registered length, so a load that passed on the wrong number of bytes
        // would fail.
        if (bytes.size() != sizeof kBytes) return false;
        out.image = {2, 1, {vexo::Rgb(1, 2, 3), vexo::Rgb(4, 5, 6)}};
        return true;
    }
};

TEST(PictureTest, WithoutADecoderNothingLoads) {
    vexo::RegisterResource("PICTTEST", kId, kBytes, sizeof kBytes);
    // The decoder is one setting for the whole program, so the test clears it instead of relying
    // on what ran before.
    SetPictureDecoder(nullptr);
    CPicture picture;
    EXPECT_FALSE(picture.LoadFromResource(kId, "PICTTEST"));
    EXPECT_FALSE(picture.IsLoaded());

    OnePixel decoder;
    SetPictureDecoder(&decoder);
    EXPECT_TRUE(picture.LoadFromResource(kId, "PICTTEST"));
    // One inch is 2540 himetric units: 2 * 2540 / 96 = 52.9 gives 53, and 1 * 2540 / 96 = 26.5
    // less a little gives 26.
    EXPECT_EQ(picture.GetHimetricSize(), (vexo::Size{53, 26}));  // 2 x 1 pixels at 96 dpi
    // The decoder is a local, so the global pointer must be cleared before it goes out of scope.
    SetPictureDecoder(nullptr);
}

}  // namespace
}  // namespace zem

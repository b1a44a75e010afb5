// UVO telegrams on their own: the class of a command in each direction, the
// address byte, the peak force text, the setup field and the resampling of
// the 600 samples to 150 values.
#include "zem/devices/comm/uvo/uvo_telegrams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace zem {
namespace {

struct UvoBytes final : UvoPackagesBase {
    using UvoPackagesBase::UvoPackagesBase;
    void FillRequest() override {}
    void ProcessReceived() override {}
};

TEST(UvoTelegrams, DirectionChoosesTheClass) {
    EXPECT_EQ(typeid(*MakeUvoTelegram(228, false)), typeid(WorkModeSomewhere_UVOPack));
    EXPECT_EQ(typeid(*MakeUvoTelegram(228, true)), typeid(GetSetup_UVOPack));
    EXPECT_EQ(MakeUvoTelegram(181, true), nullptr);
    EXPECT_EQ(MakeUvoTelegram(232, false), nullptr);
    EXPECT_EQ(MakeUvoTelegram(7, false), nullptr);
    EXPECT_EQ(MakeUvoTelegram(229, true)->GetLength(), 208);
    auto good = MakeUvoTelegram(181, false);
    EXPECT_TRUE(good->VariableLength);
    EXPECT_EQ(good->GetLength(), 607);
    EXPECT_FALSE(MakeUvoTelegram(195, false)->VariableLength);
    // The header answers its direction.
    UvoBytes sending(-1, "1");
    UvoBytes receiving(-2, "1");
    EXPECT_EQ(sending.Header()->GetCommand(), -1);
    EXPECT_EQ(receiving.Header()->GetCommand(), -2);
    EXPECT_EQ(sending.Header()->GetLength(), 2);
    sending.UvoHeader().NoAddress = true;
    EXPECT_EQ(sending.Header()->GetLength(), 1);
    EXPECT_EQ(sending.Header()->GetData(), &sending.UvoHeader().Command());
}

TEST(UvoTelegrams, AddressFromTheFirstThreeMachineIdCharacters) {
    const std::pair<const char*, int> cases[] = {
        {"7", 27}, {"123", 143}, {"12345", 143}, {"", 20}, {"250", 14}};
    for (auto [id, address] : cases) {
        EXPECT_EQ(UvoAddress(id), address) << id;
        // Filling a request puts it into the header with the command.
        UvoBytes request(-1, id);
        request.CreatePackage(238, true);
        EXPECT_EQ(request.Header()->GetData()[0], address) << id;
        EXPECT_EQ(request.Header()->GetData()[1], 238);
    }
}

TEST(UvoTelegrams, PeakForceText) {
    const std::pair<const char*, double> cases[] = {
        {" 1234.5", 1234.5}, {"-12,500", -12.5}, {"12a4567", 12.0},  {"       ", 0.0},
        {"+-12.5+", 12.5},   {"1.2.3  ", 1.5},   {"0000999", 999.0},
    };
    for (auto [text, value] : cases)
        EXPECT_NEAR(ReadUvoPeakForce(reinterpret_cast<const uint8_t*>(text)), value, 1e-9) << text;
}

TEST(UvoTelegrams, SetupTeachCurvesRequired) {
    for (const char* two : {"05", " 5"}) {
        ReceiveSetup_UVOPack setup;
        std::memcpy(setup.GetData() + 2, two, 2);
        EXPECT_EQ(setup.TeachCurvesRequired(), 5) << two;
    }
}

TEST(UvoResampling, StretchAndCompress) {
    uint8_t samples[600] = {};
    // All zero: L 0, every value from sample 0 by the stretch rule.
    for (int32_t v : ResampleUvoCurve(samples)) ASSERT_EQ(v, 501);
    // L 599, raw 10 everywhere: means of samples 4i..4i+3.
    std::memset(samples, 10, sizeof samples);
    for (int32_t v : ResampleUvoCurve(samples)) ASSERT_EQ(v, 39);
    // The compress takes the signed byte as it is: window 4 of one -10 and
    // three 10 gives (3 x 39.18 - 39.18) / 4.
    samples[8] = static_cast<uint8_t>(-10);
    EXPECT_EQ(ResampleUvoCurve(samples)[2], 19);
    EXPECT_EQ(ResampleUvoCurve(samples)[1], 39);
    // L 75: value i from sample floor(i / 2 + 0.5), (b + 128) mod 255 scaled.
    std::memset(samples, 0, sizeof samples);
    for (int j = 0; j <= 75; ++j) samples[j] = static_cast<uint8_t>(j + 1);
    const auto stretched = ResampleUvoCurve(samples);
    for (int i = 0; i < 150; ++i) {
        const int j = static_cast<int>(std::floor(i / 2.0 + 0.5));
        ASSERT_EQ(stretched[i], (j + 1 + 128) % 255 * 999 / 255) << i;
    }
    // A sample of 127 in the stretch wraps to 0.
    std::memset(samples, 0, sizeof samples);
    samples[0] = 127;
    samples[1] = 1;
    EXPECT_EQ(ResampleUvoCurve(samples)[0], 0);
    // L 150: window 1, value i the scaled sample i.
    std::memset(samples, 0, sizeof samples);
    for (int j = 0; j <= 150; ++j) samples[j] = 51;
    EXPECT_EQ(ResampleUvoCurve(samples)[149], 199);
}

}  // namespace
}  // namespace zem

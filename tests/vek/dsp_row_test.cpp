// DSP rows reading the drive's I2t and bus voltage from an R51 press on
// the press simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vek/press_link_fixture.h"
#include "vekstation/vek/VekFunctionsR51.h"
#include "vekstation/vek/ufraUkz.h"
#include "vekstation/vek/ufrai2t.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// Lets single rows read a simulated press over a real link and checks both the commands and the
// texts. An Update of an active row writes a selector to parameter 103, reads the value back from
// 104, and refreshes the value, minimum and maximum texts.
constexpr uint8_t kSetPar = 50;
constexpr uint8_t kGetPar = 51;

class DspRowTest : public PressLinkTest {
protected:
    DspRowTest() {
        press.Answer(VEK_CMD_GET_ID, {ToBytes("VT R51 1.0")});
        r51.SetComPort(3);
        r51.DeviceTrace = &trace;
        r51.Open();
        // Taken after Open, so that Sent() leaves out the commands of opening the link.
        mark = press.Commands().size();
    }
    ~DspRowTest() override { r51.close(); }

    // High byte first; the answer is set for parameter 104 whatever was selected through 103
    // before.
    void Reply(int value) {
        press.Answer(kGetPar, 104,
                     {Bytes{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)}});
    }
    std::vector<Bytes> Sent() { return SentSince(press, mark); }

    TvekR51 r51;
    size_t mark = 0;
};

TEST_F(DspRowTest, MinimumAndMaximumSinceTheReset) {
    TfraI2t row;
    row.SetActive(true);
    // The 9 lies above the later readings: if the reset kept it, the maximum would end at 9.00 and
    // not 7.00.
    Reply(9);
    row.Update(r51);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 103, 0x26, 0x1E, 20}, {kGetPar, 104}}));
    row.ResetMinMax();
    EXPECT_EQ(row.ValueText + row.MinText + row.MaxText, "");
    for (int v : {5, 3, 7}) {
        Reply(v);
        row.Update(r51);
    }
    EXPECT_EQ(row.ValueText, "7.00");
    EXPECT_EQ(row.MinText, "3.00");
    EXPECT_EQ(row.MaxText, "7.00");
}

TEST_F(DspRowTest, AZeroNeverStaysAsMinimumOrMaximum) {
    TfraI2t row;
    row.SetActive(true);
    // The 0 comes first, so it would stay as the minimum if 4 did not replace it.
    for (int v : {0, 4}) {
        Reply(v);
        row.Update(r51);
    }
    EXPECT_EQ(row.MinSeen, 4);
    EXPECT_EQ(row.MaxSeen, 4);
    EXPECT_EQ(row.MinText, "4.00");
}

TEST_F(DspRowTest, UkzIsScaledToVolts) {
    TfraUkz row;
    row.SetActive(true);
    Reply(24000);
    row.Update(r51);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 103, 0x26, 0x1E, 8}, {kGetPar, 104}}));
    EXPECT_EQ(row.ValueText, "604.25");
    EXPECT_STREQ(row.Caption(), "Ukz [V]");
}

TEST_F(DspRowTest, AnUncheckedRowReadsNothing) {
    TfraUkz row;
    // A new row starts inactive, so this Update is silent even before SetActive was called.
    row.Update(r51);
    row.SetActive(true);
    row.SetActive(false);
    row.Update(r51);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(row.ValueText, "");
}

}  // namespace
}  // namespace vek

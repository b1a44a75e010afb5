// SLE Carline monitor (kind 11) as device 2 on a real device link over a
// pseudo-terminal, its answers played by the SLE simulator, its rows in a
// temp SQLite project; and its telegrams and resampling on their own.
#include <gtest/gtest.h>

#include <random>

#include "platform/debug_sink.h"
#include "tests/control/monitor_link_fixture.h"
#include "tests/support/sle_simulator.h"
#include "zem/devices/control/sle/sle_packages.h"
#include "zem/devices/control/sle/sle_task.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::SleFrame;
using vexo::test::SleOperation;
using vexo::test::SleStatus;
using vexo::test::SleTeach;

// SleAddress turns a monitor number into its line address by adding 127, so "5" gives 132. The
// simulator, the fed frames and the "5" passed to Start must agree on it.
constexpr uint8_t kAddress = 132;  // "MachineID" 5

// ---- the byte side ----

TEST(SleTelegrams, AddressHexFieldsAndRequests) {
    // The sum is kept in one byte: 200 + 127 = 327, and 327 - 256 = 71.
    EXPECT_EQ(SleAddress("1"), 128);
    EXPECT_EQ(SleAddress("5"), 132);
    EXPECT_EQ(SleAddress("200"), 71);  // 327, the low 8 bits
    // Reading stops at the first character that is no hex digit. "G1" therefore gives 0 although a
    // good digit follows, and "9z" keeps the 9 instead of shifting it up to 0x90.
    const std::pair<const char*, int> hex[] = {{"3f", 63}, {"FF", 255}, {"G1", 0},
                                               {"0X", 0},  {"9z", 9},   {"00", 0}};
    for (auto [text, value] : hex) EXPECT_EQ(ReadHex2(reinterpret_cast<const uint8_t*>(text)), value) << text;
    const std::pair<int, const char*> requests[] = {{2, "RD2"}, {3, "SD3"}, {4, "TD4"}};
    for (auto [command, text] : requests) {
        auto t = MakeSleTelegram(command);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->GetData()), 3), text);
    }
    // Numeric commands build requests and letters name the monitor's answers. A letter without a
    // telegram, such as 'x' below, gives a null pointer, so callers have to check the result.
    const std::pair<int, int> lengths[] = {{'l', 468}, {'r', 462}, {'s', 8}, {'t', 22}, {1, 1}};
    for (auto [command, length] : lengths) EXPECT_EQ(MakeSleTelegram(command)->GetLength(), length);
    EXPECT_EQ(MakeSleTelegram('x'), nullptr);
}

// 150 values come from 233 samples, so neighbouring pairs can share a sample: value 148 uses
// samples 230 and 231, value 149 uses 231 and 232. Each value is the pair's mean times 3.9176...,
// cut and not rounded: (0 + 255) / 2 gives 499.5 and is stored as 499.
TEST(SleTelegrams, ResamplingTakesTwoSamplesPerValue) {
    int32_t samples[233] = {};
    samples[0] = samples[1] = 255;
    samples[3] = 255;  // value 1: samples 2 (0) and 3
    samples[231] = 100;
    samples[232] = 50;
    const auto values = ResampleSleCurve(samples);
    EXPECT_EQ(values[0], 999);  // FF and FF
    EXPECT_EQ(values[1], 499);  // 00 and FF
    EXPECT_EQ(values[149], static_cast<int32_t>((100 + 50) * 3.9176470588235293 / 2));
    EXPECT_EQ(values[148], 195);  // samples 230 (0) and 231
}

// The low part alone doesn't decide the error: 0x0900001C and 0x1200001C end alike but give 1 and
// 2. A code the table doesn't know, like the last one, becomes 10.
TEST(SleTelegrams, StatusCodes) {
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x13000017, 0}, {0x00000013, 0}, {0x0900001C, 1}, {0x1200001C, 2},
        {0x10000014, 3}, {0x12000016, 4}, {0x20000015, 6}, {0x12345678, 10},
    };
    for (auto [code, error] : cases) EXPECT_EQ(SleErrorCode(code), error) << std::hex << code;
}

// ---- the monitor on a pty ----

class SleTest : public MonitorLinkTest {
protected:
    // The simulator is a member, so its pseudo-terminal already exists when its port name is
    // handed to Start.
    void SetUp() override {
        MonitorLinkTest::SetUp();
        Start(kDeviceSle, sim_, sim_.PortName(), "5");
    }
    // Every curve goes into a new row.
    void IntoNewRows() {
        // ResultReceived must be set as well: while it is 0, the first curve after a reset is only
        // counted and gets no row. With CurveIndex at 0 the first stored curve lands in row 1.
        context_->Selection().Measuring = 1;
        device_->ResultReceived = 1;
        device_->CurveIndex = 0;
    }
    // A curve whose largest sample is peak.
    static Bytes Samples(uint8_t peak) {
        // The other samples are 20, so peak has to be above 20 to be the largest.
        Bytes s(233, 20);
        s[100] = peak;
        return s;
    }

    vexo::test::SleSimulator sim_{9, kAddress};
};

TEST_F(SleTest, RequestsGoOutWithTheMonitorsAddress) {
    EXPECT_EQ(link_->LineAddress(), kAddress);
    SLEPackages exchange(context_.get(), *device_);
    exchange.CreatePackage(2, true);
    EXPECT_EQ(exchange.Address(), kAddress);
    EXPECT_TRUE(exchange.CheckAddress());
    ASSERT_TRUE(device_->SendCommand(2));
    ASSERT_TRUE(sim_.WaitForRequests(1));
    // Address 132, the letters "RD2" and a closing carriage return.
    EXPECT_EQ(sim_.Requests()[0], (Bytes{0x84, 0x52, 0x44, 0x32, 0x0D}));
}

// With no teach-in before it, the first stored curve becomes the reference, so its peak of 240
// reads as 100 percent. The second is measured against that: 204 / 240 = 85 percent, and the
// reference stays at 240.
TEST_F(SleTest, OperationCurvesAreStoredAgainstTheReference) {
    IntoNewRows();
    Feed(SleOperation(kAddress, Samples(240)));
    EXPECT_EQ(device_->LastCommand, 'l');
    ASSERT_EQ(Curves()->GetCount(), 1);
    CDataObject* row = Curves()->GetItem(1);
    EXPECT_DOUBLE_EQ(AsDouble(row, "MaxTORVAForce"), 100.0);
    EXPECT_EQ(SleTaskOf(*device_)->Reference, 240u);
    EXPECT_NE(AsInt(row, "bTORVACurve"), 0);
    EXPECT_EQ(row->GetRecord()->GetString("CreateDate").size(), 19u);
    Feed(SleOperation(kAddress, Samples(204)));
    ASSERT_EQ(Curves()->GetCount(), 2);
    row = Curves()->GetItem(2);
    EXPECT_DOUBLE_EQ(AsDouble(row, "MaxTORVAForce"), 85.0);
    EXPECT_EQ(SleTaskOf(*device_)->Reference, 240u);
    // 150 values of four bytes each.
    EXPECT_EQ(StoredBlobLength(row), "600");
    const auto curve = Curve(row);
    ASSERT_EQ(curve.size(), 150u);
    // The curve is flat at its start, so the mean of the first pair is 20 and 78.35 is cut to 78.
    EXPECT_EQ(curve[0], static_cast<int32_t>(20 * 3.9176470588235293));
    CDataObject* session = Session();
    EXPECT_EQ(AsInt(session, "SampleRateTORVA"), 6);
    EXPECT_EQ(AsInt(session, "NumCurveValuesTORVA"), 150);
    // This is the full scale, 255 x 3.9176... = 999, and not the peak of either curve.
    EXPECT_EQ(AsInt(session, "MaxDigiPeakForce_Device2"), 999);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 2);
    EXPECT_EQ(device_->CurveCount, 2);
}

TEST_F(SleTest, StatusSetsTheErrorCodeAndTracesAnUnknownOne) {
    const std::pair<uint32_t, int32_t> cases[] = {{0x13000017, 0}, {0x0900001C, 1}, {0x12345678, 10}};
    for (auto [code, error] : cases) {
        vexo::DebugCapture capture;
        // Preset to a value no status gives, so that a written 0 can be told from a field left
        // alone.
        SleTaskOf(*device_)->ErrorCode = -1;
        Feed(SleStatus(kAddress, code));
        EXPECT_EQ(device_->LastCommand, 's');
        EXPECT_EQ(SleTaskOf(*device_)->ErrorCode, error);
        // The capture is new in each pass, so a trace counts only for the code just fed; the two
        // known codes must leave none.
        EXPECT_EQ(capture.Contains("12345678\n"), error == 10);
    }
    // "t" is taken and changes nothing else.
    Feed(SleFrame(kAddress, 't', std::string(22, '0')));
    EXPECT_EQ(device_->LastCommand, 't');
    // The 10 is left over from the last status in the loop.
    EXPECT_EQ(SleTaskOf(*device_)->ErrorCode, 10);
}

TEST_F(SleTest, AfterAResetTheFirstCurveWritesNoRowAndTheNextGoesIntoRowOne) {
    // Unlike IntoNewRows, this leaves ResultReceived at 0, which is what makes the first curve a
    // mere marker.
    context_->Selection().Measuring = 1;
    // Reset: no curve stored, index 0, no partner: no row 0 to write.
    Feed(SleOperation(kAddress, Samples(100)));
    EXPECT_EQ(device_->CurveCount, 1);
    EXPECT_EQ(device_->ResultReceived, 1);
    EXPECT_EQ(Curves()->GetCount(), 0);
    // The peak is half the first one's: had the first curve become the reference, the row would
    // hold 50.0.
    Feed(SleOperation(kAddress, Samples(50)));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(device_->CurveIndex, 1);
    // The first curve set no reference: the second is its own reference.
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 100.0);
}

TEST_F(SleTest, AnActivePartnerNotAheadLeavesOnlyTheCount) {
    IntoNewRows();
    CDataObject* zemRow = NewDevice(kDeviceZem7101);
    CHardware zem;
    ASSERT_TRUE(zem.Init(zemRow->GetID(), -1, context_.get(), &view_, 1));
    // The device keeps a bare pointer to this local object, so it has to be cleared before the
    // test body ends. Use only EXPECT checks up to that line: a failing ASSERT would return early
    // and leave the pointer dangling.
    device_->Partner = &zem;
    zem.TaskState = 0;
    // An equal index is not ahead: the curve is counted, but neither the index nor the rows move.
    zem.CurveIndex = device_->CurveIndex;
    Feed(SleOperation(kAddress, Samples(100)));
    EXPECT_EQ(device_->CurveCount, 1);
    EXPECT_EQ(device_->CurveIndex, 0);
    EXPECT_EQ(Curves()->GetCount(), 0);
    // Once the partner is ahead, the curve is stored into its row.
    zem.CurveIndex = 1;
    Feed(SleOperation(kAddress, Samples(100)));
    EXPECT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(device_->CurveIndex, 1);
    device_->Partner = nullptr;
}

TEST_F(SleTest, TeachParameterAndOperationOverThePty) {
    IntoNewRows();
    Bytes teach(230, 30);
    teach[50] = 200;
    sim_.SetTeachCurve(teach, 7);
    sim_.SetOperationCurve(Samples(150));
    ASSERT_TRUE(device_->SendCommand(2));
    // The answer comes in over the pseudo-terminal, so each step waits for its telegram type
    // before the next command goes out.
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 'r'; }));
    EXPECT_EQ(SleTaskOf(*device_)->Reference, 200u);
    EXPECT_EQ(SleTaskOf(*device_)->TeachValue, 7u);
    ASSERT_TRUE(device_->SendCommand(4));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 't'; }));
    ASSERT_TRUE(device_->SendCommand(3));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 'l'; }));
    ASSERT_EQ(Curves()->GetCount(), 1);
    // The reference is the teach curve's largest sample, 200, and not this curve's own peak: 150 /
    // 200 = 75 percent.
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 75.0);
    EXPECT_EQ(sim_.Requests().size(), 3u);
    EXPECT_EQ(sim_.ForeignRequests(), 0);
}

TEST_F(SleTest, RandomFramesAreReadSafely) {
    IntoNewRows();
    // The fixed seed repeats the same 300 frames in every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    const char types[] = {'l', 'r', 's', 't', 'x'};
    const char text[] = "0123456789ABCDEFabcxyz 0X";
    for (int k = 0; k < 300; ++k) {
        // Lengths run from 0 to 519, on both sides of the 468 characters of the longest telegram,
        // and the text mixes hex digits with other letters and blanks.
        std::string payload(rng() % 520, ' ');
        for (char& c : payload) c = text[rng() % (sizeof text - 1)];
        Feed(SleFrame(kAddress, types[rng() % std::size(types)], payload));
        // Unreadable frames must not pile up in the receive buffer.
        ASSERT_LT(link_->RxLength(), 2000);
    }
}

class SleNoSessionTest : public MonitorLinkTest {};

TEST_F(SleNoSessionTest, ACurveWithoutASessionWritesNothing) {
    vexo::test::SleSimulator sim{9, kAddress};
    // Has to be cleared before Start, which is why this test doesn't use SleTest: its SetUp has
    // already called Start.
    withSession_ = false;
    Start(kDeviceSle, sim, sim.PortName(), "5");
    ASSERT_EQ(context_->GetNewestSession(), nullptr);
    // Two curves are needed: the first after a reset writes no row in any case, so only the second
    // shows that the missing session stops the storing.
    context_->Selection().Measuring = 1;
    Feed(SleOperation(kAddress, Bytes(233, 9)));
    Feed(SleOperation(kAddress, Bytes(233, 9)));
    EXPECT_EQ(device_->CurveCount, 2);
    EXPECT_EQ(device_->ResultReceived, 1);
    EXPECT_EQ(SleTaskOf(*device_)->Reference, 0u);
    // Counted in the project file itself, as there is no session whose rows could be asked.
    EXPECT_EQ(std::stoi(file::One(path_, "SELECT COUNT(*) FROM CURVES")), 0);
}

}  // namespace
}  // namespace zem::test

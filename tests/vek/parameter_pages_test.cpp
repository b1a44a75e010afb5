// The motor and accessory parameter pages against the press simulator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/vek/controller_fixture.h"
#include "tests/vek/press_link_fixture.h"
#include "vekstation/vek/AccessoryParameter.h"
#include "vekstation/vek/MotorParameter.h"
#include "vekstation/vek/VekFunctionsR41.h"
#include "vekstation/vek/VekFunctionsR51.h"

namespace vek {
namespace {

using vexo::test::Bytes;

constexpr uint8_t kSetPar = 50;
constexpr uint8_t kGetPar = 51;
constexpr uint8_t kCheckParExt = VEK_CMD_CHECK_PAR_EXT;

// Reads of unscripted parameters answer 0 and an all-zero range.
void AnswerEveryRead(vexo::test::PressSimulator& press) {
    // Two bytes make one 16-bit value and twelve bytes the three 32-bit numbers of a range. An
    // answer scripted for a single index, such as 98 below, takes precedence over these.
    press.Answer(kGetPar, {Bytes{0, 0}});
    press.Answer(kCheckParExt, {Bytes(12, 0)});
}

class ParameterPagesTest : public PressObjectTest {
protected:
    template <class P>
    P& OpenPress(const std::string& identity) {
        // The base class must be named here: an unqualified call would find this template again
        // and recurse without end.
        P& p = PressObjectTest::OpenPress<P>(identity);
        AnswerEveryRead(press);
        return p;
    }
    // Returns the exception's text, or an empty string when nothing was thrown. Exceptions not
    // derived from std::exception pass through and fail the test.
    template <class Fn>
    static std::string ErrorOf(Fn fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(ParameterPagesTest, MotorPageOnR41ReadsItsRowsInOrder) {
    auto& r41 = OpenPress<TvekR41>("xxR41xxxxx");
    // Motor speed: value 300, range Min -100, Max 200, Default 50.
    press.Answer(kGetPar, 98, {Bytes{0x01, 0x2C}});
    // Three 32-bit numbers, high byte first, in the order Min, Max, Default. 0xFFFFFF9C is 2^32 -
    // 100 and reads as -100 in two's complement.
    press.Answer(kCheckParExt, 98, {Bytes{0xFF, 0xFF, 0xFF, 0x9C, 0, 0, 0, 200, 0, 0, 0, 50}});
    TfraMotorParameter page;
    page.Press = &r41;
    page.ReadParameters();
    std::vector<Bytes> want;
    // Each row costs two telegrams, its value and then its range, before the next row starts.
    // Index 100 is not a motor row on this model.
    for (uint8_t index : {98, 99, 101, 102, 103}) {
        want.push_back({kGetPar, index});
        want.push_back({kCheckParExt, index});
    }
    EXPECT_EQ(Sent(), want);  // the current position goes without a telegram
    const TParameterRow& speed = page.Row(PressValue::MotorSpeed);
    // The value 300 lies above the Max of 200 and is still kept as read: the range limits the spin
    // edit, not the row's value.
    EXPECT_EQ(speed.Value, 300);
    EXPECT_EQ(speed.DefaultText() + " " + speed.MinText() + " " + speed.MaxText(), "50 -100 200");
    EXPECT_EQ(speed.SpinMin(), -100);
    EXPECT_EQ(speed.SpinMax(), 200);

    EXPECT_NE(ErrorOf([&] { page.ReadMR0(); }), "");
    // The call before checks that the exception carries a text, this one checks its type.
    EXPECT_THROW(page.ReadMR0(), EVekErrorAbstractCall);
    EXPECT_EQ(page.MR0Text, "");
}

TEST_F(ParameterPagesTest, MotorPageSetParWritesTheFiveRowsInOrder) {
    // R41 (index 103 is the upper trigger, a 16-bit write) and R51 (103 is
    // its DSP select, not a motor row).
    struct Case {
        bool r41;
        std::vector<uint8_t> indices;
    };
    for (const Case& c : {Case{true, {98, 99, 101, 102, 103}}, Case{false, {96, 98, 99, 100, 101}}}) {
        SCOPED_TRACE(c.r41 ? "R41" : "R51");
        // The cast gives both branches the common base type. Without it the conditional would have
        // two unrelated class types and would not compile.
        TvekFunctionsPress& p = c.r41 ? static_cast<TvekFunctionsPress&>(OpenPress<TvekR41>("xxR41xxxxx"))
                                      : OpenPress<TvekR51>("VT R51 1.0");
        TfraMotorParameter page;
        page.Press = &p;
        page.Row(PressValue::MotorSpeed).Value = 300;
        // Goes out in two's complement as 0xFF 0xFE. The two rows that get no value here are
        // written as 0, so SetParameters sends every row and not just the changed ones.
        page.Row(PressValue::MotorStroke).Value = -2;
        page.Row(PressValue::TriggerUp).Value = 7;
        page.SetParameters();
        const std::vector<Bytes> want = {{kSetPar, c.indices[0], 0x01, 0x2C},
                                         {kSetPar, c.indices[1], 0xFF, 0xFE},
                                         {kSetPar, c.indices[2], 0, 0},
                                         {kSetPar, c.indices[3], 0, 0},
                                         {kSetPar, c.indices[4], 0, 7}};
        EXPECT_EQ(Sent(), want);
        // Ends this model's connection before the next pass opens the other model on the same
        // simulator.
        link->close();
    }
}

TEST_F(ParameterPagesTest, MR0OnR51IsShownInHex) {
    auto& r51 = OpenPress<TvekR51>("VT R51 1.0");
    press.Answer(kGetPar, 104, {Bytes{0x12, 0x34}});
    TfraMotorParameter page;
    page.Press = &r51;
    page.ReadMR0();
    // The select must come first, since index 104 returns whatever 103 has chosen. 0x26 0x22 is
    // 9762, followed by the sub-index 1.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 103, 0x26, 0x22, 1}, {kGetPar, 104}}));
    EXPECT_EQ(page.MR0Text, "$1234");
}

TEST_F(ParameterPagesTest, AllZeroRangeLeavesTheSpinEditOpen) {
    TParameterRow row{PressValue::ChopperMode};
    EXPECT_EQ(row.SpinMin(), -32768);
    EXPECT_EQ(row.SpinMax(), 32767);
    // A zero Min counts as a real limit once another number of the range is set. Just the all-zero
    // range is taken as no limit and opens the full 16-bit span.
    row.Range = {0, 5, 0};
    EXPECT_EQ(row.SpinMin(), 0);
    EXPECT_EQ(row.SpinMax(), 5);
}

TEST_F(ParameterPagesTest, AccessoryPageWritesItsFourteenRowsInOrder) {
    auto& r51 = OpenPress<TvekR51>("VT R51 1.0");
    TfraAccessoryParameter page;
    page.Press = &r51;
    // Stops the test on a wrong size, because front() and back() on an empty list would be
    // undefined.
    ASSERT_EQ(page.Rows.size(), 14u);
    EXPECT_EQ(page.Rows.front().Parameter, PressValue::ChopperMode);
    EXPECT_EQ(page.Rows.back().Parameter, PressValue::RewinderWarnings);
    page.ReadParameters();
    const auto reads = Sent();
    page.SetParameters();
    const auto writes = Sent();
    // Every read row is written back once, in the reading order.
    std::vector<uint8_t> readIndices, writeIndices;
    for (const auto& b : reads)
        if (b[0] == kGetPar) readIndices.push_back(b[1]);
    for (const auto& b : writes)
        if (b[0] == kSetPar) writeIndices.push_back(b[1]);
    EXPECT_EQ(writeIndices, readIndices);
}

class MotorPageShowTest : public ControllerTest {};

TEST_F(MotorPageShowTest, ShowBindsAndReadsAllRows) {
    AnswerEveryRead(press);
    TfraMotorParameter page;
    page.Show(controller.get());
    EXPECT_EQ(page.Press, &r51);
    size_t reads = 0;
    for (const auto& c : Since())
        if (c.bytes[0] == kGetPar) ++reads;
    // A lower bound, since every parameter read in the log is counted, whether the page sent it or
    // not.
    EXPECT_GE(reads, 5u);
}

}  // namespace
}  // namespace vek

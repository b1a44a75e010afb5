// The crimp position page on an R51 in the press simulator, with its hooks
// on the real controller and its series on the virtual timer host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/vek/controller_fixture.h"
#include "vekstation/vek/uCrimpPositionControl.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// Drives the page through Show, its bar and buttons, the press's READY and whole series, and
// compares the bytes the press received with the texts the page shows. The position goes over the
// link in steps of 10 µm; the page shows it in µm and in increments of 2.5 µm, so 80 reads as 800
// and 320, while the bar runs the other way and stands at 100 - 80 = 20. Sent() hands over the
// commands since its last call, so the order of those calls decides what a later expectation sees.
constexpr uint8_t kSetPar = 50, kGetPar = 51;

// High byte first. A negative value goes out in two's complement, so -3 becomes FF FD and the page
// has to read the word as signed.
Bytes Word(int v) { return {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)}; }

class CrimpPositionTest : public ControllerTest {
protected:
    CrimpPositionTest() {
        // Parameters without an answer of their own read 0; the lines below set those that the
        // page shows.
        press.Answer(kGetPar, {Word(0)});
        press.Answer(kGetPar, 19, {Word(80)});  // 800 µm
        press.Answer(kGetPar, 240, {Word(316)});
        press.Answer(kGetPar, 22, {Word(1234)});
        press.Answer(kGetPar, 40, {Word(7)});
        press.Answer(VEK_CMD_GET_QUALITY, {Word(0)});  // asked at a READY after START
    }
    // This body runs before the page, a member, is destroyed and before the base class goes. That
    // order is why the controller is stopped here and not left to the base.
    ~CrimpPositionTest() override {
        StopController();  // no hook runs while the page goes
        press.ClearPending();
    }
    std::vector<Bytes> Sent() { return SentSince(press, mark); }
    // Drops the read of parameter 19 that Show sends, so that the first Sent() of a test starts
    // with the test's own commands.
    void Show() {
        page.Show(controller.get());
        Sent();
    }
    // The drive values of the next READY: i2t_mot, t_hs, UKZ, in reading order.
    void NextDrive(int i2t, int ths, int ukz) {
        // All three values come from parameter 104, and the write to 103 before each read picks
        // which one. The answers are therefore queued one per read, and their order matters.
        for (int v : {i2t, ths, ukz}) press.AnswerNext(kGetPar, 104, {Word(v)});
    }
    // A READY without a START, and what its hook posts run.
    void Ready() {
        // One READY makes six reads: three of 104, then 240, 22 and 40. Reads made earlier in the
        // test may be in the count already, hence the difference. The wait also needs an empty
        // dispatcher, since the hook leaves part of its work to posted calls.
        const size_t before = CountSince(kGetPar);
        press.SendMessage(VEK_CMD_READY);
        ASSERT_TRUE(RunUntil([&] { return CountSince(kGetPar) >= before + 6 && ui.Pending() == 0; }));
        ASSERT_TRUE(Settle());
    }
    // Row 1 holds the headings, so cycle n of a series stands in row n + 1.
    std::vector<std::string> Row(int row) {
        std::vector<std::string> cells;
        for (int col = 1; col <= 6; ++col) cells.push_back(page.Book.CellText(1, row, col));
        return cells;
    }
    std::vector<std::string> Actual() const {
        return {page.edActualCrimpPosition_um, page.edActualCrimpPosition_Inc,
                page.edDifferenceCrimpPosition_inc};
    }

    TfraCrimpPosition page{ui, timers};
};

TEST_F(CrimpPositionTest, ShowPlacesTheBarWithoutWriting) {
    struct Case {
        int press;
        int bar;  // after Show, the bar was at 20 before
        const char* um;
        const char* inc;
    };
    // Within 0 to 100 the bar goes to 100 minus the value. Outside it keeps its 20 while the texts
    // still follow the press: 120 gives 1200 µm and 1200 / 2.5 = 480.
    const Case cases[] = {
        {50, 50, "500", "200"},   {80, 20, "800", "320"}, {100, 0, "1000", "400"}, {0, 100, "0", "0"},
        {120, 20, "1200", "480"}, {-5, 20, "-50", "-20"}, {1, 99, "10", "4"},      {3, 97, "30", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        // A new page for each case, because a bar that stays put would otherwise show the position
        // of the case before.
        TfraCrimpPosition fresh(ui, timers);
        press.Answer(kGetPar, 19, {Word(c.press)});
        fresh.Show(controller.get());
        // One read and no write: placing the bar from the press's value must not send that value
        // back.
        EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, 19}}));
        EXPECT_EQ(fresh.TrackBarPosition(), c.bar);
        EXPECT_EQ(fresh.edNominalCrimpPosition_um, c.um);
        EXPECT_EQ(fresh.edNominalCrimpPosition_Inc, c.inc);  // 10 / 2.5 = 4; 30 / 2.5 = 12
    }
    // A bar moved by the user stays where it is when the press is outside.
    press.Answer(kGetPar, 19, {Word(50)});
    Show();
    EXPECT_EQ(page.TrackBarPosition(), 50);
    press.Answer(kGetPar, 19, {Word(120)});
    // Called directly and not through the helper, so that the read is still there for the last
    // check.
    page.Show(controller.get());
    EXPECT_EQ(page.TrackBarPosition(), 50);
    EXPECT_EQ(page.edNominalCrimpPosition_um, "1200");
    EXPECT_EQ(page.edNominalCrimpPosition_Inc, "480");
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, 19}}));
}

TEST_F(CrimpPositionTest, TheUsersMovesAndTheStepButtonsWrite) {
    Show();
    page.MoveTrackBar(0);
    EXPECT_EQ(page.edNominalCrimpPosition_um, "1000");
    EXPECT_EQ(page.edNominalCrimpPosition_Inc, "400");
    // Bar 0 is value 100. While QmvTeach is on, the move also writes 1 to parameter 20.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 19, 0, 100}, {kSetPar, 20, 0, 1}}));
    page.SbIncreaseCrimpheightClick();  // at the top already
    page.MoveTrackBar(-4);              // clamped: no change
    EXPECT_TRUE(Sent().empty());

    // From here on a move writes parameter 19 alone.
    page.QmvTeach = false;
    page.SbDecreaseCrimpheightClick();
    EXPECT_EQ(page.TrackBarPosition(), 1);
    EXPECT_EQ(page.edNominalCrimpPosition_um, "990");
    EXPECT_EQ(page.edNominalCrimpPosition_Inc, "396");
    page.MoveTrackBar(100);
    page.SbDecreaseCrimpheightClick();  // at the bottom already
    page.MoveTrackBar(250);
    page.SbIncreaseCrimpheightClick();
    // Five calls make three writes: bar 1 sends 99, bar 100 sends 0, and the step back up to bar
    // 99 sends 1. The step at the bottom and the move to 250, clamped to 100, change nothing and
    // so send nothing.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 19, 0, 99}, {kSetPar, 19, 0, 0}, {kSetPar, 19, 0, 1}}));
    EXPECT_EQ(page.edNominalCrimpPosition_um, "10");
}

TEST_F(CrimpPositionTest, EveryReadyShowsTheActualValues) {
    Show();
    NextDrive(11, 12, 13);
    Ready();
    const std::vector<Bytes> reads = {{kSetPar, 103, 0x26, 0x1E, 20},
                                      {kGetPar, 104},
                                      {kSetPar, 103, 0x26, 0x1E, 9},
                                      {kGetPar, 104},
                                      {kSetPar, 103, 0x26, 0x1E, 8},
                                      {kGetPar, 104},
                                      {kGetPar, 240},
                                      {kGetPar, 22},
                                      {kGetPar, 40}};
    EXPECT_EQ(Sent(), reads);
    EXPECT_EQ(Actual(), (std::vector<std::string>{"790", "316", "4"}));  // 316 * 2.5; 320 - 316
    EXPECT_EQ(page.ed_i2t_mot + " " + page.ed_ths + " " + page.ed_UKZ, "11 12 13");
    EXPECT_EQ(page.edDebugPeakForce + " " + page.edRSO, "1234 7");
    EXPECT_EQ(page.Entry.CrimpPos, 316);
    EXPECT_EQ(page.Book.LastRow(1), 1);  // no series: nothing logged

    // A negative reading is read once and changes neither the edits nor the entry.
    press.Answer(kGetPar, 240, {Word(-3)});
    press.Answer(kGetPar, 22, {Word(999)});
    NextDrive(1, 2, 3);
    Ready();
    EXPECT_EQ(Sent(), reads);
    EXPECT_EQ(Actual(), (std::vector<std::string>{"790", "316", "4"}));
    EXPECT_EQ(page.Entry.CrimpPos, 316);
    // Parameter 22 is still taken from the READY whose position was refused, so the entry now
    // holds the new 999 beside the old 316.
    EXPECT_EQ(page.Entry.FP, 999);
    EXPECT_EQ(page.ed_UKZ, "3");

    // Halves to even: 3 * 2.5 = 7.5 -> 8, 5 * 2.5 = 12.5 -> 12.
    page.SetActualPosition(3);
    EXPECT_EQ(page.edActualCrimpPosition_um, "8");
    page.SetActualPosition(5);
    EXPECT_EQ(page.edActualCrimpPosition_um, "12");
}

TEST_F(CrimpPositionTest, ASeriesStartedFromThePageLogsEveryCountedCycle) {
    Show();
    // Gives the start something to clear; on an empty table the check after the click would prove
    // nothing.
    page.Table.AddEntry({1, 2, 3, 4, 5, 6});
    page.RepeatControl.SetCycles(3);
    page.RepeatControl.SetRepeatTime(100);
    page.fraRepeatControl1btnControlClick();
    EXPECT_EQ(page.Book.LastRow(1), 1);  // cleared as the series starts
    ASSERT_TRUE(PlaySeries(
        20, [this] { return page.RepeatControl.Running(); },
        [this](size_t i) {
            // Each reading depends on the cycle, so a row tells which cycle filled it: i = 1 gives
            // 1001, 301, 1, 21, 10 and 9, the contents of row 2.
            const int n = static_cast<int>(i);
            press.Answer(kGetPar, 240, {Word(300 + n)});
            press.Answer(kGetPar, 22, {Word(1000 + n)});
            press.Answer(kGetPar, 40, {Word(n)});
            NextDrive(20 + n, 9 + n, 8 + n);
        }));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"FP", "Crimp Pos", "RSO", "i2t_mot", "t_hs", "UKZ"}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"1001", "301", "1", "21", "10", "9"}));
    EXPECT_EQ(Row(3), (std::vector<std::string>{"1002", "302", "2", "22", "11", "10"}));
    EXPECT_EQ(Row(4), (std::vector<std::string>{"1003", "303", "3", "23", "12", "11"}));
    EXPECT_EQ(page.Book.LastRow(1), 4);
    EXPECT_EQ(CountSince(VEK_CMD_START), 3u);

    page.btClearClick();
    EXPECT_EQ(page.Book.LastRow(1), 1);
    EXPECT_EQ(page.Table.NextRow(), 2);
}

TEST_F(CrimpPositionTest, APressErrorStopsTheSeries) {
    Show();
    // Far more cycles than are played here, so the end of the series must come from the error.
    page.RepeatControl.SetCycles(50);
    page.fraRepeatControl1btnControlClick();
    press.SendMessage(VEK_CMD_READY);  // START_1's
    ASSERT_TRUE(RunUntil([&] { return page.RepeatControl.Running(); }));
    press.Answer(VEK_CMD_GET_ERROR, {Word(5)});
    press.SendMessage(VEK_CMD_ERROR);
    ASSERT_TRUE(RunUntil([&] { return !page.RepeatControl.Running(); }));

    // Let go before the press is freed: the series stops, the bar writes nothing.
    page.fraRepeatControl1btnControlClick();
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(RunUntil([&] { return page.RepeatControl.Running(); }));
    page.Unbind();
    EXPECT_FALSE(page.RepeatControl.Running());
    EXPECT_EQ(page.RepeatControl.Press, nullptr);
    // Drops the commands of the series and of Unbind, which leaves the last check to the bar
    // alone.
    Sent();
    EXPECT_THROW(page.MoveTrackBar(0), EVekAssertion);
    EXPECT_TRUE(Sent().empty());
}

TEST(CrimpPositionRounding, HalvesGoToEven) {
    // The ties tell this rounding from the one away from zero: 0.5 gives 0 where std::lround gives
    // 1, and 2.5 gives 2 instead of 3.
    const std::pair<double, int32_t> cases[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {-0.5, 0},
                                                {-1.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}};
    for (const auto& [in, out] : cases) EXPECT_EQ(RoundHalfEven(in), out) << in;
}

}  // namespace
}  // namespace vek

// The QMV data page on an R51 in the press simulator, with its hooks on the
// real controller, its series on the virtual timer host and its settings in
// the test's settings store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/nexolink/nexolink_test_util.h"
#include "tests/vek/controller_fixture.h"
#include "tests/vek/ipc_fixture.h"
#include "vekstation/vek/MyRegistry.h"
#include "vekstation/vek/QmvData.h"
#include "vekstation/vek/uInterProcessCom.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// The first byte shifted right by five gives the state: 0x60 becomes 3 and 0x80 becomes 4.
const Bytes kQualityResult = {0x60, 0x00};  // quality state 3
const Bytes kQualityBad = {0x80, 0x00};     // state 4: no QMV result

class QmvDataTest : public ControllerTest {
protected:
    QmvDataTest() {
        press.Answer(VEK_CMD_GET_QUALITY, {kQualityResult});
        press.Answer(51, {Bytes{0, 0}});            // every other result 0
        // The result has its high byte first: 0x04D2 is 1234.
        press.Answer(51, 22, {Bytes{0x04, 0xD2}});  // FP 1234
    }
    ~QmvDataTest() override {
        // The controller belongs to the base class and outlives page, which is destroyed with this
        // class's members, so its hooks have to be stopped first.
        StopController();  // no hook runs while the page goes
        press.ClearPending();
    }
    TfraQmvData& Page() {
        // Built on first use, so a test can fill the settings first or make a page of its own
        // without a second one hooked to the controller.
        if (!page) {
            page = std::make_unique<TfraQmvData>(ui, timers, settings, &prompt, &trace);
            page->SendValue = [this](int32_t v) { sent.push_back(v); };
            page->Show(controller.get());
            page->RepeatControl.SetRepeatTime(100);
        }
        return *page;
    }
    // One cycle: START, its READY, and everything it posts run.
    void Cycle(const Bytes& quality = kQualityResult) {
        press.Answer(VEK_CMD_GET_QUALITY, {quality});
        // Taken before START, so that only the requests of this cycle count towards the nine
        // awaited below, one for each column after "n".
        const size_t readies = CountSince(51);
        controller->cmdVekStart();
        // starts counts the STARTs of earlier Cycle() calls, so this waits for the new one; the
        // READY must not come before it.
        ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_START) > starts; }));
        ++starts;
        press.SendMessage(VEK_CMD_READY);
        ASSERT_TRUE(RunUntil([&] { return CountSince(51) >= readies + 9; }));
        ASSERT_TRUE(Settle());
    }
    // A series whose READYs come 20 ms after their STARTs.
    bool RunSeries() {
        return PlaySeries(20, [this] { return Page().RepeatControl.Running(); });
    }
    std::vector<std::string> Row(int row) {
        std::vector<std::string> cells;
        // Columns count from 1 but the vector from 0: element 0 is "n" and element 1 is FP.
        for (int col = 1; col <= 10; ++col) cells.push_back(Page().Panel.Book.CellText(1, row, col));
        return cells;
    }
    std::optional<uint32_t> Stored(const std::string& name) {
        // Reads the store directly rather than through settings, so it shows what was really
        // written; a missing key or value gives nullopt.
        auto key = vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, TMyRegistry::kKeyPath);
        return key ? key->GetDword(name) : std::nullopt;
    }

    // Declared before page, which keeps using it and is therefore destroyed first.
    TMyRegistry settings{&prompt};
    std::unique_ptr<TfraQmvData> page;
    std::vector<int32_t> sent;
    size_t starts = 0;
};

const std::vector<std::string> kHeadings = {"n",   "FP",  "RU1", "RU2", "RU3",
                                            "RUO", "RS1", "RS2", "RS3", "RSO"};

TEST_F(QmvDataTest, ThreeCountedCyclesAreLoggedAndSent) {
    auto& p = Page();
    p.RepeatControl.SetCycles(3);
    EXPECT_EQ(p.Panel.Book.SheetName(1), "Qmv Results");
    // Only the headings so far. They take row 1, so cycle n lands in row n + 1.
    EXPECT_EQ(p.Panel.Book.LastRow(1), 1);
    EXPECT_EQ(p.Panel.Book.ColWidth(1, 2), 1500);
    p.btnControlClick();
    ASSERT_TRUE(RunSeries());
    EXPECT_EQ(Row(1), kHeadings);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Row(n + 1)[0], std::to_string(n));
        EXPECT_EQ(Row(n + 1)[1], "1234");
    }
    EXPECT_EQ(p.Panel.Book.LastRow(1), 4);
    EXPECT_EQ(sent, (std::vector<int32_t>{1234, 1234, 1234}));
    EXPECT_EQ(p.Results.FP, 1234);
    EXPECT_EQ(p.Panel.CycleCounter(), 3);
}

TEST_F(QmvDataTest, CountedCyclesReachZemAsResultRecords) {
    RegisteredNexolink nexolink;
    ASSERT_TRUE(nexolink.registered);
    nexolink::test::Peer zem;
    // ReadLine waits on the test's own thread, which also has to run the UI calls; without pumping
    // while idle, neither side would get further.
    zem.SetIdle([this] { ui.Pump(); });
    ASSERT_EQ(zem.ReadLine(), "ready");
    zem.Command("join vekStationRemoteProcess");
    TInterprocessCom ipc(ui, &prompt, &trace);
    ASSERT_TRUE(ipc.Connected());
    auto& p = Page();
    // Replaces the recording function from Page(), so the values go out through ipc and sent stays
    // empty.
    p.SendValue = [&ipc](int32_t v) { ipc.SendValue(v); };  // from the main thread's AutoGet
    p.RepeatControl.SetCycles(3);
    p.btnControlClick();
    ASSERT_TRUE(RunSeries());
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) lines.push_back(zem.ReadLine());
    // The record ends in the value as four bytes, low byte first: 1234 is 0x04D2, hence d2040000.
    const std::string record = "data 0100000000000000d2040000";
    EXPECT_EQ(lines, (std::vector<std::string>{"call", record, record, record}));
}

TEST_F(QmvDataTest, ACounterSetToTenPutsTheNextCycleInRowTwelve) {
    auto& p = Page();
    // The next cycle gets number 11 and so row 12; the skipped rows stay empty, yet LastRow is 12.
    p.Panel.SetCycleCounter(10);
    p.RepeatControl.SetCycles(1);
    p.btnControlClick();
    ASSERT_TRUE(RunSeries());
    EXPECT_EQ(Row(12)[0], "11");
    EXPECT_EQ(Row(12)[1], "1234");
    EXPECT_EQ(p.Panel.Book.LastRow(1), 12);
    // The counter's bounds: never below the headings, never past 32 bits.
    p.Panel.SetCycleCounter(-1);
    EXPECT_EQ(p.Panel.CycleCounter(), 0);
    p.Panel.SetCycleCounter(int64_t{1} << 40);
    EXPECT_EQ(p.Panel.CycleCounter(), TfraQmvDataPanel::kCounterMax);
    // At the maximum, counting on keeps the value instead of wrapping round.
    p.Panel.NextCycle();
    EXPECT_EQ(p.Panel.CycleCounter(), TfraQmvDataPanel::kCounterMax);
    EXPECT_EQ(Row(1), kHeadings);
}

TEST_F(QmvDataTest, ABadQualityIsShownButNeitherLoggedNorSent) {
    auto& p = Page();
    int shown = 0;
    p.OnChanged = [&] { ++shown; };
    // The results are requested for a bad quality as well: Cycle() waits for all nine, and FP is
    // filled in although the result is marked invalid.
    Cycle(kQualityBad);
    // One notification for the whole cycle, not one for each of the nine results.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(p.Results.FP, 1234);
    EXPECT_FALSE(p.ResultValid);
    p.AutoGet(false);  // what a counted cycle does
    EXPECT_EQ(p.Panel.Book.LastRow(1), 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(QmvDataTest, WarmUpCyclesAreNotLogged) {
    auto& p = Page();
    p.RepeatControl.SetCycles(2);
    p.RepeatControl.SetWarmUpEnabled(true);
    p.RepeatControl.SetWarmUpCycles(2);
    p.btnControlClick();
    ASSERT_TRUE(RunSeries());
    // Two warm-up cycles and two counted ones. Numbering starts after the warm-up, so the last
    // row, 3, holds cycle 2.
    EXPECT_EQ(CountSince(VEK_CMD_START), 4u);
    EXPECT_EQ(p.Panel.Book.LastRow(1), 3);
    EXPECT_EQ(Row(3)[0], "2");
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(QmvDataTest, WithQmvResultsOffNothingIsCountedLoggedOrSentGetIncluded) {
    auto& p = Page();
    p.Panel.SetResultsOn(false);
    Cycle();
    p.btGetClick();
    EXPECT_EQ(p.Panel.CycleCounter(), 0);
    EXPECT_EQ(p.Panel.Book.LastRow(1), 1);
    EXPECT_TRUE(sent.empty());
    p.Panel.SetResultsOn(true);
    // The cycle ran while results were off, but its values were kept, so there is something to log
    // now.
    p.btGetClick();  // "Get" logs the last results whatever Auto says
    p.Auto = false;
    p.btGetClick();
    EXPECT_EQ(sent, (std::vector<int32_t>{1234, 1234}));
    EXPECT_EQ(p.Panel.Book.LastRow(1), 3);
}

TEST_F(QmvDataTest, SettingsFillTheControlsAndTheSeriesButtonWritesThemAlsoWhenItStops) {
    ASSERT_TRUE(settings.WriteInteger("QmvDataRepeatTime", 100));
    ASSERT_TRUE(settings.WriteInteger("QmvDataCycles", 3));
    ASSERT_TRUE(settings.WriteInteger("QmvDataWarmupEnabled", 1));
    ASSERT_TRUE(settings.WriteInteger("QmvDataWarmupCycles", 4));
    // The constructor reads the settings, so they have to be stored before this point; the
    // controls are checked before Show().
    TfraQmvData p(ui, timers, settings, &prompt, &trace);
    EXPECT_EQ(p.RepeatControl.RepeatTime(), 100);
    EXPECT_EQ(p.RepeatControl.Cycles(), 3);
    EXPECT_TRUE(p.RepeatControl.WarmUpEnabled());
    EXPECT_EQ(p.RepeatControl.WarmUpCycles(), 4);
    p.Show(controller.get());

    p.RepeatControl.SetRepeatTime(250);
    p.btnControlClick();  // starts
    EXPECT_EQ(Stored("QmvDataRepeatTime"), 250u);
    press.SendMessage(VEK_CMD_READY);
    // The same button starts and stops, so the series must be running before the second click, or
    // that click would not stop it.
    ASSERT_TRUE(RunUntil([&] { return p.RepeatControl.Running(); }));
    p.RepeatControl.SetCycles(7);
    p.RepeatControl.SetWarmUpEnabled(false);
    p.btnControlClick();  // stops, and writes
    EXPECT_FALSE(p.RepeatControl.Running());
    EXPECT_EQ(Stored("QmvDataCycles"), 7u);
    EXPECT_EQ(Stored("QmvDataWarmupEnabled"), 0u);
    EXPECT_EQ(Stored("QmvDataWarmupCycles"), 4u);
    // This page is local and goes before the fixture's destructor runs, so the controller has to
    // be stopped here.
    StopController();
}

TEST_F(QmvDataTest, ResetAnsweredNoKeepsTheRowsAndYesClearsThem) {
    auto& p = Page();
    Cycle();
    // A cycle outside a series logs nothing by itself; this click makes row 2.
    p.btGetClick();
    ASSERT_EQ(p.Panel.Book.LastRow(1), 2);
    prompt.Answer(vexo::IDNO);
    p.ResetClick();
    EXPECT_EQ(prompt.last().text, "Confirm Reset?");
    // The low four bits of message box flags select the buttons; icon and default button are in
    // higher bits.
    EXPECT_EQ(prompt.last().flags & 0xF, unsigned{vexo::MB_YESNO});
    EXPECT_EQ(p.Panel.Book.LastRow(1), 2);
    EXPECT_EQ(p.Panel.CycleCounter(), 1);
    prompt.Answer(vexo::IDYES);
    p.ResetClick();
    EXPECT_EQ(p.Panel.Book.LastRow(1), 1);
    EXPECT_EQ(p.Panel.CycleCounter(), 0);
    EXPECT_EQ(Row(1), kHeadings);
}

TEST_F(QmvDataTest, StartSeriesRunsWithoutWarmUpAndDspRowsOnlyOnAnR42) {
    auto& p = Page();
    EXPECT_FALSE(p.DspRowsVisible());
    p.RepeatControl.SetWarmUpEnabled(true);
    p.RepeatControl.SetWarmUpCycles(2);
    p.RepeatControl.SetCycles(1);
    // Leaves out the warm-up although it is enabled with two cycles: one value is sent, for the
    // one counted cycle.
    p.StartSeries();
    EXPECT_FALSE(p.RepeatControl.WarmupActive);
    ASSERT_TRUE(RunSeries());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(CountSince(50), 1u);  // the one new reference; no DSP select
    p.SetPressType(TfraQmvData::kPressTypeR42);
    // Shown again after the change of press type, and only then are the DSP rows checked.
    p.Show(controller.get());
    EXPECT_TRUE(p.DspRowsVisible());
    p.WithDspRows([](TfraUkz& ukz, TfraI2t& i2t) { EXPECT_TRUE(ukz.Active && i2t.Active); });
}

}  // namespace
}  // namespace vek

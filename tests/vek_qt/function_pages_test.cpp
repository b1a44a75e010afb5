// The function page frames offscreen: the QMV result panel, the parameter
// rows of the motor and accessory pages against the press simulator, a DSP
// row and the cycle series frame.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "tests/support/scripted_prompt.h"
#include "tests/vek/press_link_fixture.h"
#include "vekstation/DspParView.h"
#include "vekstation/ParameterPageView.h"
#include "vekstation/QmvResultPanel.h"
#include "vekstation/RepeatControlView.h"
#include "vekstation/vek/VekFunctionsOlvo0000.h"
#include "vekstation/vek/VekFunctionsR41.h"
#include "vekstation/vek/VekFunctionsR51.h"
#include "vekstation/vek/uQmvResults.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// Works the frames as a user would, with click() and setValue(), and compares the widgets, the
// model behind them and the telegrams seen by the press simulator. Values from the press go into
// the model and from there into the widgets; an edit in a widget goes back into the model and
// reaches the press with the set button. FunctionPagesTest opens a press object with zero answers
// that a test can replace for single parameters. The DSP row and the cycle series work without the
// simulator, on scripted values and a virtual clock.
constexpr uint8_t kSetPar = 50;
constexpr uint8_t kGetPar = 51;

// The picture goes into a directory that is deleted on return, so normally this only proves that
// the frame can be drawn and saved. With VEK_KEEP_PNG set to an existing directory a copy stays
// there. A failed ASSERT leaves this function only, and the calling test goes on.
void Keep(QWidget& w, const char* name) {
    QTemporaryDir dir;
    ASSERT_TRUE(w.grab().save(dir.filePath(name)));
    if (const char* keep = std::getenv("VEK_KEEP_PNG")) w.grab().save(QString(keep) + "/" + name);
}

std::vector<std::string> Texts(const TfraQmvResultPanel& p) {
    std::vector<std::string> texts;
    // Nine edits in a fixed order, FP first; the expected vectors of nine entries rely on it.
    for (QLineEdit* e : {p.edFP, p.edQmvRs1, p.edQmvRs2, p.edQmvRs3, p.edQmvRso, p.edQmvRu1, p.edQmvRu2,
                         p.edQmvRu3, p.edQmvRuo})
        texts.push_back(e->text().toStdString());
    return texts;
}

class FunctionPagesTest : public PressObjectTest {
protected:
    template <class P>
    P& OpenPress(const std::string& identity) {
        // The qualified name is needed because this template hides the one in the base class.
        P& p = PressObjectTest::OpenPress<P>(identity);
        // Answers given without an index serve the parameters a test does not script itself: value
        // 0 and a range of twelve zero bytes, which the pages treat as no limit.
        press.Answer(kGetPar, {Bytes{0, 0}});
        press.Answer(VEK_CMD_CHECK_PAR_EXT, {Bytes(12, 0)});
        return p;
    }

    vexo::test::ScriptedPrompt prompt;
};

TEST_F(FunctionPagesTest, ResultPanelShowsZeroAtFirstAndOlvoMinusOnesWithTheirSign) {
    TfraQmvResultPanel panel;
    TQmvResults results;
    EXPECT_EQ(Texts(panel), std::vector<std::string>(9, "0"));
    panel.ShowResults(results);
    EXPECT_EQ(Texts(panel), std::vector<std::string>(9, "0"));
    EXPECT_EQ(panel.Results(), &results);
    EXPECT_TRUE(panel.edFP->isReadOnly());
    EXPECT_EQ(panel.edFP->focusPolicy(), Qt::NoFocus);

    auto& olvo = OpenPress<TvekOlvo0000>("olvo0000  ");
    results.ReadFromPress(&olvo);
    panel.ShowResults(results);
    EXPECT_EQ(Texts(panel), std::vector<std::string>(9, "-1"));
    results.SetFP(1234);
    // The lowest signed 16-bit value, to show that the sign survives down to the end of the range.
    results.SetRU3(-32768);
    panel.ShowResults(results);
    EXPECT_EQ(panel.edFP->text(), "1234");
    EXPECT_EQ(panel.edQmvRu3->text(), "-32768");
    panel.show();
    Keep(panel, "qmv_result_panel.png");
}

TEST_F(FunctionPagesTest, ParameterRowTakesThePressRangeAsSpinBoundsOrIsOpenWhenAllZero) {
    TMotorParameterView page(&prompt);
    TParameterRowView* speed = page.Rows[0];
    EXPECT_EQ(speed->seValue->objectName(), "seMotorSpeed");
    EXPECT_EQ(speed->edDefault->objectName(), "edMotorSpeedDefault");
    // At first (and for an all-zero range) every signed 16-bit value.
    EXPECT_EQ(speed->seValue->minimum(), -32768);
    EXPECT_EQ(speed->seValue->maximum(), 32767);
    EXPECT_EQ(speed->edMin->text(), "0");

    // The order is minimum, maximum, default, as the three edits below show.
    speed->Row().Range = {-100, 200, 50};
    speed->Row().Value = 75;
    page.ShowModel();
    EXPECT_EQ(speed->seValue->minimum(), -100);
    EXPECT_EQ(speed->seValue->maximum(), 200);
    EXPECT_EQ(speed->seValue->value(), 75);
    EXPECT_EQ(speed->edDefault->text(), "50");
    EXPECT_EQ(speed->edMin->text(), "-100");
    EXPECT_EQ(speed->edMax->text(), "200");
    // The spin box cuts 500 to its maximum of 200, and the cut value is what arrives in the row.
    speed->seValue->setValue(500);  // the user cannot leave the range
    EXPECT_EQ(speed->Row().Value, 200);

    // Taken literally, this range would pin the spin box to 0; all zeros instead open the full
    // signed 16-bit range.
    speed->Row().Range = {0, 0, 0};
    speed->Row().Value = -5;
    page.ShowModel();
    EXPECT_EQ(speed->seValue->minimum(), -32768);
    EXPECT_EQ(speed->seValue->maximum(), 32767);
    speed->seValue->setValue(-32768);
    EXPECT_EQ(speed->Row().Value, -32768);
}

TEST_F(FunctionPagesTest, MotorPageOnR41GetsSetsAndShowsMR0NotProvided) {
    auto& r41 = OpenPress<TvekR41>("xxR41xxxxx");
    // High byte first: 0x012C is 300, deliberately above the maximum scripted next.
    press.Answer(kGetPar, 98, {Bytes{0x01, 0x2C}});
    // Three 32-bit numbers, high byte first: 0xFFFFFF9C is -100, then 200 and 50, for minimum,
    // maximum and default.
    press.Answer(VEK_CMD_CHECK_PAR_EXT, 98, {Bytes{0xFF, 0xFF, 0xFF, 0x9C, 0, 0, 0, 200, 0, 0, 0, 50}});
    TMotorParameterView page(&prompt);
    page.Model().Press = &r41;
    page.btGetPar->click();
    std::vector<Bytes> reads;
    // Each value is read just before its range. The five rows do not have consecutive indices: 100
    // is left out.
    for (uint8_t index : {98, 99, 101, 102, 103}) {
        reads.push_back({kGetPar, index});
        reads.push_back({VEK_CMD_CHECK_PAR_EXT, index});
    }
    EXPECT_EQ(Sent(), reads);
    TParameterRowView* speed = page.Rows[0];
    EXPECT_EQ(speed->seValue->value(), 200);  // 300 is outside the press's range
    EXPECT_EQ(speed->edMax->text(), "200");
    EXPECT_EQ(page.CurrentPosition->edValue->text(), "0");

    // The fifth row belongs to index 103, so its 7 must turn up as the high and low byte of the
    // last write.
    page.Rows[4]->seValue->setValue(7);
    page.btSetPar->click();
    const auto writes = Sent();
    ASSERT_EQ(writes.size(), 5u);
    const uint8_t indices[] = {98, 99, 101, 102, 103};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(writes[i][1], indices[i]) << i;
    EXPECT_EQ(writes[4], (Bytes{kSetPar, 103, 0, 7}));

    // This press class does not provide the operation. The page reports that through the prompt,
    // sends nothing and leaves the edit empty.
    page.btMR0->click();
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_NE(prompt.last().text.find("operation not provided by this press model"), std::string::npos);
    EXPECT_EQ(page.edMR0->text(), "");
    EXPECT_TRUE(Sent().empty());
    page.show();
    Keep(page, "motor_parameter.png");
}

TEST_F(FunctionPagesTest, MotorPageOnR51ShowsMR0InHex) {
    auto& r51 = OpenPress<TvekR51>("VT R51 1.0");
    press.Answer(kGetPar, 104, {Bytes{0x12, 0x34}});
    TMotorParameterView page(&prompt);
    page.Model().Press = &r51;
    page.btMR0->click();
    // Reading MR0 takes two telegrams in this order: a write to parameter 103 with three data
    // bytes, then a read of 104, whose two bytes are shown as hex.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 103, 0x26, 0x22, 1}, {kGetPar, 104}}));
    EXPECT_EQ(page.edMR0->text(), "$1234");
    EXPECT_EQ(prompt.count(), 0u);
}

TEST_F(FunctionPagesTest, AccessoryPageWritesItsFourteenRowsAndItsGroupButtonsDoNothing) {
    auto& r51 = OpenPress<TvekR51>("VT R51 1.0");
    TAccessoryParameterView page(&prompt);
    page.Model().Press = &r51;
    ASSERT_EQ(page.Rows.size(), 14u);
    EXPECT_EQ(page.Rows.front()->seValue->objectName(), "seChopperMode");
    EXPECT_EQ(page.Rows.back()->seValue->objectName(), "seRewinderWarnings");
    page.btChopper->click();
    page.btAirfeeder->click();
    EXPECT_TRUE(Sent().empty());
    page.btSetPar->click();
    const auto writes = Sent();
    ASSERT_EQ(writes.size(), 14u);
    // The rows follow one another on parameters 160 to 173. Nothing was read beforehand, so each
    // one writes 0.
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(writes[i], (Bytes{kSetPar, static_cast<uint8_t>(160 + i), 0, 0}));
    page.show();
    Keep(page, "accessory_parameter.png");
}

// A DSP row whose press values are scripted.
class ScriptedDsp : public TfraDspPar {
public:
    const char* Caption() const override { return "Test [1]"; }
    // Hands out the scripted values in turn. One read too many makes at() throw, so a surplus read
    // cannot go unnoticed.
    double ReadValue(TvekFunctionsPress&) override {
        ++reads;
        return values.at(reads - 1);
    }
    std::vector<double> values;
    size_t reads = 0;
};

TEST(DspParViewTest, ShowsMinAndMaxSinceResetAndReadsNothingUnchecked) {
    ScriptedDsp dsp;
    // The 9 is used up before the reset. Minimum and maximum then come from 5, 3 and 7 alone; had
    // the reset not cleared them, the maximum would stay 9.00.
    dsp.values = {9, 5, 3, 7};
    TDspParView row(dsp);
    TvekR51 press;  // not opened: the scripted row asks it nothing
    EXPECT_EQ(row.cbEnabled->text(), "Test [1]");
    row.Update(press);
    EXPECT_EQ(dsp.reads, 0u);
    row.cbEnabled->click();
    EXPECT_TRUE(dsp.Active);
    row.Update(press);
    row.btReset->click();
    EXPECT_EQ(row.edValue->text(), "");
    EXPECT_EQ(row.edMaxValue->text(), "");
    for (int i = 0; i < 3; ++i) row.Update(press);
    EXPECT_EQ(row.edValue->text(), "7.00");
    EXPECT_EQ(row.edMinValue->text(), "3.00");
    EXPECT_EQ(row.edMaxValue->text(), "7.00");
    // The second click unchecks the row again, so the following Update() must leave the count at
    // the four reads already made.
    row.cbEnabled->click();
    row.Update(press);
    EXPECT_EQ(dsp.reads, 4u);
    row.show();
    Keep(row, "dsp_row.png");
}

TEST(RepeatControlViewTest, ShowsTheSeriesAndEnablesWarmUpCyclesWithEnable) {
    vexo::VirtualClock clock{false};
    // The timers refer to the clock, the model to the timers and the view to the model, so they
    // are declared in this order and destroyed in reverse.
    vexo::VirtualTimerHost timers{clock};
    TfraRepeatControlWarmup model(timers);
    TRepeatControlView view(model);
    EXPECT_EQ(view.GroupBox->title(), "Cycle Series");
    EXPECT_EQ(view.seRepeatTime->value(), 800);
    EXPECT_EQ(view.seRepeatTime->minimum(), 100);
    EXPECT_EQ(view.seCycles->value(), 1000);
    EXPECT_EQ(view.seCycles->maximum(), 1000000);
    EXPECT_EQ(view.seWarmUpCycles->value(), 10);
    EXPECT_FALSE(view.seWarmUpCycles->isEnabled());
    EXPECT_EQ(view.edCounter->text(), "0");
    EXPECT_EQ(view.btnControl->text(), "Start");

    view.cbWarmUpEnable->click();
    EXPECT_TRUE(view.seWarmUpCycles->isEnabled());
    // Setting the spin boxes is enough: the model has the new numbers without a further call.
    view.seWarmUpCycles->setValue(2);
    view.seRepeatTime->setValue(250);
    view.seCycles->setValue(3);
    EXPECT_EQ(model.WarmUpCycles(), 2);
    EXPECT_EQ(model.RepeatTime(), 250);
    EXPECT_EQ(model.Cycles(), 3);
    // The other direction: a counter changed in the model shows up in the view without a refresh
    // by the test.
    model.SetCounter(42);
    EXPECT_EQ(view.edCounter->text(), "42");
    view.show();
    Keep(view, "repeat_control.png");

    // The plain series has no warm-up part, so the view leaves that pointer null and code using it
    // has to check first. Its cycle limit is also lower, 50000 instead of 1000000.
    TfraRepeatControl base(timers, 2);
    TRepeatControlView plain(base);
    EXPECT_EQ(plain.seWarmUpCycles, nullptr);
    EXPECT_EQ(plain.seCycles->maximum(), 50000);
}

}  // namespace
}  // namespace vek

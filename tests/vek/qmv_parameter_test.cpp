// The QMV parameter page and the QMV curves window's model against the
// press simulator: what they read and write, in order, on an R41, an R51
// and an Olvo0000.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/vek/press_link_fixture.h"
#include "tests/vek/qmv_fixture.h"
#include "vekstation/vek/QmvCurves.h"
#include "vekstation/vek/QmvParameter.h"
#include "vekstation/vek/VekFunctionsOlvo0000.h"
#include "vekstation/vek/VekFunctionsR41.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// Checks what a parameter page and a curves model send to a simulated press, and what they show
// afterwards. A test programs the press's answers by command and index, acts on the page or model,
// then compares the commands logged since mark with an expected order. Since leaves mark where it
// is and SetParIndices moves it, so the order of those calls decides which commands a check sees.
// The same page code is run with different press models, whose index numbers and supported rows
// differ.
Bytes Range(int min, int max, int def) {
    Bytes b;
    // Each number takes four bytes, high byte first, so the range 1, 20, 3 becomes 00 00 00 01, 00
    // 00 00 14, 00 00 00 03: twelve bytes, the length of the fixture's all-zero default answer.
    for (int v : {min, max, def})
        for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    return b;
}

class QmvParameterTest : public QmvPressTest {
protected:
    // Counts GET_PAR commands of whatever index, so it equals the result reads only while nothing
    // else reads parameters after the mark.
    size_t ResultReads() { return CountSince(kGetPar); }
    TfraQmvParameter page{ui};
};

TEST_F(QmvParameterTest, OnR41TheRowsItLacksAreDisabledAndSetParWritesTheNineRows) {
    UsePress<TvekR41>("xxR41xxxxx");
    // A value other than 0, so that the 0 expected after Show proves a reset and not just an
    // untouched field.
    page.CrimpSet = 4;
    page.Show(controller.get());
    EXPECT_FALSE(page.CrimpPosEnabled);
    EXPECT_FALSE(page.CrimpPosRangeShown);
    EXPECT_EQ(page.CrimpPos.Value, 0);
    EXPECT_FALSE(page.PrePeakForceEnabled);
    EXPECT_FALSE(page.PrePeakForceRangeShown);
    EXPECT_EQ(page.PrePeakForce.Value, 0);
    EXPECT_EQ(page.CrimpSet, 0);
    EXPECT_FALSE(page.CrimpSetEnabled);
    // QMV on (1), drift (49), then the nine rows, each value and range.
    std::vector<int> reads;
    // Byte 0 is the command and byte 2 the parameter index. UsePress set the mark before Show, so
    // this list holds all the reads Show makes.
    for (const auto& c : Since())
        if (c.bytes[0] == kGetPar) reads.push_back(c.bytes[2]);
    EXPECT_EQ(reads, (std::vector<int>{1, 49, 21, 20, 22, 23, 15, 16, 17, 18, 19}));
    // Called only to move the mark past Show; the result is not needed.
    SetParIndices();

    page.Row(PressValue::Blo).Value = -3;
    page.WriteParameters();
    // Same order as the nine reads above, without the two switches 1 and 49. Only the indices are
    // compared, so this also shows that a row holding -3 is still written.
    EXPECT_EQ(SetParIndices(), (std::vector<int>{21, 20, 22, 23, 15, 16, 17, 18, 19}));
    page.SetCrimpSetClick();  // "Set CrimpSet" stays enabled; an R41 takes nothing
    EXPECT_EQ(SetParIndices(), std::vector<int>{});
}

TEST_F(QmvParameterTest, OnR51SetParWritesTheRowsThenCrimpPositionPeakForceAndCrimpSet) {
    press.Answer(kGetPar, 18, {Word(7)});
    // An answer given for one index takes the place of the fixture's general one, so only indices
    // 18 and 19 have a range other than zeros.
    press.Answer(VEK_CMD_CHECK_PAR_EXT, 18, {Range(1, 20, 3)});
    press.Answer(kGetPar, 19, {Word(120)});
    press.Answer(VEK_CMD_CHECK_PAR_EXT, 19, {Range(0, 400, 100)});
    page.Show(controller.get());
    EXPECT_TRUE(page.CrimpPosEnabled && page.PrePeakForceEnabled && page.CrimpSetEnabled);
    EXPECT_EQ(page.CrimpPos.Value, 120);
    EXPECT_EQ(page.CrimpPos.MaxText(), "400");
    EXPECT_EQ(page.CrimpSet, 7);
    EXPECT_EQ(page.CrimpSetMin, 1);
    EXPECT_EQ(page.CrimpSetMax, 20);
    // Drops what Show sent, so that the next list starts with WriteParameters.
    SetParIndices();

    page.CrimpSet = 9;
    page.WriteParameters();
    // Copied before SetParIndices moves the mark; afterwards Since would no longer return these
    // commands.
    const auto writes = Since();
    // The eight rows come first, then 19 for the crimp position, 21 for the pre-peak force and 18
    // for the crimp set.
    EXPECT_EQ(SetParIndices(), (std::vector<int>{9, 10, 11, 12, 4, 5, 6, 7, 19, 21, 18}));
    // The value goes out high byte first, so the last byte of the last command is the low byte of
    // CrimpSet, 9.
    EXPECT_EQ(writes.back().bytes.back(), 9);

    // The press now answers 11 while the page still holds 9, so the field can only become 11
    // through a new read.
    press.Answer(kGetPar, 18, {Word(11)});
    page.GetCrimpSetClick();
    EXPECT_EQ(page.CrimpSet, 11);
}

TEST_F(QmvParameterTest, ASwitchTheReadTurnsWritesTheValueReadBack) {
    // Index 1 QMV on, 2 drift compensation on an R51.
    struct Case {
        int value;
        bool before, after;
        std::vector<int> written;  // SET_PAR index and value
    };
    // A value above 0 checks the box, and 0 or less leaves it unchecked. A write follows only when
    // the box changes, and it carries 0 or 1 and not the raw value: 5 on an unchecked box writes
    // 1, -1 on a checked box writes 0, and 2 on a checked box writes nothing.
    for (const Case& c :
         {Case{1, false, true, {1, 1}}, Case{5, false, true, {1, 1}}, Case{0, false, false, {}},
          Case{-1, false, false, {}}, Case{-1, true, false, {1, 0}}, Case{2, true, true, {}}}) {
        SCOPED_TRACE("QMV on " + std::to_string(c.value) + (c.before ? ", checked" : ""));
        // Binding the press by hand leaves Show out, so each case runs exactly one ReadParameters.
        page.Press = &r51;
        page.QmvOnChecked = c.before;
        page.DriftOnChecked = c.before;
        press.Answer(kGetPar, 1, {Word(c.value)});
        press.Answer(kGetPar, 2, {Word(c.value)});
        // Set after the boxes are prepared, so that only commands from ReadParameters count.
        mark = press.Commands().size();
        page.ReadParameters();
        EXPECT_EQ(page.QmvOnChecked, c.after);
        EXPECT_EQ(page.DriftOnChecked, c.after);
        std::vector<int> written;
        for (const auto& s : Since())
            if (s.bytes[0] == kSetPar) written.insert(written.end(), {s.bytes[2], s.bytes.back()});
        std::vector<int> want = c.written;
        // Both switches get the same answer, so drift repeats the QMV write under index 2: {1, 1}
        // grows to {1, 1, 2, 1}.
        if (!want.empty()) want.insert(want.end(), {2, want[1]});
        EXPECT_EQ(written, want);
    }
    mark = press.Commands().size();
    // The last case left the box checked, so this is a real change; it writes index 1 and leaves
    // drift alone.
    page.SetQmvOnChecked(false);  // a click
    EXPECT_EQ(SetParIndices(), std::vector<int>{1});
}

TEST_F(QmvParameterTest, WithActivateLogOffOnlyGetResultsChangesTheResults) {
    press.Answer(kGetPar, 22, {Word(1234)});  // FP
    int shown = 0;
    bool onMain = false;
    page.OnResults = [&] {
        ++shown;
        onMain = MainThread();
    };
    page.Show(controller.get());
    page.ActivateLog = false;
    mark = press.Commands().size();
    press.SendMessage(VEK_CMD_READY);
    // The light proves that READY was handled. Without this wait, zero reads could merely mean
    // that the message had not arrived yet.
    ASSERT_TRUE(RunUntil([&] { return panel.ledVekReady.State() == 1; }));
    // Further passes give an unwanted read time to show up before its absence is checked.
    for (int pass = 0; pass < 5; ++pass) Advance(10);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ResultReads(), 0u);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(page.Results.FP, 0);

    page.ReadResults();  // "Get Results"
    EXPECT_EQ(ResultReads(), 9u);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(page.Results.FP, 1234);

    page.ActivateLog = true;
    press.Answer(kGetPar, 22, {Word(2000)});
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(RunUntil([&] { return shown == 2; }));
    // The READY path must hand its results over on the main thread, where a page may be updated.
    EXPECT_TRUE(onMain);
    EXPECT_EQ(page.Results.FP, 2000);
    // The mark has not moved since before the first READY: nine reads from ReadResults plus nine
    // from this READY.
    EXPECT_EQ(ResultReads(), 18u);
}

// The curves window's model.
class QmvCurvesTest : public QmvPressTest {
protected:
    std::vector<Bytes> Sent() { return SentSince(press, mark); }

    TfraChartForceCurve chart;
    TQmvCurves curves{chart};
};

TEST_F(QmvCurvesTest, OnR51TheCurvesZonesAndPeakForceComeInOrder) {
    mark = press.Commands().size();
    // One block of 15 samples, 100 to 114, answers each read of index 24, so the reference curve
    // repeats these values in every block.
    press.Answer(kGetPar, 24, {Samples(100, 15)});
    press.Answer(kGetPar, 27, {Samples(200, 15)});
    press.Answer(kGetPar, 22, {Word(2345)});
    press.Answer(kGetPar, 32, {Word(40)});
    press.Answer(kGetPar, 33, {Word(30)});
    press.Answer(kGetPar, 34, {Word(20)});
    curves.GetCurvesClick(&r51);

    std::vector<Bytes> want = BlockPairs(23, 24, 40);
    // The peak force and the three zone lengths are read between the two curves, not after them.
    for (uint8_t index : {22, 32, 33, 34}) want.push_back({kGetPar, index});
    const auto force = BlockPairs(26, 27, 40);
    want.insert(want.end(), force.begin(), force.end());
    EXPECT_EQ(Sent(), want);

    // Zone lengths add up from zone 3 outwards and are divided by 200: 20 / 200 = 0.1, (20 + 30) /
    // 200 = 0.25, (20 + 30 + 40) / 200 = 0.45.
    EXPECT_NEAR(chart.Z3, 0.1, 1e-6);
    EXPECT_NEAR(chart.Z2, 0.25, 1e-6);
    EXPECT_NEAR(chart.Z1, 0.45, 1e-6);
    for (int z : {TfraChartForceCurve::kZ1, TfraChartForceCurve::kZ2, TfraChartForceCurve::kZ3})
        EXPECT_TRUE(chart.Series[z].Active);
    EXPECT_EQ(chart.Title, "FP = 2345 N");
    EXPECT_EQ(chart.AxisMode, 1);
    // 40 blocks of 15 samples.
    EXPECT_EQ(chart.SampleCount, 600);
    // Point 16 is the second sample of the second block, hence 200 + 1; point 14 below is the last
    // of the first block, 100 + 14.
    EXPECT_EQ(chart.Series[TfraChartForceCurve::kF].Points[16].Y, 201);
    EXPECT_EQ(chart.Series[TfraChartForceCurve::kFRef].Points[14].Y, 114);
    EXPECT_TRUE(curves.GroupVisible);
    EXPECT_TRUE(curves.StiffnesEnabled);

    // "Stiffnes" forces newtons and locks "Y Axis in [N]"; unchecking it
    // brings back what that box shows.
    for (bool newton : {false, true}) {
        SCOPED_TRACE(newton ? "Y axis in N" : "Y axis in ADC");
        curves.YAxisScaleClick(newton);
        curves.StiffnesClick(true);
        EXPECT_FALSE(curves.YAxisEnabled);
        EXPECT_TRUE(chart.ForceInNewton && chart.StiffnessOn);
        curves.StiffnesClick(false);
        EXPECT_TRUE(curves.YAxisEnabled);
        EXPECT_EQ(chart.ForceInNewton, newton);
        EXPECT_FALSE(chart.StiffnessOn);
        EXPECT_EQ(chart.RightAxis.Title, newton ? "F [N]" : "F [ADC]");
    }
}

TEST_F(QmvCurvesTest, OnR41StiffnesIsDisabledAndTheZonesCountFromTheZoneEnd) {
    auto& r41 = UsePress<TvekR41>("xxR41xxxxx");
    press.Answer(kGetPar, 8, {Samples(100, 13)});
    press.Answer(kGetPar, 12, {Samples(200, 13)});
    press.Answer(kGetPar, 24, {Word(40)});
    press.Answer(kGetPar, 25, {Word(30)});
    press.Answer(kGetPar, 26, {Word(0)});  // zone 3 of no length: Z3 at the zone end
    press.Answer(kGetPar, 28, {Word(300)});
    press.Answer(kGetPar, 4, {Word(1500)});
    curves.GetCurvesClick(&r41);
    EXPECT_FALSE(curves.StiffnesEnabled);
    EXPECT_TRUE(curves.GroupVisible);
    EXPECT_EQ(chart.AxisMode, 0);
    // Zone lengths are subtracted from the zone end 300, starting with zone 3: 300 - 0 = 300, 300
    // - 30 = 270, 270 - 40 = 230.
    EXPECT_EQ(chart.Z3, 300);
    EXPECT_EQ(chart.Z2, 270);
    EXPECT_EQ(chart.Z1, 230);
    EXPECT_EQ(chart.Title, "FP = 1500 N");
    curves.YAxisScaleClick(true);
    EXPECT_EQ(chart.RightAxis.Title, "F [N]");
    EXPECT_DOUBLE_EQ(chart.RightAxis.Maximum, 1800);
}

TEST_F(QmvCurvesTest, OnOlvo0000TheGeometryCheckFailsAndTheBoxesStayHidden) {
    auto& olvo = UsePress<TvekOlvo0000>("olvo0000  ");
    // Caught by hand because the message is examined too: it has to name the unit whose check
    // failed.
    try {
        curves.GetCurvesClick(&olvo);
        FAIL() << "no assertion";
    } catch (const EVekAssertion& e) {
        EXPECT_NE(std::string(e.what()).find("(QmvCurves)"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(curves.GroupVisible);
    EXPECT_EQ(chart.PeakForce, -1);  // set before the check
    EXPECT_THROW(curves.GetCurvesClick(nullptr), EVekAssertion);
}

}  // namespace
}  // namespace vek

// The statistics panel over a real project database: the screen values
// below a curve view and the report table beside a chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/charts/curve_scene.h"
#include "tests/control/context_fixture.h"
#include "tests/support/recording_canvas.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Size of the laid-out page. The column constants X1 and X2 of the fixture hold for this width, so
// a change here means working them out again.
constexpr int kWidth = 1800;
constexpr int kHeight = 1200;

// Draws the statistics panel into a recording canvas and compares its texts, places, colours and
// fonts. Scene builds a project with a shown and, on request, a previous session, opens it as the
// plotter's context and then writes known values into series and rows. Tests change single fields,
// flags or display settings and call DrawStatisticsPanel with a curve, a panel number, and flags
// for report instead of screen and for the header line. Report texts are looked up by column and
// row through RowTexts.
class StatisticsPanelTest : public test::ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        // Display settings are global and some tests change them, so a copy is kept here and
        // written back in TearDown.
        saved_ = GetDisplayUnitSettings();
        ASSERT_TRUE(g_languageStore.Load(langDir_.path().c_str()));  // the built-in table
        g_languageStore.SetLanguage(1);
        // The canvas is 40 px wider than the page, which leaves room for the correlation text that
        // runs to kWidth + 10.
        canvas.InitForTarget(nullptr, kWidth + 40, kHeight, true, false);
        plotter.Layout(kWidth, kHeight, false);
        plotter.captions = &captions;
        Units(true);
    }
    void TearDown() override {
        GetDisplayUnitSettings() = saved_;
        ContextTest::TearDown();
    }
    // Captions and context are switched together, so that numbers and unit names fit each other.
    // Once a scene exists, a switch has to follow it to reach the opened context.
    void Units(bool metric) { test::UseUnits(metric, captions, context_.get()); }
    static void Put(CDataObject* row, const char* field, const vexo::Variant& value) {
        // A misspelt field name fails here with its name, instead of showing up later as a wrong
        // text in the panel.
        ASSERT_TRUE(row->GetRecord()->HasField(field)) << field;
        row->GetRecord()->SetValue(field, value, false);
        ASSERT_TRUE(row->Save(false, true)) << field;
    }
    static void Put(CDataObject* row, const char* field, double value) {
        Put(row, field, vexo::Variant(value));
    }
    CDataObject* Curve(CDataObject* session, int i) {
        return session->GetChildListByName("CURVES")->GetItem(i);
    }
    // Sets the flag on curves 1, 2 and so on in list order; curves beyond the list keep their
    // flag.
    void Counts(CDataObject* session, const char* flag, std::initializer_list<bool> counts) {
        int i = 1;
        for (bool c : counts) Put(Curve(session, i++), flag, vexo::Variant::Bool(c));
    }
    // Statistics of a session row as the evaluation writes them.
    void ForceStatistics(CDataObject* s, double mean, double cmk, double cm) {
        // Mean, Cmk and Cm differ between the sessions, so a mixed-up column is noticed. The
        // remaining values are shared: 12.5 and 12.2 give the span of 0.30, and the factors 1.05
        // and 0.95 lie 10 % apart, which the report shows as the tolerance.
        Put(s, "ForceAverageMax", mean);
        Put(s, "CMKForce", cmk);
        Put(s, "CMForce", cm);
        Put(s, "ForceMaximum", 12.5);
        Put(s, "ForceMinimum", 12.2);
        Put(s, "ForceStandardTolerance", 0.123);
        Put(s, "Device1OSG", 1.05);
        Put(s, "Device1USG", 0.95);
    }
    // A project of device 1 (and device 2 when given) with a previous
    // session of two curves (unless first) and the shown session of three.
    CDataObject* Scene(int32_t kind2 = 0, bool first = false, bool calcAreas = false) {
        // The limits are project values, and 1.33 is what the panel prints in brackets beside the
        // Cmk.
        project_ = ProjectWith(kDeviceZem7101, kind2);
        Put(project_, "CMKLimitForce", 1.33);
        Put(project_, "CMKLimitWay", 1.33);
        Put(project_, "CMKLimitForceTORVA", 1.33);
        Put(project_, "SpecificationLimitWay", 0.05);
        Put(project_, "CalcAreas", vexo::Variant::Bool(calcAreas));
        // The previous session is added before the shown one; leaving it out makes the shown
        // session the project's first.
        if (!first) {
            previous_ = AddSession(project_, 2);
            Counts(previous_, "bZEMCurve", {true, true});
            ForceStatistics(previous_, 11.0, 2.0, 2.5);
        }
        shown_ = AddSession(project_, 3);
        Counts(shown_, "bZEMCurve", {true, true, true});
        if (kind2) Counts(shown_, "bTORVACurve", {true, true, true});
        CSessionContext& context = Open(project_);
        plotter.sessionContext = &context;
        CCalculations* c1 = context.GetCalculations(kValueForce1);
        EXPECT_NE(c1, nullptr);
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and a missing calculation object ends the scene here.
        if (!c1) return shown_;
        // Calculation goes first and the known values follow, so the numbers in the tests come
        // from the lists below and from ForceStatistics, whatever was calculated into the same
        // places.
        c1->CalculateSession(shown_);
        Fill(c1->GetForceSeries(), {12.34, 12.5, 12.2}, 12.30);
        Fill(c1->GetHeightSeries(), {1.234, 1.236, 1.232}, 1.235);
        // Skipped when the context offers no second force calculation.
        if (CCalculations* c2 = context.GetCalculations(kValueForce2)) {
            c2->CalculateSession(shown_);
            Fill(c2->GetForceSeries(), {5.1, 5.3, 5.2}, 5.2);
        }
        ForceStatistics(shown_, 12.346, 1.2, 1.5);
        Put(shown_, "WayAverageMax", 1.234);
        Put(shown_, "ForceWayStandardTolerance", 0.01);
        Put(shown_, "ForceTORVAAverageMax", 5.2);
        return shown_;
    }
    // Replaces the content of a series: value i of the list belongs to curve i, counted from 1.
    // The target becomes the reference maximum in the report header.
    static void Fill(CStatisticSeries* series, std::initializer_list<double> values, double target) {
        ASSERT_NE(series, nullptr);
        series->Reset();
        int curve = 1;
        for (double v : values) series->AddValue(curve++, v);
        series->target = target;
    }
    RecordingCanvas& Layer() { return dynamic_cast<RecordingCanvas&>(canvas.Composed()); }
    std::vector<CanvasOp> TextOps() { return Layer().OpsOf(CanvasOpKind::Text); }
    std::vector<std::string> Texts() { return Layer().Texts(); }
    // The report text of a row of the shown (X1) or previous (X2) column.
    std::vector<std::string> RowTexts(int kind, int left, int n) {
        const Rect R = plotter.shiftedChartAreas[1][size_t(kind)];
        const int h = (std::min(R.bottom, R.top + 170) - R.top) / 9;
        std::vector<std::string> out;
        for (const CanvasOp& op : TextOps())
            if (op.rect.left == left && op.rect.top == R.top + n * h && op.rect.bottom == R.top + (n + 1) * h)
                out.push_back(op.text);
        return out;
    }

    vexo::test::TempDir langDir_;
    DisplayUnitSettings saved_;
    CPlotCaptions captions;
    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CPlotter plotter;
    CDataObject* project_ = nullptr;
    CDataObject* previous_ = nullptr;
    CDataObject* shown_ = nullptr;
    // Columns of a 1800 px page: X1 = 1524 + 296 / 20 - 5, X2 = X1 + 287 / 2 - 10.
    static constexpr int X1 = 1533;
    // Both divisions drop the fraction: 296 / 20 = 14 gives 1524 + 14 - 5 = 1533, and 287 / 2 =
    // 143 gives 1533 + 143 - 10 = 1666. RowTexts compares these edges exactly.
    static constexpr int X2 = 1666;
};

TEST_F(StatisticsPanelTest, ScreenValuesWithCmkBelowItsLimitInRed) {
    CDataObject* session = Scene();
    plotter.DrawStatisticsPanel(canvas, Curve(session, 2), 0, false, false);
    const auto ops = TextOps();
    ASSERT_EQ(ops.size(), 4u);
    const Rect S = plotter.valueBoxes[0][0];
    EXPECT_EQ(ops[0].text, "12.50 kN");
    EXPECT_EQ(ops[0].rect, (Rect{S.left + 15, S.top + 28, S.left + 110, S.top + 44}));
    EXPECT_EQ(ops[1].text, "12.346 kN");
    EXPECT_EQ(ops[1].rect, (Rect{S.left + 140, S.top + 28, S.left + 235, S.top + 44}));
    EXPECT_EQ(ops[2].text, "1.20 (1.33)");
    EXPECT_EQ(ops[2].rect, (Rect{S.left + 15, S.top + 78, S.left + 110, S.top + 94}));
    EXPECT_EQ(ops[2].textColour, Rgb(255, 0, 0));
    EXPECT_EQ(ops[3].text, "1.50");
    EXPECT_EQ(ops[3].rect, (Rect{S.left + 140, S.top + 78, S.left + 235, S.top + 94}));
    for (const CanvasOp& op : ops) {
        EXPECT_EQ(op.font, (vexo::Font{"Arial", 13, 7}));
        EXPECT_EQ(op.backColour, Rgb(0, 0, 0));
        EXPECT_EQ(op.backMode, vexo::BackMode::Opaque);
        EXPECT_EQ(op.format & vexo::DT_CENTER, vexo::DT_CENTER);
        // Compares addresses to leave out the red Cmk cell, whose colour is checked above.
        if (&op != &ops[2]) {
            EXPECT_EQ(op.textColour, Rgb(200, 225, 180));
        }
    }

    Layer().ClearLog();
    // A Cmk equal to its limit passes: the colour changes strictly below 1.33.
    Put(session, "CMKForce", 1.33);
    plotter.DrawStatisticsPanel(canvas, Curve(session, 2), 0, false, false);
    ASSERT_EQ(TextOps().size(), 4u);
    EXPECT_EQ(TextOps()[2].text, "1.33 (1.33)");
    EXPECT_EQ(TextOps()[2].textColour, Rgb(200, 225, 180));
}

// One setting drops the two capability values and keeps curve value and mean; the other empties
// the panel on screen and in the report.
TEST_F(StatisticsPanelTest, DisplaySettingsThreeAndFour) {
    CDataObject* session = Scene();
    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsNone;
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 0, false, false);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"12.34 kN", "12.346 kN"}));
    Layer().ClearLog();
    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsOff;
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 0, false, false);
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 0, true, true);
    EXPECT_TRUE(Layer().Ops().empty());
}

// The replacement looks one curve further and no more. For curve 1 with flags false, false, true
// the next curve does not count, so zeros appear even though curve 3 would.
TEST_F(StatisticsPanelTest, ACurveThatDoesNotCountShowsItsNeighbourOrZeros) {
    CDataObject* session = Scene();
    struct Case {
        std::initializer_list<bool> counts;
        int shown;
        const char* value;
    } cases[] = {
        {{false, true, true}, 1, "12.50 kN"},  // curve 1: the next one
        {{true, true, false}, 3, "12.50 kN"},  // else the previous one
        {{true, false, false}, 3, "0 "},       // the neighbour does not count either
        {{false, false, true}, 1, "0 "},
    };
    for (const Case& c : cases) {
        // The series still holds the values of three curves, so a zero here comes from the flags
        // and not from missing data.
        Counts(session, "bZEMCurve", c.counts);
        Layer().ClearLog();
        plotter.DrawStatisticsPanel(canvas, Curve(session, c.shown), 0, false, false);
        ASSERT_EQ(TextOps().size(), 4u);
        EXPECT_EQ(TextOps()[0].text, c.value);
        if (std::string(c.value) == "0 ") {
            EXPECT_EQ(Texts()[2], "0 (0.00)");
        }
    }
    Layer().ClearLog();
    // Still under the flags of the last case: the screen shows zeros there, while the report
    // leaves the panel empty.
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 0, true, true);
    EXPECT_TRUE(Layer().Ops().empty());  // no curve: nothing in the report
}

TEST_F(StatisticsPanelTest, ReportTableOfTheShownAndThePreviousSession) {
    CDataObject* session = Scene();
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 0, true, true);
    const Rect R = plotter.shiftedChartAreas[1][0];
    // The chart must be taller than 170 px, or the cap on the row height would not be reached and
    // the 18 px rows below would prove nothing.
    ASSERT_GT(R.Height(), 170);
    const auto ops = TextOps();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].text, "Local Max: 12.34 kN (Ref. Max: 12.30 kN)");
    // The header text gets the whole chart rectangle, so it does not match a row in RowTexts.
    EXPECT_EQ(ops[0].rect, R);
    EXPECT_EQ(ops[0].font, (vexo::Font{"Tahoma", 15, 5}));
    struct Row {
        int n;
        std::vector<std::string> shown;
        std::vector<std::string> last;
    } rows[] = {
        {1, {"Actual"}, {"Last test"}},
        {2, {"_"}, {"_"}},
        {3, {"X: 12.35 kN"}, {"X: 11.00 kN"}},
        {4, {"max: 12.500"}, {"max: 12.500"}},
        {5, {"min: 12.200"}, {"min: 12.200"}},
        {6, {"/\\", "  :  0.30 kN"}, {"/\\", "  :  0.30 kN"}},
        {7, {"SD: 0.123 kN"}, {"SD: 0.123 kN"}},
        {8, {"Tol: 10.00 %"}, {"Tol: 10.00 %"}},
        {9, {"Cm:  1.50"}, {"Cm:  2.50"}},
        {10, {"Cmk:  1.20"}, {"Cmk:  2.00"}},
        {11, {"Limit:  1.33 "}, {"Limit:  1.33 "}},
        {12, {"PN:   1.00 %"}, {"PN:   1.12 %"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(RowTexts(0, X1, r.n), r.shown);
        EXPECT_EQ(RowTexts(0, X2, r.n), r.last);
    }
    // A 238 px tall chart keeps the rows of a 170 px one: 18 px each.
    EXPECT_EQ(ops[1].rect, (Rect{X1, R.top + 18, X2, R.top + 36}));
    EXPECT_EQ(ops[1].font, (vexo::Font{"Arial", 20, 8, 700}));
    for (const CanvasOp& op : ops) EXPECT_EQ(op.backMode, vexo::BackMode::Transparent);
    const auto delta =
        std::find_if(ops.begin(), ops.end(), [](const CanvasOp& op) { return op.text == "/\\"; });
    ASSERT_NE(delta, ops.end());
    // The two strokes and the underline together form the triangle of a delta sign.
    EXPECT_TRUE(delta->font.underline);
    EXPECT_EQ(Layer().GetBackMode(), vexo::BackMode::Opaque);  // restored
}

// With no earlier session, no text may start at or right of the second column. Rows 9 to 11 are
// dropped by the setting, yet PN stays in row 12: the gap is not closed.
TEST_F(StatisticsPanelTest, FirstSessionHasNoLastTestColumnAndSettingThreeKeepsPn) {
    CDataObject* session = Scene(0, true);
    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsNone;
    captions.Load(false, false);
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 0, true, false);
    for (const CanvasOp& op : TextOps()) EXPECT_LT(op.rect.left, X2) << op.text;
    for (int n = 9; n <= 11; ++n) EXPECT_TRUE(RowTexts(0, X1, n).empty()) << n;
    EXPECT_EQ(RowTexts(0, X1, 12), (std::vector<std::string>{"PN:   1.00 %"}));
    EXPECT_EQ(Texts().front(), "Actual");  // no header
}

// The bracket links the panel above with this one: it starts midway between the two charts, ends
// at the middle of this chart, and points to the text halfway between.
TEST_F(StatisticsPanelTest, CorrelationBracketJoinsTheForcePanels) {
    CDataObject* session = Scene(kDeviceTorva);
    double rho = 0.0;
    // The expected percentage is taken from the context, so the test checks its place and format,
    // not the calculation.
    ASSERT_TRUE(context_->GetCorrelation(&rho));
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 2, true, false);
    const Rect R = plotter.shiftedChartAreas[1][2];
    const int y1 = (plotter.shiftedChartAreas[1][1].bottom + R.top) / 2, y2 = (R.top + R.bottom) / 2;
    const int ym = (y1 + y2) / 2;
    const auto lines = Layer().OpsOf(CanvasOpKind::Line);
    ASSERT_EQ(lines.size(), 6u);
    for (const CanvasOp& op : lines) EXPECT_EQ(op.pen, (vexo::Pen{vexo::PenStyle::Dot, 1, Rgb(200, 0, 0)}));
    EXPECT_EQ(lines[0].from, (vexo::Point{X1 - 7, y1}));
    EXPECT_EQ(lines[0].to, (vexo::Point{X1 - 7, y2}));
    EXPECT_EQ(lines[3].to, (vexo::Point{X1 + 36, ym}));
    // The pointer reaches X1 + 36, and this stroke begins 6 px back and 3 px lower, as one side of
    // an arrowhead.
    EXPECT_EQ(lines[5].from, (vexo::Point{X1 + 30, ym + 3}));
    char expected[64];
    std::snprintf(expected, sizeof expected, "Korrelation: %6.2f %%", rho);
    const auto ops = TextOps();
    const auto it =
        std::find_if(ops.begin(), ops.end(), [&](const CanvasOp& op) { return op.text == expected; });
    ASSERT_NE(it, ops.end()) << expected;
    EXPECT_EQ(it->rect, (Rect{X1, ym - 8, kWidth + 10, ym + 8}));
    EXPECT_TRUE(RowTexts(2, X1, 12).empty());  // PN for device 1 force only
}

// In area mode the header takes the peak stored with the curve, 12.0e6, instead of the 12.34 of
// the series. Curve 1 is drawn, so local and reference maximum are both 12.00.
TEST_F(StatisticsPanelTest, AreaModeTolerancesReadBlo) {
    CDataObject* session = Scene(0, false, true);
    ASSERT_TRUE(context_->AreaMode);
    Put(Curve(session, 1), "MaxForce", 12.0e6);
    Put(session, "UnitForce", 1.0);
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 0, true, true);
    EXPECT_EQ(RowTexts(0, X1, 8), (std::vector<std::string>{"BLO: 10.00 kN"}));
    // Peak forces in the header: the curve's and curve 1's peak times the unit value.
    EXPECT_EQ(Texts().front(), "Local Max: 12.00 kN (Ref. Max: 12.00 kN)");
    // PN uses the mean + 1000.
    char pn[32];
    // 100 * 0.123 / 1012.346 is about 0.012 and prints as 0.01, far from the 1.00 of the normal
    // mode.
    std::snprintf(pn, sizeof pn, "PN:  %5.2f %%", 100.0 * 0.123 / (12.346 + 1000.0));
    EXPECT_EQ(RowTexts(0, X1, 12), (std::vector<std::string>{pn}));
}

// Lengths are converted from millimetres: 1.234 / 25.4 = 0.0486 and 0.01 / 25.4 = 0.00039 inch.
// The tolerance row keeps its µm even in imperial units.
TEST_F(StatisticsPanelTest, ImperialUnits) {
    CDataObject* session = Scene(kDeviceTorva);
    Units(false);
    plotter.DrawStatisticsPanel(canvas, Curve(session, 2), 0, false, false);
    // 12.5 x 224.809 with one decimal less.
    EXPECT_EQ(Texts()[0], "2810.1 lb");
    Layer().ClearLog();
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 1, true, false);
    EXPECT_EQ(RowTexts(1, X1, 3), (std::vector<std::string>{"X: 0.0486 Inch"}));
    EXPECT_EQ(RowTexts(1, X1, 7), (std::vector<std::string>{"SD: 0.00039 Inch"}));
    EXPECT_EQ(RowTexts(1, X1, 8), (std::vector<std::string>{"Tol: 0.1000 µm"}));
    Layer().ClearLog();
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 2, false, false);
    EXPECT_EQ(Texts()[0], "1146.5 lb");  // 5.1 x 224.809
}

TEST_F(StatisticsPanelTest, AreaUnitDeviceTwoKeepsTwoDecimalsPercentAndFactorOne) {
    // The test rests on this mark in the device table, so a changed table entry is reported here
    // rather than as a wrong text.
    ASSERT_TRUE(DeviceTypeTable().Entry(kDeviceSle)->AreaUnit);
    CDataObject* session = Scene(kDeviceSle);
    ASSERT_NE(context_->GetSecondDevice(), nullptr);
    Units(false);
    plotter.DrawStatisticsPanel(canvas, Curve(session, 1), 2, false, false);
    ASSERT_GE(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "5.10 %");
    EXPECT_EQ(Texts()[1], "5.20 %");
}

}  // namespace
}  // namespace zem

// The curve value list of the "Statistics" report over a real project
// database on recording layers: the grid of cells, the value formats and
// their deviation from the target, the header with the target and its unit,
// and what leaves the list out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/charts/curve_scene.h"
#include "tests/support/recording_canvas.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/report_texts.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Scene builds and opens the project and runs the statistics, and Series then overwrites their
// results with chosen values. After that a test calls DrawCurveList and reads back what the
// recording background layer logged. Series, Flag and Device use context_, so Scene has to come
// first.
class CurveListTest : public test::CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    }

    // Device 1 (and a device 2 of kind2) with one session of n curves; every
    // curve counts for both devices unless told otherwise.
    void Scene(int n, int32_t kind2 = kDeviceTorva, bool counts = true) {
        project_ = ProjectWith(kDeviceZem7101, kind2);
        session_ = AddSession(project_, 0);
        CSessionContext& context = Open(project_);
        plotter.sessionContext = &context;
        // The curves in one save, counting for both devices unless told otherwise.
        DBChildren* curves = session_->GetChildListByName("CURVES");
        for (int i = 1; i <= n; ++i) {
            CDataObject* curve = curves->AddTempChild();
            ASSERT_NE(curve, nullptr);
            // Without a device 2 (kind2 = 0) the second pointer is null and is skipped. The flag
            // field differs per device, so its name is taken from the device's own FieldSet.
            for (CHardware* d : {context.GetFirstDevice(), context.GetSecondDevice()})
                if (d)
                    curve->GetRecord()->SetValue(d->FieldSet.CurveFlag, vexo::Variant::Bool(counts), false);
        }
        // The curves are stored before the statistics run over the session below.
        ASSERT_TRUE(curves->Update(false));
        // Kind 1, the height, has no pass of its own here because it comes from device 1's
        // calculations. Kind 2 has none without a device 2.
        for (unsigned kind : {0u, 2u})
            if (CCalculations* c = context.GetCalculations(kind)) c->CalculateSession(session_);
    }
    CDataObject* Curve(int i) const { return session_->GetChildListByName("CURVES")->GetItem(i); }
    void Flag(int i, bool counts) {
        for (CHardware* d : {context_->GetFirstDevice(), context_->GetSecondDevice()})
            if (d) Counts(Curve(i), d->FieldSet.CurveFlag, counts);
    }
    // The series: value v(i) for curve i, and the target.
    void Series(int kind, int n, double (*value)(int), double target) {
        CStatisticSeries* s = context_->GetSeries(kind);
        ASSERT_NE(s, nullptr);
        // The values from CalculateSession are dropped, so the expected texts depend on the
        // function passed in and not on the curve records. Values are entered under the 1-based
        // curve number.
        s->Reset();
        for (int i = 1; i <= n; ++i) s->AddValue(i, value(i));
        s->target = target;
    }
    CHardware* Device(int kind) { return context_->GetHardware(unsigned(kind)); }

    RecordingCanvas& Background() { return dynamic_cast<RecordingCanvas&>(canvas.Background()); }
    std::vector<CanvasOp> Texts() { return Background().OpsOf(CanvasOpKind::Text); }
    // The cells: the texts after the two of the header.
    std::vector<CanvasOp> Cells() {
        // With two texts or fewer the result is empty, which also keeps begin() + 2 from running
        // past the end.
        std::vector<CanvasOp> t = Texts();
        return t.size() > 2 ? std::vector<CanvasOp>(t.begin() + 2, t.end()) : std::vector<CanvasOp>{};
    }
    Rect Area(int kind) const { return plotter.chartAreas[1][size_t(kind)]; }

    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

TEST_F(CurveListTest, The300FirstCurvesFillRowsOf41CellsAcrossTheChartArea) {
    // One curve more than the list shows: curve 301 would read 3.01 and must not get a cell.
    Scene(301, 0);
    Series(
        0, 301, [](int i) { return 10.0 + i / 100.0; }, 10.0);
    plotter.DrawCurveList(canvas, session_, 0);
    const Rect A = Area(0);
    // The width decides the cells per row: 1524 / 37 = 41, with 7 pixels left over at the right.
    ASSERT_EQ(A.Width(), 1524);
    const std::vector<CanvasOp> cells = Cells();
    ASSERT_EQ(cells.size(), 300u);
    const vexo::Font font = plotter.Resources()->TextTahoma11Bold.font;
    for (int k = 0; k < 300; ++k) {
        const CanvasOp& c = cells[size_t(k)];
        // Cells run left to right, then down. k = 41 starts the second row at x 0, y 12, and the
        // last one, k = 299, sits in column 12 of row 7 at x 444, y 84.
        const int x = (k % 41) * 37;
        const int y = (k / 41) * 12;
        ASSERT_EQ(c.rect, (Rect{A.left + x, A.top + y, A.left + x + 37, A.top + y + 12})) << k;
        EXPECT_EQ(c.format, vexo::DT_CENTER);
        EXPECT_EQ(c.font, font);
        EXPECT_EQ(c.textColour, vexo::Rgb(0, 0, 0));
        EXPECT_EQ(c.backMode, vexo::BackMode::Transparent);
    }
    // ZEM7101 forces with two decimals, "%-3.2f": curve 300 is 13.00 - 10.00.
    EXPECT_EQ(cells[0].text, "0.01");
    EXPECT_EQ(cells[299].text, "3.00");
    // What the list selected is given back.
    EXPECT_EQ(Background().GetBackMode(), vexo::BackMode::Opaque);
    EXPECT_EQ(Background().CurrentFont(), vexo::Font{});
}

TEST_F(CurveListTest, ValuesAreDeviationsFromTheTargetAndAPeakOf0StandsAsItIs) {
    // The width in the format is a minimum, so a longer text such as "0.500" is not cut or padded
    // by it.
    EXPECT_EQ(CurveListValueFormat(false, 3), "%-2.3f");
    EXPECT_EQ(CurveListValueFormat(true, 3), "%2.3f");
    EXPECT_EQ(CurveListValueFormat(false, 2), "%-3.2f");
    Scene(5);
    // Curve 4 keeps its value in the series (11 against the target 10), yet its cell must show
    // dashes instead of 1.000.
    Flag(4, false);
    for (int kind : {0, 1, 2}) Device(kind)->FieldSet.DisplayDecimals = {3, 3, 3, 3, 3, 3};
    // Curve 1 has peak 0 and must read 0.000 rather than -10.000. Curve 5 also reads 0.000, but as
    // a real deviation, 10 - 10. The fractions used are exact in binary, so no rounding blurs the
    // third decimal.
    for (int kind : {0, 2})
        Series(
            kind, 5,
            [](int i) {
                return std::vector<double>{0, 10.5, 9.25, 11, 10}[size_t(i - 1)];
            },
            10.0);
    Series(
        1, 5,
        [](int i) {
            return std::vector<double>{0, 2.5, 1.875, 2, 2}[size_t(i - 1)];
        },
        2.0);
    struct Case {
        int kind;
        std::vector<std::string> texts;
    };
    for (const Case& c : {Case{0, {"0.000", "0.500", "-0.750", " ----- ", "0.000"}},
                          Case{1, {"0.000", "0.500", "-0.125", " ----- ", "0.000"}},
                          Case{2, {"0.000", "0.500", "-0.750", " ----- ", "0.000"}}}) {
        SCOPED_TRACE(c.kind);
        // Cells() skips just the first two texts of the log, so the header and cells of the
        // previous kind have to be gone.
        Background().ClearLog();
        plotter.DrawCurveList(canvas, session_, c.kind);
        std::vector<std::string> texts;
        for (const CanvasOp& op : Cells()) texts.push_back(op.text);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(CurveListTest, TheHeaderShowsTitleAndTargetWithItsUnitBehindTheNumber) {
    Scene(3, kDeviceBb07);  // device 2 gives an area share
    // 12.3449 stays clearly below the rounding limit and gives 12.34 with two decimals.
    for (int kind : {0, 2})
        Series(
            kind, 3, [](int) { return 12.0; }, 12.3449);
    Device(0)->FieldSet.DisplayDecimals[0] = 2;
    plotter.DrawCurveList(canvas, session_, 2);
    const Rect A = Area(2);
    std::vector<CanvasOp> t = Texts();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0].text, context_->GetValueCaption(2));
    EXPECT_EQ(t[0].rect, (Rect{A.left + 60, A.top - 25, A.right, A.bottom}));
    EXPECT_EQ(t[0].format, 0u);
    EXPECT_EQ(t[0].font, plotter.Resources()->TextArial20.font);
    EXPECT_EQ(t[1].text, "12.34%");
    EXPECT_EQ(t[1].rect, (Rect{A.left + 250, A.top - 25, A.right - 25, A.bottom}));
    EXPECT_EQ(t[1].format, vexo::DT_RIGHT);

    // A unit caption with a conversion in it is printed as text.
    ASSERT_TRUE(g_languageStore.LoadRows({DefaultLanguageRow()}, {{10103, {"k%sN"}}}));
    // The captions are loaded again after the language store has changed, so that the new unit
    // reaches the header.
    captions.Load(false, false);
    Background().ClearLog();
    plotter.DrawCurveList(canvas, session_, 0);
    t = Texts();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[1].text, "12.34k%sN");
}

TEST_F(CurveListTest, NothingIsDrawnForAnOffSettingNoCurvesOrNoCountingEnd) {
    Scene(4);
    for (int kind : {0, 2})
        Series(
            kind, 4, [](int) { return 5.0; }, 5.0);
    // The setting silences the list of kind 0, while kind 2 on the same canvas still gets its four
    // cells.
    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsOff;
    Background().ClearLog();  // the clear of the new layers
    plotter.DrawCurveList(canvas, session_, 0);
    EXPECT_TRUE(Background().Ops().empty());
    plotter.DrawCurveList(canvas, session_, 2);
    EXPECT_EQ(Cells().size(), 4u);

    // Neither the first nor the last curve counts: nothing.
    Background().ClearLog();
    // Curves 2 and 3 still count, but the list looks at the two ends. Once curve 4 counts again,
    // four cells appear, including one for curve 1.
    Flag(1, false);
    Flag(4, false);
    plotter.DrawCurveList(canvas, session_, 2);
    EXPECT_TRUE(Background().Ops().empty());
    Flag(4, true);
    plotter.DrawCurveList(canvas, session_, 2);
    EXPECT_EQ(Cells().size(), 4u);

    Background().ClearLog();
    // Three calls share one log and one check: a session without curves, no session, and no
    // context. The context is removed last, since without it the two other cases would not be
    // exercised.
    CDataObject* empty = AddSession(project_, 0);
    plotter.DrawCurveList(canvas, empty, 2);
    plotter.DrawCurveList(canvas, nullptr, 2);
    plotter.sessionContext = nullptr;
    plotter.DrawCurveList(canvas, session_, 2);
    EXPECT_TRUE(Background().Ops().empty());
}

}  // namespace
}  // namespace zem

// The value panels over a real project database on recording layers: the
// window of bars on the screen and the whole session in a report, the zone
// colours and labels, the value texts in metric and imperial units, the
// extreme curves of the "Actual Curves" report and the display setting that
// turns a quantity off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/charts/curve_scene.h"
#include "tests/support/recording_canvas.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/visible_curves.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {
namespace {

using vexo::Colour;
using vexo::Rect;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Each zone has a darker colour for the wide stroke and a brighter one for the narrow stroke on
// top. Bars() finds the bars by these eight colours alone, so a changed zone colour in the plotter
// shows up as missing bars, and no other line on the composed layer may use one of them.
constexpr Colour kRedWide = Rgb(175, 20, 20), kRedNarrow = Rgb(250, 20, 20);
constexpr Colour kOuterWide = Rgb(150, 175, 20), kOuterNarrow = Rgb(200, 250, 20);
constexpr Colour kInnerWide = Rgb(20, 175, 20), kInnerNarrow = Rgb(20, 250, 20);
constexpr Colour kBlueWide = Rgb(0, 0, 170), kBlueNarrow = Rgb(0, 0, 220);

// One bar: its wide and its narrow stroke.
struct Bar {
    int x = 0;
    int from = 0;  // the value's end
    int to = 0;    // the target line
    CanvasOp wide;
    CanvasOp narrow;
};

// Scene() comes first in a test, because the other helpers work on the session and context it
// opens. Series() then replaces the statistics with chosen values, ClearLogs() drops what was
// recorded so far, and Screen() or Report() draws. Bars() and TextsIn() read the result back from
// the composed layer.
class ValuePanelTest : public test::CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        canvas.InitForTarget(nullptr, 1800, 1200, false, false);
        // The number of visible curves is global state, so TearDown puts the default back for the
        // tests that run later in the same process.
        SetVisibleCurves(100);
    }
    void TearDown() override {
        SetVisibleCurves(kDefaultVisibleCurves);
        CurveSceneTest::TearDown();
    }

    // Curves are numbered from 1, as in Series() and in the loops of the tests.
    CDataObject* Curve(int i) const { return session_->GetChildListByName("CURVES")->GetItem(i); }

    // A project of device 1 (and a device 2 of kind2) with one session of n
    // curves, opened in a session context.
    void Scene(int n, int32_t kind2 = 0) {
        project_ = ProjectWith(kDeviceZem7101, kind2);
        session_ = AddSession(project_, n);
        CSessionContext& context = Open(project_);
        // The plotter keeps a pointer to the context, so a repeated Scene() has to set it again,
        // as the value text test does for each of its cases.
        plotter.sessionContext = &context;
        for (unsigned kind : {0u, 2u})
            if (CCalculations* c = context.GetCalculations(kind)) c->CalculateSession(session_);
    }
    // The kind's series: value(i) for each curve that has one, the target and limits.
    void Series(int kind, int n, const std::function<std::optional<double>(int)>& value, double target,
                double lower, double upper) {
        // An ASSERT in a helper leaves only the helper. The test itself goes on and would then
        // fail at its bar or text checks.
        CStatisticSeries* s = context_->GetSeries(kind);
        ASSERT_NE(s, nullptr);
        // Reset drops the earlier values, so the bars depend on the numbers given here alone. A
        // curve for which value(i) is empty gets no entry at all, which is how the tests make a
        // curve that does not count.
        s->Reset();
        for (int i = 1; i <= n; ++i)
            if (const std::optional<double> v = value(i)) s->AddValue(i, *v);
        s->target = target;
        s->lowerLimit = lower;
        s->upperLimit = upper;
    }
    void Units(bool metric) { test::UseUnits(metric, captions, context_.get()); }

    // The cast to a reference throws if a layer is not a recording one, so a wrong factory fails
    // at once instead of giving empty logs.
    RecordingCanvas& Composed() { return dynamic_cast<RecordingCanvas&>(canvas.Composed()); }
    RecordingCanvas& Background() { return dynamic_cast<RecordingCanvas&>(canvas.Background()); }
    void ClearLogs() {
        Composed().ClearLog();
        Background().ClearLog();
    }
    void Screen(int kind, CDataObject* shown, CDataObject* compare = nullptr) {
        plotter.DrawValuePanel(canvas, kind, shown, session_, compare, false, true, false, 0, false);
    }
    void Report(int kind, int layout) {
        // Curve 1 is passed because a curve is required by the signature; the report test checks
        // that no bar takes the blue of a shown curve.
        plotter.DrawValuePanel(canvas, kind, Curve(1), session_, nullptr, false, true, true, layout, false);
    }

    // The bars of the composed layer, right to left.
    std::vector<Bar> Bars() {
        static const Colour zone[] = {kRedWide,   kRedNarrow,   kOuterWide, kOuterNarrow,
                                      kInnerWide, kInnerNarrow, kBlueWide,  kBlueNarrow};
        // Keeps the zone-coloured lines in drawing order and takes them in twos, wide before
        // narrow. Both strokes of a bar must share the same end points and be vertical, so one x
        // and two heights describe it. An odd stroke count is reported, and the loop bound keeps
        // the last single stroke from being read as a pair.
        std::vector<CanvasOp> strokes;
        for (const CanvasOp& op : Composed().OpsOf(CanvasOpKind::Line))
            if (std::find(std::begin(zone), std::end(zone), op.pen.colour) != std::end(zone))
                strokes.push_back(op);
        EXPECT_EQ(strokes.size() % 2, 0u);
        std::vector<Bar> bars;
        for (size_t i = 0; i + 1 < strokes.size(); i += 2) {
            const CanvasOp& w = strokes[i];
            const CanvasOp& n = strokes[i + 1];
            EXPECT_EQ(w.from, n.from);
            EXPECT_EQ(w.to, n.to);
            EXPECT_EQ(w.from.x, w.to.x);
            bars.push_back({w.from.x, w.from.y, w.to.y, w, n});
        }
        return bars;
    }
    // Texts drawn inside a rectangle (left edge).
    std::vector<CanvasOp> TextsIn(const Rect& r) {
        std::vector<CanvasOp> out;
        // Only the left edge counts, with the right bound excluded; top and bottom of the
        // rectangle are ignored. Callers separate axis labels (left below 100) from value texts
        // this way.
        for (const CanvasOp& op : Composed().OpsOf(CanvasOpKind::Text))
            if (op.rect.left >= r.left && op.rect.left < r.right) out.push_back(op);
        return out;
    }
    static std::vector<std::string> TextOf(const std::vector<CanvasOp>& ops) {
        std::vector<std::string> out;
        for (const CanvasOp& op : ops) out.push_back(op.text);
        return out;
    }
    // Index 0 is the screen variant of the layout and index 1 the report variant. The report uses
    // the shifted areas, which lie 30 px lower than the plain ones.
    Rect ScreenChart(int kind) const { return plotter.chartAreas[0][size_t(kind)]; }
    Rect ReportChart(int kind) const { return plotter.shiftedChartAreas[1][size_t(kind)]; }
    // The curve is expected inside the info box, 5 px in from the left, right and bottom edges but
    // flush with the top.
    Rect CurveView(int kind) const {
        const Rect& v = plotter.infoBoxes[0][size_t(kind)];
        return {v.left + 5, v.top, v.right - 5, v.bottom - 5};
    }

    // Declared before canvas, which receives its address, so the factory is destroyed after it.
    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

// Screen chart of kind 0 on a 1800 x 1200 page: {0, 399, 1549, 797}.
constexpr int kX1 = 1544, kX0 = 65, kZ = 598, kTop = 429, kBottom = 767;

// The window holds 100 curves. Shown curve 120 has 49 curves before it and 50 after it: 71 to 170.
// Curve 20 is too near the start and curve 230 too near the end, so the window stops at 1 to 100
// and 151 to 250 and the shown curve leaves the middle.
TEST_F(ValuePanelTest, TheScreenWindowKeepsTheShownCurveInTheMiddleWhileItCan) {
    Scene(250);
    // Values 2.25, 2.5, 2.75 by i % 3 around target 2 with limits 0 and 4:
    // inner zone, dy = int(169 / 2 x -0.25 k).
    Series(
        0, 250, [](int i) { return 2.0 + 0.25 * (1 + i % 3); }, 2.0, 0.0, 4.0);
    // Indexed by i % 3. The 169 px between target and limit stand for 2 units, so 0.25 is 21.125
    // px, cut to 21. The offsets are negative because y grows downwards and these values lie above
    // the target.
    const int dy[] = {-21, -42, -63};
    // The plot spans 65 to 1544: the chart edges 0 and 1549 moved in by 65 and 5. Divided by 100.5
    // that gives slots of about 14.7 px, so 100 bars fit with half a slot left over at the left
    // end.
    const double q = (kX1 - kX0) / 100.5;
    struct Case {
        int shown, first, last;
    };
    for (const Case& c : {Case{120, 71, 170}, Case{20, 1, 100}, Case{230, 151, 250}}) {
        SCOPED_TRACE(c.shown);
        ClearLogs();
        Screen(0, Curve(c.shown));
        const std::vector<Bar> bars = Bars();
        ASSERT_EQ(bars.size(), 100u);
        for (int k = 0; k < 100; ++k) {
            const Bar& b = bars[size_t(k)];
            // Bars come from right to left, so bar 0 is the last curve of the window.
            const int i = c.last - k;
            // Bar k stands k + 1 slots from the right end. One pixel of tolerance covers the
            // conversion to whole pixels.
            EXPECT_NEAR(b.x, kX1 - (k + 1) * q, 1.0) << i;
            EXPECT_EQ(b.to, kZ);
            EXPECT_EQ(b.from, kZ + dy[i % 3]) << i;
            // Blue replaces the zone colour for the shown curve; the pen widths stay 6 and 4.
            const bool shown = i == c.shown;
            EXPECT_EQ(b.wide.pen, (vexo::Pen{vexo::PenStyle::Solid, 6, shown ? kBlueWide : kInnerWide})) << i;
            EXPECT_EQ(b.narrow.pen, (vexo::Pen{vexo::PenStyle::Solid, 4, shown ? kBlueNarrow : kInnerNarrow}))
                << i;
        }
        // Checks the table itself: first and last must span exactly 100 curves.
        EXPECT_EQ(c.last - 99, c.first);
    }
}

// Two independent halves of the panel are separated here: a visible count of zero or less removes
// the bars but leaves the curve view, while showing curve 1 leaves the curve view empty but keeps
// the bars.
TEST_F(ValuePanelTest, ANarrowViewDrawsNoBarAndCurve1LeavesTheCurveViewEmpty) {
    Scene(10);
    // The curves need real samples, otherwise an empty curve view would prove nothing about curve
    // 1.
    Put(session_, "NumCurveValues", 4);
    Put(session_, "MaxDigiPeakForce", 1000);
    for (int i = 1; i <= 10; ++i) {
        Counts(Curve(i), "bZEMCurve", true);
        Samples(Curve(i), "ForceValues", {100, 200, 300, 400});
    }
    Series(
        0, 10, [](int) { return 2.1; }, 2.0, 1.0, 3.0);
    const Rect view = CurveView(0);
    // A line belongs to the view if its end point lies inside; any other operation counts if it
    // starts at or right of the view's left edge, whatever its height.
    auto inView = [&](const CanvasOp& op) {
        return op.kind == CanvasOpKind::Line ? view.Contains(op.to) : op.rect.left >= view.left;
    };
    auto viewOps = [&] {
        int n = 0;
        for (const CanvasOp& op : Composed().Ops()) n += inView(op) ? 1 : 0;
        return n;
    };

    for (int visible : {0, -3}) {
        SCOPED_TRACE(visible);
        SetVisibleCurves(visible);
        ClearLogs();
        Screen(0, Curve(5));
        EXPECT_TRUE(Bars().empty());
        EXPECT_EQ(TextsIn(ScreenChart(0)).size(), 10u);  // four texts, six labels
        EXPECT_GT(viewOps(), 0);                         // curve 5 in its view
    }

    // Back to a positive count for the second half. The session has 10 curves, fewer than the 100
    // allowed, so all 10 get a bar.
    SetVisibleCurves(100);
    ClearLogs();
    Screen(0, Curve(1));
    EXPECT_EQ(viewOps(), 0);
    EXPECT_EQ(Bars().size(), 10u);
    EXPECT_EQ(TextsIn(ScreenChart(0)).size(), 10u);
}

// The inner zone ends two thirds of the way from the target to each limit: 2 + 0.75 x 2/3 = 2.5.
// The values sit on and around these borders, since the two borders behave differently: a value on
// UZ or LZ is still inner, but a value on a limit is already red.
TEST_F(ValuePanelTest, BarsTakeTheColourOfTheirZoneAndStopAtTheLimits) {
    Scene(9);
    // T 2, LSL 1.25, USL 2.75: LZ 1.5, UZ 2.5; 169 px for 0.75.
    const double values[] = {2.5, 1.5, 2.75, 1.25, 3.5, 0.5, 2.6, 2.0, 1.4};
    Series(
        0, 9, [&](int i) { return values[i - 1]; }, 2.0, 1.25, 2.75);
    struct Expect {
        Colour wide, narrow;
        int from;
    };
    // One entry per curve, in the order of values. The scale is 169 / 0.75 = 225.33 px per unit,
    // so 2.6 lies 0.6 x 225.33 = 135.2 px above the target, cut to 135. Values past a limit end at
    // the edge of the plot instead of leaving it.
    const Expect expect[] = {
        {kInnerWide, kInnerNarrow, kZ - 112},  // on UZ: int(225.33 x -0.5)
        {kInnerWide, kInnerNarrow, kZ + 112},  // on LZ
        {kRedWide, kRedNarrow, kTop},          // on USL', up to the limit
        {kRedWide, kRedNarrow, kBottom},       // on LSL'
        {kRedWide, kRedNarrow, kTop},          // beyond USL': clamped
        {kRedWide, kRedNarrow, kBottom},       // beyond LSL': clamped
        {kOuterWide, kOuterNarrow, kZ - 135},  // between UZ and USL'
        {kBlueWide, kBlueNarrow, kZ},          // the shown curve
        {kOuterWide, kOuterNarrow, kZ + 135},  // between LSL' and LZ
    };
    Screen(0, Curve(8));
    const std::vector<Bar> bars = Bars();
    ASSERT_EQ(bars.size(), 9u);
    for (int i = 1; i <= 9; ++i) {
        SCOPED_TRACE(i);
        // Curve 1 is the leftmost bar and so the last one drawn, at index 8. Curve 8 lies on the
        // target: its bar has no length, yet both strokes are still drawn.
        const Bar& b = bars[size_t(9 - i)];
        EXPECT_EQ(b.wide.pen.colour, expect[i - 1].wide);
        EXPECT_EQ(b.narrow.pen.colour, expect[i - 1].narrow);
        EXPECT_EQ(b.from, expect[i - 1].from);
        EXPECT_EQ(b.to, kZ);
    }

    // The axis labels: unit, USL', UZ, LZ, T', LSL', right-aligned in their boxes.
    const int xL = 63, mid = kTop + 169, sixth = 338 / 6;
    const std::vector<CanvasOp> labels = TextsIn({0, 0, 100, 1200});
    // The order is the drawing order, not top to bottom: the target label comes after both zone
    // labels. The boxes below must follow the same order.
    ASSERT_EQ(TextOf(labels), (std::vector<std::string>{"kN", "2.75", "2.50", "1.50", "2.00", "1.25"}));
    const Rect boxes[] = {
        {xL - 60, kTop - 20, xL - 16, kTop - 5},
        {xL - 60, kTop - 5, xL - 9, kTop + 15},
        {xL - 60, kTop + sixth - 5, xL - 9, kTop + sixth + 15},
        {xL - 60, kBottom - sixth - 5, xL - 9, kBottom - sixth + 15},
        {xL - 60, mid - 7, xL - 9, mid + 15},
        {xL - 60, kBottom - 2, xL - 9, kBottom + 15},
    };
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].rect, boxes[i]) << i;
        EXPECT_EQ(labels[i].format, vexo::DT_RIGHT | vexo::DT_SINGLELINE) << i;
        EXPECT_EQ(labels[i].textColour, Rgb(0, 0, 0));
        EXPECT_EQ(labels[i].backMode, vexo::BackMode::Transparent);
        EXPECT_EQ(labels[i].font.face, "Arial");
        EXPECT_EQ(labels[i].font.height, 13);
    }
    // The labels need a transparent background so as not to cover the chart, but a mode left
    // behind would change later texts on the same canvas.
    EXPECT_EQ(Composed().GetBackMode(), vexo::BackMode::Opaque);  // put back

    // USL' on the target: no scale, so no bars; texts and labels stay.
    Series(
        0, 9, [&](int i) { return values[i - 1]; }, 2.0, 1.25, 2.0);
    // With the upper limit on the target the distance that sets the scale is zero, and pixels per
    // unit cannot be formed. The four value texts and six labels do not need that scale.
    ClearLogs();
    Screen(0, Curve(8));
    EXPECT_TRUE(Bars().empty());
    EXPECT_EQ(TextsIn(ScreenChart(0)).size(), 10u);
}

// A report closes up curves without a value, while the screen keeps their places empty. The same
// series is drawn both ways to show the difference.
TEST_F(ValuePanelTest, TheReportDrawsTheWholeSessionAtTheRightEndWithoutGaps) {
    Scene(30);
    Put(project_, "CMKLimitForce", 1.33);
    const double x1 = ReportChart(0).right - 5, x0 = ReportChart(0).left + 65;
    // The slot count is at least 100, so 30 curves do not spread over the chart: they fill only
    // the 30 slots at the right end. With the chart 1524 px wide a slot is about 14.47 px, giving
    // strokes of 9 and 8 px.
    const double q = (x1 - x0) / 100.5;  // P = max(30, 100)
    const int Z = int(ReportChart(0).top + 30 + (ReportChart(0).bottom - 30 - ReportChart(0).top - 30) / 2);

    struct Case {
        const char* what;
        std::vector<int> missing;  // curves that do not count
    };
    for (const Case& c : {Case{"all count", {}}, Case{"curves 5 and 6 do not count", {5, 6}}}) {
        SCOPED_TRACE(c.what);
        auto counts = [&](int i) {
            return std::find(c.missing.begin(), c.missing.end(), i) == c.missing.end();
        };
        Series(
            0, 30,
            [&](int i) {
                // Odd curves lie just above the target and even ones just below, all in the inner
                // zone; curves listed as missing get no value.
                return counts(i) ? std::optional<double>(2.0 + (i % 2 ? 0.1 : -0.1)) : std::nullopt;
            },
            2.0, 1.0, 3.0);
        const size_t expected = 30 - c.missing.size();

        ClearLogs();
        Report(0, 0);
        std::vector<Bar> bars = Bars();
        ASSERT_EQ(bars.size(), expected);
        for (size_t k = 0; k < bars.size(); ++k) {
            // k counts drawn bars, not curves. With curves 5 and 6 missing, curve 4 directly
            // follows curve 7 as the 25th bar.
            EXPECT_NEAR(bars[k].x, x1 - double(k + 1) * q, 1.0) << k;  // one after the other
            EXPECT_EQ(bars[k].to, Z);
            EXPECT_EQ(bars[k].wide.pen.width, int(q / 1.5));
            EXPECT_EQ(bars[k].narrow.pen.width, int(q / 1.75));
            EXPECT_NE(bars[k].wide.pen.colour, kBlueWide);  // no shown curve in a report
        }
        // Labels but no value texts in a report.
        const std::vector<CanvasOp> labels = TextsIn({0, 0, 100, 1200});
        ASSERT_EQ(labels.size(), 6u);
        EXPECT_EQ(labels[0].font.height, 12);
        EXPECT_EQ(labels[0].textColour, Rgb(0, 0, 0));
        // Starts 100 px in from the left to pass over the axis labels, so anything found would be
        // one of the value texts.
        EXPECT_TRUE(TextsIn({ReportChart(0).left + 100, 0, ReportChart(0).right, 1200}).empty());

        // On the screen every position keeps its slot.
        ClearLogs();
        Screen(0, Curve(30));
        bars = Bars();
        ASSERT_EQ(bars.size(), expected);
        const double qs = (kX1 - kX0) / 100.5;
        // Moves on only for counting curves, while the slot 31 - i comes from the curve's own
        // number. With 5 and 6 missing, slots 25 and 26 stay blank and curve 4 stands in slot 27.
        size_t b = 0;
        for (int i = 30; i >= 1; --i) {
            if (!counts(i)) continue;
            EXPECT_NEAR(bars[b++].x, kX1 - (31 - i) * qs, 1.0) << i;
        }
    }
}

// Each case checks the conversion, the number of decimals and the unit together. Lengths in inches
// are divided by 25.4: 1.98 gives 0.0780 and 2.02 gives 0.0795. Their distance is converted before
// it is rounded, 0.04 / 25.4 = 0.0016, and not taken from the two rounded texts, which would give
// 0.0015. The third case keeps its values and % even in imperial units.
TEST_F(ValuePanelTest, ValueTextsInTheUnitsOfTheKind) {
    struct Case {
        const char* what;
        int kind;
        int32_t device2;
        bool metric;
        double deviation, low, high, target, lower, upper;
        std::vector<std::string> texts;
        // In drawing order: unit, upper limit, upper zone, lower zone, target, lower limit. For
        // limits 1.9 and 2.1 around 2.0 the zones are 2.0667 and 1.9333, shown as 2.07 and 1.93.
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"force of device 1",
         0,
         0,
         true,
         0.0158114,
         1.98,
         2.02,
         2.0,
         1.9,
         2.1,
         {"SD: 0.016kN", "min: 1.98kN", "max: 2.02kN", "D: 0.04kN"},
         {"kN", "2.10", "2.07", "1.93", "2.00", "1.90"}},
        {"crimp height in inch",
         1,
         0,
         false,
         0.0158114,
         1.98,
         2.02,
         2.0,
         1.9,
         2.1,
         {"SD: 0.00062Inch", "min: 0.0780Inch", "max: 0.0795Inch", "D: 0.0016Inch"},
         {"Inch", "0.0827", "0.0814", "0.0761", "0.0787", "0.0748"}},
        {"area share of device 2 in imperial units: factor 1 and %",
         2,
         kDeviceBb07,
         false,
         0.25,
         12.5,
         13.5,
         13.0,
         12.0,
         14.0,
         {"SD: 0.25%", "min: 12.5%", "max: 13.5%", "D: 1.0%"},
         {"%", "14.0", "13.7", "12.3", "13.0", "12.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene(3, c.device2);
        // Has to follow Scene(), which opens the context that the units are applied to.
        Units(c.metric);
        // The SD text comes from this stored session value, under a name that depends on the kind,
        // and not from the series: 12.5, 13.5 and 13.0 spread wider than the 0.25 that is shown.
        Put(session_,
            c.kind == 1   ? "ForceWayStandardTolerance"
            : c.kind == 0 ? "ForceStandardTolerance"
                          : "ForceTORVAStandardTolerance",
            c.deviation);
        const double values[] = {c.low, c.high, c.target};
        Series(
            c.kind, 3, [&](int i) { return values[i - 1]; }, c.target, c.lower, c.upper);
        ClearLogs();
        Screen(c.kind, Curve(2));
        const Rect R = ScreenChart(c.kind);
        const std::vector<CanvasOp> texts = TextsIn({R.left + 100, 0, R.right, 1200});
        ASSERT_EQ(TextOf(texts), c.texts);
        // The texts are placed from the right edge of the chart, 15 px in and 15 px down. Their
        // four boxes leave 20 px between neighbours.
        const int Rt = R.right - 15, Tt = R.top + 15;
        const int lefts[] = {Rt - 510, Rt - 390, Rt - 250, Rt - 110};
        const int rights[] = {Rt - 410, Rt - 270, Rt - 130, Rt};
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].rect, (Rect{lefts[i], Tt, rights[i], Tt + 32})) << i;
            EXPECT_EQ(texts[i].format, vexo::DT_LEFT | vexo::DT_SINGLELINE);
        }
        EXPECT_EQ(TextOf(TextsIn({0, 0, 100, 1200})), c.labels);
    }
}

// Two sets of numbers are kept apart on purpose: the stored maximum forces decide which curves are
// picked, and the sample heights only tell which curve was drawn.
TEST_F(ValuePanelTest, ActualCurvesShowTheSmallestAndLargestCountingCurveThenTheShownOne) {
    Scene(5, kDeviceTorva);
    Put(session_, "NumCurveValues", 4);
    Put(session_, "MaxDigiPeakForce", 1000);
    Put(session_, "NumCurveValuesTORVA", 4);
    Put(session_, "MaxDigiPeakForce_Device2", 1000);
    // Curve i's samples are all 100 i, so each curve lies at a height of its own.
    const double force1[] = {50, 20, 80, 20, 80};
    // If curve 3 counted, its 0 would make it the smallest. Without it the smallest is 3, first
    // reached by curve 2, and the largest is 7, from curve 4.
    const double force2[] = {5, 3, 0, 7, 3};  // curve 3: device 2 measured nothing
    for (int i = 1; i <= 5; ++i) {
        const uint32_t s = uint32_t(100 * i);
        Counts(Curve(i), "bZEMCurve", true);
        Counts(Curve(i), "bTORVACurve", i != 3);
        Samples(Curve(i), "ForceValues", {s, s, s, s});
        Samples(Curve(i), "TORVAValues", {s, s, s, s});
        Put(Curve(i), "MaxForce", force1[i - 1]);
        Put(Curve(i), "MaxTORVAForce", force2[i - 1]);
    }
    for (int kind : {0, 2})
        Series(
            kind, 5, [](int) { return 2.0; }, 2.0, 1.0, 3.0);

    // The curves drawn on the background layer, by their height, in order.
    const Rect R = ReportChart(0);
    // Turns line heights back into curve numbers. A curve of value 100 i lies i tenths of the plot
    // height above the bottom, and neighbours are about 20 px apart, so a tolerance of 1 px cannot
    // mix them up. A curve consists of several lines, so repeats in a row are recorded once, while
    // a curve drawn again later would appear again.
    auto drawn = [&](int kind) {
        const Rect r = ReportChart(kind);
        const int top = r.top + 15, h = r.bottom - 15 - top;
        std::vector<int> curves;
        for (const CanvasOp& op : Background().OpsOf(CanvasOpKind::Line)) {
            EXPECT_EQ(op.pen, plotter.Resources()->Pen1Yellow);  // the panel's mode 1
            for (int i = 1; i <= 5; ++i)
                if (std::abs(op.to.y - (h - h / 1000.0 * 100 * i + top)) <= 1 &&
                    (curves.empty() || curves.back() != i))
                    curves.push_back(i);
        }
        return curves;
    };
    ClearLogs();
    plotter.DrawExtremeCurves(canvas, Curve(4), session_, nullptr, 0, false);
    EXPECT_EQ(drawn(0), (std::vector<int>{2, 3, 4}));  // first smallest, first largest, shown
    // The curves read from the file: the search makes no row, only the drawn ones are made.
    DBChildren* curves = session_->GetChildListByName("CURVES");
    // Drops the rows already made by the set-up and the first drawing, so that the created count
    // below reflects this drawing alone.
    curves->ReleaseStoredRows();
    ClearLogs();
    plotter.DrawExtremeCurves(canvas, Curve(4), session_, nullptr, 0, false);
    EXPECT_EQ(drawn(0), (std::vector<int>{2, 3, 4}));
    // Three rows for curves 2, 3 and 4, or fewer if the row cache is smaller than that. A search
    // that built a row for every curve would exceed this when the cache allows more.
    EXPECT_EQ(curves->GetCreatedCount(), std::min(3, CCurvesTable::CachedCurveRows()));
    EXPECT_TRUE(curves->IsItemCreated(4));  // the shown row stays made, whatever the bound
    ClearLogs();
    plotter.DrawExtremeCurves(canvas, Curve(5), session_, nullptr, 2, false);
    EXPECT_EQ(drawn(2), (std::vector<int>{2, 4, 5}));  // never curve 3

    // Without a counting curve only the shown one: its label alone.
    for (int i = 1; i <= 5; ++i) Counts(Curve(i), "bZEMCurve", false);
    ClearLogs();
    plotter.DrawExtremeCurves(canvas, Curve(4), session_, nullptr, 0, false);
    // The count of labels tells how many curves were drawn, since each drawn curve brings one.
    EXPECT_EQ(Background().Texts(), (std::vector<std::string>{"- Measured"}));
    // With a single counting curve the smallest and the largest are the same curve; both are still
    // drawn, which with the shown one makes three labels.
    Counts(Curve(2), "bZEMCurve", true);
    ClearLogs();
    plotter.DrawExtremeCurves(canvas, Curve(4), session_, nullptr, 0, false);
    EXPECT_EQ(Background().Texts().size(), 3u);

    // The value panel of layout 1: the statistics panel with its header, no run chart.
    Counts(Curve(4), "bZEMCurve", true);
    ClearLogs();
    plotter.DrawValuePanel(canvas, 0, Curve(4), session_, nullptr, false, true, true, 1, false);
    // The run chart's bars are lines on this layer, so no line at all means that none was drawn.
    EXPECT_TRUE(Composed().OpsOf(CanvasOpKind::Line).empty());
    const std::vector<std::string> texts = Composed().Texts();
    ASSERT_FALSE(texts.empty());
    // rfind from position 0 tests for a prefix: the header may go on after the caption.
    EXPECT_EQ(texts.front().rfind(captions.Text(10051), 0), 0u) << texts.front();
    // Zone labels are recognised by their right edge, 9 px left of the axis at 63.
    for (const CanvasOp& t : Composed().OpsOf(CanvasOpKind::Text))  // no zone labels
        EXPECT_NE(t.rect.right, R.left + 63 - 9) << t.text;
}

// One kind at a time is switched off, and all three ways of drawing it must leave both layers
// untouched: the screen panel with a comparison curve, the report panel and the extreme curves.
TEST_F(ValuePanelTest, AKindWhoseDisplayIsOffDrawsNothing) {
    Scene(5, kDeviceTorva);
    Put(session_, "NumCurveValues", 4);
    Put(session_, "MaxDigiPeakForce", 1000);
    for (int i = 1; i <= 5; ++i) {
        Counts(Curve(i), "bZEMCurve", true);
        Samples(Curve(i), "ForceValues", {100, 200, 300, 400});
    }
    for (int kind : {0, 1, 2})
        Series(
            kind, 5, [](int) { return 2.1; }, 2.0, 1.0, 3.0);
    DisplayUnitSettings& u = GetDisplayUnitSettings();
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        // Kinds 0, 1 and 2 are governed by the settings Force1, Way1 and Force2. All three are set
        // in each round, so the kind switched off in the round before is on again.
        u.capabilityCaptionsForce1 = kind == 0 ? kCaptionsOff : kCaptionsCmCmk;
        u.capabilityCaptionsWay1 = kind == 1 ? kCaptionsOff : kCaptionsCmCmk;
        u.capabilityCaptionsForce2 = kind == 2 ? kCaptionsOff : kCaptionsCmCmk;
        ClearLogs();
        Screen(kind, Curve(3), Curve(2));
        Report(kind, 0);
        plotter.DrawExtremeCurves(canvas, Curve(3), session_, Curve(2), kind, false);
        EXPECT_TRUE(Composed().Ops().empty());
        EXPECT_TRUE(Background().Ops().empty());
        // Another kind still draws.
        Screen((kind + 1) % 3, Curve(3));
        // Shows that the scene is able to draw and that the silence above came from the setting.
        // The log was just found empty, so it needs no clearing.
        EXPECT_FALSE(Composed().Ops().empty());
    }
}

}  // namespace
}  // namespace zem

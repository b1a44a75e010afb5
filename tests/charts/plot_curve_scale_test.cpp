// Curve chart scales and limit lines, the report's curve chart and the
// static part of the curve page panels, over real rows and curve blobs on
// recording canvases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/charts/scale_scene.h"
#include "zem/base/display_unit_settings.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;

// Fixture for the curve charts, with a real session placed behind the plotter and the drawing
// caught on recording canvases. A test writes raw device fields with ForceScene or Put, calls
// Draw, and then reads the recorded operations back by kind. Texts are told apart by their
// position in the recording, so the drawing order is part of what is checked: twenty scale labels,
// then the unit, then the axis name. The frame is 573 px wide and 303 px high, which is where the
// expected pixel positions come from.
class CurveScaleTest : public test::ScaleSceneTest {
protected:
    static constexpr int L = 58, T = 12, R = 631, B = 315;  // the curve window's frame

    // Device 1's force session of the acceptance chart: unit 1000, full scale
    // 4095, 50 us per sample, n samples; curve 1 peak 2000 with raw maximum 2000.
    void ForceScene(int n = 400) {
        Scene(1);
        Put(session_, "UnitForce", 1000);
        Put(session_, "MaxDigiPeakForce", 4095);
        Put(session_, "SampleRate", 50);
        Put(session_, "NumCurveValues", n);
        Put(Curve(1), "MaxForce", 2000);
        // The largest raw value equals the peak of 2000, so the factor between raw and measured
        // force is 1. Full scale is then 4095 / 1000 = 4.095, and n may exceed the three values
        // stored here.
        Samples(Curve(1), "ForceValues", {5, 2000, 7});
        // The arguments are reference, upper limit, lower limit, in that order.
        Limits(Series(0), 2.0, 2.5, 1.5);
    }
    void Draw(int kind, bool forReport = false) {
        // Tests draw several times on the same canvases. Without this reset, the index-based
        // checks and the checks for an empty recording would see operations of an earlier draw.
        ClearLogs();
        plotter.DrawForceWayCurves(canvas, session_, L, T, R, B, kind, forReport);
    }
    std::vector<CanvasOp> Texts() const {
        // The cast lets the label helpers stay const although Composed() is reached through a
        // non-const fixture; the recording is just queried here.
        return const_cast<CurveScaleTest*>(this)->Composed().OpsOf(CanvasOpKind::Text);
    }
    std::vector<CanvasOp> Lines() { return Composed().OpsOf(CanvasOpKind::Line); }
    // The ten value labels and the ten axis labels, in drawing order.
    std::vector<std::string> ValueLabels() const { return Every(0); }
    std::vector<std::string> AxisLabels() const { return Every(1); }
    // Value and axis labels are recorded in turns, so offset 0 or 1 with a step of two separates
    // them. The limit of 20 keeps the unit and the axis name out, and the size check turns a chart
    // without texts into an empty list.
    std::vector<std::string> Every(size_t offset) const {
        std::vector<std::string> out;
        const auto texts = Texts();
        for (size_t i = offset; i < 20 && i < texts.size(); i += 2) out.push_back(texts[i].text);
        return out;
    }
    // Heights of the dashed lines, one per run of dashes, with the pens.
    struct Dashes {
        int y;
        vexo::Pen pen;
        size_t count;
    };
    std::vector<Dashes> DashRuns() {
        std::vector<Dashes> runs;
        for (const CanvasOp& op : Lines()) {
            // A new run starts when the height or the pen changes. Two neighbouring lines with the
            // same pen and the same height therefore count as one run, which matters when lines
            // collapse onto the bottom of the chart.
            if (runs.empty() || runs.back().y != op.from.y || !(runs.back().pen == op.pen))
                runs.push_back({op.from.y, op.pen, 0});
            ++runs.back().count;
        }
        return runs;
    }
};

TEST_F(CurveScaleTest, ForceChartOfTheCurveWindow) {
    ForceScene();
    Draw(0);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 22u);
    // One step is a tenth of full scale, 0.4095, and is rounded only for the text: label 9 is
    // 3.6855, shown as 3.69, and not 9 x 0.41.
    EXPECT_EQ(ValueLabels(), (std::vector<std::string>{"0.00", "0.41", "0.82", "1.23", "1.64", "2.05", "2.46",
                                                       "2.87", "3.28", "3.69"}));
    // 400 samples of 50 us last 20 ms, so a tenth of the width stands for 2 ms.
    EXPECT_EQ(AxisLabels(), (std::vector<std::string>{"0.00", "2.00", "4.00", "6.00", "8.00", "10.00",
                                                      "12.00", "14.00", "16.00", "18.00"}));
    // Label i right-aligned at the tick top + 30.3 (10 - i); axis label
    // centred below the integer tenth of the width.
    EXPECT_EQ(texts[0].rect, (Rect{L - 55, 315 - 9, L - 5, 315 + 7}));
    EXPECT_EQ(texts[2].rect, (Rect{L - 55, 284 - 9, L - 5, 284 + 7}));  // 284.7 - 9 = 275.7
    // The two low bits of the format hold the horizontal alignment, so the mask ignores the other
    // text flags.
    EXPECT_EQ(texts[0].format & 3u, vexo::DT_RIGHT);
    EXPECT_EQ(texts[3].rect, (Rect{L + 57 - 30, B + 3, L + 57 + 30, B + 15}));
    EXPECT_EQ(texts[3].format & 3u, vexo::DT_CENTER);
    EXPECT_EQ(texts[20].text, "kN");
    EXPECT_EQ(texts[20].rect, (Rect{L - 45, T - 6, L - 5, T + 4}));
    EXPECT_EQ(texts[21].text, "ms");
    EXPECT_EQ(texts[21].rect, (Rect{R - 45, B + 5, R + 20, B + 20}));
    for (const CanvasOp& op : texts) {
        EXPECT_EQ(op.font, (vexo::Font{"Times new Roman", 12, 7}));
        EXPECT_EQ(op.textColour, Rgb(255, 255, 255));
    }

    // Limits 1.5 and 2.5, warning limits 1.67 and 2.33, reference 2.00, each
    // 28 dashes of 10 px from left + 10.
    const auto& res = *plotter.Resources();
    const auto runs = DashRuns();
    ASSERT_EQ(runs.size(), 5u);
    // A force v lies at y = 12 + 303 x (4095 - 1000 v) / 4095 with the fraction cut off: 1.5 gives
    // 204.01 and 2.33 gives 142.6, hence 204 and 142. The warning limits sit a sixth of the
    // tolerance inside the limits, 1.5 + 1 / 6 = 1.67. The order is lower limit, upper limit,
    // lower warning, upper warning, reference.
    const Dashes expected[] = {{204, res.PenDot1Red, 28},
                               {130, res.PenDot1Red, 28},
                               {191, res.PenDot1Mustard, 28},
                               {142, res.PenDot1Mustard, 28},
                               {167, vexo::Pen{vexo::PenStyle::Dot, 1, Rgb(0, 0, 200)}, 28}};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].y, expected[i].y) << i;
        EXPECT_EQ(runs[i].pen, expected[i].pen) << i;
        EXPECT_EQ(runs[i].count, expected[i].count) << i;
    }
    const auto lines = Lines();
    EXPECT_EQ(lines[0].from, (vexo::Point{L + 10, 204}));
    EXPECT_EQ(lines[0].to, (vexo::Point{L + 20, 204}));
    // Dashes and gaps are 10 px each, so dash 27 starts at 10 + 27 x 20 = 550. The next would
    // start at 590, beyond the width of 573.
    EXPECT_EQ(lines[27].from, (vexo::Point{L + 550, 204}));
}

TEST_F(CurveScaleTest, ASampleCountBeyondTheStoredValuesReadsZerosThere) {
    // 100000 samples reported, three stored: the maximum is the stored 2000,
    // the time labels run to 9 x 10000 x 50 / 1000 ms.
    ForceScene(100000);
    Draw(0);
    EXPECT_EQ(ValueLabels()[9], "3.69");
    EXPECT_EQ(AxisLabels()[9], "4500.00");
    // The reference line keeps the height it has with 400 samples, since the force scale does not
    // depend on the sample count here.
    EXPECT_EQ(DashRuns().back().y, 167);
}

// Each case removes one input of the force scale from an otherwise complete scene. The chart must
// still draw its 22 texts, with zeros in place of quotients that have no usable divisor.
TEST_F(CurveScaleTest, FieldsADeviceHasNotReportedGiveZeroLabelsAndLinesAtTheBottom) {
    struct Case {
        const char* what;
        double fullScale, peak, count;
        bool blob;
    };
    for (const Case& c :
         {Case{"no full scale", 0, 2000, 400, true}, Case{"no peak", 4095, 0, 400, true},
          Case{"no raw values", 4095, 2000, 400, false}, Case{"no samples", 4095, 2000, 0, true}}) {
        SCOPED_TRACE(c.what);
        ForceScene();
        Put(session_, "MaxDigiPeakForce", c.fullScale);
        Put(Curve(1), "MaxForce", c.peak);
        Put(session_, "NumCurveValues", c.count);
        if (!c.blob) Samples(Curve(1), "ForceValues", {});
        Draw(0);
        ASSERT_EQ(Texts().size(), 22u);
        EXPECT_EQ(ValueLabels(), std::vector<std::string>(10, "0.00"));
        // Only the sample count feeds the time axis; in the other three cases it stays at 400
        // samples and keeps its normal labels.
        if (c.count == 0) {
            EXPECT_EQ(AxisLabels(), std::vector<std::string>(10, "0.00"));
        }
        // With both limits at the bottom, their runs merge, and so do those of the warning limits.
        // The number of runs is then no longer five, so only their heights are checked, after
        // making sure that there is something to check.
        const auto runs = DashRuns();
        ASSERT_FALSE(runs.empty());
        for (const Dashes& d : runs) EXPECT_EQ(d.y, B);
    }
}

TEST_F(CurveScaleTest, PressComAnglesDegreesAndWhatIsLeftOut) {
    Scene(1, kDeviceTorva);
    // The second device becomes an SLPC while the TORVA field names stay in use. This kind of
    // device puts an angle range on the horizontal axis instead of a time.
    Retype(context_->GetSecondDevice(), kDeviceSlpc);
    Put(session_, "Angle_Start_Device2", 90);
    Put(session_, "Angle_End_Device2", 270);
    Put(session_, "NumCurveValuesTORVA", 400);
    Put(session_, "MaxDigiPeakForce_Device2", 1000);
    Samples(Curve(1), "TORVAValues", {0, 500, 0});
    // The series maximum of 5.0 belongs to a raw peak of 500, which gives 100 raw units per unit
    // of force. The reference of 5.0 thus reaches half of the full scale of 1000, at 12 + 151.5 =
    // 163.5, cut to 163.
    Fill(Series(2), {{1, 5.0}});
    Limits(Series(2), 5.0, 6.0, 4.0);
    Draw(2);
    std::vector<std::string> angles;
    // The range of 180 degrees is split into tenths of 18, and the two escaped bytes are the
    // degree sign in UTF-8.
    for (int i = 0; i < 10; ++i) angles.push_back(std::to_string(90 + 18 * i) + ".00\xC2\xB0");
    EXPECT_EQ(AxisLabels(), angles);
    EXPECT_EQ(AxisLabels()[0], "90.00°");
    ASSERT_EQ(Texts().size(), 22u);
    EXPECT_EQ(Texts()[20].text, "");  // a PressCOM force has no unit
    EXPECT_EQ(Texts()[21].text, "Angle");
    // Reference = series maximum 5.00, O = 500 / 5: y = 12 + 303 x (1000 - 500) / 1000.
    EXPECT_EQ(DashRuns().back().y, 163);

    // Curve 1 without device 2's curve: nothing at all.
    Counts(Curve(1), "bTORVACurve", false);
    Draw(2);
    EXPECT_TRUE(Composed().Ops().empty());

    // Display setting 4: no chart, no report panel, no panel curve.
    Counts(Curve(1), "bTORVACurve", true);
    // The flag is set again first, so that the display setting alone is responsible for the empty
    // canvases. Both canvases are checked because the static part of a panel goes to the
    // background.
    GetDisplayUnitSettings().capabilityCaptionsForce2 = kCaptionsOff;
    Draw(2);
    plotter.DrawReportCurveChart(canvas, session_, 2);
    plotter.DrawPanelCurve(canvas, session_, 2, false, 0);
    plotter.DrawPanelCurve(canvas, session_, 2, true, 0);
    EXPECT_TRUE(Composed().Ops().empty());
    EXPECT_TRUE(Background().Ops().empty());
}

// The scale of the way chart depends on the device kind, the absolute way and the temperature
// compensation. The cases change these three over one set of raw fields, so each expected list can
// be worked out from the same base of 1.9 and top of 2.4.
TEST_F(CurveScaleTest, WayChartOfEachDeviceKind) {
    Scene(1);
    // K = 10 x 0.0001; base 2 - 100 K = 1.9; top 2 + (500 x 1000 / 1000 - 100) K = 2.4; O = 1000 / 0.5.
    Put(project_, "OptimumHeight", 2.0);
    Put(project_, "SpecificationLimitWayOffset", 0);
    Put(session_, "UnitWay", 10);
    Put(session_, "OffsetWay", 100);
    Put(session_, "Way_Range", 500);
    Put(session_, "MaxDigiPeakWay", 1000);
    Put(session_, "UnitTemp", 10);
    Put(Curve(1), "Temperature", 10000);  // 1000 - 27: + 2 x 6.5e-6 x 973 = 0.012649
    Limits(Series(1), 2.1, 2.2, 2.0);
    // Builds the ten expected labels with three decimals. A step of 0 repeats the first value,
    // which is what a chart without an absolute way shows.
    auto labels = [](double first, double step) {
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%1.3f", first + step * i);
            out.push_back(text);
        }
        return out;
    };
    struct Case {
        const char* what;
        int32_t kind;
        double absoluteWay;
        bool compensation;
        std::vector<std::string> labels;
        size_t lines;
    };
    for (const Case& c : {
             Case{"ZEM7101: optimum + (100 i - 100) K", kDeviceZem7101, 1000, false, labels(1.9, 0.1), 5},
             Case{"ZEM7200: base to top in tenths", kDeviceZem7200, 1000, false, labels(1.9, 0.05), 5},
             Case{"temperature compensated", kDeviceZem7101, 1000, true, labels(1.913, 0.1), 5},
             Case{"no absolute way: zeros, no lines", kDeviceZem7101, 0, false, labels(0, 0), 0},
             Case{"no absolute way: the temperature term", kDeviceZem7101, 0, true, labels(0.013, 0), 0},
         }) {
        SCOPED_TRACE(c.what);
        // Kind, compensation and absolute way are written again for every case, so no case
        // inherits a value from the one before.
        Retype(context_->GetFirstDevice(), c.kind);
        context_->TempCompensation = c.compensation;
        Put(Curve(1), "AbsoluteWay", c.absoluteWay);
        ClearLogs();
        plotter.DrawForceWayCurves(canvas, session_, 0, 100, 500, 603, 1, false);
        EXPECT_EQ(ValueLabels(), c.labels);
        ASSERT_EQ(Texts().size(), 22u);
        EXPECT_EQ(Texts()[20].text, "mm");
        const auto runs = DashRuns();
        ASSERT_EQ(runs.size(), c.lines);
        // Without an absolute way there is no scale to place a limit on, so no heights are left to
        // compare.
        if (c.lines == 0) continue;
        // y = 100 + 503 x (1000 - (v - 1.9) x 2000) / 1000 for 2.0, 2.2, 2.033, 2.167, 2.1.
        const int heights[] = {502, 301, 469, 334, 401};
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].y, heights[i]) << i;
    }
}

// Kind 4 shares the time axis of the force chart but labels the height in percent of full scale.
// Limits are not drawn, since force and way share this one scale.
TEST_F(CurveScaleTest, ForceAndWayInPercentWithoutLines) {
    ForceScene();
    Draw(4);
    EXPECT_EQ(ValueLabels(), (std::vector<std::string>{"0.00", "10.00", "20.00", "30.00", "40.00", "50.00",
                                                       "60.00", "70.00", "80.00", "90.00"}));
    EXPECT_EQ(AxisLabels()[1], "2.00");
    EXPECT_EQ(Texts()[20].text, "%");
    EXPECT_TRUE(Lines().empty());
    // Kinds without a chart draw nothing.
    for (int kind : {3, 5, -1}) {
        Draw(kind);
        EXPECT_TRUE(Composed().Ops().empty()) << kind;
    }
}

TEST_F(CurveScaleTest, ReportCurveChartInReportStyle) {
    // Three samples match the three stored values, so the curve drawn at the end can run through
    // to the right edge of the chart.
    ForceScene(3);
    plotter.Layout(1800, 1200, true);
    ClearLogs();
    // SetBackMode returns the mode it replaces. Starting from opaque makes the check after the
    // call meaningful: the texts are drawn transparent, so the plotter has to put the earlier mode
    // back itself.
    const vexo::BackMode before = Composed().SetBackMode(vexo::BackMode::Opaque);
    plotter.DrawReportCurveChart(canvas, session_, 0);
    EXPECT_EQ(Composed().GetBackMode(), vexo::BackMode::Opaque);
    Composed().SetBackMode(before);
    const Rect r = plotter.shiftedChartAreas[1][0];
    // The chart is inset from its report area by 70 px on the left for the value labels, 20 px on
    // the right and 15 px above and below.
    const int left = r.left + 70, top = r.top + 15, right = r.right - 20, bottom = r.bottom - 15;
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    // The frame first: its vertical axis in black.
    EXPECT_EQ(lines[0].from, (vexo::Point{left, top}));
    EXPECT_EQ(lines[0].to, (vexo::Point{left, bottom}));
    EXPECT_EQ(lines[0].pen, plotter.Resources()->Pen1Black);
    const auto texts = Texts();
    ASSERT_GE(texts.size(), 23u);
    for (size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(texts[i].font, (vexo::Font{"Tahoma", 15, 5}));
        EXPECT_EQ(texts[i].textColour, Rgb(0, 0, 0));
        EXPECT_EQ(texts[i].backMode, vexo::BackMode::Transparent);
    }
    EXPECT_EQ(texts[21].rect, (Rect{right - 45, bottom + 5, right + 20, bottom + 20}));
    // Then curve 1 as the reference curve in the chart.
    EXPECT_EQ(texts[22].text, "- Reference");
    EXPECT_EQ(texts[22].rect, (Rect{right - 80, top, right - 10, top + 10}));
    EXPECT_EQ(lines.back().to.x, right);
}

// ---- the static part of the panels ----

TEST_F(CurveScaleTest, PanelScaleOfTheCurvePage) {
    ClearLogs();
    plotter.DrawPanelScale(canvas, 1, false, 0);
    EXPECT_TRUE(Composed().Ops().empty());
    const auto lines = Background().OpsOf(CanvasOpKind::Line);
    const auto& res = *plotter.Resources();
    // Curve view of the way panel: {1550, 0, 1800, 299}, inset to 1555..1795, 0..294.
    const int l = 1555, t = 0, r = 1795, b = 294;
    // The sum follows the drawing order: 6 strokes for the two axes with their arrow heads, 12
    // ticks, 8 grid lines, two passes of the 7-stroke symbol, and four dashed lines of 73 dashes.
    // The indices below rely on it: the grid starts at 18, the symbol at 26 and the dashes at 40.
    ASSERT_EQ(lines.size(), 6u + 12u + 8u + 2u * 7u + 4u * 73u);
    EXPECT_EQ(lines[0].from, (vexo::Point{l, t}));
    EXPECT_EQ(lines[0].to, (vexo::Point{l, b}));
    EXPECT_EQ(lines[0].pen, res.Pen1White);
    EXPECT_EQ(lines[5].to, (vexo::Point{r - 5, b - 5}));
    // Ticks at the exact fifths (58.8 px) and the integer fifths (48 px).
    EXPECT_EQ(lines[8].from, (vexo::Point{l - 1, 235}));
    EXPECT_EQ(lines[9].from, (vexo::Point{l + 48, b + 1}));
    // Grid at the integer fifths of the height (58 px).
    EXPECT_EQ(lines[18].from, (vexo::Point{l + 1, t + 58 * 4}));
    EXPECT_EQ(lines[18].to, (vexo::Point{r - 5, t + 58 * 4}));
    EXPECT_EQ(lines[18].pen, res.Pen1DarkGrey);
    EXPECT_EQ(lines[19].from, (vexo::Point{l + 48, b - 1}));
    EXPECT_EQ(lines[19].to, (vexo::Point{l + 48, t + 5}));

    // The tolerance scale symbol in the chart area {0, 0, 1549, 398}: twice,
    // first 4 px navy, then 2 px blue; then the dashes.
    const int x0 = 60, x1 = 1539, y0 = 15, y1 = 383, mid = 199;
    for (size_t pass = 0; pass < 2; ++pass) {
        const size_t k = 26 + pass * 7;
        EXPECT_EQ(lines[k].pen, pass == 0 ? res.Pen4Navy : res.Pen2Blue);
        // Comparing with the resource alone would still pass if the resource changed, so style,
        // width and colour are also given as plain values.
        EXPECT_EQ(lines[k].pen, pass == 0 ? (vexo::Pen{vexo::PenStyle::Solid, 4, Rgb(20, 20, 150)})
                                          : (vexo::Pen{vexo::PenStyle::Solid, 2, Rgb(0, 0, 250)}));
        EXPECT_EQ(lines[k].from, (vexo::Point{x0, y0}));
        EXPECT_EQ(lines[k].to, (vexo::Point{x0, y1}));
        EXPECT_EQ(lines[k + 4].to, (vexo::Point{x0 + 5, y1 - 5}));
        EXPECT_EQ(lines[k + 5].from, (vexo::Point{x0 - 5, mid}));
        EXPECT_EQ(lines[k + 6].from, (vexo::Point{x0, mid}));
        EXPECT_EQ(lines[k + 6].to, (vexo::Point{x1, mid}));
    }
    // 147 dashes per height: i = 1, 3, ... < 147; g = (398 - 60) / 6 = 56.
    const auto dashes = std::vector<CanvasOp>(lines.begin() + 40, lines.end());
    ASSERT_EQ(dashes.size(), 4u * 73);
    // The limits lie 30 px inside the area, at 30 and 398 - 30 = 368. The warning limits are a
    // further 56 px inside, at 86 and 312.
    const int heights[] = {30, 368, 86, 312};
    for (size_t h = 0; h < 4; ++h) {
        const CanvasOp& first = dashes[h * 73];
        EXPECT_EQ(first.from, (vexo::Point{x0 + 10, heights[h]})) << h;
        EXPECT_EQ(first.to, (vexo::Point{x0 + 20, heights[h]})) << h;
        EXPECT_EQ(first.pen, h < 2 ? res.PenDot1Red : res.PenDot1Mustard) << h;
        EXPECT_EQ(dashes[h * 73 + 72].from.x, x0 + 10 * 145);
    }
    // The caption belongs to the report page; the window's panel gets its lines without a text.
    EXPECT_TRUE(Background().Texts().empty());
}

TEST_F(CurveScaleTest, PanelScaleOfAReportPage) {
    Scene(1, kDeviceTorva);
    plotter.Layout(1800, 1200, true);
    plotter.CreateResources();
    const auto& res = *plotter.Resources();
    for (int pageKind : {0, 1}) {
        SCOPED_TRACE(pageKind);
        ClearLogs();
        // The background starts opaque so that the test can see the mode being restored after the
        // caption was drawn transparent.
        Background().SetBackMode(vexo::BackMode::Opaque);
        plotter.DrawPanelScale(canvas, 2, true, pageKind);
        const Rect r = plotter.shiftedChartAreas[1][2];
        const auto texts = Background().OpsOf(CanvasOpKind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, context_->GetValueCaption(2));
        // Guards the comparison above, which would also hold if caption and text were both empty.
        EXPECT_NE(texts[0].text, "");
        EXPECT_EQ(texts[0].rect, (Rect{r.left + 5, r.top - 25, r.right, r.bottom}));
        EXPECT_EQ(texts[0].font, (vexo::Font{"Arial", 20, 8}));
        EXPECT_EQ(texts[0].textColour, Rgb(0, 0, 0));
        EXPECT_EQ(texts[0].backMode, vexo::BackMode::Transparent);
        EXPECT_EQ(Background().GetBackMode(), vexo::BackMode::Opaque);
        const auto lines = Background().OpsOf(CanvasOpKind::Line);
        // Page kind 1 gets the caption alone, while kind 0 also gets the tolerance symbol and the
        // dashes.
        if (pageKind != 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].from, (vexo::Point{r.left + 60, r.top + 15}));
        EXPECT_EQ(lines[0].pen, res.Pen4Navy);
        // The last dashes are those of the lower warning limit, a sixth of the tolerance height
        // above the lower limit, which itself lies 30 px above the bottom.
        EXPECT_EQ(lines.back().from.y, r.bottom - 30 - (r.bottom - r.top - 60) / 6);
    }
}

}  // namespace
}  // namespace zem

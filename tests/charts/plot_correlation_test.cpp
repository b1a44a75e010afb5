// The correlation graph, the panel curve and the target band over real rows
// and curve blobs on recording canvases, and random session fields that
// must never give a coordinate without a pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/charts/scale_scene.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_lines.h"

namespace zem {
namespace {

using vexo::Point;
using vexo::Rect;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;

// Draws correlation graphs and target bands on recording canvases and checks the logged strokes
// and texts against positions worked out by hand. A test builds a scene, puts values into series,
// limits or database fields, draws, and reads the log; the log is cleared before each draw so that
// counts cover one call. Series 0 and 2 hold the forces of the two devices, series 1 the way. The
// correlation goes to the composed layer, the bands and the panel curve to the background. A last
// test feeds random fields through the same drawing calls and checks only that coordinates stay in
// range.
class CorrelationTest : public test::ScaleSceneTest {
protected:
    // A box 800 pixels wide and 400 high, which keeps the scale factors in the tests simple.
    static constexpr int L = 100, T = 100, R = 900, B = 500;

    void Station(std::initializer_list<StatisticSample> device1,
                 std::initializer_list<StatisticSample> device2) {
        Scene(0, kDeviceTorva);
        Fill(Series(0), device1);
        Fill(Series(2), device2);
    }
    void Draw() {
        ClearLogs();
        // The last argument chooses the report look; here it is the screen look.
        plotter.DrawCorrelation(canvas, L, T, R, B, false);
    }
    // Only strokes count as lines; texts are logged under another kind and do not disturb the
    // parity that HasLine relies on.
    std::vector<CanvasOp> Lines() { return Composed().OpsOf(CanvasOpKind::Line); }
    // Crosses are two strokes each; a correlation line follows them.
    size_t Crosses() { return Lines().size() / 2; }
    bool HasLine() { return Lines().size() % 2 == 1; }
    // Relies on the coefficient being the last text drawn.
    std::string Coefficient() { return Composed().Texts().back(); }
};

TEST_F(CorrelationTest, IdenticalSeriesGiveAHundredPercentAndTheRisingLine) {
    // The values span 10 to 14. The axis adds that span of 4 on both sides, which gives 6 to 18
    // with the mean 12 in the middle.
    Station({{1, 10}, {2, 12}, {3, 14}}, {{1, 10}, {2, 12}, {3, 14}});
    Draw();
    EXPECT_EQ(Coefficient(), "Kor.: 100.00%");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u * 3 + 1);
    // Axis 6 .. 18 on both: 800 / 12 px per kN across, 400 / 12 down.
    // Curve 1 at (10, 10): px = 100 + 4 x 66.67 = 366.67, py = 100 + 8 x 33.33 = 366.67.
    EXPECT_EQ(lines[0].from, (Point{364, 364}));
    EXPECT_EQ(lines[0].to, (Point{369, 369}));
    EXPECT_EQ(lines[1].from, (Point{368, 364}));
    EXPECT_EQ(lines[1].to, (Point{363, 369}));
    for (const CanvasOp& op : lines) EXPECT_EQ(op.pen, plotter.Resources()->Pen1White);
    // Through the mean point (500, 300) with slope -400 / 800, end to end.
    const CanvasOp& line = lines.back();
    EXPECT_EQ(line.from.x, L);
    // One pixel of tolerance, because the end points come from a computed slope and are cut to
    // whole pixels.
    EXPECT_NEAR(line.from.y, 500, 1);
    EXPECT_EQ(line.to.x, R);
    EXPECT_NEAR(line.to.y, 100, 1);

    // Labels: 15 up the side, 11 along the bottom, then the captions and the text.
    const auto texts = Composed().OpsOf(CanvasOpKind::Text);
    // Four captions, the labels of both axes, and the coefficient. The two axes take turns from
    // index 4 on, until the shorter one has run out.
    ASSERT_EQ(texts.size(), 4u + 15u + 11u + 1u);
    EXPECT_EQ(texts[0].text, "kN");
    EXPECT_EQ(texts[0].rect, (Rect{L - 55, T - 6, L - 5, T + 10}));
    EXPECT_EQ(texts[1].text, DeviceTypeTable().Entry(kDeviceZem7101)->ShortTag);
    EXPECT_EQ(texts[3].text, DeviceTypeTable().Entry(kDeviceTorva)->ShortTag);
    EXPECT_EQ(texts[3].rect, (Rect{R - 80, B - 20, R - 2, B}));
    // The low two bits of the format hold the horizontal alignment; the mask leaves out the other
    // flags.
    EXPECT_EQ(texts[3].format & 3u, vexo::DT_RIGHT);
    EXPECT_EQ(texts[4].text, "6.00");  // vertical 0 at the bottom tick 500
    EXPECT_EQ(texts[4].rect, (Rect{L - 55, 494, L - 5, 504}));
    EXPECT_EQ(texts[5].text, "6.00");  // horizontal 0 in (left, left)
    EXPECT_EQ(texts[5].rect, (Rect{L, B + 3, L, B + 15}));
    EXPECT_EQ(texts[6].text, "6.75");  // vertical 1: 6 + 12 / 16
    EXPECT_EQ(texts[7].text, "7.20");  // horizontal 1: 6 + 12 / 10
    EXPECT_EQ(texts[7].rect, (Rect{L, B + 3, L + 80, B + 15}));
    EXPECT_EQ(texts.back().rect, (Rect{L, T - 7, R, T + 30}));
    for (const CanvasOp& op : texts) {
        EXPECT_EQ(op.backMode, vexo::BackMode::Transparent);
        EXPECT_EQ(op.textColour, Rgb(255, 255, 255));
    }
    // Drawing switched to transparent text, so the former mode has to be back afterwards.
    EXPECT_EQ(Composed().GetBackMode(), vexo::BackMode::Opaque);

    // On a report page the same in black Tahoma.
    ClearLogs();
    plotter.DrawCorrelation(canvas, L, T, R, B, true);
    ASSERT_EQ(Composed().OpsOf(CanvasOpKind::Text).size(), texts.size());
    for (const CanvasOp& op : Composed().OpsOf(CanvasOpKind::Text)) {
        EXPECT_EQ(op.font, (vexo::Font{"Tahoma", 15, 5}));
        EXPECT_EQ(op.textColour, Rgb(0, 0, 0));
        EXPECT_EQ(op.backMode, vexo::BackMode::Transparent);
    }
    EXPECT_EQ(Lines().size(), 2u * 3 + 1);
}

TEST_F(CorrelationTest, ADeviceThatMeasuresOneValueGivesZeroAndNoLine) {
    // Device 1 always 20: its axis runs 18 .. 22 and the crosses sit at its middle.
    Station({{1, 20}, {2, 20}, {3, 20}}, {{1, 10}, {2, 12}, {3, 14}});
    Draw();
    EXPECT_EQ(Coefficient(), "Kor.: 0.00%");
    EXPECT_FALSE(HasLine());
    ASSERT_EQ(Crosses(), 3u);
    // Device 1 is on the vertical axis. Its single value 20 lies halfway between 18 and 22, at y =
    // 300, and a cross starts 2 pixels above its centre.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Lines()[2 * i].from.y, 300 - 2) << i;
    EXPECT_EQ(Composed().Texts()[4], "18.00");

    // The value 0: +/- 1.
    Station({{1, 0}, {2, 0}}, {{1, 10}, {2, 12}});
    Draw();
    EXPECT_EQ(Coefficient(), "Kor.: 0.00%");
    EXPECT_EQ(Composed().Texts()[4], "-1.00");
    EXPECT_EQ(Lines()[0].from.y, 300 - 2);
}

TEST_F(CorrelationTest, OnlyCrimpsMeasuredByBothDevicesArePaired) {
    struct Case {
        const char* what;
        std::vector<StatisticSample> device1, device2;
        size_t crosses;
        // First case: the means are 23 and 11 over the whole series, but only crimps 2 and 3 are
        // paired. Their deviations are (-3, -1) and (3, 3), so the result is (3 + 9) / sqrt(18 x
        // 10) = 0.8944.
        double percent;  // about each whole series' mean
    };
    for (const Case& c : {
             Case{
                 "device 2 has a crimp first", {{2, 20}, {3, 26}}, {{1, 9}, {2, 10}, {3, 14}}, 2, 89.4427191},
             Case{"device 2 goes on past device 1",
                  {{1, 20}, {2, 21}, {3, 27}},
                  {{2, 10}, {3, 14}, {4, 11}},
                  2,
                  96.8146912},
             Case{"gaps on both sides",
                  {{1, 20}, {3, 28}, {4, 30}},
                  {{1, 10}, {2, 12}, {3, 14}},
                  2,
                  89.4427191},
             Case{"no crimp in common", {{4, 20}, {5, 28}}, {{1, 10}, {2, 12}}, 0, 0.0},
         }) {
        SCOPED_TRACE(c.what);
        Scene(0, kDeviceTorva);
        // The crimp numbers are stored with the values, since pairing goes by number and not by
        // position in the series.
        Series(0).Reset();
        for (const StatisticSample& s : c.device1) Series(0).AddValue(s.curveIndex, s.value);
        Series(2).Reset();
        for (const StatisticSample& s : c.device2) Series(2).AddValue(s.curveIndex, s.value);
        Draw();
        EXPECT_EQ(Crosses(), c.crosses);
        // Starts at a value no correlation can have, so a result that was never written would
        // show.
        double percent = -1;
        ASSERT_TRUE(context_->GetCorrelation(&percent));
        char text[40];
        std::snprintf(text, sizeof text, "Kor.: %.2f%%", percent);
        // The graph must print the same number that the session context reports, to two decimals.
        EXPECT_EQ(Coefficient(), text);
        EXPECT_NEAR(percent, c.percent, 1e-6);
    }
}

TEST_F(CorrelationTest, NothingWithoutBothDevicesOrTheirSeries) {
    // A scene without a second device: there is nothing to pair, so not even the frame texts are
    // drawn.
    Scene(0);
    Draw();
    EXPECT_TRUE(Composed().Ops().empty());
    plotter.sessionContext = nullptr;
    Draw();
    EXPECT_TRUE(Composed().Ops().empty());
}

// ---- panel curve and target band ----

class TargetBandTest : public test::ScaleSceneTest {
protected:
    void Band(int q, bool forReport = false, int pageKind = 0) {
        ClearLogs();
        plotter.DrawPanelCurve(canvas, session_, q, forReport, pageKind);
    }
    std::vector<CanvasOp> Lines() { return Background().OpsOf(CanvasOpKind::Line); }
    // The heights of the band's two edges: the first stroke of each half.
    std::vector<int> Edges() {
        const auto lines = Lines();
        std::vector<int> out;
        // A half consists of 294 strokes of 5 pixels, from x = 60 to 1530. With another number of
        // strokes the result stays empty, so a comparison with expected edges fails.
        if (lines.size() != 2 * 294u) return out;
        out.push_back(lines[0].from.y);
        out.push_back(lines[294].from.y);
        return out;
    }
};

TEST_F(TargetBandTest, BandsOfBothForcesAtTheirFractionsOfTheTarget) {
    Scene(1, kDeviceTorva);
    Limits(Series(0), 10.0, 10.05, 9.95);
    Limits(Series(2), 5.0, 5.05, 4.95);
    // Force 1 in the middle chart area {0, 399, 1549, 797}: mid 598, m 184,
    // 184 / 0.05 x 0.02 = 73.6 px; force 2 below: mid 997, 61.64 px.
    struct Case {
        int q;
        int upper, lower;
    };
    // The half width 0.02 is 0.2 % of the target 10. For force 2 it is 0.335 % of 5, which is
    // 0.01675, and at 3680 pixels per unit that makes 61.64.
    for (const Case& c : {Case{0, 598 - 73, 598 + 73}, Case{2, 997 - 61, 997 + 61}}) {
        SCOPED_TRACE(c.q);
        Band(c.q);
        EXPECT_EQ(Edges(), (std::vector<int>{c.upper, c.lower}));
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), 588u);
        EXPECT_EQ(lines[0].from, (Point{60, c.upper}));
        EXPECT_EQ(lines[0].to, (Point{65, c.upper}));
        // Every second stroke is moved one pixel outward: up on the upper edge, down on the lower
        // one. This gives a jagged edge instead of a straight line.
        EXPECT_EQ(lines[1].from, (Point{65, c.upper - 1}));
        EXPECT_EQ(lines[1].to, (Point{70, c.upper - 1}));
        EXPECT_EQ(lines[293].to, (Point{1530, c.upper - 1}));
        EXPECT_EQ(lines[295].from, (Point{65, c.lower + 1}));
        for (const CanvasOp& op : lines)
            EXPECT_EQ(op.pen, (vexo::Pen{vexo::PenStyle::Solid, 1, Rgb(110, 115, 125)}));
    }
}

TEST_F(TargetBandTest, WayBandFromTheOptimumHeightOrAroundTheTarget) {
    Scene(1);
    Put(project_, "OptimumHeight", 1.99);
    Limits(Series(1), 2.0, 2.01, 1.99);
    // Way chart area {0, 0, 1549, 398}: y0 15, y1 383, m 184, mid 199; 18400 px per mm.
    struct Case {
        int shMode;
        int upper, lower;
    };
    // The limit distance 0.01 mm fills 184 pixels, and y grows downward. Mode 0 centres the band
    // on the optimum 1.99, 184 pixels below the target, so about 0.002 mm or 36.8 pixels to each
    // side gives 147 and 220. Mode 1 centres it on the target line itself.
    for (const Case& c : {Case{0, 199 + 147, 199 + 220}, Case{1, 199 - 36, 199 + 36}}) {
        SCOPED_TRACE(c.shMode);
        Put(project_, "Sh_Mode", c.shMode);
        Band(1);
        EXPECT_EQ(Edges(), (std::vector<int>{c.upper, c.lower}));
    }
}

TEST_F(TargetBandTest, WhereThereIsNoBand) {
    Scene(1, kDeviceTorva);
    Limits(Series(0), 10.0, 10.05, 9.95);
    Band(0);
    // The band is there to begin with, so each empty log below is due to the one condition
    // changed. Every condition is undone before the next is tried.
    ASSERT_EQ(Lines().size(), 588u);
    // A report page other than kind 0, the upper limit on the target, a first
    // curve that does not count, no session.
    Band(0, true, 1);
    EXPECT_TRUE(Lines().empty());
    // The distance from target to upper limit sets the scale; with both at 10.0 it would be a
    // division by zero.
    Limits(Series(0), 10.0, 10.0, 9.95);
    Band(0);
    EXPECT_TRUE(Lines().empty());
    Limits(Series(0), 10.0, 10.05, 9.95);
    Counts(Curve(1), "bZEMCurve", false);
    Band(0);
    EXPECT_TRUE(Lines().empty());
    Counts(Curve(1), "bZEMCurve", true);
    // Band passes the fixture's session, so the call without a session is made directly and has to
    // clear the log itself.
    ClearLogs();
    plotter.DrawPanelCurve(canvas, nullptr, 0, false, 0);
    EXPECT_TRUE(Background().Ops().empty());
    // An area-share device 2.
    Limits(Series(2), 5.0, 5.05, 4.95);
    Band(2);
    ASSERT_EQ(Lines().size(), 588u);
    Retype(context_->GetSecondDevice(), kDeviceSle);
    Band(2);
    EXPECT_TRUE(Lines().empty());
    // A report page of kind 0 takes the report chart area.
    plotter.Layout(1800, 1200, true);
    Band(0, true, 0);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines()[0].from.x, plotter.shiftedChartAreas[1][0].left + 60);
}

TEST_F(TargetBandTest, PanelCurveDrawsTheFirstCurveIntoTheCurveView) {
    Scene(2);
    Put(session_, "NumCurveValues", 3);
    // The full height of the view stands for this value, so the sample 500 must come out at half
    // height.
    Put(session_, "MaxDigiPeakForce", 1000);
    Samples(Curve(1), "ForceValues", {0, 500, 0});
    Band(0);
    const Rect v = plotter.infoBoxes[0][0];
    // The curve keeps 5 pixels of margin to the left, right and bottom of the box, but none at the
    // top.
    const int x = v.left + 5, y = v.top, w = v.right - v.left - 10, h = v.bottom - 5 - v.top;
    const auto texts = Background().OpsOf(CanvasOpKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "- Reference");
    EXPECT_EQ(texts[0].rect, (Rect{x + w - 80, y, x + w - 10, y + 10}));
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].to, (Point{x, y + h}));
    // The second of three samples lies in the middle of the width, and y is measured upward from
    // the bottom edge.
    EXPECT_EQ(lines[1].to, (Point{x + w / 2, int(y + h - h / 1000.0 * 500)}));
    // In a report the curve is left out.
    Band(0, true, 1);
    EXPECT_TRUE(Background().Ops().empty());
}

// ---- random fields ----

TEST_F(TargetBandTest, RandomSessionFieldsNeverGiveACoordinateWithoutAPixel) {
    Scene(2, kDeviceTorva);
    // The fixed seed repeats the same generator steps. How the distribution maps them to a choice
    // is up to the standard library, so a reported run number may not match on another one.
    std::mt19937 random(43);
    // Draws one listed value with equal chance; a value listed twice comes twice as often.
    auto pick = [&](std::initializer_list<double> values) {
        std::uniform_int_distribution<size_t> d(0, values.size() - 1);
        return *(values.begin() + d(random));
    };
    auto any = [&]() {
        // Zero, negative, tiny and huge numbers aim at divisions by zero and at results beyond the
        // range of int.
        return pick({0.0, 0.0, -1.0, 1.0, 2.5, -1e6, 1e6, 4095.0, 1e-300, 1e300, -3.25, 1e9, 10.0});
    };
    auto set = [](CDataObject* row, const char* field, double v) {
        row->GetRecord()->SetValue(field, vexo::Variant(v), false);
    };
    auto whole = [&]() {
        // Whole numbers up to both ends of the 32-bit range, for fields that hold integers.
        return pick({0.0, 0.0, -1.0, 1.0, 3.0, -1000.0, 4095.0, 100000.0, 2147483647.0, -2147483647.0});
    };
    const char* sessionNumbers[] = {"UnitForce", "SampleRate",          "SampleRateTORVA",
                                    "UnitWay",   "Angle_Start_Device2", "Angle_End_Device2"};
    const char* sessionWholes[] = {"MaxDigiPeakForce", "MaxDigiPeakForce_Device2",
                                   "MaxDigiPeakWay",   "OffsetWay",
                                   "Way_Range",        "UnitTemp"};
    const char* curveWholes[] = {"MaxForce", "AbsoluteWay", "Temperature"};
    const char* projectFields[] = {"OptimumHeight", "SpecificationLimitWayOffset", "Sh_Mode"};
    auto check = [](const vexo::test::RecordingCanvas& dc, int run) {
        for (const CanvasOp& op : dc.Ops()) {
            for (int c : {op.from.x, op.from.y, op.to.x, op.to.y, op.rect.left, op.rect.top, op.rect.right,
                          op.rect.bottom}) {
                // Converted to double before abs, since the absolute value of the smallest int
                // does not fit into an int. The 2000 allows for offsets added after a coordinate
                // has been limited.
                ASSERT_LE(std::abs(double(c)), kPixelLimit + 2000)
                    << "run " << run << " " << vexo::test::Describe(op);
            }
        }
    };
    size_t drawn = 0;  // the random fields must leave something to draw
    for (int run = 0; run < 2000; ++run) {
        for (const char* f : sessionNumbers) set(session_, f, any());
        for (const char* f : sessionWholes) set(session_, f, whole());
        // Drawn independently of the number of samples stored below, so the field may claim
        // 1000000 values while the blob holds 10 or none.
        const double count = pick({0, 1, 3, 10, 400, 1e6, -5});
        set(session_, "NumCurveValues", count);
        set(session_, "NumCurveValuesTORVA", pick({0, 3, 400, 1e6}));
        for (int i = 1; i <= 2; ++i) {
            for (const char* f : curveWholes) set(Curve(i), f, whole());
            set(Curve(i), "MaxTORVAForce", any());
        }
        for (const char* f : projectFields) set(project_, f, pick({0, 1, 2.0, 5}));
        const size_t stored = size_t(pick({0, 1, 10, 200, 400}));
        std::vector<uint32_t> blob(stored);
        for (uint32_t& v : blob) v = uint32_t(random());
        // In about half of the runs all samples are made equal, which leaves a curve without any
        // range to scale by.
        if (pick({0, 1}) != 0.0 && !blob.empty()) std::fill(blob.begin(), blob.end(), blob[0]);
        Curve(1)->GetRecord()->SetBlob("ForceValues", reinterpret_cast<const uint8_t*>(blob.data()),
                                       uint32_t(blob.size() * 4), false);
        // The second device gets the same samples; the size is given in bytes, four for each
        // value.
        Curve(1)->GetRecord()->SetBlob("TORVAValues", reinterpret_cast<const uint8_t*>(blob.data()),
                                       uint32_t(blob.size() * 4), false);
        Retype(context_->GetSecondDevice(), int32_t(pick({kDeviceTorva, kDeviceSlpc, kDeviceSle})));
        context_->TempCompensation = pick({0, 1}) != 0.0;
        for (int q : {0, 1, 2}) {
            CStatisticSeries& s = Series(q);
            s.Reset();
            const double equal = pick({0, 1});
            // The upper bound is drawn again on each pass, so a series ends up with between 0 and
            // 5 values. Either all are 7.0, which gives no spread, or each is drawn by itself.
            for (int i = 1; i <= int(pick({0, 1, 2, 5})); ++i) s.AddValue(i, equal != 0.0 ? 7.0 : any());
            // Target and limits are drawn independently, so a limit may fall on the target or on
            // its wrong side.
            Limits(s, any(), any(), any());
        }
        ClearLogs();
        for (int kind : {0, 1, 2, 4})
            plotter.DrawForceWayCurves(canvas, session_, 58, 12, 631, 315, kind, run % 2);
        // Odd runs use the report look, even runs the screen look, so both are covered.
        plotter.DrawCorrelation(canvas, 58, 12, 631, 315, run % 2);
        for (int q : {0, 1, 2}) plotter.DrawTargetBand(canvas, session_, q, false, 0);
        check(Composed(), run);
        check(Background(), run);
        // A failed assert inside the lambda only leaves the lambda; this check ends the test at
        // the first bad run.
        if (HasFatalFailure()) return;
        drawn += Composed().OpsOf(CanvasOpKind::Line).size() + Background().OpsOf(CanvasOpKind::Line).size();
    }
    // Without it the test would also pass if the fields suppressed all drawing. More than 10 lines
    // a run on average are required.
    EXPECT_GT(drawn, 2000u * 10);
}

}  // namespace
}  // namespace zem

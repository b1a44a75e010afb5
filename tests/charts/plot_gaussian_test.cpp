// The Gaussian distribution chart over a real session on recording canvases:
// class layout and widening, bars, marks, arrows and share texts in window
// and report style, and standard deviations that leave no classes to draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/charts/scale_scene.h"
#include "zem/base/display_unit_settings.h"

namespace zem {
namespace {

using vexo::Point;
using vexo::Rect;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;

// Fixture for the Gaussian chart of device 1's force. Force replaces the series values and stores
// the standard deviation as a session field, so a test can choose a deviation that does not follow
// from its values. After Draw, the parts of the chart are told apart by their pens, while the
// texts are read by position: two units, ten percentages, the class labels and three shares.
class GaussianTest : public test::ScaleSceneTest {
protected:
    static constexpr int L = 58, T = 12, R = 619, B = 315;

    // Device 1's force series with these values, limits 7 .. 13 and the
    // session's standard deviation s; two decimals.
    void Force(std::vector<double> values, double s, double lower = 7.0, double upper = 13.0) {
        Scene(0);
        CStatisticSeries& series = Series(0);
        // Drops the values that the scene brought along, so that mean and counts come from the
        // given list alone. The values are then numbered from 1.
        series.Reset();
        for (size_t i = 0; i < values.size(); ++i) series.AddValue(int(i + 1), values[i]);
        // Limits takes the upper limit before the lower one, the reverse of this method's own
        // parameters.
        Limits(series, 10.0, upper, lower);
        Put(session_, "ForceStandardTolerance", s);
        context_->GetFirstDevice()->FieldSet.DisplayDecimals[0] = 2;
    }
    void Draw(bool report = false) {
        ClearLogs();
        plotter.DrawGaussian(canvas, 0, L, T, R, B, report);
    }
    std::vector<CanvasOp> LinesWith(const vexo::Pen& pen) {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : Composed().OpsOf(CanvasOpKind::Line))
            if (op.pen == pen) out.push_back(op);
        return out;
    }
    static std::vector<int> Xs(const std::vector<CanvasOp>& lines) {
        std::vector<int> xs;
        for (const CanvasOp& op : lines) xs.push_back(op.from.x);
        return xs;
    }
    const CPlotResources& Res() { return *plotter.Resources(); }

    // The mean is exactly 10, so with a deviation of 1 the class boundaries fall on whole numbers
    // and the counts can be checked by hand.
    static inline const std::vector<double> kTen = {7.5, 9.2, 9.5, 9.8, 10.0, 10.3, 10.6, 10.9, 11.1, 11.1};
};

TEST_F(GaussianTest, WindowChartOfTenValuesWidenedToTenClasses) {
    // Three deviations to either limit need four classes a side, eight in all, which the window
    // chart widens to ten. The mean then sits on boundary 5, at 58 + 5 x 56.1 = 338.5, cut to 338.
    Force(kTen, 1.0);
    Draw();
    const CPlotResources& res = Res();
    // Ten classes from 5 to 15, 56.1 px wide; boundaries 2 .. 8 are the marks.
    const auto orchid = LinesWith(res.PenDot1Orchid), orange = LinesWith(res.PenDot1Orange);
    const auto green = LinesWith(res.PenDot1Green), mean = LinesWith(res.PenDot1Blue);
    EXPECT_EQ(Xs(orchid), (std::vector<int>{170, 506}));
    EXPECT_EQ(Xs(orange), (std::vector<int>{226, 450}));
    EXPECT_EQ(Xs(green), (std::vector<int>{282, 394}));
    ASSERT_EQ(mean.size(), 1u);
    EXPECT_EQ(mean[0].from, (Point{338, B}));
    EXPECT_EQ(mean[0].to, (Point{338, 73}));

    // Each arrow: shaft and four head strokes at L - 10 k.
    struct Arrow {
        vexo::Pen pen;
        int y, xl, xr;
    };
    for (const Arrow& a : {Arrow{res.Pen1Green, 63, 282, 394}, Arrow{res.Pen1Orange, 53, 226, 450},
                           Arrow{res.Pen1Orchid, 43, 170, 506}}) {
        const auto lines = LinesWith(a.pen);
        ASSERT_EQ(lines.size(), 5u) << a.y;
        EXPECT_EQ(lines[0].from, (Point{a.xl, a.y}));
        EXPECT_EQ(lines[0].to, (Point{a.xr, a.y}));
        EXPECT_EQ(lines[1].to, (Point{a.xl + 5, a.y + 5}));
        EXPECT_EQ(lines[4].to, (Point{a.xr - 5, a.y - 5}));
    }

    // Bars of classes 2, 4, 5 and 6 (1, 3, 4 and 2 values); 40 % is 4/5 of the height.
    const auto bars = Composed().OpsOf(CanvasOpKind::FillRect);
    ASSERT_EQ(bars.size(), 4u);
    // A bar covers the middle of its class from 0.2 to 0.8 of the width: 58 + 2.2 x 56.1 = 181.4
    // and 58 + 2.8 x 56.1 = 215.1. Classes count from 0, so class 2 spans 7 to 8 and holds the
    // value 7.5.
    EXPECT_EQ(bars[0].rect, (Rect{181, 254, 215, B}));  // 10 %: 12 + 40 x 6.06
    EXPECT_EQ(bars[2].rect, (Rect{349, 72, 383, B}));   // class 5, 40 %
    for (const CanvasOp& bar : bars) EXPECT_EQ(bar.brush, res.WhiteBrush);

    const auto texts = Composed().OpsOf(CanvasOpKind::Text);
    ASSERT_EQ(texts.size(), 2u + 10u + 10u + 3u);
    EXPECT_EQ(texts[0].text, "%");
    EXPECT_EQ(texts[1].text, "kN");
    EXPECT_EQ(texts[1].rect, (Rect{R - 40, B + 5, R + 20, B + 20}));
    // The axis ends at 1.25 times the tallest bar, 40 x 1.25 = 50, so one label step is 5 %.
    EXPECT_EQ(texts[2].text, "0.00");  // vertical axis 0 .. 50 %
    EXPECT_EQ(texts[2].rect, (Rect{L - 55, B - 6, L - 5, B + 6}));
    EXPECT_EQ(texts[11].text, "45.00");
    EXPECT_EQ(texts[12].text, "5.00");  // horizontal axis from 5
    EXPECT_EQ(texts[12].rect, (Rect{L - 30, B + 3, L + 30, B + 15}));
    EXPECT_EQ(texts[21].text, "14.00");
    EXPECT_EQ(texts[22].text, "+/-3 SD = 100.00% (99.73%)");
    EXPECT_EQ(texts[22].rect, (Rect{L + 10, 8, R - 10, 23}));
    EXPECT_EQ(texts[22].font, res.TextTimes13Orchid.font);
    EXPECT_EQ(texts[22].textColour, res.TextTimes13Orchid.text);
    // Nine of the ten values lie between 8 and 12; the figure in brackets is the share of an ideal
    // normal distribution. Each text moves left by a third of the width, 561 / 3 = 187.
    EXPECT_EQ(texts[23].text, "+/-2 SD = 90.00% (95.45%)");
    EXPECT_EQ(texts[23].rect.right, R - 187 - 10);
    EXPECT_EQ(texts[24].text, "+/-1 SD = 70.00% (68.27%)");
    EXPECT_EQ(texts[24].rect.right, R - 2 * 187 - 10);
    for (const CanvasOp& t : texts) {
        EXPECT_EQ(t.backMode, vexo::BackMode::Transparent);
        // The address difference is the index of the text. The first 22 are units and labels in
        // white; the three shares after them have colours of their own.
        if (&t - texts.data() < 22) {
            EXPECT_EQ(t.textColour, vexo::Rgb(255, 255, 255));
        }
    }

    // The normal curve: 101 steps from the bottom left, its peak at the mean.
    const auto curve = LinesWith(res.Pen3BrightBlue);
    ASSERT_EQ(curve.size(), 101u);
    EXPECT_EQ(curve[0].from, (Point{L, B}));
    const auto top = std::min_element(curve.begin(), curve.end(),
                                      [](const CanvasOp& a, const CanvasOp& b) { return a.to.y < b.to.y; });
    // The curve is scaled so that its peak meets the top of the tallest bar, 72 in both checks.
    EXPECT_EQ(top->to.y, 72);  // 315 - 303 / 1.25
    EXPECT_EQ(top->to.x, 338);
    EXPECT_EQ(curve.back().to.x, R - 1);  // t reaches 10 only as 9.99999...
}

TEST_F(GaussianTest, ReportChartWidensToTwentyClassesWithReportResources) {
    Force(kTen, 1.0);
    ClearLogs();
    plotter.DrawReportGaussian(canvas, session_, 0);
    const Rect& area = plotter.shiftedChartAreas[1][0];
    const int left = area.left + 70, right = area.right - 20;
    const CPlotResources& res = Res();
    // The frame first, in black.
    EXPECT_FALSE(LinesWith(res.Pen1Black).empty());
    const auto texts = Composed().OpsOf(CanvasOpKind::Text);
    ASSERT_EQ(texts.size(), 2u + 10u + 20u + 3u);
    EXPECT_EQ(texts[0].font, res.TextTahoma15.font);
    // Twenty classes around a mean of 10 run from 0 to 20, one label per class, so index 12 is the
    // label of 0 and index 13 that of 1.
    EXPECT_EQ(texts[13].text, "1.00");  // 10 classes below the mean
    EXPECT_EQ(texts[31].text, "19.00");
    const int m = left + (right - left) / 4;
    for (int i = 32; i < 35; ++i) {
        // In a report the three shares start at the same x, a quarter into the chart, instead of
        // being spread over its width.
        EXPECT_EQ(texts[size_t(i)].rect.left, m + 10);
        EXPECT_EQ(texts[size_t(i)].font.height, 16);
        EXPECT_EQ(texts[size_t(i)].font.width, 7);
    }
    EXPECT_EQ(texts[34].text, "+/-1 SD = 70.00% (68.27%)");
    // Marks from boundary 7 to 13 of 20, 3 px pens.
    const double w = (right - left) / 20.0;
    EXPECT_EQ(Xs(LinesWith(res.PenDot3Orchid)), (std::vector<int>{int(left + 7 * w), int(left + 13 * w)}));
    EXPECT_EQ(LinesWith(res.PenDot3Blue).size(), 1u);
    EXPECT_EQ(LinesWith(res.Pen3Green).size(), 5u);
    // The 1 px window pens must not appear next to the 3 px report pens.
    EXPECT_TRUE(LinesWith(res.PenDot1Orchid).empty());
    for (const CanvasOp& bar : Composed().OpsOf(CanvasOpKind::FillRect)) EXPECT_EQ(bar.brush, res.BlackBrush);

    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsOff;
    ClearLogs();
    plotter.DrawReportGaussian(canvas, session_, 0);
    EXPECT_TRUE(Composed().Ops().empty());
}

TEST_F(GaussianTest, ThreeDeviationsUpTheRightEdgeHaveNoLineAndNoArrow) {
    // Lower limit 4: seven classes below the mean, three above; no widening.
    Force(kTen, 1.0, 4.0, 11.5);
    // The number of classes on a side is the distance to the limit in deviations, rounded up, plus
    // one: 6 + 1 = 7 below and 2 + 1 = 3 above. The axis runs from 3 to 13, which puts +3
    // deviations exactly on the right edge.
    Draw();
    const CPlotResources& res = Res();
    EXPECT_EQ(Xs(LinesWith(res.PenDot1Orchid)), (std::vector<int>{282}));  // -3 at boundary 4
    EXPECT_TRUE(LinesWith(res.Pen1Orchid).empty());
    // The +2 mark is at boundary 9, still inside the chart, so its arrow is complete with a shaft
    // and four head strokes.
    EXPECT_EQ(LinesWith(res.Pen1Orange).size(), 5u);
    const auto texts = Composed().Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "+/-3 SD = 100.00% (99.73%)"), texts.end());
    EXPECT_EQ(texts[12], "3.00");
}

TEST_F(GaussianTest, ShareIsTheHundredfoldCountDividedByTheSampleCount) {
    // Mean 11: two values in class -1, one in class +1.
    Force({10.25, 10.75, 12.0}, 1.0);
    Draw();
    const auto texts = Composed().Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 3], "+/-3 SD = 100.00% (99.73%)");
    // The value 12.0 lies exactly one deviation above the mean and falls into the class that
    // starts there, outside +/-1. That leaves 100 x 2 / 3 = 66.67.
    EXPECT_EQ(texts[texts.size() - 1], "+/-1 SD = 66.67% (68.27%)");
}

TEST_F(GaussianTest, DeviationsWithoutUsableClassesDrawTheLabelsOnly) {
    // s = 0.03 gives 202 classes, s = 0.031 gives 196.
    struct Case {
        double s;
        bool classes;
    };
    // At 0.03 each side needs 100 + 1 classes, 202 together, and nothing is drawn for them; at
    // 0.031 it is 97 + 1, together 196, and the chart appears. The cap lies between these two
    // counts.
    for (const Case& c : {Case{0.0, false}, Case{1e-7, false}, Case{0.03, false}, Case{0.031, true}}) {
        SCOPED_TRACE(c.s);
        Force({9.9999999, 10.0, 10.0000001}, c.s);
        Draw();
        const auto& ops = Composed().Ops();
        // A division by a zero or tiny deviation would show up as a huge coordinate, so every
        // recorded position has to stay within a plausible range.
        for (const CanvasOp& op : ops)
            for (int v : {op.from.x, op.from.y, op.to.x, op.to.y, op.rect.left, op.rect.top, op.rect.right,
                          op.rect.bottom})
                EXPECT_LT(std::abs(v), 10000);
        const auto texts = Composed().Texts();
        if (c.classes) {
            EXPECT_FALSE(Composed().OpsOf(CanvasOpKind::FillRect).empty());
            EXPECT_EQ(texts.size(), 2u + 10u + 10u + 3u);
            continue;
        }
        EXPECT_TRUE(Composed().OpsOf(CanvasOpKind::Line).empty());
        EXPECT_TRUE(Composed().OpsOf(CanvasOpKind::FillRect).empty());
        ASSERT_EQ(texts.size(), 2u + 10u + 10u);
        // Without classes the horizontal labels have no step, and all ten show the mean.
        for (size_t i = 12; i < texts.size(); ++i) EXPECT_EQ(texts[i], "10.00");
        EXPECT_EQ(texts[2], "0.00");
    }
}

TEST_F(GaussianTest, NothingWithoutSamplesOrContext) {
    Force({}, 1.0);
    Draw();
    EXPECT_TRUE(Composed().Ops().empty());
    // The series is still empty here, so this second draw mainly shows that a missing context is
    // tolerated and not dereferenced.
    plotter.sessionContext = nullptr;
    Draw();
    EXPECT_TRUE(Composed().Ops().empty());
}

}  // namespace
}  // namespace zem

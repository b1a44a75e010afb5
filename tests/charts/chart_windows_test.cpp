// The chart window models over a real session on recording canvases: the
// curve window's background, curves, scroll bars, counters and curve steps,
// the normal-distribution and correlation redraws, the open flag and the
// command table.
#include "zem/charts/chart_windows.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/charts/fake_chart_window_owner.h"
#include "tests/charts/scale_scene.h"

namespace zem {
namespace {

using vexo::test::CanvasOpKind;
using Step = std::optional<CCurveWindow::CurveStep>;

// Offers no paint surface, so the drawing can be checked only on the recording canvases; the
// window itself just counts how often it was told to repaint.
class FakePlotWindow final : public IPlotWindow {
public:
    void RepaintNow() override { ++repaints; }
    vexo::ICanvas* PaintSurface() override { return nullptr; }
    int repaints = 0;
};

using FakeOwner = test::FakeChartWindowOwner;

class ChartWindowsTest : public test::ScaleSceneTest {
protected:
    // Gives a chart window the context and plotter of the scene and then the window that counts
    // its repaints. Every chart window bound in a test shares that one counter.
    template <class W>
    void Bind(W& w) {
        w.Attach(context_.get(), &plotter, nullptr);
        w.BindCanvas(&window_);
    }
    // The cast to a reference throws std::bad_cast if the canvas is not a recording one, so a
    // window built with another factory fails the test at once.
    static vexo::test::RecordingCanvas& ComposedOf(CChartWindow& w) {
        return dynamic_cast<vexo::test::RecordingCanvas&>(w.Canvas().Composed());
    }
    static void ExpectStep(const Step& step, unsigned op, int value) {
        // Guards the two dereferences below; a failed ASSERT leaves only this helper, and the
        // calling test goes on.
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(step->op, op);
        EXPECT_EQ(step->value, value);
    }
    FakePlotWindow window_;
};

TEST_F(ChartWindowsTest, CurveWindowBarsCountersAndSteps) {
    Scene(3);
    CurveFields(session_, 100, 50.0);
    std::vector<uint32_t> samples(100);
    // One value for each of the 100 samples announced above, rising from 0 to 495.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint32_t(i * 5);
    for (int i = 1; i <= 3; ++i) Samples(Curve(i), "ForceValues", samples);
    CCurveWindow w(0, kForceWindowSlot, &factory);
    Bind(w);
    w.OnInitDialog();
    for (int bar : {CCurveWindow::kMeasuredBar, CCurveWindow::kCompareBar}) {
        EXPECT_EQ(w.Bar(bar).maximum, 0);
        EXPECT_EQ(w.CounterText(bar), "0/0\n");
    }
    w.SetSession(session_);
    // A session alone does not open the range; the bars get theirs from ShowCurves.
    EXPECT_EQ(w.Bar(CCurveWindow::kMeasuredBar).maximum, 0);

    // Curve 1 is the background: only the copy of it reaches the composed layer.
    ComposedOf(w).ClearLog();
    w.ShowCurves(Curve(1), session_, nullptr, false);
    EXPECT_TRUE(ComposedOf(w).OpsOf(CanvasOpKind::Line).empty());
    EXPECT_EQ(ComposedOf(w).OpsOf(CanvasOpKind::Copy).size(), 1u);
    EXPECT_EQ(w.CounterText(CCurveWindow::kMeasuredBar), "1/3\n");
    // No compare curve was passed, so its bar stays at 0/0 although the session has three curves.
    EXPECT_EQ(w.CounterText(CCurveWindow::kCompareBar), "0/0\n");
    EXPECT_EQ(w.Bar(CCurveWindow::kMeasuredBar).minimum, 1);
    EXPECT_EQ(w.Bar(CCurveWindow::kMeasuredBar).maximum, 3);
    EXPECT_GT(window_.repaints, 0);

    // Left at 1 and right at the last curve ask for no step.
    EXPECT_FALSE(w.OnHScroll(CCurveWindow::kMeasuredBar, CCurveWindow::kLineLeft, 0));
    // OnHScroll moves the bar itself, so the second step right starts at 2 without a ShowCurves in
    // between. On this bar op 1 is the next curve, 2 the previous one and 8 a given one.
    ExpectStep(w.OnHScroll(CCurveWindow::kMeasuredBar, CCurveWindow::kLineRight, 0), 1, 2);
    ExpectStep(w.OnHScroll(CCurveWindow::kMeasuredBar, CCurveWindow::kLineRight, 0), 1, 3);
    EXPECT_FALSE(w.OnHScroll(CCurveWindow::kMeasuredBar, CCurveWindow::kLineRight, 0));
    EXPECT_EQ(w.CounterText(CCurveWindow::kMeasuredBar), "3/3\n");
    ExpectStep(w.OnHScroll(CCurveWindow::kMeasuredBar, CCurveWindow::kLineLeft, 0), 2, 2);
    // For the two thumb codes the last argument is the position, and it becomes the value of the
    // step; the line codes get 0 there.
    ExpectStep(w.OnHScroll(CCurveWindow::kMeasuredBar, CCurveWindow::kThumbPosition, 3), 8, 3);
    ExpectStep(w.OnHScroll(CCurveWindow::kMeasuredBar, CCurveWindow::kThumbTrack, 1), 8, 1);
    EXPECT_FALSE(w.OnHScroll(CCurveWindow::kMeasuredBar, 2 /* page left */, 0));
    // The measured bar stands at 1 of 3 and could step right, so the empty result shows that a
    // different id is not taken for it.
    EXPECT_FALSE(w.OnHScroll(1241, CCurveWindow::kLineRight, 0));

    // The compare bar: 5 previous, 4 next, 7 set.
    w.ShowCurves(Curve(2), session_, Curve(2), false);
    EXPECT_FALSE(ComposedOf(w).OpsOf(CanvasOpKind::Line).empty());  // curve 2 drawn
    EXPECT_EQ(w.CounterText(CCurveWindow::kCompareBar), "2/3\n");
    // The compare bar starts at 2, the curve passed for comparison: one step left reaches 1, and
    // the next has nowhere to go.
    ExpectStep(w.OnHScroll(CCurveWindow::kCompareBar, CCurveWindow::kLineLeft, 0), 5, 1);
    EXPECT_FALSE(w.OnHScroll(CCurveWindow::kCompareBar, CCurveWindow::kLineLeft, 0));
    ExpectStep(w.OnHScroll(CCurveWindow::kCompareBar, CCurveWindow::kLineRight, 0), 4, 2);
    ExpectStep(w.OnHScroll(CCurveWindow::kCompareBar, CCurveWindow::kThumbPosition, 3), 7, 3);

    // Neither curve: both bars back to 0..0.
    w.ShowCurves(nullptr, session_, nullptr, false);
    EXPECT_EQ(w.CounterText(CCurveWindow::kMeasuredBar), "0/0\n");
    EXPECT_EQ(w.Bar(CCurveWindow::kCompareBar).maximum, 0);
}

TEST_F(ChartWindowsTest, SessionBackgroundHoldsFrameScalesAndTheFirstCurve) {
    Scene(2);
    CCurveWindow w(0, kForceWindowSlot, &factory);
    Bind(w);
    w.SetSession(session_);
    auto& background = dynamic_cast<vexo::test::RecordingCanvas&>(w.Canvas().Background());
    // The frame's white axes reached the background and came back up.
    const auto copies = background.OpsOf(CanvasOpKind::Copy);
    // Both ASSERTs protect what follows: back() needs a copy in the list, and copied has to be set
    // before it is dereferenced.
    ASSERT_FALSE(copies.empty());
    ASSERT_TRUE(copies.back().copied);
    EXPECT_FALSE(copies.back().copied->empty());
    EXPECT_EQ(background.PixelAt(CChartWindow::kLeft, 100), vexo::Rgb(255, 255, 255));  // the vertical axis
    // No curve has been shown yet, so the composed layer must match the background pixel for
    // pixel.
    EXPECT_TRUE(ComposedOf(w).SamePixels(background));
}

TEST_F(ChartWindowsTest, NormalAndCorrelationWindowsRedrawFrameAndChart) {
    Scene(0, kDeviceTorva);
    Fill(Series(0), {{1, 9.5}, {2, 10.0}, {3, 10.5}});
    Limits(Series(0), 10.0, 13.0, 7.0);
    Put(session_, "ForceStandardTolerance", 0.5);
    CNormalWindow normal(0, kNormalForce1WindowSlot, &factory);
    Bind(normal);
    normal.Redraw();
    const auto texts = ComposedOf(normal).Texts();
    ASSERT_FALSE(texts.empty());
    // The chart's caption is the last text drawn. 66.67% is two of the three values; 68.27% is the
    // share that a normal distribution has within one standard deviation.
    EXPECT_EQ(texts.back(), "+/-1 SD = 66.67% (68.27%)");
    // Has to be checked before the second window is bound, because that one adds to the same
    // counter.
    EXPECT_EQ(window_.repaints, 1);

    CKorelWindow korel(1, &factory);
    Bind(korel);
    korel.Redraw();
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // number behind it open.
    EXPECT_EQ(ComposedOf(korel).Texts().back().rfind("Kor.: ", 0), 0u);
}

TEST_F(ChartWindowsTest, OpenFlagAndCommandTable) {
    // Declared outside the block so that it outlives the window, whose destructor still reports to
    // it.
    FakeOwner owner;
    {
        CNormalWindow w(2, kNormalForce2WindowSlot, &factory);
        w.Open(&owner);
        EXPECT_TRUE(owner.IsChartWindowOpen(kNormalForce2WindowSlot));
        w.Close();
        EXPECT_FALSE(owner.IsChartWindowOpen(kNormalForce2WindowSlot));
        // Opened again without a Close, so that only the destructor can clear the flag.
        w.Open(&owner);
    }  // a deleted window clears its flag too
    EXPECT_TRUE(owner.open.empty());

    // The kind tells apart the windows that share a template: 101 serves four rows and 133 three.
    // The flags of the template 101 rows are those of the others plus 128: 821 + 128 = 949.
    struct Row {
        int command, slot, templateId, kind, flags;
    };
    for (const Row& r :
         {Row{32146, kForceWindowSlot, 101, 0, 949}, Row{32148, kWayWindowSlot, 101, 1, 949},
          Row{32144, kTorvaForceWindowSlot, 101, 2, 949}, Row{32823, kForceWayWindowSlot, 101, 4, 949},
          Row{32813, kCorrelationWindowSlot, 555, 1, 821}, Row{32173, kNormalForce1WindowSlot, 133, 0, 821},
          Row{32174, kNormalWay1WindowSlot, 133, 1, 821}, Row{32175, kNormalForce2WindowSlot, 133, 2, 821}}) {
        const ChartWindowCommand* c = FindChartWindowCommand(r.command);
        // ASSERT rather than EXPECT, because a missing command gives null and the lines below
        // dereference it.
        ASSERT_NE(c, nullptr) << r.command;
        EXPECT_EQ(c->slot, r.slot);
        EXPECT_EQ(c->templateId, r.templateId);
        EXPECT_EQ(c->kind, r.kind);
        EXPECT_EQ(c->updateFlags, r.flags);
    }
    EXPECT_EQ(FindChartWindowCommand(32810), nullptr);
}

}  // namespace
}  // namespace zem

// The plot canvas's layers on the recording canvas, and what the recording
// log shows of the layer copies.
#include "tests/charts/plot_canvas_layers.h"
#include "tests/support/recording_canvas.h"

namespace zem::test {
namespace {

// Runs the shared layer tests on a canvas that records its calls, then adds two tests that read
// the recorded log. The log shows what pixels cannot: how many surfaces were created, which
// operations ran and in which order.
INSTANTIATE_TEST_SUITE_P(Recording, PlotCanvasLayers,
                         ::testing::Values(SurfaceBackend{
                             "recording",
                             [] { return std::make_unique<vexo::test::RecordingSurfaceFactory>(); }}),
                         BackendName);

TEST(PlotCanvasLog, AValueRefreshCopiesTheBackgroundBeforeThePanels) {
    vexo::test::RecordingSurfaceFactory factory;
    // Must be in place before the canvas is made, since that canvas is given no factory of its
    // own.
    vexo::test::ScopedSurfaceFactory scope(&factory);
    CPlotCanvas c;  // the default factory
    c.InitForTarget(nullptr, 30, 20, false, false);
    // One surface each for background and composed layer; no middle layer was asked for.
    EXPECT_EQ(factory.created, 2);
    const vexo::Brush black = vexo::Brush::SolidBrush(0);
    c.Clear(&black);
    c.Background().Rectangle({0, 0, 30, 10});
    c.RestoreBackground();
    c.Composed().DrawText("12.5", vexo::Rect{0, 10, 30, 20}, vexo::DT_CENTER);
    auto& composed = dynamic_cast<vexo::test::RecordingCanvas&>(c.Composed());
    const auto ops = composed.Describe();
    ASSERT_GE(ops.size(), 2u);
    // The text is the last operation, so the copy must stand directly before it; in the reverse
    // order the copy would wipe out the value.
    EXPECT_EQ(ops[ops.size() - 2].rfind("Copy {0,0,30,20}", 0), 0u);
    // The copy carries the log of its source. Ending in the rectangle, it shows the background was
    // copied after it was drawn.
    EXPECT_EQ(composed.Ops()[ops.size() - 2].copied->back().kind, vexo::test::CanvasOpKind::Rectangle);
    EXPECT_EQ(composed.Texts().back(), "12.5");
}

TEST(PlotCanvasLog, NoBackgroundClearCopiesNothing) {
    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas c(&factory);
    c.InitForTarget(nullptr, 30, 20, true, false);
    EXPECT_EQ(factory.created, 1);
    c.Clear();
    auto& composed = dynamic_cast<vexo::test::RecordingCanvas&>(c.Composed());
    EXPECT_TRUE(composed.OpsOf(vexo::test::CanvasOpKind::Copy).empty());
    EXPECT_EQ(composed.OpsOf(vexo::test::CanvasOpKind::FillRect).size(), 2u);  // Resize and Clear
}

}  // namespace
}  // namespace zem::test

// Chart frame, panel box and field-set choice of the plotter.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/control/context_fixture.h"
#include "tests/support/recording_canvas.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"

namespace zem {
namespace {

using vexo::Point;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Draws chart frames onto a 700 x 400 plot canvas whose surfaces are recording ones, and looks
// lines up by their end points and colour instead of by their place in the recording. No session
// is needed, because a frame depends on its rectangle and the report flag alone.
class FrameTest : public ::testing::Test {
protected:
    FrameTest() { canvas.InitForTarget(nullptr, 700, 400, true, false); }
    std::vector<CanvasOp> Lines() {
        // The cast to a reference throws if the surface is not a recording one, so a wrong factory
        // cannot pass as a canvas without lines.
        return dynamic_cast<RecordingCanvas&>(canvas.Composed()).OpsOf(CanvasOpKind::Line);
    }
    static bool Has(const std::vector<CanvasOp>& ops, Point a, Point b, vexo::Colour colour) {
        return std::any_of(ops.begin(), ops.end(), [&](const CanvasOp& op) {
            // The direction counts: a line recorded from b to a does not match. The pen width must
            // be 1 as well.
            return op.from == a && op.to == b && op.pen.colour == colour && op.pen.width == 1;
        });
    }
    // Declared before the canvas, which takes its address, so that it is constructed first and
    // destroyed last.
    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CPlotter plotter;
};

TEST_F(FrameTest, WindowFrameTicksAndGrid) {
    plotter.DrawChartFrame(canvas, 58, 12, 619, 315, false);
    const auto lines = Lines();
    const vexo::Colour white = Rgb(255, 255, 255), grey = Rgb(65, 65, 65);
    EXPECT_TRUE(Has(lines, {58, 12}, {58, 315}, white));
    EXPECT_TRUE(Has(lines, {58, 12}, {53, 17}, white));
    EXPECT_TRUE(Has(lines, {619, 315}, {58, 315}, white));
    EXPECT_TRUE(Has(lines, {619, 315}, {614, 310}, white));
    // Tick i = 1 at the exact tenth (284.7), grid line i = 1 at the integer one (282).
    EXPECT_TRUE(Has(lines, {57, 284}, {58, 284}, white));
    EXPECT_TRUE(Has(lines, {59, 282}, {619, 282}, grey));
    for (int i = 1; i <= 9; ++i) {
        SCOPED_TRACE(i);
        // The grid steps by the integer tenth of the width, 561 / 10 = 56, and the ticks on this
        // axis use the same step. Grid lines stop 10 px below the top of the frame.
        EXPECT_TRUE(Has(lines, {58 + 56 * i, 314}, {58 + 56 * i, 22}, grey));
        EXPECT_TRUE(Has(lines, {58 + 56 * i, 316}, {58 + 56 * i, 317}, white));
    }
    // Two axes with two head strokes each make 6, ten ticks per axis including the one at zero
    // make 20, and nine grid lines per direction make 18.
    EXPECT_EQ(lines.size(), 6u + 20u + 18u);
}

TEST_F(FrameTest, ReportFrameIsBlackAndANarrowRectangleKeepsItsVerticalsAtTheLeft) {
    // The rectangle is 8 px wide, so the integer tenth of its width is 0, and the vertical ticks
    // and grid lines all fall on x = 100.
    plotter.DrawChartFrame(canvas, 100, 50, 108, 150, true);
    const auto lines = Lines();
    EXPECT_TRUE(Has(lines, {100, 50}, {100, 150}, Rgb(0, 0, 0)));
    for (const CanvasOp& op : lines) {
        const bool vertical = op.from.x == op.to.x && op.from.y != op.to.y;
        const bool axis = op.from == Point{100, 50};
        if (vertical && !axis) {
            EXPECT_EQ(op.from.x, 100) << vexo::test::Describe(op);
        }
        // Grid lines keep their grey in a report; the remaining lines have to be black.
        if (op.pen.colour == Rgb(65, 65, 65)) continue;
        EXPECT_EQ(op.pen.colour, Rgb(0, 0, 0)) << vexo::test::Describe(op);
    }
}

TEST_F(FrameTest, PanelBoxIsBlackWithALightLowerRightEdge) {
    RecordingCanvas dc(200, 100);
    plotter.DrawPanelBox(dc, {10, 10, 110, 60});
    const auto fills = dc.OpsOf(CanvasOpKind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].brush, vexo::Brush::SolidBrush(Rgb(0, 0, 0)));
    const auto lines = dc.OpsOf(CanvasOpKind::Line);
    ASSERT_EQ(lines.size(), 4u);
    const vexo::Pen light{vexo::PenStyle::Solid, 3, Rgb(225, 225, 220)},
        dark{vexo::PenStyle::Solid, 2, Rgb(155, 140, 140)};
    // The light lower and right edges come first, then the darker upper and left ones, so the
    // order of the four lines is fixed too.
    EXPECT_EQ(lines[0].from, (Point{10, 60}));
    EXPECT_EQ(lines[0].to, (Point{110, 60}));
    EXPECT_EQ(lines[0].pen, light);
    EXPECT_EQ(lines[1].from, (Point{110, 10}));
    EXPECT_EQ(lines[1].pen, light);
    EXPECT_EQ(lines[2].to, (Point{110, 10}));
    EXPECT_EQ(lines[2].pen, dark);
    EXPECT_EQ(lines[3].to, (Point{10, 60}));
    EXPECT_EQ(lines[3].pen, dark);
}

// Without a session context the plotter falls back on its own field sets. Kinds 0 and 1 share the
// set of device 1, kind 2 takes that of device 2, and a kind outside the range gives null, which a
// caller has to expect.
TEST(PlotterFieldSet, OwnSetsWithoutAContext) {
    CPlotter plotter;
    EXPECT_EQ(plotter.GetFieldSet(0), &plotter.fieldSet1);
    EXPECT_EQ(plotter.GetFieldSet(1), &plotter.fieldSet1);
    EXPECT_EQ(plotter.GetFieldSet(2), &plotter.fieldSet2);
    EXPECT_EQ(plotter.GetFieldSet(4), nullptr);
    EXPECT_EQ(plotter.GetFieldSet(-1), nullptr);
}

class PlotterContextFieldSet : public test::ContextTest {};

TEST_F(PlotterContextFieldSet, TheKindsDevice) {
    CDataObject* project = ProjectWith(kDeviceZem7101, 0);
    AddSession(project, 1);
    CSessionContext& context = Open(project);
    CPlotter plotter;
    plotter.sessionContext = &context;
    ASSERT_NE(context.GetFirstDevice(), nullptr);
    // With a context the address of the device's own set is returned and not a copy, so later
    // changes to the device's fields reach the plotter.
    EXPECT_EQ(plotter.GetFieldSet(1), &context.GetFirstDevice()->FieldSet);
    EXPECT_EQ(plotter.GetFieldSet(0), &context.GetFirstDevice()->FieldSet);
    // A context without a second device gives null here; the plotter does not fall back on its own
    // fieldSet2.
    EXPECT_EQ(plotter.GetFieldSet(2), nullptr);  // no device 2
    EXPECT_STREQ(plotter.GetFieldSet(1)->CurveFlag, "bZEMCurve");
}

}  // namespace
}  // namespace zem

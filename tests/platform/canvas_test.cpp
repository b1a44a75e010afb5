// The Qt-free half of the canvas: system colours, pattern pixels, the null
// canvas and the recording canvas's log.
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include "tests/support/recording_canvas.h"

namespace vexo {
namespace {

using test::CanvasOpKind;
using test::RecordingCanvas;

// The colours are shared by the whole process, so the test resets them at its start and again
// before its last check, leaving the defaults for other tests.
TEST(SysColours, FixedDefaultsUntilTheProgramSetsThem) {
    ResetSysColours();
    EXPECT_EQ(GetSysColour(COLOR_SCROLLBAR), Rgb(200, 200, 200));
    EXPECT_EQ(GetSysColour(COLOR_BTNFACE), Rgb(240, 240, 240));
    // An index below 0 or at the count gives 0, which is the same value as black.
    EXPECT_EQ(GetSysColour(-1), 0u);
    EXPECT_EQ(GetSysColour(kSysColourCount), 0u);
    SetSysColour(COLOR_BTNFACE, Rgb(1, 2, 3));
    SetSysColour(99, Rgb(1, 2, 3));  // ignored
    EXPECT_EQ(GetSysColour(COLOR_BTNFACE), Rgb(1, 2, 3));
    ResetSysColours();
    EXPECT_EQ(GetSysColour(COLOR_BTNFACE), Rgb(240, 240, 240));
}

// Each byte is a row of eight pixels with bit 7 at the left. A set bit gives the back colour and a
// clear bit the text colour, so this brush has back colour only at the left end of row 0 and the
// right end of row 7.
TEST(Pattern, BitsPickTextOrBackColourFromTheOrigin) {
    const Brush b = Brush::PatternBrush({0x80, 0, 0, 0, 0, 0, 0, 0x01});
    const Colour t = Rgb(1, 1, 1), k = Rgb(2, 2, 2);
    EXPECT_EQ(PatternColourAt(b, {0, 0}, t, k, 0, 0), k);
    EXPECT_EQ(PatternColourAt(b, {0, 0}, t, k, 1, 0), t);
    EXPECT_EQ(PatternColourAt(b, {0, 0}, t, k, 8, 8), k);   // repeats every 8
    EXPECT_EQ(PatternColourAt(b, {3, 2}, t, k, 3, 2), k);   // origin moves bit 7 of row 0
    // Relative to the origin this is (2-3, 1-2) = (-1,-1), which wraps to column 7 of row 7.
    EXPECT_EQ(PatternColourAt(b, {3, 2}, t, k, 2, 1), k);   // row 7, bit 0
    EXPECT_EQ(PatternColourAt(b, {3, 2}, t, k, 1, 1), t);   // row 7, bit 1
    // Here -6-3 = -9 wraps to column 7. A plain % would give -1, so the wrap has to handle
    // negative values.
    EXPECT_EQ(PatternColourAt(b, {3, 2}, t, k, -6, 1), k);  // negative coordinates wrap
}

TEST(NullCanvas, DrawsNothingAndKeepsNoPixels) {
    ICanvas& c = NullCanvas();
    c.FillRect({0, 0, 5, 5}, Brush::SolidBrush(0));
    c.DrawText("x", Rect{0, 0, 5, 5}, 0);
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.PixelAt(0, 0), kInvalidColour);
    CanvasImage img;
    EXPECT_FALSE(c.ReadPixels(img));
    // Calls that report success return false here, so a caller can tell that no pixels were moved.
    EXPECT_FALSE(c.StretchFrom({0, 0, 1, 1}, c, {0, 0, 1, 1}, StretchMode::Halftone));
}

// Selecting a pen, brush, font or colour logs nothing by itself. Each drawing call is logged with
// the state in force at that moment, so four drawing calls give four lines.
TEST(RecordingCanvas, LogsEachPrimitiveWithItsResolvedState) {
    RecordingCanvas c(40, 20);
    c.SelectPen({PenStyle::Dot, 1, Rgb(200, 0, 0)});
    c.MoveTo({0, 0});
    c.LineTo({10, 0});
    c.SelectBrush(Brush::SolidBrush(Rgb(0, 0, 220)));
    c.Rectangle({2, 4, 6, 8});
    // FillRect uses the brush passed to it, not the selected one, and its log line names no pen.
    c.FillRect({1, 1, 3, 3}, Brush::SolidBrush(Rgb(255, 255, 0)));
    c.SelectFont({"Arial", 16, 8, 700, false, true});
    c.SetTextColour(Rgb(20, 20, 150));
    c.SetBackMode(BackMode::Transparent);
    c.DrawText("Actual", Rect{0, 6, 40, 25}, DT_CENTER);
    EXPECT_EQ(c.Describe(),
              (std::vector<std::string>{
                  "Line (0,0)-(10,0) pen dot 1 #C80000",
                  "Rectangle {2,4,6,8} pen dot 1 #C80000 brush #0000DC",
                  "FillRect {1,1,3,3} brush #FFFF00",
                  "Text \"Actual\" {0,6,40,25} format 1 font Arial 16x8 bold underline #141496 transparent",
              }));
    EXPECT_EQ(c.Texts(), std::vector<std::string>{"Actual"});
    ASSERT_EQ(c.OpsOf(CanvasOpKind::Text).size(), 1u);
    EXPECT_EQ(c.OpsOf(CanvasOpKind::Text)[0].font.face, "Arial");
    // Measuring is not drawing.
    Rect calc{0, 0, 0, 0};
    // Two lines of height 16 give 32, and the wider line has three characters of width 8, so the
    // rectangle becomes 24 by 32.
    EXPECT_EQ(c.DrawText("ab\ncde", calc, DT_CALCRECT), 32);
    EXPECT_EQ(calc, (Rect{0, 0, 24, 32}));
    EXPECT_EQ(c.Ops().size(), 4u);
}

TEST(RecordingCanvas, ACopyTakesTheSourcePixelsAndItsLog) {
    RecordingCanvas back(10, 10), top(10, 10);
    back.FillRect({0, 0, 10, 10}, Brush::SolidBrush(Rgb(255, 255, 255)));
    back.SetPixel({3, 3}, Rgb(1, 2, 3));
    // The copy is one operation in the target's log that carries the source's log so far, here the
    // fill and the pixel.
    top.CopyFrom(0, 0, 10, 10, back, 0, 0);
    EXPECT_TRUE(top.SamePixels(back));
    ASSERT_EQ(top.Ops().size(), 1u);
    ASSERT_TRUE(top.Ops()[0].copied);
    EXPECT_EQ(top.Ops()[0].copied->size(), 2u);
    // Later drawing on the source does not change what was copied.
    back.SetPixel({4, 4}, Rgb(9, 9, 9));
    EXPECT_EQ(top.Ops()[0].copied->size(), 2u);
    EXPECT_EQ(top.PixelAt(4, 4), Rgb(255, 255, 255));
    // Flattening puts the copied operations in place of the copy, so the single entry becomes two,
    // with the pixel second.
    const auto flat = top.Flattened();
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[1].kind, CanvasOpKind::Pixel);
    // Copies from a canvas of another kind are ignored.
    top.CopyFrom(0, 0, 10, 10, NullCanvas(), 0, 0);
    EXPECT_EQ(top.Ops().size(), 1u);
}

TEST(RecordingCanvas, SurfaceFactoryCountsAndCanFail) {
    test::RecordingSurfaceFactory f;
    {
        // The factory is installed for this block only, which ends before the factory itself is
        // destroyed.
        test::ScopedSurfaceFactory scope(&f);
        EXPECT_EQ(DefaultSurfaceFactory(), &f);
        EXPECT_TRUE(DefaultSurfaceFactory()->CreateSurface(3, 3));
    }
    EXPECT_EQ(DefaultSurfaceFactory(), nullptr);
    EXPECT_EQ(f.created, 1);
    f.fail = true;
    // A failing factory returns null, which lets tests reach the paths where no surface can be
    // had.
    EXPECT_EQ(f.CreateSurface(3, 3), nullptr);
}

}  // namespace
}  // namespace vexo

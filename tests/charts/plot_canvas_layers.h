// Layer sequences of the plot canvas, run on every surface backend: the
// recording canvas here, the QImage backend in the widget tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_canvas.h"

namespace zem::test {

// Checks how a plot canvas clears, resizes, copies, exports, presents and prints its layers, with
// the surface factory as the test parameter. Each test takes a fresh factory from its backend,
// builds a canvas on it and reads pixels back. Drawing starts on the background, moves through the
// middle layer if there is one, and ends on the composed layer, which is what gets shown or
// printed. A suite that includes these tests has to instantiate them with its own backend.
struct SurfaceBackend {
    const char* name;
    std::function<std::unique_ptr<vexo::ISurfaceFactory>()> make;
    friend void PrintTo(const SurfaceBackend& b, std::ostream* os) { *os << b.name; }
};

// Becomes the suffix of the test name, so a backend's name must be unique in its suite and made of
// characters googletest accepts there.
inline std::string BackendName(const ::testing::TestParamInfo<SurfaceBackend>& info) {
    return info.param.name;
}

// A failed read on either side counts as different, so two unreadable surfaces never pass as
// equal.
inline bool SamePixels(vexo::ICanvas& a, vexo::ICanvas& b) {
    vexo::CanvasImage x, y;
    return a.ReadPixels(x) && b.ReadPixels(y) && x.width == y.width && x.height == y.height &&
           x.pixels == y.pixels;
}

class PlotCanvasLayers : public ::testing::TestWithParam<SurfaceBackend> {
protected:
    // The factory belongs to the fixture and so outlives the canvases, which are locals of the
    // test bodies.
    void SetUp() override { factory = GetParam().make(); }
    std::unique_ptr<vexo::ISurfaceFactory> factory;
    static constexpr vexo::Colour kWhite = vexo::Rgb(255, 255, 255);
    static constexpr vexo::Colour kBlack = vexo::Rgb(0, 0, 0);
    static constexpr vexo::Colour kRed = vexo::Rgb(255, 0, 0);
};

TEST_P(PlotCanvasLayers, ClearOfANoBackgroundCanvasFillsOnlyItsComposedLayer) {
    CPlotCanvas c(factory.get());
    // The last two arguments are "no background" and "with middle layer". The first one wins: the
    // middle layer asked for here is not created.
    c.InitForTarget(nullptr, 20, 10, true, true);
    EXPECT_TRUE(c.HasComposed());
    EXPECT_FALSE(c.HasBackground());
    EXPECT_FALSE(c.HasMiddle());
    const vexo::Brush white = vexo::Brush::SolidBrush(kWhite);
    c.Clear(&white);
    EXPECT_EQ(c.Composed().PixelAt(0, 0), kWhite);
    // The far corner of a 20 x 10 surface; together with (0, 0) it shows that the fill spans the
    // layer.
    EXPECT_EQ(c.Composed().PixelAt(19, 9), kWhite);
    EXPECT_EQ(c.Background().Width(), 0);  // nothing behind it
}

TEST_P(PlotCanvasLayers, AWhiteCanvasStaysWhiteAfterResize) {
    CPlotCanvas c(factory.get());
    c.InitForTarget(nullptr, 20, 10, false, false);
    const vexo::Brush white = vexo::Brush::SolidBrush(kWhite);
    c.Clear(&white);
    c.Resize(30, 15);
    EXPECT_EQ(c.Composed().Width(), 30);
    EXPECT_EQ(c.Composed().PixelAt(0, 0), kWhite);
    // This pixel exists only at the new size, so its white must come from the brush kept from
    // Clear.
    EXPECT_EQ(c.Background().PixelAt(29, 14), kWhite);
    c.Clear();  // a null brush keeps the white one
    EXPECT_EQ(c.Composed().PixelAt(5, 5), kWhite);
}

TEST_P(PlotCanvasLayers, ACanvasThatNeverGotABrushClearsBlack) {
    CPlotCanvas c(factory.get());
    c.InitForTarget(nullptr, 12, 8, false, true);
    // Painted red first, so that black afterwards is the work of Clear and not a surface's
    // starting colour.
    c.Background().FillRect({0, 0, 12, 8}, vexo::Brush::SolidBrush(kRed));
    c.Composed().FillRect({0, 0, 12, 8}, vexo::Brush::SolidBrush(kRed));
    c.Clear();
    for (vexo::ICanvas* layer : {&c.Background(), &c.Middle(), &c.Composed()}) {
        EXPECT_EQ(layer->PixelAt(0, 0), kBlack);
        EXPECT_EQ(layer->PixelAt(11, 7), kBlack);
    }
}

TEST_P(PlotCanvasLayers, RestoreBackgroundAndRestoreMiddleGiveEqualLayers) {
    CPlotCanvas two(factory.get());
    two.InitForTarget(nullptr, 16, 12, false, false);
    two.Background().SelectPen({vexo::PenStyle::Solid, 1, kRed});
    two.Background().MoveTo({0, 3});
    two.Background().LineTo({16, 9});
    two.Composed().FillRect({2, 2, 6, 6}, vexo::Brush::SolidBrush(kWhite));  // a stale value panel
    // Proves the layers differ before the copy; otherwise the equality after it would show
    // nothing.
    EXPECT_FALSE(SamePixels(two.Composed(), two.Background()));
    two.RestoreBackground();
    EXPECT_TRUE(SamePixels(two.Composed(), two.Background()));
    two.Composed().SetPixel({1, 1}, kWhite);
    two.RestoreMiddle();  // without a middle layer: from the background
    EXPECT_TRUE(SamePixels(two.Composed(), two.Background()));

    CPlotCanvas three(factory.get());
    three.InitForTarget(nullptr, 16, 12, false, true);
    ASSERT_TRUE(three.HasMiddle());
    three.Background().FillRect({0, 0, 8, 12}, vexo::Brush::SolidBrush(kWhite));
    // With a middle layer the background is copied there and not to the composed layer;
    // RestoreMiddle then carries it on. Without one, both calls refresh the composed layer
    // directly.
    three.RestoreBackground();
    EXPECT_TRUE(SamePixels(three.Middle(), three.Background()));
    EXPECT_FALSE(SamePixels(three.Composed(), three.Background()));  // composed untouched
    // A mark that the background lacks, so the composed layer can only get it from the middle one.
    three.Middle().SetPixel({12, 4}, kRed);
    three.RestoreMiddle();
    EXPECT_TRUE(SamePixels(three.Composed(), three.Middle()));
    EXPECT_EQ(three.Composed().PixelAt(12, 4), kRed);
}

TEST_P(PlotCanvasLayers, ComposedLayerAsBottomUpBgrRows) {
    CPlotCanvas c(factory.get());
    c.InitForTarget(nullptr, 5, 2, false, false);
    c.Composed().SetPixel({0, 0}, vexo::Rgb(1, 2, 3));
    c.Composed().SetPixel({4, 1}, vexo::Rgb(10, 20, 30));
    std::vector<uint8_t> rows;
    int stride = 0;
    ASSERT_TRUE(c.ComposedBgrRows(rows, stride));
    EXPECT_EQ(stride, 16);  // 15 bytes rounded up to 4
    ASSERT_EQ(rows.size(), 32u);
    // The top row comes last.
    EXPECT_EQ(rows[16 + 0], 3);
    EXPECT_EQ(rows[16 + 1], 2);
    EXPECT_EQ(rows[16 + 2], 1);
    // Pixel (4, 1) is in the bottom row, which comes first, at byte 4 x 3 = 12, stored as blue,
    // green, red.
    EXPECT_EQ(rows[12], 30);
    EXPECT_EQ(rows[13], 20);
    EXPECT_EQ(rows[14], 10);
    EXPECT_EQ(rows[15], 0);  // padding
}

// A window whose paint runs at once onto a surface of the same backend.
class FakeWindow final : public IPlotWindow {
public:
    explicit FakeWindow(vexo::ISurfaceFactory& f) : screen(f.CreateSurface(40, 30)) {}
    // The flag is up only while the canvas paints, so PaintSurface has a surface to give just for
    // that time, as in a real paint cycle.
    void RepaintNow() override {
        ++repaints;
        painting = true;
        if (canvas) canvas->PaintTo();
        painting = false;
    }
    vexo::ICanvas* PaintSurface() override { return painting ? screen.get() : nullptr; }
    std::unique_ptr<vexo::ICanvas> screen;
    // Not owned, and set after construction because window and canvas refer to each other. While
    // it is null a repaint is only counted.
    CPlotCanvas* canvas = nullptr;
    int repaints = 0;
    bool painting = false;
};

TEST_P(PlotCanvasLayers, PresentShowsTheComposedLayerAtThePaintOffset) {
    FakeWindow window(*factory);
    CPlotCanvas c(factory.get());
    window.canvas = &c;
    c.InitForWindow(&window, 10, 8, false, false);
    const vexo::Brush white = vexo::Brush::SolidBrush(kWhite);
    c.Clear(&white);
    c.paintOffsetX = 5;
    c.paintOffsetY = 4;
    c.PaintTo();  // outside a paint: nothing to draw on
    EXPECT_EQ(window.screen->PixelAt(5, 4), kBlack);
    c.Present();
    EXPECT_EQ(window.repaints, 1);
    EXPECT_EQ(window.screen->PixelAt(5, 4), kWhite);
    // A 10 x 8 layer at offset (5, 4) covers columns 5 to 14 and rows 4 to 11; the next two checks
    // lie just outside it.
    EXPECT_EQ(window.screen->PixelAt(14, 11), kWhite);
    EXPECT_EQ(window.screen->PixelAt(15, 12), kBlack);
    EXPECT_EQ(window.screen->PixelAt(4, 4), kBlack);
}

TEST_P(PlotCanvasLayers, StretchToPrintsTheComposedLayerAtThePrintScale) {
    DisplayUnitSettings& units = GetDisplayUnitSettings();
    // The settings are global, so the old scale is put back right after the print, before the
    // checks.
    const double old = units.printScale;
    units.printScale = 1.5;
    auto printer = factory->CreateSurface(40, 40);
    CPlotCanvas c(factory.get());
    c.InitForTarget(printer.get(), 10, 10, false, false);
    const vexo::Brush white = vexo::Brush::SolidBrush(kWhite);
    c.Clear(&white);
    EXPECT_TRUE(c.StretchTo(*printer, 20, 10));
    units.printScale = old;
    // 20 x 10 at scale 1.5 prints as 30 x 15, so (29, 14) is the last pixel covered.
    EXPECT_EQ(printer->PixelAt(29, 14), kWhite);
    EXPECT_EQ(printer->PixelAt(30, 5), kBlack);
    EXPECT_EQ(printer->PixelAt(5, 15), kBlack);
    c.Present();  // bound to a target: no window to show in
}

TEST_P(PlotCanvasLayers, ReleasedOrFailedLayersDrawNothing) {
    CPlotCanvas c(factory.get());
    c.InitForTarget(nullptr, 10, 10, false, true);
    c.Release();
    EXPECT_FALSE(c.HasComposed());
    // After Release the layers can still be asked for and drawn on; the calls simply have no
    // effect.
    c.Clear();
    c.Composed().FillRect({0, 0, 5, 5}, vexo::Brush::SolidBrush(kRed));
    std::vector<uint8_t> rows;
    int stride = 0;
    EXPECT_FALSE(c.ComposedBgrRows(rows, stride));
    CPlotCanvas none(nullptr);  // no factory: no surfaces
    none.InitForTarget(nullptr, 10, 10, false, false);
    EXPECT_FALSE(none.HasComposed());
    none.RestoreBackground();
    // Reading a layer without a surface gives the invalid colour instead of a real one such as
    // black.
    EXPECT_EQ(none.Composed().PixelAt(0, 0), vexo::kInvalidColour);
}

}  // namespace zem::test

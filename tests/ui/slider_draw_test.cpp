// The custom-drawn slider's shades and drawing on the recording canvas.
#include "zem/ui/slider_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/recording_canvas.h"
#include "zem/ui/color_luma.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::Rgb;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

TEST(ColorAdjustLuma, ShadesOfGreen) {
    // Green is hue 80, luminance 120, saturation 240 on the 0..240 scale.
    const vexo::Colour green = Rgb(0, 255, 0);
    const HlsColour hls = ColorRgbToHls(green);
    EXPECT_EQ(hls.hue, 80);
    EXPECT_EQ(hls.luminance, 120);
    EXPECT_EQ(hls.saturation, 240);
    struct Case {
        int n;
        vexo::Colour expected;
    };
    // With the scale flag the change counts in thousandths. A positive one covers that share of
    // the way up to 240: 120 + 120 * 500 / 1000 = 180. A negative one takes that share off the
    // luminance: 120 * 790 / 1000 = 94.8, rounded to 95. So 1000 always ends at white and -1000 at
    // black.
    const Case cases[] = {
        {0, green},
        {500, Rgb(128, 255, 128)},   // luminance 180
        {-210, Rgb(0, 202, 0)},      // 95
        {-333, Rgb(0, 170, 0)},      // 80
        {-500, Rgb(0, 128, 0)},      // 60
        {1000, Rgb(255, 255, 255)},  // 240
        {-1000, Rgb(0, 0, 0)},       // 0
    };
    for (const Case& c : cases) EXPECT_EQ(ColorAdjustLuma(green, c.n, true), c.expected) << c.n;
    // Without the scale flag the change is added, within 0..240.
    EXPECT_EQ(ColorAdjustLuma(green, 500, false), Rgb(255, 255, 255));
}

TEST(ColorAdjustLuma, RoundTripsThroughHls) {
    // The 0..240 scale is coarser than 0..255: a channel may move by a step or two.
    for (vexo::Colour c :
         {Rgb(0, 255, 0), Rgb(255, 0, 0), Rgb(12, 34, 200), Rgb(128, 128, 128), Rgb(250, 240, 10)}) {
        // The grey has three equal channels and so no hue of its own. It covers the branch where
        // the spread between the channels is zero.
        const vexo::Colour back = ColorHlsToRgb(ColorRgbToHls(c));
        EXPECT_LE(std::abs(vexo::RedOf(back) - vexo::RedOf(c)), 2) << std::hex << c;
        EXPECT_LE(std::abs(vexo::GreenOf(back) - vexo::GreenOf(c)), 2) << std::hex << c;
        EXPECT_LE(std::abs(vexo::BlueOf(back) - vexo::BlueOf(c)), 2) << std::hex << c;
    }
    EXPECT_EQ(ColorHlsToRgb(ColorRgbToHls(Rgb(255, 0, 0))), Rgb(255, 0, 0));
}

TEST(SliderDraw, MarkersBySide) {
    const int W = 100, H = 30;
    struct Case {
        unsigned style;
        Rect white;
        Rect dark;
    };
    // Each marker is a box 7 pixels wide and high, one pixel from the edges. White marks the left
    // or top end, dark the right or bottom end. The style moves both to the side away from the
    // ticks: with TBS_TOP and a height of 30 they lie at y 22 to 29, and TBS_LEFT puts them at the
    // right edge.
    const Case cases[] = {
        {0, {1, 1, 8, 8}, {W - 8, 1, W - 1, 8}},
        {TBS_TOP, {1, H - 8, 8, H - 1}, {W - 8, H - 8, W - 1, H - 1}},
        {TBS_VERT, {1, 1, 8, 8}, {1, H - 8, 8, H - 1}},
        {TBS_VERT | TBS_LEFT, {W - 8, 1, W - 1, 8}, {W - 8, H - 8, W - 1, H - 1}},
    };
    const SliderColours colours = MakeSliderColours(kDefaultSliderColour);
    for (const Case& c : cases) {
        RecordingCanvas canvas(W, H);
        DrawSliderMarkers(canvas, W, H, c.style, colours);
        // The order counts: the white marker is drawn first and the dark one second.
        const auto ellipses = canvas.OpsOf(CanvasOpKind::Ellipse);
        ASSERT_EQ(ellipses.size(), 2u);
        EXPECT_EQ(ellipses[0].rect, c.white) << c.style;
        EXPECT_EQ(ellipses[0].brush, vexo::Brush::SolidBrush(Rgb(255, 255, 255)));
        EXPECT_EQ(ellipses[1].rect, c.dark) << c.style;
        EXPECT_EQ(ellipses[1].brush, vexo::Brush::SolidBrush(colours.marker));
        for (const auto& e : ellipses) EXPECT_EQ(e.pen, (vexo::Pen{vexo::PenStyle::Solid, 1, colours.base}));
        // The drawing state is given back.
        EXPECT_EQ(canvas.CurrentBrush(), vexo::Brush::SolidBrush(Rgb(255, 255, 255)));
        EXPECT_EQ(canvas.CurrentPen(), vexo::Pen{});
    }
}

TEST(SliderDraw, ChannelEdgeOnePixelInside) {
    RecordingCanvas canvas(40, 20);
    // A ground colour used nowhere in the slider, so that each pixel the drawing leaves alone can
    // be told apart.
    canvas.FillRect({0, 0, 40, 20}, vexo::Brush::SolidBrush(Rgb(1, 2, 3)));
    const SliderColours colours = MakeSliderColours(kDefaultSliderColour);
    // Right and bottom are exclusive, so the last column is 34 and the last row 13. One pixel in,
    // the edge runs over x 6 to 33 and y 7 to 12, which is where the points below are taken.
    const Rect channel{5, 6, 35, 14};
    DrawSliderChannel(canvas, channel, colours);
    const vexo::Colour untouched = Rgb(1, 2, 3);
    // The channel's own border stays.
    for (int x = channel.left; x < channel.right; ++x) {
        EXPECT_EQ(canvas.PixelAt(x, channel.top), untouched) << x;
        EXPECT_EQ(canvas.PixelAt(x, channel.bottom - 1), untouched) << x;
    }
    for (int y = channel.top; y < channel.bottom; ++y) {
        EXPECT_EQ(canvas.PixelAt(channel.left, y), untouched) << y;
        EXPECT_EQ(canvas.PixelAt(channel.right - 1, y), untouched) << y;
    }
    // One pixel in: top and left in the shadow, bottom and right in the light colour.
    EXPECT_EQ(canvas.PixelAt(6, 7), colours.channelShadow);
    EXPECT_EQ(canvas.PixelAt(20, 7), colours.channelShadow);
    EXPECT_EQ(canvas.PixelAt(6, 10), colours.channelShadow);
    EXPECT_EQ(canvas.PixelAt(20, 12), colours.light);
    EXPECT_EQ(canvas.PixelAt(33, 10), colours.light);
    EXPECT_EQ(canvas.PixelAt(33, 7), colours.light);  // the right side takes the top-right corner
    EXPECT_EQ(canvas.PixelAt(6, 12), colours.light);  // the bottom side the bottom-left corner
    EXPECT_EQ(canvas.PixelAt(20, 10), untouched);     // inside stays
}

TEST(SliderDraw, ThumbSolidOrCheckerboard) {
    const SliderColours colours = MakeSliderColours(kDefaultSliderColour);
    {
        RecordingCanvas canvas(40, 40);
        DrawSliderThumb(canvas, {10, 5, 21, 25}, false, colours);
        const auto ops = canvas.OpsOf(CanvasOpKind::Ellipse);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].rect, (Rect{10, 5, 21, 25}));
        EXPECT_EQ(ops[0].brush, vexo::Brush::SolidBrush(Rgb(0, 255, 0)));
        EXPECT_EQ(ops[0].pen.colour, colours.outline);
        EXPECT_EQ(canvas.PixelAt(15, 15), Rgb(0, 255, 0));
    }
    struct Case {
        Rect thumb;
        vexo::Point origin;
    };
    // The pattern is 8 pixels wide and high, and its origin comes from the thumb's right and top
    // edges: 21 mod 8 = 5 and 5 mod 8 = 5. In the second case -3 must give 5 and in the third -1
    // must give 7. The % operator alone would give -3 and -1, so a negative remainder needs 8
    // added.
    const Case cases[] = {
        {{10, 5, 21, 25}, {5, 5}},
        {{-9, -3, 13, 20}, {5, 5}},  // non-negative remainders
        {{0, 8, -1, 16}, {7, 0}},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas(40, 40);
        DrawSliderThumb(canvas, c.thumb, true, colours);
        const auto ops = canvas.OpsOf(CanvasOpKind::Ellipse);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].brush.style, vexo::BrushStyle::Pattern);
        EXPECT_EQ(ops[0].brush.pattern, vexo::kCheckerPattern);
        EXPECT_EQ(ops[0].brushOrigin, c.origin) << c.thumb.left;
        // The pattern has no colours of its own. It is painted in the canvas's text and back
        // colours, so both must be set before the ellipse is drawn.
        EXPECT_EQ(ops[0].textColour, colours.light);
        EXPECT_EQ(ops[0].backColour, colours.base);
        // The origin must go back to zero, or a later pattern brush on the same canvas would start
        // shifted.
        EXPECT_EQ(canvas.BrushOrigin(), (vexo::Point{0, 0}));
    }
    // Inside a focused thumb the pixels alternate base and light.
    RecordingCanvas canvas(40, 40);
    DrawSliderThumb(canvas, {0, 0, 30, 30}, true, colours);
    // Which of the two colours falls on a given pixel depends on the origin, so either is
    // accepted. What must hold is that a neighbour differs and the diagonal one matches.
    const vexo::Colour a = canvas.PixelAt(15, 15), b = canvas.PixelAt(16, 15);
    EXPECT_NE(a, b);
    EXPECT_TRUE((a == colours.base && b == colours.light) || (a == colours.light && b == colours.base));
    EXPECT_EQ(canvas.PixelAt(16, 16), a);
}

TEST(SliderDraw, NewColourLeavesNoOldShade) {
    const SliderColours green = MakeSliderColours(kDefaultSliderColour);
    const SliderColours red = MakeSliderColours(Rgb(255, 0, 0));
    RecordingCanvas canvas(60, 24);
    // A focused thumb is used because its checkerboard brings in the base and light shades, which
    // a solid thumb would not fill with.
    SliderGeometry g{60, 24, 0, {4, 9, 56, 15}, {20, 2, 32, 22}, true};
    DrawSlider(canvas, g, green);
    // Drawn over the green slider without clearing, so the second pass has to cover each pixel the
    // first one coloured.
    DrawSlider(canvas, g, red);
    vexo::CanvasImage image;
    ASSERT_TRUE(canvas.ReadPixels(image));
    for (vexo::Colour p : image.pixels)
        for (vexo::Colour old : {green.base, green.light, green.outline, green.channelShadow, green.marker})
            ASSERT_NE(p, old);
}

}  // namespace
}  // namespace zem

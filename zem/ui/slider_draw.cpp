/*
 * Paints the slider's channel edge, thumb and end markers on a canvas from a set of colours
 * derived from one base colour. MakeSliderColours prepares that set once, and the drawing
 * functions only read it. DrawSlider paints in a fixed order, channel first, so the thumb covers
 * the channel where they overlap. Functions that change the canvas's pen or brush save its state
 * first and restore it afterwards.
 */
#include "zem/ui/slider_draw.h"

#include "zem/ui/color_luma.h"

namespace zem {

using vexo::Brush;
using vexo::Pen;
using vexo::Rect;

namespace {

// The % operator keeps the sign of its left side, so a thumb partly off the canvas needs the
// correction: -3 gives -3, then 5, and the result is 5. Results lie in 0 to 7.
int NonNegativeMod8(int v) { return ((v % 8) + 8) % 8; }

}  // namespace

SliderColours MakeSliderColours(vexo::Colour base) {
    SliderColours c;
    // Keeps the low 24 bits, so the shades below all start from the colour without its top byte.
    c.base = base & 0x00FFFFFF;
    c.outline = ColorAdjustLuma(c.base, -333, true);
    c.light = ColorAdjustLuma(c.base, 500, true);
    c.channelShadow = ColorAdjustLuma(c.base, -210, true);
    c.marker = ColorAdjustLuma(c.base, -500, true);
    c.thumbBrush = Brush::SolidBrush(c.base);
    c.focusBrush = Brush::PatternBrush(vexo::kCheckerPattern);
    return c;
}

void DrawSliderChannel(vexo::ICanvas& canvas, const Rect& channel, const SliderColours& colours) {
    const Rect r = channel.Inflate(-1, -1);
    if (r.IsEmpty()) return;
    const Brush topLeft = Brush::SolidBrush(colours.channelShadow);
    const Brush bottomRight = Brush::SolidBrush(colours.light);
    const int w = r.Width(), h = r.Height();
    // The shadow strips stop one pixel short, leaving the top right and bottom left corners to the
    // light strips. For r from (0,0) to (10,4), the top covers x 0 to 8 and the right strip is the
    // column x 9.
    canvas.FillRect({r.left, r.top, r.left + w - 1, r.top + 1}, topLeft);
    canvas.FillRect({r.left, r.top, r.left + 1, r.top + h - 1}, topLeft);
    canvas.FillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    canvas.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

void DrawSliderThumb(vexo::ICanvas& canvas, const Rect& thumb, bool focused, const SliderColours& colours) {
    canvas.SaveState();
    canvas.SelectPen(Pen{vexo::PenStyle::Solid, 1, colours.outline});
    if (focused) {
        canvas.SelectBrush(colours.focusBrush);
        // Tying the pattern's origin to the thumb makes the checkerboard move with it instead of
        // staying fixed to the canvas. A right edge of 21 gives 5.
        canvas.SetBrushOrigin({NonNegativeMod8(thumb.right), NonNegativeMod8(thumb.top)});
        canvas.SetBackColour(colours.base);
        canvas.SetTextColour(colours.light);
    } else {
        canvas.SelectBrush(colours.thumbBrush);
    }
    canvas.Ellipse(thumb);
    canvas.RestoreState();
}

SliderMarkers SliderMarkerRects(int w, int h, unsigned style) {
    const bool vertical = (style & TBS_VERT) != 0;
    const bool flipped = (style & TBS_TOP) != 0;  // TBS_TOP and TBS_LEFT are one bit
    // Each marker is 7 pixels wide and high, one pixel from the edges. At 200 x 30, horizontal and
    // not flipped, start is (1,1)-(8,8) and end is (192,1)-(199,8); flipped, both move to y 22 to
    // 29.
    if (!vertical)
        return flipped ? SliderMarkers{{1, h - 8, 8, h - 1}, {w - 8, h - 8, w - 1, h - 1}}
                       : SliderMarkers{{1, 1, 8, 8}, {w - 8, 1, w - 1, 8}};
    return flipped ? SliderMarkers{{w - 8, 1, w - 1, 8}, {w - 8, h - 8, w - 1, h - 1}}
                   : SliderMarkers{{1, 1, 8, 8}, {1, h - 8, 8, h - 1}};
}

void DrawSliderMarkers(vexo::ICanvas& canvas, int width, int height, unsigned style,
                       const SliderColours& colours) {
    const SliderMarkers m = SliderMarkerRects(width, height, style);
    canvas.SaveState();
    canvas.SelectPen(Pen{vexo::PenStyle::Solid, 1, colours.base});
    canvas.SelectBrush(Brush::SolidBrush(vexo::Rgb(255, 255, 255)));
    canvas.Ellipse(m.start);
    canvas.SelectBrush(Brush::SolidBrush(colours.marker));
    canvas.Ellipse(m.end);
    canvas.RestoreState();
}

void DrawSlider(vexo::ICanvas& canvas, const SliderGeometry& g, const SliderColours& colours) {
    DrawSliderChannel(canvas, g.channel, colours);
    DrawSliderThumb(canvas, g.thumb, g.focused, colours);
    DrawSliderMarkers(canvas, g.width, g.height, g.style, colours);
}

}  // namespace zem

// Drawing of the custom-drawn slider: a round thumb in the base colour, a
// sunken channel edge and two round end markers, all in shades of one base
// colour. The view draws the tick marks itself and calls these for the rest.
#pragma once

#include "platform/canvas.h"

namespace zem {

// Track bar styles that decide where the end markers sit.
constexpr unsigned TBS_VERT = 0x0002;
constexpr unsigned TBS_TOP = 0x0004;   // horizontal: ticks above
constexpr unsigned TBS_LEFT = 0x0004;  // vertical: ticks on the left

constexpr vexo::Colour kDefaultSliderColour = vexo::Rgb(0, 255, 0);

// The base colour and its shades, with both brushes.
struct SliderColours {
    vexo::Colour base = 0;
    vexo::Colour outline = 0;        // luminance -333
    vexo::Colour light = 0;          // luminance +500
    vexo::Colour channelShadow = 0;  // luminance -210
    vexo::Colour marker = 0;         // luminance -500
    vexo::Brush thumbBrush;          // solid, base colour
    vexo::Brush focusBrush;          // one-pixel checkerboard: light and base
};

SliderColours MakeSliderColours(vexo::Colour base);

// The channel's edge one pixel inside its rectangle: top and left in the
// channel shadow, bottom and right in the light colour.
void DrawSliderChannel(vexo::ICanvas& canvas, const vexo::Rect& channel, const SliderColours& colours);

// The round thumb filling its rectangle, outlined in the outline colour; with
// the focus it is filled with the checkerboard, aligned to the thumb's
// right and top edges.
void DrawSliderThumb(vexo::ICanvas& canvas, const vexo::Rect& thumb, bool focused,
                     const SliderColours& colours);

// The bounding rectangles of the white start marker and the dark end marker
// in a client area of width x height, on the side away from the ticks.
struct SliderMarkers {
    vexo::Rect start;
    vexo::Rect end;
};
SliderMarkers SliderMarkerRects(int width, int height, unsigned style);

void DrawSliderMarkers(vexo::ICanvas& canvas, int width, int height, unsigned style,
                       const SliderColours& colours);

// What the slider draws after its tick marks: channel edge, thumb, markers.
struct SliderGeometry {
    int width = 0;
    int height = 0;
    unsigned style = 0;
    vexo::Rect channel;
    vexo::Rect thumb;
    bool focused = false;
};
void DrawSlider(vexo::ICanvas& canvas, const SliderGeometry& geometry, const SliderColours& colours);

}  // namespace zem

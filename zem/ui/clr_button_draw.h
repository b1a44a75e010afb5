// Drawing of the colour button: a push button with a text and a background
// colour of its own inside the classic three-dimensional frame.
#pragma once

#include <string_view>

#include "platform/canvas.h"

namespace zem {

// Owner-draw item states.
constexpr unsigned ODS_SELECTED = 0x0001;
constexpr unsigned ODS_DISABLED = 0x0004;
constexpr unsigned ODS_FOCUS = 0x0010;
constexpr unsigned ODS_DEFAULT = 0x0020;

struct ClrButtonColours {
    vexo::Colour text = 0;
    vexo::Colour background = 0;
    vexo::Colour disabledBackground = 0;
    vexo::Colour light = 0;
    vexo::Colour highlight = 0;
    vexo::Colour shadow = 0;
    vexo::Colour darkShadow = 0;
};

// All seven from the system colour table.
ClrButtonColours SystemClrButtonColours();

// Draws the button into r with the canvas's font: face, frame (sunken when
// selected; black outline and raised when default or focused; else raised),
// the text centred on one line (engraved when disabled, one pixel down and
// right while pressed) and the focus rectangle 4 pixels in.
void DrawClrButton(vexo::ICanvas& canvas, const vexo::Rect& r, unsigned itemState, std::string_view text,
                   const ClrButtonColours& colours);

}  // namespace zem

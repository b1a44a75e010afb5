// Luminance shades of a colour on the 0..240 hue / luminance / saturation
// scale of the desktop's colour dialogs.
#pragma once

#include "platform/canvas.h"

namespace zem {

struct HlsColour {
    int hue = 0;         // 0..239
    int luminance = 0;   // 0..240
    int saturation = 0;  // 0..240
};

HlsColour ColorRgbToHls(vexo::Colour colour);
vexo::Colour ColorHlsToRgb(const HlsColour& hls);

// The colour with its luminance changed by n. With `scale`, n is in
// thousandths: n > 0 moves the luminance towards 240 by n/1000 of the
// distance left, n < 0 multiplies it by (1000 + n)/1000. Without, n is added.
// The result is kept within 0..240.
vexo::Colour ColorAdjustLuma(vexo::Colour colour, int n, bool scale);

}  // namespace zem

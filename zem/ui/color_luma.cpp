/*
 * Lightens or darkens a colour by converting it to hue, luminance and saturation, moving the
 * luminance and converting back. The arithmetic is on integers, with hue, luminance and saturation
 * scaled to 240 and the colour channels to 255, so a round trip can be off by rounding.
 */
#include "zem/ui/color_luma.h"

#include <algorithm>

namespace zem {

namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// a * b / c rounded half away from zero.
int MulDivRound(int a, int b, int c) {
    // The 64-bit product cannot overflow. Negative products are mirrored, as division truncates
    // toward zero: -5 * 1 / 2 gives -((5 + 1) / 2) = -3.
    const long long p = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : -((-p + half) / c));
}

// One channel (0..240) from the two magic values and a hue.
int HueToChannel(int n1, int n2, int hue) {
    // One wrap is enough for a colour's hue of 0 to 240, which ColorHlsToRgb shifts by at most 80.
    if (hue < 0) hue += kHlsMax;
    if (hue > kHlsMax) hue -= kHlsMax;
    constexpr int sixth = kHlsMax / 6;
    if (hue < sixth) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / sixth;
    if (hue < kHlsMax / 2) return n2;
    if (hue < kHlsMax * 2 / 3) return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / sixth;
    return n1;
}

}  // namespace

HlsColour ColorRgbToHls(vexo::Colour colour) {
    const int r = vexo::RedOf(colour), g = vexo::GreenOf(colour), b = vexo::BlueOf(colour);
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    HlsColour out;
    out.luminance = ((hi + lo) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    if (hi == lo) {
        out.hue = kUndefinedHue;
        return out;
    }
    // Not 0 after the grey return, and neither are hi + lo and 510 - hi - lo, so the divisions
    // below are defined.
    const int range = hi - lo;
    if (out.luminance <= kHlsMax / 2)
        out.saturation = (range * kHlsMax + (hi + lo) / 2) / (hi + lo);
    else
        out.saturation = (range * kHlsMax + (2 * kRgbMax - hi - lo) / 2) / (2 * kRgbMax - hi - lo);
    auto delta = [&](int c) { return ((hi - c) * (kHlsMax / 6) + range / 2) / range; };
    int hue;
    if (r == hi)
        hue = delta(b) - delta(g);
    else if (g == hi)
        hue = kHlsMax / 3 + delta(r) - delta(b);
    else
        hue = kHlsMax * 2 / 3 + delta(g) - delta(r);
    if (hue < 0) hue += kHlsMax;
    if (hue >= kHlsMax) hue -= kHlsMax;
    out.hue = hue;
    return out;
}

vexo::Colour ColorHlsToRgb(const HlsColour& hls) {
    const int lum = std::clamp(hls.luminance, 0, kHlsMax);
    const int sat = std::clamp(hls.saturation, 0, kHlsMax);
    if (sat == 0) {
        const int v = lum * kRgbMax / kHlsMax;
        return vexo::Rgb(v, v, v);
    }
    const int n2 = lum <= kHlsMax / 2 ? (lum * (kHlsMax + sat) + kHlsMax / 2) / kHlsMax
                                      : lum + sat - (lum * sat + kHlsMax / 2) / kHlsMax;
    const int n1 = 2 * lum - n2;
    auto channel = [&](int hue) {
        return std::clamp((HueToChannel(n1, n2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
    };
    return vexo::Rgb(channel(hls.hue + kHlsMax / 3), channel(hls.hue), channel(hls.hue - kHlsMax / 3));
}

vexo::Colour ColorAdjustLuma(vexo::Colour colour, int n, bool scale) {
    // Skips the round trip, whose rounding could alter the colour; only the top byte is cleared.
    if (n == 0) return colour & 0x00FFFFFF;
    HlsColour hls = ColorRgbToHls(colour);
    // Unscaled, n is a step in luminance. Scaled, it is thousandths of the way to white or black:
    // from luminance 120, n = 500 gives 180 and n = -500 gives 60.
    if (!scale)
        hls.luminance += n;
    else if (n > 0)
        hls.luminance += MulDivRound(kHlsMax - hls.luminance, n, 1000);
    else
        hls.luminance = MulDivRound(hls.luminance, 1000 + n, 1000);
    hls.luminance = std::clamp(hls.luminance, 0, kHlsMax);
    return ColorHlsToRgb(hls);
}

}  // namespace zem

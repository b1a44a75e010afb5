// Small drawing steps of the chart scales: a stroke, a dashed line, the
// pixel of a computed coordinate and the layer the static parts go into.
#pragma once

#include <cmath>

#include "platform/canvas.h"
#include "zem/charts/plot_canvas.h"

namespace zem {

inline void Stroke(vexo::ICanvas& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo({x1, y1});
    dc.LineTo({x2, y2});
}

// A vertical axis from (left, top) and a horizontal one to (right, bottom),
// both from the corner (left, bottom), each with a 5 px arrow head.
inline void ArrowAxes(vexo::ICanvas& dc, int left, int top, int right, int bottom) {
    Stroke(dc, left, top, left, bottom);
    Stroke(dc, left, top, left - 5, top + 5);
    Stroke(dc, left, top, left + 5, top + 5);
    Stroke(dc, right, bottom, left, bottom);
    Stroke(dc, right, bottom, right - 5, bottom + 5);
    Stroke(dc, right, bottom, right - 5, bottom - 5);
}

// 10 px dashes every 20 px from start + 10: i = 1, 3, 5, ... while i < span / 10.
inline void DashedLine(vexo::ICanvas& dc, int start, int span, int y) {
    const int n = span / 10;
    for (int i = 1; i < n; i += 2) Stroke(dc, start + 10 * i, y, start + 10 * i + 10, y);
}

// Coordinates far outside any page are held at this distance from 0.
inline constexpr double kPixelLimit = 1 << 20;

// The integer part of a computed coordinate, held inside +/- kPixelLimit;
// false for infinity or NaN, which have no pixel.
inline bool ToPixel(double v, int* pixel) {
    if (!std::isfinite(v)) return false;
    *pixel = static_cast<int>(v < -kPixelLimit ? -kPixelLimit : v > kPixelLimit ? kPixelLimit : v);
    return true;
}

// The lowest layer of a canvas: the background, or the composed layer of a
// canvas without one.
inline vexo::ICanvas& LowestLayer(CPlotCanvas& canvas) {
    return canvas.noBackground ? canvas.Composed() : canvas.Background();
}

// Puts pen and background mode back when a drawing ends, however it ends.
class KeepPenAndBackMode {
public:
    explicit KeepPenAndBackMode(vexo::ICanvas& dc)
        : dc_(dc), pen_(dc.CurrentPen()), mode_(dc.GetBackMode()) {}
    ~KeepPenAndBackMode() {
        dc_.SelectPen(pen_);
        dc_.SetBackMode(mode_);
    }
    KeepPenAndBackMode(const KeepPenAndBackMode&) = delete;
    KeepPenAndBackMode& operator=(const KeepPenAndBackMode&) = delete;

private:
    vexo::ICanvas& dc_;
    vexo::Pen pen_;
    vexo::BackMode mode_;
};

}  // namespace zem

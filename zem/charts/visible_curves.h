// The number of curves the main view's curve strip shows: one program-wide
// value, 75 until the display's first resize sets it from the view width.
// The value panels and the view's double-click handling read it. UI thread only.
#pragma once

namespace zem {

constexpr int kDefaultVisibleCurves = 75;

int GetVisibleCurves();
void SetVisibleCurves(int count);

}  // namespace zem

// The number of curves the main view's curve strip shows: one program-wide
// value, 75 until the display's first resize sets it from the view width.
// The value panels and the view's double-click handling read it. UI thread only.
#pragma once

namespace zem {

constexpr int kDefaultVisibleCurves = 75;

int GetVisibleCurves();
void SetVisibleCurves(int count);

// The curves a run chart of `visible` bar slots shows of a list of `count`
// curves with curve `current` selected: first..last, the selected one
// near the middle once the list is longer than the slots.
struct RunChartWindow {
    int first = 1;
    int last = 0;
};
RunChartWindow RunChartCurves(int count, int current, int visible);

// Where the bars of a run chart stand in a chart area [left, right]: the
// bar of curve `last` at x1 - step, each earlier curve a step further left.
struct RunChartBars {
    double x0 = 0;  // left end of the bar slots
    double x1 = 0;  // right end
    double step = 0;
};
RunChartBars RunChartBarsIn(int left, int right, int visible);

}  // namespace zem

/*
 * Holds the shared slot count and computes which curves a run chart shows and where their bars
 * stand.
 */
#include "zem/charts/visible_curves.h"

namespace zem {

namespace {
int g_visibleCurves = kDefaultVisibleCurves;
}

int GetVisibleCurves() { return g_visibleCurves; }
void SetVisibleCurves(int count) { g_visibleCurves = count; }

RunChartWindow RunChartCurves(int count, int current, int visible) {
    RunChartWindow w{1, count};
    if (count <= visible) return w;
    const int half = visible / 2;
    if (count - current > half) {
        if (current > half) {
            // With 75 slots, 200 curves and curve 100 selected, half is 37, last is 137 and first
            // is 63: 37 curves on either side.
            w.last = current + half;
            w.first = w.last - visible + 1;
        } else {
            w.last = visible;
        }
    } else {
        w.first = count - visible + 1;
    }
    return w;
}

RunChartBars RunChartBarsIn(int left, int right, int visible) {
    RunChartBars bars;
    bars.x0 = left + 65;
    bars.x1 = right - 5;
    bars.step = (bars.x1 - bars.x0) / (visible + 0.5);
    return bars;
}

}  // namespace zem

#include "zem/charts/visible_curves.h"

namespace zem {

namespace {
int g_visibleCurves = kDefaultVisibleCurves;
}

int GetVisibleCurves() { return g_visibleCurves; }
void SetVisibleCurves(int count) { g_visibleCurves = count; }

}  // namespace zem

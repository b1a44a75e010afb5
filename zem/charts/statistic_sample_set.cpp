/*
 * Keeps the selection and the window arithmetic that the run charts are drawn from. The chosen
 * quantities decide the value ranges, while position and the larger curve count decide first and
 * last. Setting position alone does not move the window, so UpdateWindow has to run before first
 * and last are read. The evaluations are borrowed pointers taken at construction, so a new
 * selection of statistics calls for a new set.
 */
#include "zem/charts/statistic_sample_set.h"

#include <cmath>

#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {

CStatisticSampleSet::CStatisticSampleSet(CCalculations* device1, CCalculations* device2)
    : calculations1(device1), calculations2(device2) {}

CStatisticSampleSet::CStatisticSampleSet(CSessionContext* context) {
    if (!context) return;
    calculations1 = context->GetCalculations(kValueForce1);
    calculations2 = context->GetCalculations(kValueForce2);
}

void CStatisticSampleSet::Reset() {
    quantities1.RemoveAll();
    quantities2.RemoveAll();
    position = first = last = 0;
    sameScale = false;
}

// With 120 and 80 curves bothMin gives 80, otherwise 120; with 120 and 0 both ways give 120, so a
// device without curves does not empty the result.
int CStatisticSampleSet::GetSampleCount(bool bothMin) const {
    const int a = calculations1 ? calculations1->GetEvaluatedCurveCount() : 0;
    const int b = calculations2 ? calculations2->GetEvaluatedCurveCount() : 0;
    if (bothMin && a != 0 && b != 0) return a < b ? a : b;
    return a > b ? a : b;
}

void CStatisticSampleSet::UpdateWindow() {
    const int m = GetSampleCount(false);
    const int p = position;
    if (m <= kWindowCurves) {
        first = 1;
        last = m;
        return;
    }
    const int half = kWindowCurves / 2;
    // Of 400 curves, position 200 gives 125..275, and position 390 is stopped at the end and gives
    // 250..400.
    first = p <= half ? 1 : p - half;
    if (p + half < m) {
        last = p + half;
    } else {
        last = m;
        first = m - kWindowCurves;
    }
    // Only a position up to 75 leaves a short span here: position 10 gave 1..85 and is stretched
    // to 1..150, which exists because m is above 150.
    if (last - first < kWindowCurves) last = kWindowCurves;
}

bool CStatisticSampleSet::GetCommonRange(double range[2]) const {
    bool any = false;
    double low = 0.0, high = 0.0;
    for (int device : {1, 2}) {
        const CCalculations* c = Calculations(device);
        if (!c) continue;
        const COneBasedArray<int>& list = Quantities(device);
        for (int i = 1; i <= list.GetCount(); ++i) {
            double r[2];
            if (!c->GetRange(list.GetAt(i), r)) continue;
            // The first range found seeds both limits, so the starting zeros never count as data.
            if (!any || r[0] < low) low = r[0];
            if (!any || r[1] > high) high = r[1];
            any = true;
        }
    }
    if (any) {
        range[0] = low;
        range[1] = high;
    }
    return any;
}

bool CStatisticSampleSet::ChartRange(int quantity, int device, double range[2]) const {
    const CCalculations* c = Calculations(device);
    double r[2];
    if (sameScale) {
        if (!GetCommonRange(r)) return false;
    } else if (!c || !c->GetRange(quantity, r)) {
        return false;
    }
    if (!std::isfinite(r[0]) || !std::isfinite(r[1])) return false;
    // A constant 5 becomes 4..6, since a span of zero could not be scaled to a chart height.
    if (r[0] == r[1]) {
        r[0] -= 1.0;
        r[1] += 1.0;
    }
    range[0] = r[0];
    range[1] = r[1];
    return true;
}

const COneBasedArray<int>& CStatisticSampleSet::Quantities(int device) const {
    static const COneBasedArray<int> none;
    return device == 1 ? quantities1 : device == 2 ? quantities2 : none;
}

bool CStatisticSampleSet::HasQuantity(int quantity, int device) const {
    const COneBasedArray<int>& list = Quantities(device);
    for (int i = 1; i <= list.GetCount(); ++i)
        if (list.GetAt(i) == quantity) return true;
    return false;
}

// Duplicates are not checked here and RemoveQuantity takes out just the first match, so callers
// have to add a quantity at most once.
void CStatisticSampleSet::AddQuantity(int quantity, int device) {
    if (device == 1) quantities1.Add(quantity);
    if (device == 2) quantities2.Add(quantity);
}

void CStatisticSampleSet::RemoveQuantity(int quantity, int device) {
    COneBasedArray<int>* list = device == 1 ? &quantities1 : device == 2 ? &quantities2 : nullptr;
    if (!list) return;
    for (int i = 1; i <= list->GetCount(); ++i) {
        if (list->GetAt(i) != quantity) continue;
        list->RemoveAt(static_cast<unsigned>(i));
        return;
    }
}

const TrendPoint* FindTrendPoint(const CStatisticTrend* trend, int curve) {
    if (!trend || curve < 1) return nullptr;
    int low = 1, high = trend->GetCount();
    // Binary search that relies on ascending curveIndex: with points for curves 1, 3 and 4, a
    // search for 2 looks at 3, then at 1, and ends with low above high.
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const TrendPoint& p = trend->GetPoint(mid);
        if (p.curveIndex == curve) return &p;
        if (p.curveIndex < curve)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

}  // namespace zem

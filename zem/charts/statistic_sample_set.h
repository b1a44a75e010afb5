// What a statistic window shows: the evaluations of both devices of the
// selected statistics, the quantities chosen for each device in the order
// they were chosen, the same-scale flag and the 150-curve window around the
// scroll position.
#pragma once

#include "zem/base/one_based_array.h"

namespace zem {

class CCalculations;
class CSessionContext;
struct TrendPoint;
class CStatisticTrend;

class CStatisticSampleSet {
public:
    // Curves in the window of the run charts.
    static constexpr int kWindowCurves = 150;

    CStatisticSampleSet() = default;
    // Either evaluation may be null (no such device).
    CStatisticSampleSet(CCalculations* device1, CCalculations* device2);
    // The evaluations of the context's selected statistics (selected again
    // first when the selected session changed); a null context has none.
    explicit CStatisticSampleSet(CSessionContext* context);

    // No quantities, position and window 0, same scale off.
    void Reset();
    // The evaluated curve counts of both devices (0 without an evaluation):
    // with bothMin and both non-zero the smaller, else the larger.
    int GetSampleCount(bool bothMin) const;
    // first .. last from the position and the larger count.
    void UpdateWindow();
    // The smallest minimum and largest maximum over the chosen quantities
    // that have a range; false (range untouched) when none has one.
    bool GetCommonRange(double range[2]) const;

    // device 1 or 2.
    bool HasQuantity(int quantity, int device) const;
    void AddQuantity(int quantity, int device);
    void RemoveQuantity(int quantity, int device);
    // Chosen quantities of device 1 or 2; an empty list for any other device.
    const COneBasedArray<int>& Quantities(int device) const;
    int ChosenCount() const { return quantities1.GetCount() + quantities2.GetCount(); }
    CCalculations* Calculations(int device) const {
        return device == 1 ? calculations1 : device == 2 ? calculations2 : nullptr;
    }

    // The range a run chart or its scale uses for a quantity of a device:
    // the common range with same scale, else the quantity's own; a single
    // value is widened to value - 1 .. value + 1. False without a range.
    bool ChartRange(int quantity, int device, double range[2]) const;

    int position = 0;
    int first = 0;
    int last = 0;
    CCalculations* calculations1 = nullptr;  // not owned
    CCalculations* calculations2 = nullptr;  // not owned
    bool sameScale = false;
    COneBasedArray<int> quantities1;
    COneBasedArray<int> quantities2;
};

// The trend point of a curve (its 1-based position in the session's CURVES
// list); null when that curve has no point (it does not count) or there is
// no trend. Points are in curve order.
const TrendPoint* FindTrendPoint(const CStatisticTrend* trend, int curve);

}  // namespace zem

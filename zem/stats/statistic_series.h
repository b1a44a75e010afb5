// The statistics of one measured quantity of a device (force, crimp height,
// temperature): the counted values in curve order with their running sums,
// extremes, limits and capability indices, and the trend of the running
// statistics that the run charts draw.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zem/base/one_based_array.h"

namespace zem {

// One counted value and the 1-based position of its curve row in the
// session's CURVES list. Trivial, for the block array that holds them; made
// zero-filled (StatisticSample{}).
struct StatisticSample {
    int32_t curveIndex;
    double value;
};

// The running statistics up to one counted curve; trivial and made
// zero-filled, as a sample is.
struct TrendPoint {
    double value;
    double mean;
    double standardDeviation;
    double cm;
    double cmk;
    int32_t curveIndex;
};

// What a chart or list shows of the statistics.
enum StatisticQuantity : int {
    kQuantityForceValue = 0,
    kQuantityForceMean = 1,
    kQuantityForceDeviation = 2,
    kQuantityForceCm = 3,
    kQuantityForceCmk = 4,
    kQuantityWayValue = 5,
    kQuantityWayMean = 6,
    kQuantityWayDeviation = 7,
    kQuantityWayCm = 8,
    kQuantityWayCmk = 9,
    kQuantityTempValue = 10,
    kQuantityTempMean = 11,
    kQuantityCount = 12,
};

// x, or 0 when x is infinite or not a number: nothing else enters a series
// or a stored statistic. Finite is the rule, and the hint keeps the rest out
// of the updates' way.
inline double FiniteOrZero(double x) {
    if (__builtin_expect(std::isfinite(x), 1)) return x;
    return 0.0;
}

// Cm = (upper - lower) / 6s and Cmk = min(upper - mean, mean - lower) / 3s,
// Cmk clamped at 0; both 0 when s is 0. One reciprocal of 3s serves both.
inline void CapabilityIndices(double upperLimit, double lowerLimit, double mean, double s, double* cm,
                              double* cmk) {
    *cm = 0.0;
    *cmk = 0.0;
    if (s == 0.0) return;
    const double third = 1.0 / (3.0 * s);
    *cm = FiniteOrZero(0.5 * (upperLimit - lowerLimit) * third);
    const double k = std::min(upperLimit - mean, mean - lowerLimit) * third;
    *cmk = k > 0.0 ? FiniteOrZero(k) : 0.0;
}

// Sum of squared deviations about the running mean, updated one value at a
// time (Welford). Equal values give exactly 0, and large offsets do not
// cancel as the sum-of-squares difference does. Each count costs one
// reciprocal, 1 / n, which the caller may share for its own sums; the one of
// the count before gives the n - 1 of the deviation.
class RunningVariance {
public:
    void Reset() { *this = RunningVariance(); }
    // Adds x as value number Count() + 1; inverse is 1 / (Count() + 1).
    void Add(double x, double inverse) {
        ++n_;
        const double delta = x - mean_;
        mean_ += delta * inverse;
        squares_ += delta * (x - mean_);
        previousInverse_ = inverse_;
        inverse_ = inverse;
    }
    void Add(double x) { Add(x, 1.0 / static_cast<double>(n_ + 1)); }
    // Takes over other's state. Field by field: a wide copy of fields just
    // stored one by one would wait for the stores to drain.
    void Follow(const RunningVariance& other) {
        n_ = other.n_;
        mean_ = other.mean_;
        squares_ = other.squares_;
        inverse_ = other.inverse_;
        previousInverse_ = other.previousInverse_;
    }
    int64_t Count() const { return n_; }
    // 1 / Count(); 0 before the first value.
    double Inverse() const { return inverse_; }
    // Sample standard deviation (n - 1); 0 below two values.
    double Deviation() const { return n_ < 2 ? 0.0 : FiniteOrZero(std::sqrt(squares_ * previousInverse_)); }

private:
    int64_t n_ = 0;
    double mean_ = 0.0;
    double squares_ = 0.0;
    double inverse_ = 0.0;
    double previousInverse_ = 0.0;
};

class CStatisticSeries {
public:
    CStatisticSeries() = default;

    // Empties the samples and zeroes every number; the auto-limit flag stays.
    void Reset();
    int AddSample(const StatisticSample& sample);
    int GetCount() const { return samples_.GetCount(); }
    static int GetCount(const CStatisticSeries* series) { return series ? series->GetCount() : 0; }
    // 1-based; the zero sample outside 1..count.
    const StatisticSample& GetSample(int ordinal) const { return samples_.GetAt(ordinal); }

    // Adds a counted value: sample, current value, extremes (both set by the
    // first value), sum, sum of squares, mean = sum / n, n-mean-square term
    // and the running variance.
    void AddValue(int curveIndex, double value);
    // s from the values so far; Cm and Cmk from it, the limits and the mean.
    void UpdateCapability();
    // Sets s, Cm and Cmk to 0; they are no longer current.
    void ClearCapability() {
        standardDeviation = cm = cmk = 0.0;
        capabilityCount_ = -1;
    }
    const RunningVariance& Variance() const { return variance_; }
    // True when UpdateCapability ran at the current count and nothing cleared
    // its s, Cm and Cmk since. Limits and mean change with the values only, or
    // are set before UpdateCapability, as the evaluation sets them.
    bool CapabilityIsCurrent() const { return capabilityCount_ == GetCount(); }

    double current = 0.0;
    double target = 0.0;
    double reference = 0.0;  // force of the reference curve of a relative-force device
    double mean = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double unitFactor = 0.0;
    double standardDeviation = 0.0;
    double upperLimit = 0.0;
    double lowerLimit = 0.0;
    double upperFactor = 0.0;
    double lowerFactor = 0.0;
    double cmk = 0.0;
    double cm = 0.0;
    double tolerance = 0.0;      // force: fraction; height: "SpecificationLimitWay" / 1000
    double optimumHeight = 0.0;  // height only
    uint8_t heightMode = 0;      // height only: 1 takes the target from the first values
    double wayOffset = 0.0;      // height only
    double limitOffset = 0.0;    // height only: "SpecificationLimitWayOffset" / 1000
    uint8_t autoLimit = 0;       // force only
    double sum = 0.0;
    double sumOfSquares = 0.0;
    double nMeanSquare = 0.0;  // n x mean^2

private:
    COneBasedBlockArray<StatisticSample> samples_;
    RunningVariance variance_;
    int capabilityCount_ = -1;  // the count of the last UpdateCapability; -1 once cleared
};

// Pairs each sample of other with the sample of base that has the same
// curve number (both series in curve order) and calls fn(baseSample,
// otherSample) per pair; samples of either series without a partner are
// skipped. Every sample of other is visited, and the walk through base never
// goes past its last sample.
template <class Fn>
void ForEachSameCurve(const CStatisticSeries& base, const CStatisticSeries& other, Fn&& fn) {
    const int count = base.GetCount();
    if (count < 1) return;
    int j = 1;
    for (int i = 1; i <= other.GetCount(); ++i) {
        const int k = other.GetSample(i).curveIndex;
        while (j > 1 && base.GetSample(j).curveIndex > k && base.GetSample(j - 1).curveIndex >= k) --j;
        while (j < count && base.GetSample(j).curveIndex < k && base.GetSample(j + 1).curveIndex <= k) ++j;
        if (base.GetSample(j).curveIndex != k) continue;
        fn(base.GetSample(j), other.GetSample(i));
        if (j < count) ++j;
    }
}

// The correlation coefficient (-1 to 1) of the pairs of ForEachSameCurve,
// each value taken about its whole series' mean; pair(baseSample,
// otherSample) is called for each pair as well. 0 when either sum of
// squares is 0 or either series' values are all equal (rounding in a mean
// would otherwise give such a series a spread).
template <class Fn>
double SameCurveCorrelation(const CStatisticSeries& base, const CStatisticSeries& other, Fn&& pair) {
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    ForEachSameCurve(base, other, [&](const StatisticSample& b, const StatisticSample& o) {
        pair(b, o);
        const double dx = o.value - other.mean;
        const double dy = b.value - base.mean;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    });
    if (!(base.maximum > base.minimum) || !(other.maximum > other.minimum)) return 0.0;
    if (!(sxx > 0.0) || !(syy > 0.0)) return 0.0;
    return FiniteOrZero(sxy / (std::sqrt(sxx) * std::sqrt(syy)));
}

class CStatisticTrend {
public:
    CStatisticTrend() = default;

    int GetCount() const { return points_.GetCount(); }
    static int GetCount(const CStatisticTrend* trend) { return trend ? trend->GetCount() : 0; }
    // 1-based; the zero point outside 1..count.
    const TrendPoint& GetPoint(int i) const { return points_.GetAt(i); }

    // Turns samples processedCount + 1 .. n of the series into points, each
    // in constant time: running mean by ((p - 1) x previous mean + x) / p, s
    // of the samples so far, Cm and Cmk from the series' current limits and
    // overall mean (all 0 with meanOnly); a point at the series' end takes
    // the series' own s, Cm and Cmk when they are current. Returns the new
    // processed count.
    int Extend(const CStatisticSeries& series, int n, bool meanOnly);

    int processedCount = 0;
    double valueMin = 0.0, valueMax = 0.0;
    double meanMin = 0.0, meanMax = 0.0;
    double deviationMin = 0.0, deviationMax = 0.0;
    double cmMin = 0.0, cmMax = 0.0;
    double cmkMin = 0.0, cmkMax = 0.0;

private:
    int ExtendEach(const CStatisticSeries& series, int n, bool meanOnly);
    // s, Cm and Cmk of a point: the series' own, or from this trend's
    // running variance and the series' limits and mean.
    static void CopyCapability(const CStatisticSeries& series, TrendPoint& point) {
        point.standardDeviation = series.standardDeviation;
        point.cm = series.cm;
        point.cmk = series.cmk;
    }
    void ComputeCapability(const CStatisticSeries& series, TrendPoint& point) const {
        point.standardDeviation = variance_.Deviation();
        CapabilityIndices(series.upperLimit, series.lowerLimit, series.mean, point.standardDeviation,
                          &point.cm, &point.cmk);
    }
    // The extremes take in a point after the first.
    void Widen(const TrendPoint& point, bool meanOnly) {
        valueMin = std::min(valueMin, point.value);
        valueMax = std::max(valueMax, point.value);
        meanMin = std::min(meanMin, point.mean);
        meanMax = std::max(meanMax, point.mean);
        if (meanOnly) return;
        deviationMin = std::min(deviationMin, point.standardDeviation);
        deviationMax = std::max(deviationMax, point.standardDeviation);
        cmMin = std::min(cmMin, point.cm);
        cmMax = std::max(cmMax, point.cm);
        cmkMin = std::min(cmkMin, point.cmk);
        cmkMax = std::max(cmkMax, point.cmk);
    }

    COneBasedBlockArray<TrendPoint> points_;
    RunningVariance variance_;
    double lastMean_ = 0.0;  // the mean of the last point
};

// Defined here: they run once per counted value, and inlined into the
// caller's loop the updates of one value overlap those of the next.

inline void CStatisticSeries::AddValue(int curveIndex, double value) {
    value = FiniteOrZero(value);
    // Filled where it lies: a sample built aside and copied in costs more
    // than the rest of the update.
    StatisticSample& sample = samples_.Append();
    sample.curveIndex = curveIndex;
    sample.value = value;
    const int n = samples_.GetCount();
    current = value;
    if (n == 1) {
        minimum = maximum = value;
    } else {
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
    }
    const double inverse = 1.0 / n;
    sum += value;
    sumOfSquares += value * value;
    mean = sum * inverse;
    nMeanSquare = mean * mean * n;
    variance_.Add(value, inverse);
}

inline void CStatisticSeries::UpdateCapability() {
    if (GetCount() < 2) {
        ClearCapability();
    } else {
        standardDeviation = variance_.Deviation();
        CapabilityIndices(upperLimit, lowerLimit, mean, standardDeviation, &cm, &cmk);
    }
    capabilityCount_ = GetCount();
}

inline int CStatisticTrend::Extend(const CStatisticSeries& series, int n, bool meanOnly) {
    const int p = processedCount + 1;
    if (p != n || n != series.GetCount() || p < 2) return ExtendEach(series, n, meanOnly);
    // The common step: one point for the series' newest sample, whose
    // running variance is this one's next state and whose capability the
    // series has mostly just computed. Asked before anything is stored, so
    // that an inlined caller sees it answered by its own UpdateCapability.
    const bool copyCapability = !meanOnly && series.CapabilityIsCurrent();
    const StatisticSample& sample = series.GetSample(p);
    variance_.Follow(series.Variance());
    TrendPoint& point = points_.Append();
    point.curveIndex = sample.curveIndex;
    point.value = sample.value;
    point.mean = FiniteOrZero(((p - 1) * lastMean_ + sample.value) * variance_.Inverse());
    lastMean_ = point.mean;
    if (copyCapability)
        CopyCapability(series, point);
    else if (!meanOnly)
        ComputeCapability(series, point);
    Widen(point, meanOnly);
    processedCount = p;
    return p;
}

inline int CStatisticTrend::ExtendEach(const CStatisticSeries& series, int n, bool meanOnly) {
    for (int p = processedCount + 1; p <= n; ++p) {
        const StatisticSample& sample = series.GetSample(p);
        const double previousMean = lastMean_;
        // At the series' own end its running variance is this one's next state.
        const bool atEnd = p == series.GetCount();
        if (atEnd)
            variance_ = series.Variance();
        else
            variance_.Add(sample.value);
        TrendPoint& point = points_.Append();
        point.curveIndex = sample.curveIndex;
        point.value = sample.value;
        if (p == 1) {
            point.mean = sample.value;
            valueMin = valueMax = point.value;
            meanMin = meanMax = point.mean;
            deviationMin = deviationMax = cmMin = cmMax = cmkMin = cmkMax = 0.0;
        } else {
            point.mean = FiniteOrZero(((p - 1) * previousMean + sample.value) * variance_.Inverse());
            if (!meanOnly && atEnd && series.CapabilityIsCurrent())
                CopyCapability(series, point);
            else if (!meanOnly)
                ComputeCapability(series, point);
            Widen(point, meanOnly);
        }
        lastMean_ = point.mean;
        processedCount = p;
    }
    return processedCount;
}

}  // namespace zem

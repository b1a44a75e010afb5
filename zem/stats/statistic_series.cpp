#include "zem/stats/statistic_series.h"

#include <algorithm>
#include <cmath>

namespace zem {

// ---- series ----

void CStatisticSeries::Reset() {
    const uint8_t keepAutoLimit = autoLimit;
    samples_.RemoveAll();
    current = target = reference = mean = minimum = maximum = unitFactor = 0.0;
    standardDeviation = upperLimit = lowerLimit = upperFactor = lowerFactor = cmk = cm = 0.0;
    tolerance = optimumHeight = wayOffset = limitOffset = 0.0;
    heightMode = 0;
    sum = sumOfSquares = nMeanSquare = 0.0;
    variance_.Reset();
    capabilityCount_ = -1;
    autoLimit = keepAutoLimit;
}

int CStatisticSeries::AddSample(const StatisticSample& sample) {
    samples_.Add(sample);
    return samples_.GetCount();
}

void CStatisticSeries::AddValue(int curveIndex, double value) {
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

void CStatisticSeries::UpdateCapability() {
    ClearCapability();
    capabilityCount_ = GetCount();
    capabilityUpper_ = upperLimit;
    capabilityLower_ = lowerLimit;
    capabilityMean_ = mean;
    if (GetCount() < 2) return;
    standardDeviation = variance_.Deviation();
    CapabilityIndices(upperLimit, lowerLimit, mean, standardDeviation, &cm, &cmk);
}

// ---- trend ----

int CStatisticTrend::Extend(const CStatisticSeries& series, int n, bool meanOnly) {
    for (int p = processedCount + 1; p <= n; ++p) {
        const StatisticSample& sample = series.GetSample(p);
        const double previousMean = GetPoint(GetCount()).mean;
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
            if (!meanOnly && atEnd && series.CapabilityIsCurrent()) {
                point.standardDeviation = series.standardDeviation;
                point.cm = series.cm;
                point.cmk = series.cmk;
            } else if (!meanOnly) {
                point.standardDeviation = variance_.Deviation();
                CapabilityIndices(series.upperLimit, series.lowerLimit, series.mean, point.standardDeviation,
                                  &point.cm, &point.cmk);
            }
            valueMin = std::min(valueMin, point.value);
            valueMax = std::max(valueMax, point.value);
            meanMin = std::min(meanMin, point.mean);
            meanMax = std::max(meanMax, point.mean);
            if (!meanOnly) {
                deviationMin = std::min(deviationMin, point.standardDeviation);
                deviationMax = std::max(deviationMax, point.standardDeviation);
                cmMin = std::min(cmMin, point.cm);
                cmMax = std::max(cmMax, point.cm);
                cmkMin = std::min(cmkMin, point.cmk);
                cmkMax = std::max(cmkMax, point.cmk);
            }
        }
        processedCount = p;
    }
    return processedCount;
}

}  // namespace zem

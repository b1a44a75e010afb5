/*
 * Empties a statistic series for a fresh run and appends samples that bypass its running sums.
 */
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
    // Not 0: the emptied series has count 0, and CapabilityIsCurrent would then take the cleared
    // indices for computed ones.
    capabilityCount_ = -1;
    autoLimit = keepAutoLimit;
}

int CStatisticSeries::AddSample(const StatisticSample& sample) {
    samples_.Add(sample);
    return samples_.GetCount();
}

}  // namespace zem

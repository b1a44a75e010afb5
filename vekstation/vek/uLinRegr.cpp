/*
 * Folds each point into running means of x, y and their products, from which the header derives
 * variances, covariance and the line; Reset returns to the empty state, where Correlation gives 1.
 */
#include "vekstation/vek/uLinRegr.h"

#include <cmath>

namespace vek {

void TLinearRegression::Reset() {
    Count = 0;
    MeanX = MeanY = MeanXX = MeanYY = MeanXY = 0;
}

void TLinearRegression::Add(double x, double y) {
    ++Count;
    MeanX = RunningMean(Count, MeanX, x);
    MeanY = RunningMean(Count, MeanY, y);
    MeanXX = RunningMean(Count, MeanXX, x * x);
    MeanYY = RunningMean(Count, MeanYY, y * y);
    MeanXY = RunningMean(Count, MeanXY, x * y);
}

double TLinearRegression::Correlation() const {
    const double vx = VarianceX(), vy = VarianceY();
    if (vx == 0 || vy == 0) return 1;
    return Covariance() / std::sqrt(vx * vy);
}

}  // namespace vek

// Least-squares line fit over running means; no point is stored.
#pragma once

#include <cstdint>

namespace vek {

class TLinearRegression {
public:
    TLinearRegression() { Reset(); }

    void Reset();
    void Add(double x, double y);

    double VarianceX() const { return MeanXX - MeanX * MeanX; }
    double VarianceY() const { return MeanYY - MeanY * MeanY; }
    double Covariance() const { return MeanXY - MeanX * MeanY; }
    // 1 when one of the variances is 0.
    double Correlation() const;
    // Both divide by VarianceX; callers check it first.
    double Intercept() const { return (MeanY * MeanXX - MeanX * MeanXY) / VarianceX(); }
    double Slope() const { return Covariance() / VarianceX(); }

    int32_t Count = 0;
    double MeanX = 0, MeanY = 0, MeanXX = 0, MeanYY = 0, MeanXY = 0;
};

// old mean·(n - 1)/n + value/n, n the new count.
inline double RunningMean(int32_t n, double oldMean, double value) {
    return oldMean * (n - 1) / n + value / n;
}

}  // namespace vek

// The Rx2 press family (R52, R42): an R51 that reports its curve geometry,
// reads two diagnostic vectors and has its own error catalogue.
#pragma once

#include "vekstation/vek/VekFunctionsR51.h"

namespace vek {

class TErrorInfoRx2 : public TErrorInfo {
public:
    static TErrorInfo& Shared();

protected:
    TErrorInfoRx2();
};

class TvekRx2 : public TvekR51 {
public:
    const char* ClassName() const override { return "TvekRx2"; }

    void getCurveGeometry(TCurveGeometry& geometry) override;
    // 210 values in 14 blocks: SET_PAR [241, 0, b] / GET_PAR [242].
    void getDebugVector1(TWordVector& vector) override;
    // The same with 243 / 244.
    void getDebugVector2(TWordVector& vector) override;

protected:
    TvekRx2();
};

}  // namespace vek

// Press model R51A: an R51 that reports its curve geometry (asked before the
// first curve) and takes S3.
#pragma once

#include "vekstation/vek/VekFunctionsR51.h"

namespace vek {

class TvekR51A : public TvekR51 {
public:
    TvekR51A();
    const char* ClassName() const override { return "TvekR51A"; }

    bool isPressType() override;
    void getCurveGeometry(TCurveGeometry& geometry) override;
    void setValue(PressValue value, int32_t v) override;
};

}  // namespace vek

// Press model R41: fixed curve geometry (507 samples in 39 blocks, shown by
// sample number), no crimp sets, no extended start, no QMV crimp position,
// no terminal mode and no access to the motor DSP.
#pragma once

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

class TErrorInfoR41 : public TErrorInfo {
public:
    // The one catalogue of the program, made on first use.
    static TErrorInfo& Shared();

protected:
    TErrorInfoR41();
};

class TvekR41 : public TvekFunctionsPress {
public:
    TvekR41();
    const char* ClassName() const override { return "TvekR41"; }

    bool isPressType() override;
    int getQualityState() override;
    void newReference(int32_t n) override;
    void getCurveGeometry(TCurveGeometry& geometry) override;
    void setValue(PressValue value, int32_t v) override;
    int16_t getValue(PressValue value) override;
    void getForceCurve(TForceCurve& curve) override;
    void getReferenceCurve(TForceCurve& curve) override;
    bool hasCrimpSets() override { return false; }
    bool hasCrimpPosition() override { return false; }

    static TCurveGeometry FixedGeometry();

protected:
    const ValueSlots& valueSlots() const override;
};

}  // namespace vek

// Press model R51: crimp sets with the extended start, the QMV crimp
// position, the predicted peak force, terminal mode and the motor DSP; fixed
// curve geometry of 600 samples in 40 blocks, 0.005 mm apart. The base of
// R51A and of the Rx2 family.
#pragma once

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

// The motor triples (96, 98..101) and the accessory triples (160..173) of
// an R51, which Olvo0000 shares.
void SetR51MotorAndAccessorySlots(ValueSlots& table);

class TErrorInfoR51 : public TErrorInfo {
public:
    static TErrorInfo& Shared();

protected:
    TErrorInfoR51();
};

class TvekR51 : public TvekFunctionsPress {
public:
    TvekR51();
    const char* ClassName() const override { return "TvekR51"; }

    bool isPressType() override;
    int getQualityState() override;
    void startExt(int32_t crimpSet) override;
    void newReference(int32_t n) override;
    // SET_PAR [103, index high, index low, subIndex] selects the DSP
    // variable, GET_PAR [104] reads it.
    int32_t readDspParameter(uint16_t index, uint8_t subIndex) override;
    void getCurveGeometry(TCurveGeometry& geometry) override;
    void setValue(PressValue value, int32_t v) override;
    void getForceCurve(TForceCurve& curve) override;
    void getReferenceCurve(TForceCurve& curve) override;
    bool hasTerminalMode() override { return true; }
    void enterTerminalMode() override;

    static TCurveGeometry FixedGeometry();

protected:
    const ValueSlots& valueSlots() const override;
    // GET_PAR [17]: the geometry the press reports (14 bytes).
    void askCurveGeometry(TCurveGeometry& geometry);
};

}  // namespace vek

// Press model Olvo0000 (identity "olvo0000"): motor and accessory parameters
// as on an R51, QMV switched and references taught through parameters of its
// own, the quality state read from the NVK result; every other QMV value
// answers -1 and every other QMV setting nothing. No curves.
#pragma once

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

class TErrorInfoOlvo0000 : public TErrorInfo {
public:
    static TErrorInfo& Shared();

protected:
    TErrorInfoOlvo0000();
};

class TvekOlvo0000 : public TvekFunctionsPress {
public:
    TvekOlvo0000();
    const char* ClassName() const override { return "TvekOlvo0000"; }

    bool isPressType() override;
    // GET_PAR [124]: the top three bits of the first byte, 010 learning
    // mode (2), 011 ready (3); anything else is an undefined mode.
    int getQualityState() override;
    // SET_PAR [122, n]; with QMV on the terminator must be learning.
    void newReference(int32_t n) override;
    int32_t readDspParameter(uint16_t, uint8_t) override { return -1; }
    void getCurveGeometry(TCurveGeometry&) override {}
    // QmvOn: SET_PAR [120, 1], then SET_PAR [121, v].
    void setValue(PressValue value, int32_t v) override;
    void getForceCurve(TForceCurve&) override {}
    void getReferenceCurve(TForceCurve&) override {}

protected:
    const ValueSlots& valueSlots() const override;
};

}  // namespace vek

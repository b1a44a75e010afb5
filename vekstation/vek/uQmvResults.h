// The nine QMV results of the last crimp, as the press reports them.
#pragma once

#include <cstdint>

namespace vek {

class TvekFunctionsPress;

class TQmvResults {
public:
    TQmvResults() { Clear(); }

    // All nine values 0; the enable flags stay.
    void Clear();
    // Reads every enabled result in the order FP, RS1, RS2, RS3, RSO, RU1,
    // RU2, RU3, RUO and stores it at once, so a failing read leaves the
    // earlier ones stored and the later ones as they were. EVekAssertion
    // without a press.
    void ReadFromPress(TvekFunctionsPress* press);

#define VEK_QMV_RESULT(Name)                \
    int16_t Name = 0;                       \
    bool Name##Enabled = true;              \
    void Set##Name(int16_t v) { Name = v; } \
    void Set##Name##Enabled(bool on) { Name##Enabled = on; }
    VEK_QMV_RESULT(FP)
    VEK_QMV_RESULT(RS1)
    VEK_QMV_RESULT(RS2)
    VEK_QMV_RESULT(RS3)
    VEK_QMV_RESULT(RSO)
    VEK_QMV_RESULT(RU1)
    VEK_QMV_RESULT(RU2)
    VEK_QMV_RESULT(RU3)
    VEK_QMV_RESULT(RUO)
#undef VEK_QMV_RESULT
};

}  // namespace vek

#include "vekstation/vek/uQmvResults.h"

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

void TQmvResults::Clear() { FP = RS1 = RS2 = RS3 = RSO = RU1 = RU2 = RU3 = RUO = 0; }

void TQmvResults::ReadFromPress(TvekFunctionsPress* press) {
    if (!press) throw EVekAssertion("Assertion failed: no press", "uQmvResults");
    struct Item {
        PressValue value;
        bool TQmvResults::*enabled;
        int16_t TQmvResults::*result;
    };
    static const Item items[] = {
        {PressValue::PeakForce, &TQmvResults::FPEnabled, &TQmvResults::FP},
        {PressValue::RS1, &TQmvResults::RS1Enabled, &TQmvResults::RS1},
        {PressValue::RS2, &TQmvResults::RS2Enabled, &TQmvResults::RS2},
        {PressValue::RS3, &TQmvResults::RS3Enabled, &TQmvResults::RS3},
        {PressValue::RSO, &TQmvResults::RSOEnabled, &TQmvResults::RSO},
        {PressValue::RU1, &TQmvResults::RU1Enabled, &TQmvResults::RU1},
        {PressValue::RU2, &TQmvResults::RU2Enabled, &TQmvResults::RU2},
        {PressValue::RU3, &TQmvResults::RU3Enabled, &TQmvResults::RU3},
        {PressValue::RUO, &TQmvResults::RUOEnabled, &TQmvResults::RUO},
    };
    for (const Item& item : items)
        if (this->*item.enabled) this->*item.result = press->getValue(item.value);
}

}  // namespace vek

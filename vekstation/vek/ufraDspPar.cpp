/*
 * Tracks one reading with its running minimum and maximum, each held as a number and as text;
 * derived rows supply the reading.
 */
#include "vekstation/vek/ufraDspPar.h"

#include <cstdio>

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {
namespace {

std::string Fixed2(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

double TfraDspPar::ReadValue(TvekFunctionsPress&) { return 0; }

void TfraDspPar::ResetMinMax() {
    Value = MinSeen = MaxSeen = 0;
    ValueText.clear();
    MinText.clear();
    MaxText.clear();
}

void TfraDspPar::Update(TvekFunctionsPress& press) {
    if (!Active) return;
    Value = ReadValue(press);
    ValueText = Fixed2(Value);
    // After a reset, a reading of 5 fills both; a following 3 then moves only the minimum.
    if (Value <= MinSeen || MinSeen == 0) {
        MinSeen = Value;
        MinText = Fixed2(MinSeen);
    }
    if (Value > MaxSeen || MaxSeen == 0) {
        MaxSeen = Value;
        MaxText = Fixed2(MaxSeen);
    }
}

}  // namespace vek

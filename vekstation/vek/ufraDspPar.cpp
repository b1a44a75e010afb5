#include "vekstation/vek/ufraDspPar.h"

#include <cstdio>

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {
namespace {

constexpr uint16_t kDriveStatus = 0x261E;
constexpr uint8_t kI2tSubIndex = 20;
constexpr uint8_t kUkzSubIndex = 8;
constexpr double kUkzVoltsPerIncrement = 0.025177;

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
    if (Value <= MinSeen || MinSeen == 0) {
        MinSeen = Value;
        MinText = Fixed2(MinSeen);
    }
    if (Value > MaxSeen || MaxSeen == 0) {
        MaxSeen = Value;
        MaxText = Fixed2(MaxSeen);
    }
}

double TfraI2t::ReadValue(TvekFunctionsPress& press) { return press.readDspParameter(kDriveStatus, kI2tSubIndex); }

double TfraUkz::ReadValue(TvekFunctionsPress& press) {
    return press.readDspParameter(kDriveStatus, kUkzSubIndex) * kUkzVoltsPerIncrement;
}

}  // namespace vek

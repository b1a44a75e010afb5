/*
 * Turns the drive's raw bus voltage reading into volts: 1000 increments give 25.177 V.
 */
#include "vekstation/vek/ufraUkz.h"

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

namespace {
constexpr uint8_t kUkzSubIndex = 8;
constexpr double kUkzVoltsPerIncrement = 0.025177;
}  // namespace

double TfraUkz::ReadValue(TvekFunctionsPress& press) {
    return press.readDspParameter(kDspDriveStatus, kUkzSubIndex) * kUkzVoltsPerIncrement;
}

}  // namespace vek

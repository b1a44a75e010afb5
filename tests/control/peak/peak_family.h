// The row of the PEAK family in the family table, and the device kind it
// drives (a kind outside the constant device-type table, with its own entry).
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem::peak {

inline constexpr int32_t kPeakKind = 18;

const DeviceFamilyRow& PeakFamily();

}  // namespace zem::peak

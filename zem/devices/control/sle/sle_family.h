// The SLE family's row of the family table: the SLE Carline.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& SleFamily();

}  // namespace zem

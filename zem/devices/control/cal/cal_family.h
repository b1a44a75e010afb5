// The CAL family's row of the family table: the ZEM7200.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& CalFamily();

}  // namespace zem

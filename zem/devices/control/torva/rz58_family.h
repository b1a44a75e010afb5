// The RZ58 family's row of the family table: the RZ58 crimp force monitor,
// driven by the TORVA plan of the monitor task machine.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& Rz58Family();

}  // namespace zem

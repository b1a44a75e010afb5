// The TORVA family's row of the family table: the TORVA crimp force monitor.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& TorvaFamily();

}  // namespace zem

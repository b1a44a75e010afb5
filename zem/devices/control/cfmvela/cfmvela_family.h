// The CFM_Vela family's row of the family table: the CFM-Vantix and CFM-Vela
// monitors.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& CfmVelaFamily();

}  // namespace zem

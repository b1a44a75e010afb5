// The UVO family's row of the family table.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& UvoFamily();

}  // namespace zem

// The BB07 family's row of the family table: no exchange, the idle task
// machine.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& Bb07Family();

}  // namespace zem

// The QMV family's row of the family table: the QMV behind the press control
// program.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& QmvFamily();

}  // namespace zem

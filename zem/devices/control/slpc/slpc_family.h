// The SLPC family's row of the family table: the Schleuniger PressCOM.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& SlpcFamily();

}  // namespace zem

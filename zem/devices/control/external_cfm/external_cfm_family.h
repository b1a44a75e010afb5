// The external CFM's row of the family table: a crimp force monitor behind
// the station's ZEM7200, without a link or an exchange of its own.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& ExternalCfmFamily();

}  // namespace zem

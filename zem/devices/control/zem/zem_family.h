// The ZEM family's row of the family table: the press analysers ZEM7101,
// ZEM7102, ZEM7103 and ZEM710x, the ZEM7103 with integrated LSA and the load
// signal adapter.
#pragma once

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& ZemFamily();

}  // namespace zem

#include "zem/devices/control/idle/idle_task.h"

namespace zem {

std::unique_ptr<IDeviceTask> MakeIdleTask() { return std::make_unique<CIdleTask>(); }

}  // namespace zem

/*
 * Resets the idle machine: only states above kIdleTaskActivated become kIdleTaskReset, so -1 and 0
 * stay as they are.
 */
#include "zem/devices/control/idle/idle_task.h"

#include "zem/devices/control/hardware.h"

namespace zem {

void CIdleTask::ResetTask(CHardware& device) {
    if (device.TaskState > kIdleTaskActivated) device.TaskState = kIdleTaskReset;
    device.PromptShown = false;
}

std::unique_ptr<IDeviceTask> MakeIdleTask() { return std::make_unique<CIdleTask>(); }

}  // namespace zem

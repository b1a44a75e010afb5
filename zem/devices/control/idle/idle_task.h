// The task machine of a kind that its partner serves (the BB07): each step
// only takes the reply, which the step loop does before the pass.
#pragma once

#include <cstdint>
#include <memory>

#include "zem/devices/control/device_task.h"

namespace zem {

// The states of the idle machine: as activated, and after a reset that found
// it past activation.
enum IdleTaskState : int32_t { kIdleTaskActivated = 0, kIdleTaskReset = 1 };

class CIdleTask final : public IDeviceTask {
public:
    TaskPass Pass(CHardware&, TaskStep&) override { return TaskPass::Done; }
    // ResetTask: state 1 once active, its prompt shown again.
    void ResetTask(CHardware& device) override;
};

std::unique_ptr<IDeviceTask> MakeIdleTask();

}  // namespace zem

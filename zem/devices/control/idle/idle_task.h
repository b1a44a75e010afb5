// The task machine of a kind that its partner serves (the BB07): each step
// only takes the reply, which the step loop does before the pass.
#pragma once

#include <memory>

#include "zem/devices/control/device_task.h"

namespace zem {

class CIdleTask final : public IDeviceTask {
public:
    TaskPass Pass(CHardware&, TaskStep&) override { return TaskPass::Done; }
    // ResetTask: state 1 once active, its prompt shown again.
    void ResetTask(CHardware& device) override;
};

std::unique_ptr<IDeviceTask> MakeIdleTask();

}  // namespace zem

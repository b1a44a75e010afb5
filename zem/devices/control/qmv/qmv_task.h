// Task machine of the QMV analyser behind the press program: the press
// program answers a call, sends a record per crimp and reports its end.
#pragma once

#include <cstdint>
#include <memory>

#include "zem/devices/control/device_task.h"

namespace zem {

class CHardware;

// The states of the QMV's task machine.
enum QmvTaskState : int32_t {
    kQmvTaskConnect = 0,
    kQmvTaskCall = 1,
    kQmvTaskOperate = 2,
};

class CQmvTask final : public IDeviceTask {
public:
    // One step of the machine in the device's TaskState.
    TaskPass Pass(CHardware& device, TaskStep& step) override;
    // ResetTask: the press program called again once it answered.
    void ResetTask(CHardware& device) override;
    // SwitchOff deactivates an active device.
    void SwitchOff(CHardware& device, bool ask) override;

private:
    void Step(CHardware& d);
    void Connect(CHardware& d);
    void Call(CHardware& d);
    void Operate(CHardware& d);
};

std::unique_ptr<IDeviceTask> MakeQmvTask();

}  // namespace zem

// Task machine of the SLE Carline monitor: connect, the teach request
// ("r"), the parameter request ("t"), then the operation poll, which the
// monitor answers with a curve ("l") or its status ("s").
#pragma once

#include <memory>

#include "zem/devices/control/monitor_task.h"

namespace zem {

// The states of the machine (the device\'s TaskState).
struct SleState {
    enum : int32_t {
        Connect = 0,
        AskTeach = 1,
        AskParameters = 2,
        Operate = 3,
    };
};

class CSleTask final : public CMonitorTask {
public:
    CSleTask();

    // The taught values and the fault go with the device's measurement
    // state and with its deactivation.
    void ClearMeasurementState(CHardware& device) override;
    void Deactivate(CHardware& device) override;
    // ResetTask: the teach request again, its prompt shown again.
    void ResetTask(CHardware& device) override;

    // The machine's state: the taught reference (the largest teach-in
    // sample, or the first curve's peak), the teach-in value, and the error
    // code of the last status.
    uint32_t Reference = 0;
    uint32_t TeachValue = 0;
    int32_t ErrorCode = 0;

private:
    bool Step(MonitorStep& step) override;
    bool AskTeach(const MonitorStep& step);
    bool AskParameters(const MonitorStep& step);
    bool Operate(const MonitorStep& step);
    bool OperationCurve();
    void Status();
};

// The machine of an SLE device; null for a device of another kind.
// (The machine is made on the first ask for the device's kind.)
CSleTask* SleTaskOf(CHardware& device);
const CSleTask* SleTaskOf(const CHardware& device);

std::unique_ptr<IDeviceTask> MakeSleTask();

}  // namespace zem

// Task machine of the SLE Carline monitor: connect, the teach request
// ("r"), the parameter request ("t"), then the operation poll, which the
// monitor answers with a curve ("l") or its status ("s").
#pragma once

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
    explicit CSleTask(CHardware& device);

private:
    bool Step(MonitorStep& step) override;
    bool AskTeach(const MonitorStep& step);
    bool AskParameters(const MonitorStep& step);
    bool Operate(const MonitorStep& step);
    bool OperationCurve();
    void Status();
};

}  // namespace zem

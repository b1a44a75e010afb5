// Task machine of a crimp force monitor attached to the station's ZEM7200:
// it has no link of its own and follows what its partner reports about it
// (DeviceMode: 0 not connected, above 0 connected, 2 ready for teach-in,
// 3 measuring), and hands a new force factor to the partner.
#pragma once

#include <cstdint>
#include <memory>

#include "zem/devices/control/device_task.h"

namespace zem {

class CHardware;

// The states of the external CFM's task machine.
enum ExternalCfmTaskState : int32_t {
    kExternalCfmTaskConnect = 0,
    kExternalCfmTaskWaitConnected = 1,
    kExternalCfmTaskWaitReady = 2,
    kExternalCfmTaskTeachIn = 3,
    kExternalCfmTaskMeasuring = 4,
    kExternalCfmTaskForceFactor = 10,  // the factor goes to the partner
    kExternalCfmTaskForceFactorSent = 11,
};

// The monitor's modes as its partner reports them.
enum ExternalCfmMode : int16_t {
    kExternalCfmNotConnected = 0,
    kExternalCfmNotReady = 1,
    kExternalCfmReady = 2,  // ready for teach-in
    kExternalCfmRunning = 3,
    kExternalCfmParameterMode = 4,
    kExternalCfmBypass = 5,
    kExternalCfmError = 255,
};

class CExternalCfmTask final : public IDeviceTask {
public:
    // One step of the machine in the device's TaskState.
    TaskPass Pass(CHardware& device, TaskStep& step) override;

private:
    void Step(CHardware& d);
    void Connect(CHardware& d);
    void WaitConnected(CHardware& d);
    void WaitReady(CHardware& d);
    void TeachIn(CHardware& d);
    void Measuring(CHardware& d);
    void ForceFactor(CHardware& d);
    void ForceFactorSent(CHardware& d);
};

std::unique_ptr<IDeviceTask> MakeExternalCfmTask();

}  // namespace zem

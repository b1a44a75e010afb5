// Task machines of the TORVA and RZ58 crimp force monitors, one plan:
// connect, wait for the network, the talker handshake, (RZ58: a probe,)
// read the status, write the run status in two steps, start the curve
// transmission, make the unit setting agree with the program's unit system,
// then operate and follow the monitor into and out of its parameter mode.
#pragma once

#include <memory>

#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/control/monitor_task.h"

namespace zem {

struct MonitorPlan;

// The states of the machines (the device's TaskState): one plan, the RZ58
// probing before its status read, so its later states are one higher.
struct TorvaState {
    enum : int32_t {
        Connect = 0,
        NetworkWait = 1,
        Handshake = 2,
        ReadStatus = 3,
        WriteStatus1 = 4,
        WriteStatus2 = 5,
        StartTransmission = 6,
        UnitSetting = 7,
        Operate = 8,
        ParameterMode = 33,
    };
};
struct Rz58State {
    enum : int32_t {
        Connect = 0,
        NetworkWait = 1,
        Handshake = 2,
        Probe = 3,
        ReadStatus = 4,
        WriteStatus1 = 5,
        WriteStatus2 = 6,
        StartTransmission = 7,
        UnitSetting = 8,
        Operate = 9,
        ParameterMode = 33,
    };
};

class CTorvaTask final : public CMonitorTask {
public:
    explicit CTorvaTask(const MonitorPlan& plan);

    // The machine's state.
    int16_t TeachSamples = 0;  // TORVA: the setup's "TeachinSampleNumber"
    // ResetTask: back to the run-status writes (TORVA: the second; RZ58:
    // the first, after a quarter second).
    void ResetTask(CHardware& device) override;
    // TORVA: switched off in operation only.
    void SwitchOff(CHardware& device, bool ask) override;

    uint8_t Rz58System[kRz58SystemLength] = {};  // RZ58: the monitor's last system block
    bool Rz58SystemStored = false;               // nothing sets the block before a system response
    bool ProbeSent = false;                      // RZ58: the probe went out; the next quiet step passes it

private:
    bool Step(MonitorStep& step) override;
    bool Connect();
    void NetworkWait();
    void Probe();
    void ReadStatus(const MonitorStep& step);
    void WriteStatus(const MonitorStep& step);
    void StartTransmission(const MonitorStep& step);
    bool UnitSetting(MonitorStep& step);
    bool Operate(MonitorStep& step);
    void ParameterMode(const MonitorStep& step);
    // The replies of the operate state.
    ReplyTaken TakeStatus();
    ReplyTaken TakeProductionCurve(bool stationMeasuring);
    ReplyTaken TakeTeachCurve(bool stationMeasuring);
    // RZ58, after every reply of the operate state: no teach-in curve yet,
    // or fewer than the monitor reports, teach again (false: restarted).
    bool CheckRz58TeachIn();
    // A time-out of the start-up writes: the network is waited for again.
    void BackToNetwork(int32_t state);
    // The partner is active and this monitor is more than ten curves ahead.
    bool PartnerLags() const;
    // Text 10020 and a restart.
    void TeachError();
    // "<family> Task:<the current state> <word>".
    void TraceNow(const char* word) const;

    const MonitorPlan& plan_;
    const bool rz58_;
};

// The machine of a TORVA or RZ58 device; null for a device of another kind.
CTorvaTask* TorvaTaskOf(CHardware& device);

std::unique_ptr<IDeviceTask> MakeTorvaTask();
std::unique_ptr<IDeviceTask> MakeRz58Task();

}  // namespace zem

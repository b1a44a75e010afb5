// Task machine of the UVO monitor: connect, identify, read the work mode,
// bring the monitor to its main mode and read its setup, set teach mode,
// take the reference curves of the teach-in while the partner's relay is
// paused, then follow the production curves. Every telegram the monitor
// sends in teach and measure mode is acknowledged.
#pragma once

#include <memory>

#include "zem/devices/control/monitor_task.h"

namespace zem {

// The states of the machine (the device\'s TaskState).
struct UvoState {
    enum : int32_t {
        Connect = 0,
        Identify = 1,
        ReadWorkMode = 2,
        SetTeachMode = 3,
        TeachIn = 4,
        Measure = 5,
        ReadSetup = 20,
        SetMainMode = 21,
    };
};

class CUvoTask final : public CMonitorTask {
public:
    CUvoTask();

    // The retries, the pause of the partner's relay and the teach mode's
    // flags cleared with the device's measurement state.
    void ClearMeasurementState(CHardware& device) override;
    // The transmission ended (three times, 100 ms after each).
    void Deactivate(CHardware& device) override;
    // ResetTask: identified again.
    void ResetTask(CHardware& device) override;

    // The machine's state.
    bool ModeSet = false;             // the teach mode was set by this machine
    bool ClearSeen = false;           // a clear-screen came in the teach-in
    int32_t RetryCount = 0;           // retries of the work mode and setup, time-outs after a clear-screen
    bool TimeoutRetried = false;      // a teach-in time-out was retried
    bool PartnerRelayPaused = false;  // the partner's relay is paused for the teach curves
    int32_t RelayPauseTicks = 0;      // replies counted while it is
    int16_t TeachCurvesRequired = 0;  // the teach curves the monitor's setup asks for

private:
    // Acknowledges a monitor telegram (the OK twice, 50 ms after each).
    void SendOk();
    bool Step(MonitorStep& step) override;
    bool Identify(const MonitorStep& step);
    bool ReadWorkMode(const MonitorStep& step);
    void SetMainMode();
    void ReadSetup(const MonitorStep& step);
    void SetTeachMode();
    void TeachIn(const MonitorStep& step);
    void Measure(const MonitorStep& step);
    // The reply of a teach-in or measure step; false when the machine was
    // restarted or sent back (the step ends, nothing more is sent).
    bool TakeTeachReply(int32_t reply);
    bool TakeMeasureReply(int32_t reply);
    void TeachTimeOut();
    void AskWorkMode();
    // The partner's relay paused while the teach curves come, resumed.
    void PausePartnerRelay();
    void ResumePartnerRelay();
    // A paused relay counts a reply and resumes after about 2.5 s.
    void CountRelayPause();
};

// The machine of a UVO device; null for a device of another kind.
CUvoTask* UvoTaskOf(CHardware& device);

std::unique_ptr<IDeviceTask> MakeUvoTask();

}  // namespace zem

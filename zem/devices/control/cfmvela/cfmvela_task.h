// Task machine of the CFM-Vela monitor: connect, wait for the network, the
// handshake (taken at once for this kind), read the status, write the run
// status 3 and read again when the monitor is in teach mode, write status 2,
// check the unit and the load unit, then operate: poll the status (the
// exchange fetches the data sets it announces), take teach-in and
// production curves, and follow the monitor into and out of its parameter
// mode.
#pragma once

#include <memory>

#include "zem/devices/control/monitor_task.h"

namespace zem {

// The states of the machine (the device\'s TaskState).
struct CfmVelaState {
    enum : int32_t {
        Connect = 0,
        NetworkWait = 1,
        Handshake = 2,
        ReadStatus = 3,
        WriteStatus3 = 4,
        WriteStatus2 = 5,
        Operate = 8,
        ParameterMode = 33,
        CheckUnit = 301,
        CheckLoadUnit = 302,
    };
};

class CCfmVelaTask final : public CMonitorTask {
public:
    CCfmVelaTask();

    // ResetTask: back to the run-status 2 write.
    void ResetTask(CHardware& device) override;
    // Switched off in operation only.
    void SwitchOff(CHardware& device, bool ask) override;

    // The machine's state. The data sets: the counts the device reports,
    // the counts at the last request of each kind, the set numbers last
    // stored.
    uint32_t TeachSets = 0;
    uint32_t OperationSets = 0;
    uint32_t TeachSetRequested = 0;
    uint32_t OperationSetRequested = 0;
    uint32_t TeachSetStored = 0;
    uint32_t OperationSetStored = 0;
    bool FetchEnabled = false;   // status responses may ask for data sets
    bool AwaitingReply = false;  // a data request is out
    bool FetchCurrent = false;   // the next operation request asks for set OperationSets
    int16_t TeachCurvesTaken = 0;
    int16_t TeachCurvesRequired = 0;
    double CalibrationLoad = 1.0;    // parameter 159; 1.0 until reported
    double StoredForceFactor = 1.0;  // the force factor last written

private:
    bool Step(MonitorStep& step) override;
    bool Connect();
    void NetworkWait();
    void ReadStatus(const MonitorStep& step);
    void WriteStatus(const MonitorStep& step);
    void CheckUnit(const MonitorStep& step);
    bool Operate(MonitorStep& step);
    void ParameterMode(const MonitorStep& step);
    // The replies of the operate state.
    ReplyTaken TakeStatus();
    ReplyTaken TakeTeachCurve();
    ReplyTaken TakeProductionCurve(bool stationMeasuring);
    // A time-out of a request the start-up retries: six end the connection.
    void RetryOrGiveUp(int32_t state);
};

// The machine of a CFM-Vela device; null for a device of another kind.
CCfmVelaTask* CfmVelaTaskOf(CHardware& device);

std::unique_ptr<IDeviceTask> MakeCfmVelaTask();

}  // namespace zem

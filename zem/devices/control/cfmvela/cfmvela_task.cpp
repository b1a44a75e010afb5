// Task machine of the CFM-Vela monitor: connect, wait for the network, the
// handshake (taken at once for this kind), read the status, write the run
// status 3 and read again when the monitor is in mode 2, write status 2,
// check the unit and the load unit, then operate: poll the status (the
// exchange fetches the data sets it announces), take teach-in and
// production curves, and follow the monitor into and out of its parameter
// mode.
#include "zem/devices/comm/cfmvela/cfmvela_telegrams.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr const char* kFamily = "CFM-Vela";
// States.
enum CfmVelaState : int32_t {
    kConnect = 0,
    kNetworkWait = 1,
    kHandshake = 2,
    kReadStatus = 3,
    kWriteStatus3 = 4,
    kWriteStatus2 = 5,
    kOperate = 8,
    kParameterMode = 33,
    kCheckUnit = 301,
    kCheckLoadUnit = 302,
};
constexpr int32_t kNetworkWaits = 20;
constexpr int32_t kHandshakeRetries = 6;
constexpr int32_t kRetries = 5;

}  // namespace

int CHardware::RunCFMVelaTask(int tick, int received) {
    BeginTaskStep(received);
    CDeviceLink* link = link_.get();
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    auto trace = [&](int32_t state, const char* word) { FamilyTrace(kFamily, state, word); };
    // The flags the network wait and the handshake clear before they go on.
    auto clearRunFlags = [&] {
        Identified = false;
        Measuring = 0;
        Operating = false;
        if (sel) sel->Measuring = 0;
    };
    // The channel found by a partner's restart stays in the row once a curve came.
    auto keepRow = [&] {
        if (!PartnerRestartPending) return;
        PartnerRestartPending = false;
        if (deviceRow_) deviceRow_->Save(false, true);
    };
    // A time-out of a request the start-up retries: six end the connection.
    auto retryOrGiveUp = [&](int32_t state) {
        TimedOut = false;
        Waiting = false;
        if (++RetryCount > kRetries) {
            NotFound = true;
            TaskState = kConnect;
        }
        trace(state, "TimeOut");
    };
    bool again = true;
    bool first = true;
    while (again) {
        again = false;
        if (!first) LastReply = 0;  // a reply is consumed by one state
        first = false;
        const bool timedOut = TimedOut && Waiting && !LastReply;
        const int32_t state = TaskState;
        switch (state) {
            case kConnect: {
                if (!link) break;
                const bool connected = StepConnect("CFM-Vela Task:1 ReDo - Comport Bussy");
                MonitorReset();
                if (connected) {
                    // The handshake is taken at once for this kind.
                    link->InitNetwork();
                    TaskState = kNetworkWait;
                    again = true;
                }
                break;
            }
            case kNetworkWait:
                if (link && link->Accepted()) {
                    trace(kNetworkWait, "Check");
                    TeachSets = OperationSets = 0;
                    TeachSetRequested = OperationSetRequested = 0;
                    TeachSetStored = OperationSetStored = 0;
                    FetchCurrent = FetchEnabled = AwaitingReply = false;
                    TeachInDone = 0;
                    CalibrationLoad = 1.0;
                    StoredForceFactor = 1.0;
                    clearRunFlags();
                    Waiting = false;
                    TaskState = kHandshake;
                    link->ResetLine();
                    link->SendListen();
                } else {
                    trace(kNetworkWait, "WAIT FOR NETWORK ACEPTING");
                    if (++NetworkWaitCount > kNetworkWaits) TaskState = kConnect;
                }
                StateChanged = true;
                break;
            case kHandshake:
                if (!Waiting) {
                    clearRunFlags();
                    Waiting = true;
                    WaitTicks = 0;
                    ReplySeen = 1;  // the watchdog starts afresh
                    if (link) link->InitNetwork();
                } else if (link && link->Accepted()) {
                    trace(kHandshake, "Done");
                    TaskState = kReadStatus;
                    Waiting = false;
                } else if (timedOut) {
                    TimedOut = false;
                    if (++RetryCount < kHandshakeRetries) {
                        if (link) link->InitNetwork();
                    } else {
                        NotFound = true;
                        TaskState = kConnect;
                        again = true;
                    }
                    Waiting = false;
                    trace(kHandshake, "TimeOut");
                }
                StateChanged = true;
                break;
            case kReadStatus:
                if (LastReply == kCfmVelaStatus) {
                    Waiting = false;
                    // The data sets the monitor holds now are not fetched.
                    TeachSetRequested = TeachSets;
                    TeachSetStored = TeachSets ? TeachSets - 1 : 0;
                    OperationSetRequested = OperationSets;
                    OperationSetStored = 0;
                    FetchEnabled = true;
                    Identified = true;
                    if (NotFound) {
                        // The row holds the port the search found.
                        if (deviceRow_) deviceRow_->Save(false, true);
                        NotFound = false;
                        ArbitratePortSearch(1);
                    }
                    TaskState = DeviceMode == kCfmVelaModeTeach ? kWriteStatus3 : kWriteStatus2;
                    trace(kReadStatus, "Done");
                } else if (timedOut) {
                    retryOrGiveUp(kReadStatus);
                } else if (!Waiting) {
                    SendCommand(kCfmVelaGetStatus);
                    Waiting = true;
                }
                StateChanged = true;
                break;
            case kWriteStatus3:
            case kWriteStatus2: {
                const bool three = state == kWriteStatus3;
                if (LastReply == kCfmVelaStatusSet) {
                    Waiting = false;
                    if (three) {
                        TaskState = kReadStatus;  // the status is read again
                    } else {
                        TaskState = kCheckUnit;
                        RecalculateSession();
                    }
                    trace(state, "Done");
                } else if (timedOut) {
                    TimedOut = false;
                    Waiting = false;
                    TaskState = kNetworkWait;
                    trace(state, "TimeOut");
                } else if (!Waiting) {
                    if (!three) {
                        FetchCurrent = false;
                        OperationSetStored = 0;
                    }
                    SendCommand(three ? kCfmVelaSetRunStatus3 : kCfmVelaSetRunStatus2);
                    Waiting = true;
                }
                break;
            }
            case kCheckUnit:
            case kCheckLoadUnit: {
                const bool unit = state == kCheckUnit;
                if (LastReply == kCfmVelaParameter) {
                    Waiting = false;
                    TaskState = unit ? kCheckLoadUnit : kOperate;
                    trace(state, "Done");
                } else if (timedOut) {
                    retryOrGiveUp(state);
                } else if (!Waiting) {
                    trace(state, unit ? "Check unit" : "Check load unit");
                    SendCommand(unit ? kCfmVelaGetCalibrationLoad : kCfmVelaGetLoadUnit);
                    Waiting = true;
                }
                StateChanged = true;
                break;
            }
            case kOperate: {
                // A status reply while nothing is out asks again at once.
                const bool asked = !Waiting && (tick || LastReply == kCfmVelaStatus);
                if (asked) {
                    SendCommand(kCfmVelaGetStatus);
                    Waiting = true;
                    StateChanged = true;
                    Operating = true;
                } else if (timedOut) {
                    TimedOut = false;
                    AwaitingReply = false;
                    trace(kOperate, "TimeOut");
                    Restart(false);
                    return 0;
                }
                if (!LastReply) break;
                // The reply ends the wait, but not that of the request it
                // drew in this step: the answer to it would ask again, and
                // so on at line speed.
                WaitTicks = 0;
                Waiting = asked;
                const bool stationMeasuring = sel && sel->Measuring;
                CHardware* partner = Partner;
                if (LastReply == kCfmVelaStatus) {
                    StateChanged = true;
                    if (DeviceMode == kCfmVelaModeParameter) {
                        Operating = false;
                        TaskState = kParameterMode;
                        again = true;
                        break;
                    }
                    if (DeviceMode == kCfmVelaModeMeasure && !Measuring) {
                        // Measuring before the teach-in is complete: teach again.
                        if (TeachCurvesTaken == 0 || TeachCurvesTaken < TeachCurvesRequired) {
                            Restart(false);
                            return 0;
                        }
                        if (ResultReceived) {
                            Measuring = 1;
                            if (calculations_) calculations_->Update(true, false, false);
                            SessionChanged = true;
                        }
                    } else if (DeviceMode == kCfmVelaModeTeach && Measuring) {
                        Restart(false);
                        return 0;
                    }
                    if (Measuring && sel && !sel->Measuring &&
                        (!partner || partner->TaskState < 0 || partner->Measuring))
                        StartStationMeasuring(true);
                } else if (LastReply == kCfmVelaTeachData) {
                    trace(kOperate, "TeachIn Curve Comming");
                    AwaitingReply = false;
                    keepRow();
                    TeachInDone = 1;
                    if (calculations_) calculations_->Update(false, false, false);
                    SessionChanged = true;
                    if (RestartWhenPartnerLags()) return 0;
                    // On as a timer step: the next status request goes out now.
                    tick = 1;
                    again = true;
                } else if (LastReply == kCfmVelaOperationData) {
                    trace(kOperate, "Operational Curve Comming");
                    AwaitingReply = false;
                    if (stationMeasuring) {
                        if (calculations_) calculations_->Update(false, false, false);
                        DataChanged = true;
                    } else if (RestartWhenPartnerLags()) {
                        return 0;
                    }
                    keepRow();
                    SessionChanged = true;
                } else {
                    TraceLine("Wrong Package!!!!!!");
                }
                trace(kOperate, "Done");
                break;
            }
            case kParameterMode:
                trace(kParameterMode, "(Parameter MODE)");
                ParameterModeStep(tick, kCfmVelaGetStatus, kCfmVelaStatus, kCfmVelaModeParameter,
                                  {{kCfmVelaModeTeach, kWriteStatus3}, {kCfmVelaModeMeasure, kWriteStatus2}});
                break;
            default:
                break;
        }
    }
    return 0;
}

}  // namespace zem

// Task machine of the CFM-Vela monitor: connect, wait for the network, the
// handshake (taken at once for this kind), read the status, write the run
// status 3 and read again when the monitor is in mode 2, write status 2,
// check the unit and the load unit, then operate: poll the status (the
// exchange fetches the data sets it announces), take teach-in and
// production curves, and follow the monitor into and out of its parameter
// mode.
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr const char* kFamily = "CFM-Vela";
constexpr int32_t kCheckUnit = 301;
constexpr int32_t kCheckLoadUnit = 302;
constexpr int32_t kOperate = 8;
constexpr int32_t kParameterMode = 33;
constexpr int32_t kNetworkWaits = 20;
constexpr int32_t kHandshakeRetries = 6;
constexpr int32_t kRetries = 5;

// Command codes and replies.
constexpr int32_t kReadStatus = 16, kStatusReply = 144;
constexpr int32_t kWriteStatus3 = 250, kWriteStatus2 = 251, kStatusWritten = 145;
constexpr int32_t kAskUnit = 241, kAskLoadUnit = 242, kParameterReply = 160;
constexpr int32_t kTeachCurve = 146, kProductionCurve = 147;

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
            TaskState = 0;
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
            case 0: {
                if (!link) break;
                const bool connected = StepConnect("CFM-Vela Task:1 ReDo - Comport Bussy");
                MonitorReset();
                if (connected) {
                    // The handshake is taken at once for this kind.
                    link->InitNetwork();
                    TaskState = 1;
                    again = true;
                }
                break;
            }
            case 1:
                if (link && link->Accepted()) {
                    trace(1, "Check");
                    TeachSets = OperationSets = 0;
                    TeachSetRequested = OperationSetRequested = 0;
                    TeachSetStored = OperationSetStored = 0;
                    FetchCurrent = FetchEnabled = AwaitingReply = false;
                    TeachInDone = 0;
                    CalibrationLoad = 1.0;
                    StoredForceFactor = 1.0;
                    clearRunFlags();
                    Waiting = false;
                    TaskState = 2;
                    link->ResetLine();
                    link->SendListen();
                } else {
                    trace(1, "WAIT FOR NETWORK ACEPTING");
                    if (++NetworkWaitCount > kNetworkWaits) TaskState = 0;
                }
                StateChanged = true;
                break;
            case 2:
                if (!Waiting) {
                    clearRunFlags();
                    Waiting = true;
                    WaitTicks = 0;
                    ReplySeen = 1;  // the watchdog starts afresh
                    if (link) link->InitNetwork();
                } else if (link && link->Accepted()) {
                    trace(2, "Done");
                    TaskState = 3;
                    Waiting = false;
                } else if (timedOut) {
                    TimedOut = false;
                    if (++RetryCount < kHandshakeRetries) {
                        if (link) link->InitNetwork();
                    } else {
                        NotFound = true;
                        TaskState = 0;
                        again = true;
                    }
                    Waiting = false;
                    trace(2, "TimeOut");
                }
                StateChanged = true;
                break;
            case 3:
                if (LastReply == kStatusReply) {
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
                    TaskState = DeviceMode == 2 ? 4 : 5;
                    trace(3, "Done");
                } else if (timedOut) {
                    retryOrGiveUp(3);
                } else if (!Waiting) {
                    SendCommand(kReadStatus);
                    Waiting = true;
                }
                StateChanged = true;
                break;
            case 4:
            case 5: {
                const bool three = state == 4;
                if (LastReply == kStatusWritten) {
                    Waiting = false;
                    if (three) {
                        TaskState = 3;  // the status is read again
                    } else {
                        TaskState = kCheckUnit;
                        RecalculateSession();
                    }
                    trace(state, "Done");
                } else if (timedOut) {
                    TimedOut = false;
                    Waiting = false;
                    TaskState = 1;
                    trace(state, "TimeOut");
                } else if (!Waiting) {
                    if (!three) {
                        FetchCurrent = false;
                        OperationSetStored = 0;
                    }
                    SendCommand(three ? kWriteStatus3 : kWriteStatus2);
                    Waiting = true;
                }
                break;
            }
            case kCheckUnit:
            case kCheckLoadUnit: {
                const bool unit = state == kCheckUnit;
                if (LastReply == kParameterReply) {
                    Waiting = false;
                    TaskState = unit ? kCheckLoadUnit : kOperate;
                    trace(state, "Done");
                } else if (timedOut) {
                    retryOrGiveUp(state);
                } else if (!Waiting) {
                    trace(state, unit ? "Check unit" : "Check load unit");
                    SendCommand(unit ? kAskUnit : kAskLoadUnit);
                    Waiting = true;
                }
                StateChanged = true;
                break;
            }
            case kOperate: {
                // A status reply while nothing is out asks again at once.
                const bool asked = !Waiting && (tick || LastReply == kStatusReply);
                if (asked) {
                    SendCommand(kReadStatus);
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
                if (LastReply == kStatusReply) {
                    StateChanged = true;
                    if (DeviceMode == 8) {
                        Operating = false;
                        TaskState = kParameterMode;
                        again = true;
                        break;
                    }
                    if (DeviceMode == 3 && !Measuring) {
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
                    } else if (DeviceMode == 2 && Measuring) {
                        Restart(false);
                        return 0;
                    }
                    if (Measuring && sel && !sel->Measuring &&
                        (!partner || partner->TaskState < 0 || partner->Measuring))
                        StartStationMeasuring(true);
                } else if (LastReply == kTeachCurve) {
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
                } else if (LastReply == kProductionCurve) {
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
                ParameterModeStep(tick, kReadStatus, kStatusReply, 8, {{2, 4}, {3, 5}});
                break;
            default:
                break;
        }
    }
    return 0;
}

}  // namespace zem

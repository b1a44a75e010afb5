// Task machines of the TORVA and RZ58 crimp force monitors: connect, wait
// for the network, the talker handshake, (RZ58: a probe,) read the status,
// write the run status in two steps, start the curve transmission, make the
// unit setting agree with the program's unit system, then operate and follow
// the monitor into and out of its parameter mode.
#include <cstdio>

#include "platform/variant.h"
#include "zem/base/display_unit_settings.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/comm/torva/torva_telegrams.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/monitor_rows.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

// States both machines share.
enum MonitorState : int32_t {
    kMonitorConnect = 0,
    kMonitorNetworkWait = 1,
    kMonitorHandshake = 2,
    kRz58Probe = 3,  // RZ58 only; its later states are one higher
    kMonitorParameterMode = 33,
};

// State numbers and command codes of a family.
struct MonitorPlan {
    const char* name;
    int32_t readStatus, writeStatus1, writeStatus2, startTransmission, unitSetting, operate;
    int32_t getStatus, setStatus, startCommand, readSystem, writeSystem, productionCurve, teachCurve;
    int32_t networkWaits;  // network waits before the connect is given up
};

constexpr MonitorPlan kTorvaPlan{.name = "TORVA",
                                 .readStatus = 3,
                                 .writeStatus1 = 4,
                                 .writeStatus2 = 5,
                                 .startTransmission = 6,
                                 .unitSetting = 7,
                                 .operate = 8,
                                 .getStatus = kTorvaGetStatus,
                                 .setStatus = kTorvaSetStatus,
                                 .startCommand = kTorvaStartTransmission,
                                 .readSystem = kTorvaGetSystem,
                                 .writeSystem = kTorvaSetSystem,
                                 .productionCurve = kTorvaOperationData,
                                 .teachCurve = kTorvaTeachInData,
                                 .networkWaits = 21};
constexpr MonitorPlan kRz58Plan{.name = "RZ58",
                                .readStatus = 4,
                                .writeStatus1 = 5,
                                .writeStatus2 = 6,
                                .startTransmission = 7,
                                .unitSetting = 8,
                                .operate = 9,
                                .getStatus = kRz58GetStatus,
                                .setStatus = kRz58SetStatus,
                                .startCommand = kRz58StartTransmission,
                                .readSystem = kRz58GetSystem,
                                .writeSystem = kRz58SetSystem,
                                .productionCurve = kRz58OperationData,
                                .teachCurve = kRz58TeachInData,
                                .networkWaits = 3};
constexpr int32_t kHandshakeRetries = 6;
constexpr int32_t kStatusRetries = 5;
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kTeachCurvesMissingText = 10020;

const MonitorPlan& PlanOf(int32_t kind) { return kind == kDeviceRz58 ? kRz58Plan : kTorvaPlan; }

void SetRowInt(CDataObject* row, const char* name, int32_t value) {
    PutValue(row, name, vexo::Variant(value));
}

}  // namespace

int CHardware::RunTORVATask(int tick, int received) { return RunMonitorTask(tick, received); }
int CHardware::RunRZ58Task(int tick, int received) { return RunMonitorTask(tick, received); }

void CHardware::MonitorTrace(const char* word, int32_t state) const {
    char line[96];
    std::snprintf(line, sizeof line, "%s Task:%d %s", PlanOf(DeviceType).name, state < 0 ? TaskState : state,
                  word);
    TraceLine(line);
}

void CHardware::MonitorReset() {
    NetworkWaitCount = 0;
    PartnerRestartPending = false;
    Waiting = false;
    RetryCount = 0;
    Identified = false;
    Measuring = 0;
    Operating = false;
    if (Context) Context->Selection().Measuring = 0;
    ProbeSent = false;
    StateChanged = true;
}

int CHardware::RunMonitorTask(int tick, int received) {
    BeginTaskStep(received);
    const MonitorPlan& plan = PlanOf(DeviceType);
    const bool rz58 = DeviceType == kDeviceRz58;
    CDeviceLink* link = link_.get();
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    // Flags the network wait and the handshake clear before they go on.
    auto clearRunFlags = [&] {
        Identified = false;
        Measuring = 0;
        Operating = false;
        if (sel) sel->Measuring = 0;
    };
    bool again = true;
    bool first = true;
    while (again) {
        again = false;
        if (!first) LastReply = 0;  // a reply is consumed by one state
        first = false;
        const bool timedOut = TimedOut && Waiting && !LastReply;
        const int32_t state = TaskState;
        // A time-out of the start-up writes: the network is waited for again.
        auto backToNetwork = [&] {
            TimedOut = false;
            Waiting = false;
            TaskState = kMonitorNetworkWait;
            MonitorTrace("TimeOut", state);
        };
        if (state == kMonitorConnect) {
            if (!link) break;
            const bool connected =
                StepConnect(rz58 ? "RZ58 Task:1 ReDo - Comport Bussy" : "TORVA Task:1 ReDo - Comport Bussy");
            MonitorReset();
            if (connected) {
                TaskState = kMonitorNetworkWait;
                again = true;
            }
        } else if (state == kMonitorNetworkWait) {
            // The network is up once the line is open (a socket once it has
            // connected); the handshake of state 2 makes the monitor accept it.
            if (link && link->Connected() && link->Online()) {
                MonitorTrace("Check");
                clearRunFlags();
                Waiting = false;
                TaskState = kMonitorHandshake;
                link->ResetLine();
                link->SendListen();
            } else {
                MonitorTrace("WAIT FOR NETWORK ACEPTING");
                if (++NetworkWaitCount >= plan.networkWaits) TaskState = kMonitorConnect;
            }
            StateChanged = true;
        } else if (state == kMonitorHandshake) {
            if (!Waiting) {
                clearRunFlags();
                Waiting = true;
                if (link) link->InitNetwork();
            } else if (link && link->Accepted()) {
                MonitorTrace("Done");
                TaskState = rz58 ? kRz58Probe : plan.readStatus;
                Waiting = false;
            } else if (timedOut) {
                TimedOut = false;
                if (++RetryCount < kHandshakeRetries) {
                    if (!link) {
                    } else if (rz58) {
                        link->SendListen();
                    } else {
                        link->InitNetwork();
                    }
                } else {
                    NotFound = true;
                    TaskState = kMonitorConnect;
                    again = true;
                }
                Waiting = false;
                MonitorTrace("TimeOut");
            }
            StateChanged = true;
        } else if (rz58 && state == kRz58Probe) {
            // The probe asks nothing back: the step after it passes unless
            // a telegram or a time-out came instead. (The watchdog ends the
            // wait after a quiet tick, so the flag, not Waiting, marks it.)
            if (!ProbeSent) {
                SendCommand(kRz58GetVersion);
                ProbeSent = true;
                Waiting = true;
            } else if (LastReply || TimedOut) {
                TimedOut = false;
                ProbeSent = false;
                if (++RetryCount > kStatusRetries) {
                    NotFound = true;
                    TaskState = kMonitorConnect;
                }
                Waiting = false;
                MonitorTrace("TimeOut");
            } else {
                ProbeSent = false;
                Identified = true;
                TaskState = plan.readStatus;
                Waiting = false;
                MonitorTrace("Done");
            }
        } else if (state == plan.readStatus) {
            if (LastReply == plan.getStatus) {
                Waiting = false;
                Identified = true;
                if (NotFound) {
                    // The row holds the port the search found.
                    if (deviceRow_) deviceRow_->Save(false, true);
                    NotFound = false;
                    ArbitratePortSearch(1);
                }
                TaskState = DeviceMode == kMonitorModeTeach ? plan.writeStatus1 : plan.writeStatus2;
                MonitorTrace("Done", state);
            } else if (timedOut) {
                TimedOut = false;
                Waiting = false;
                if (rz58) {
                    TaskState = kMonitorNetworkWait;
                } else if (++RetryCount > kStatusRetries) {
                    NotFound = true;
                    TaskState = kMonitorConnect;
                }
                MonitorTrace("TimeOut", state);
            } else if (!Waiting) {
                SendCommand(plan.getStatus);
                Waiting = true;
            }
            StateChanged = true;
        } else if (state == plan.writeStatus1 || state == plan.writeStatus2) {
            const bool one = state == plan.writeStatus1;
            const int16_t wanted = one ? kMonitorModeMeasure : kMonitorModeTeach;
            const int32_t next = one ? plan.writeStatus2 : plan.startTransmission;
            // TORVA: once written, the answer takes the written status; RZ58:
            // the monitor reports its mode with its answer.
            const bool answered = rz58 ? LastReply == plan.setStatus : Waiting && DeviceMode == wanted;
            if (answered) {
                Waiting = false;
                if (DeviceMode == wanted) {
                    TaskState = next;
                    MonitorTrace("Done", state);
                }
            } else if (timedOut) {
                backToNetwork();
            } else if (!Waiting) {
                SendCommand(one ? kMonitorSetRunStatus1 : kMonitorSetRunStatus2);
                Waiting = true;
            }
        } else if (state == plan.startTransmission) {
            if (LastReply == plan.startCommand) {
                Waiting = false;
                TaskState = plan.unitSetting;
                TeachCurveCount = 0;
                if (rz58) RecalculateSession();
                MonitorTrace("Done", state);
            } else if (timedOut) {
                backToNetwork();
            } else if (!Waiting) {
                Waiting = true;
                if (!rz58 && PartnerRestartPending) {
                    // The other channel: 10 and 1 alternate.
                    SetRowInt(deviceRow_, "Channel", RowInt(deviceRow_, "Channel") == 10 ? 1 : 10);
                }
                SendCommand(plan.startCommand);
            }
        } else if (state == plan.unitSetting) {
            if (LastReply == plan.readSystem) {
                const int32_t unit = RowInt(TorvaSetup, "Unit");
                const int32_t target =
                    rz58 || GetDisplayUnitSettings().metric ? kTorvaUnitKilonewton : kTorvaUnitPound;
                const bool rewrite = rz58 ? unit == kTorvaUnitHundredths
                                          : (unit == kTorvaUnitKilonewton || unit == kTorvaUnitHundredths ||
                                             unit == kTorvaUnitPound) &&
                                                unit != target;
                if (unit == target) {
                    TaskState = plan.operate;
                } else if (rewrite) {
                    // Written, then read again on the next step until they agree.
                    SetRowInt(TorvaSetup, "Unit", target);
                    SendCommand(plan.writeSystem);
                }
                Waiting = false;
                TeachCurveCount = 0;
                RecalculateSession();
                MonitorTrace("Done", state);
                if (!rz58) {
                    tick = 1;
                    again = true;
                }
            } else if (timedOut) {
                backToNetwork();
            } else if (!Waiting) {
                SendCommand(plan.readSystem);
                Waiting = true;
            }
        } else if (state == plan.operate) {
            again = RunMonitorOperate(tick);
        } else if (state == kMonitorParameterMode) {
            MonitorTrace("(Parameter MODE)");
            ParameterModeStep(
                tick, plan.getStatus, plan.getStatus, kMonitorModeParameter,
                {{kMonitorModeTeach, plan.writeStatus1}, {kMonitorModeMeasure, plan.writeStatus2}});
        }
    }
    return 0;
}

bool CHardware::RunMonitorOperate(int& tick) {
    const MonitorPlan& plan = PlanOf(DeviceType);
    const bool rz58 = DeviceType == kDeviceRz58;
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    const bool stationMeasuring = sel && sel->Measuring;
    if (tick && !Waiting) {
        Waiting = true;
        // The RZ58 is asked at most every fourth tick.
        if (!rz58 || WaitTicks > 3) SendCommand(plan.getStatus);
        StateChanged = true;
        Operating = true;
    } else if (Waiting && TimedOut && !LastReply) {
        TimedOut = false;
        MonitorTrace("TimeOut");
        Restart(false);
        return false;
    }
    if (!LastReply) return false;
    WaitTicks = 0;
    Waiting = true;  // the watchdog ends the wait after a quiet tick
    CHardware* partner = Partner;
    // The partner is active and this monitor is more than the limit ahead of it.
    auto partnerLags = [&] {
        return partner && partner->TaskState > 0 && CurveCount - partner->CurveCount > kPartnerLagLimit;
    };
    // The channel found by a switch stays in the row once a curve came on it.
    auto keepChannel = [&] {
        if (!PartnerRestartPending) return;
        PartnerRestartPending = false;
        if (deviceRow_) deviceRow_->Save(false, true);
    };
    // The teach-in result has come: the device measures, its session is
    // evaluated whole.
    auto takeTeachResult = [&] {
        if (!ResultReceived) return;
        Measuring = 1;
        if (calculations_) calculations_->Update(true, false, false);
        SessionChanged = true;
    };
    auto teachError = [&] {
        if (View) View->ShowMessage(kTeachCurvesMissingText);
        Restart(false);
    };
    const int32_t reply = LastReply;
    const bool status = reply == plan.getStatus || reply == plan.setStatus;
    if (status) {
        StateChanged = true;
        if (rz58 && DeviceMode > 4 && sel && sel->RelayOn && partner) partner->StartStopRelay(false);
        if (DeviceMode == kMonitorModeParameter) {
            Operating = false;
            TaskState = kMonitorParameterMode;
            MonitorTrace("Done", plan.operate);
            return !rz58;
        }
        if (!rz58 && DeviceMode == kMonitorModeMeasure && !Measuring) {
            if (TeachCurveCount < TorvaTeachSamples) {
                Restart(false);
                return false;
            }
            takeTeachResult();
        } else if (DeviceMode == kMonitorModeTeach && Measuring) {
            Restart(false);
            return false;
        }
    } else if (reply == plan.productionCurve) {
        MonitorTrace("Operational Curve Comming");
        if (rz58 && DeviceMode == kMonitorModeTeach) DeviceMode = kMonitorModeMeasure;
        bool lagging = false;
        if (stationMeasuring) {
            if (calculations_) calculations_->Update(false, false, false);
            DataChanged = true;
        } else {
            lagging = partnerLags();
        }
        keepChannel();
        if (lagging) {
            teachError();
            return false;
        }
    } else if (reply == plan.teachCurve) {
        MonitorTrace("TeachIn Curve Comming");
        ++TeachCurveCount;
        keepChannel();
        TeachInDone = 1;
        if (calculations_) calculations_->Update(false, false, false);
        SessionChanged = true;
        if (!stationMeasuring && partnerLags()) {
            teachError();
            return false;
        }
    } else {
        MonitorTrace("Wrong Package!!!!!!");
    }
    if (rz58 && (DeviceMode == 0 || DeviceMode == 1) && !Measuring) {
        // No teach-in curve yet, or fewer than the monitor reports: teach again.
        if (TeachCurveCount < DeviceTeachCount || (TeachCurveCount == 0 && DeviceTeachCount == 0)) {
            Restart(false);
            return false;
        }
        takeTeachResult();
    }
    if ((rz58 || status) && Measuring && sel && !sel->Measuring &&
        (!partner || partner->TaskState < 0 || partner->Measuring)) {
        if (View) View->OnStopComPortSearch();
        sel->Measuring = 1;
        if (partner && partner->CanCountRelay()) partner->CountRelayCycle(true, false);
        RecalculateSession();
        SessionChanged = true;
    }
    MonitorTrace("Done", plan.operate);
    return false;
}

}  // namespace zem

/*
 * Runs a monitor from connection to operation as a state machine, with one class for both families
 * and a plan that supplies their state and command numbers. Step picks a handler by state; a
 * typical handler sends a request, sets Waiting and acts on LastReply or a time-out in a later
 * step. The normal path is connect, network wait, handshake, read status, write status, start
 * transmission, unit check and operation, with an extra probe for the RZ58. Operation then sorts
 * status telegrams, production curves and teach curves, and compares curve counts with the
 * partner's.
 */
#include "zem/devices/control/torva/torva_task.h"

#include "platform/clock.h"
#include "platform/variant.h"
#include "zem/base/display_unit_settings.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/comm/torva/torva_telegrams.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"
#include "zem/stats/calculations.h"

namespace zem {

// State numbers and command codes of a family.
struct MonitorPlan {
    const char* name;
    int32_t readStatus, writeStatus1, writeStatus2, startTransmission, unitSetting, operate;
    int32_t getStatus, setStatus, startCommand, readSystem, writeSystem, productionCurve, teachCurve;
    int32_t networkWaits;  // network waits before the connect is given up
};

namespace {

constexpr MonitorPlan kTorvaPlan{.name = "TORVA",
                                 .readStatus = TorvaState::ReadStatus,
                                 .writeStatus1 = TorvaState::WriteStatus1,
                                 .writeStatus2 = TorvaState::WriteStatus2,
                                 .startTransmission = TorvaState::StartTransmission,
                                 .unitSetting = TorvaState::UnitSetting,
                                 .operate = TorvaState::Operate,
                                 .getStatus = kTorvaGetStatus,
                                 .setStatus = kTorvaSetStatus,
                                 .startCommand = kTorvaStartTransmission,
                                 .readSystem = kTorvaGetSystem,
                                 .writeSystem = kTorvaSetSystem,
                                 .productionCurve = kTorvaOperationData,
                                 .teachCurve = kTorvaTeachInData,
                                 .networkWaits = 21};
constexpr MonitorPlan kRz58Plan{.name = "RZ58",
                                .readStatus = Rz58State::ReadStatus,
                                .writeStatus1 = Rz58State::WriteStatus1,
                                .writeStatus2 = Rz58State::WriteStatus2,
                                .startTransmission = Rz58State::StartTransmission,
                                .unitSetting = Rz58State::UnitSetting,
                                .operate = Rz58State::Operate,
                                .getStatus = kRz58GetStatus,
                                .setStatus = kRz58SetStatus,
                                .startCommand = kRz58StartTransmission,
                                .readSystem = kRz58GetSystem,
                                .writeSystem = kRz58SetSystem,
                                .productionCurve = kRz58OperationData,
                                .teachCurve = kRz58TeachInData,
                                .networkWaits = 3};
// The counter is raised before it is compared, so counting from 0 five time-outs are retried and
// the sixth gives up.
constexpr int32_t kStatusRetries = 5;
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kTeachCurvesMissingText = 10020;

}  // namespace

// The family is told by the plan's address, not its contents: a copy of kRz58Plan would run as a
// TORVA.
CTorvaTask::CTorvaTask(const MonitorPlan& plan)
    : CMonitorTask(plan.name), plan_(plan), rz58_(&plan == &kRz58Plan) {}

std::unique_ptr<IDeviceTask> MakeTorvaTask() { return std::make_unique<CTorvaTask>(kTorvaPlan); }
std::unique_ptr<IDeviceTask> MakeRz58Task() { return std::make_unique<CTorvaTask>(kRz58Plan); }

// Gives null when the device has no task or one of another class, so the exchanges test the result
// before use.
CTorvaTask* TorvaTaskOf(CHardware& device) { return dynamic_cast<CTorvaTask*>(device.Task()); }

void CTorvaTask::ResetTask(CHardware& device) {
    // The comparisons depend on the numeric order of the states. A TORVA at or beyond WriteStatus2
    // returns to it, and one at a lower state stays there; an RZ58 beyond ReadStatus sleeps 250
    // ms, holding up the caller, and starts again at WriteStatus1.
    if (!rz58_) {
        if (device.TaskState >= TorvaState::WriteStatus2) device.TaskState = TorvaState::WriteStatus2;
    } else if (device.TaskState > Rz58State::ReadStatus) {
        vexo::SystemClock().SleepMs(250);
        device.TaskState = Rz58State::WriteStatus1;
    }
}

void CTorvaTask::SwitchOff(CHardware& device, bool) {
    if (rz58_ || device.TaskState == TorvaState::Operate) device.Deactivate();
}

// Uses the state at the time of the call, so after a change of TaskState the new state is traced;
// handlers that call Trace with step.state name the one they have just handled.
void CTorvaTask::TraceNow(const char* word) const { Trace(device_->TaskState, word); }

// Passes the step to the handler of its state. True asks for a further step at once, false leaves
// the next one to the normal rhythm. The state is read from the step, so a handler's change of
// TaskState takes effect with the following step.
bool CTorvaTask::Step(MonitorStep& step) {
    const int32_t state = step.state;
    if (state == TorvaState::Connect) return Connect();
    if (state == TorvaState::NetworkWait) {
        NetworkWait();
        return false;
    }
    if (state == TorvaState::Handshake)
        return Handshake(step, {.next = rz58_ ? Rz58State::Probe : plan_.readStatus,
                                .freshWatchdog = false,
                                .listenOnRetry = rz58_,
                                .traceStateAfterGiveUp = true});
    if (rz58_ && state == Rz58State::Probe) {
        Probe();
        return false;
    }
    if (state == plan_.readStatus) {
        ReadStatus(step);
        return false;
    }
    if (state == plan_.writeStatus1 || state == plan_.writeStatus2) {
        WriteStatus(step);
        return false;
    }
    if (state == plan_.startTransmission) {
        StartTransmission(step);
        return false;
    }
    if (state == plan_.unitSetting) return UnitSetting(step);
    if (state == plan_.operate) return Operate(step);
    if (state == TorvaState::ParameterMode) ParameterMode(step);
    return false;
}

bool CTorvaTask::Connect() {
    if (!device_->GetLink()) return false;
    const bool connected = ConnectAndReset();
    // Cleared after a failed connect as well, so a new connection starts with a fresh probe.
    ProbeSent = false;
    if (!connected) return false;
    device_->TaskState = TorvaState::NetworkWait;
    return true;
}

// The network is up once the line is open (a socket once it has connected);
// the handshake makes the monitor accept it.
void CTorvaTask::NetworkWait() {
    CHardware& d = *device_;
    CDeviceLink* link = d.GetLink();
    if (link && link->Connected() && link->Online()) {
        TraceNow("Check");
        ClearRunFlags();
        d.Waiting = false;
        d.TaskState = TorvaState::Handshake;
        link->ResetLine();
        link->SendListen();
    } else {
        TraceNow("WAIT FOR NETWORK ACEPTING");
        // Counting from 0, the 21st fruitless wait sends a TORVA back to Connect, the third an
        // RZ58.
        if (++d.NetworkWaitCount >= plan_.networkWaits) d.TaskState = TorvaState::Connect;
    }
    d.StateChanged = true;
}

// The probe asks nothing back: the step after it passes unless a telegram
// or a time-out came instead. (The watchdog ends the wait after a quiet
// tick, so the flag, not Waiting, marks it.)
void CTorvaTask::Probe() {
    CHardware& d = *device_;
    if (!ProbeSent) {
        d.SendCommand(kRz58GetVersion);
        ProbeSent = true;
        d.Waiting = true;
    } else if (d.LastReply || d.TimedOut) {
        d.TimedOut = false;
        ProbeSent = false;
        // Up to the limit the state stays at Probe, and with ProbeSent cleared the next step sends
        // the probe again.
        if (++d.RetryCount > kStatusRetries) {
            d.NotFound = true;
            d.TaskState = TorvaState::Connect;
        }
        d.Waiting = false;
        TraceNow("TimeOut");
    } else {
        ProbeSent = false;
        d.Identified = true;
        d.TaskState = plan_.readStatus;
        d.Waiting = false;
        TraceNow("Done");
    }
}

// A monitor in teach mode has its run status written 1 then 2, any other
// only 2.
void CTorvaTask::ReadStatus(const MonitorStep& step) {
    CHardware& d = *device_;
    if (d.LastReply == plan_.getStatus) {
        d.Waiting = false;
        d.Identified = true;
        KeepFoundPort(true);
        d.TaskState = d.DeviceMode == kMonitorModeTeach ? plan_.writeStatus1 : plan_.writeStatus2;
        Trace(step.state, "Done");
    } else if (step.timedOut) {
        d.TimedOut = false;
        d.Waiting = false;
        // An RZ58 goes back to the network wait at the first time-out. A TORVA stays in this state
        // and, with Waiting cleared, asks again in a later step until its retries are used up.
        if (rz58_) {
            d.TaskState = TorvaState::NetworkWait;
        } else if (++d.RetryCount > kStatusRetries) {
            d.NotFound = true;
            d.TaskState = TorvaState::Connect;
        }
        Trace(step.state, "TimeOut");
    } else if (!d.Waiting) {
        d.SendCommand(plan_.getStatus);
        d.Waiting = true;
    }
    d.StateChanged = true;
}

void CTorvaTask::BackToNetwork(int32_t state) {
    device_->TimedOut = false;
    device_->Waiting = false;
    device_->TaskState = TorvaState::NetworkWait;
    Trace(state, "TimeOut");
}

void CTorvaTask::WriteStatus(const MonitorStep& step) {
    CHardware& d = *device_;
    const bool one = step.state == plan_.writeStatus1;
    // Status 1 is expected to bring measuring mode, status 2 teach mode. A monitor found in teach
    // mode thus leaves it and enters it anew.
    const int16_t wanted = one ? kMonitorModeMeasure : kMonitorModeTeach;
    // TORVA: once written, the answer takes the written status; RZ58: the
    // monitor reports its mode with its answer.
    const bool answered = rz58_ ? d.LastReply == plan_.setStatus : d.Waiting && d.DeviceMode == wanted;
    // The Waiting test for the TORVA prevents a mode that already matches from passing as an
    // answer before the status was written.
    if (answered) {
        d.Waiting = false;
        // An RZ58 that answers with another mode keeps its state; Waiting is clear, so a later
        // step can write the status again.
        if (d.DeviceMode == wanted) {
            d.TaskState = one ? plan_.writeStatus2 : plan_.startTransmission;
            Trace(step.state, "Done");
        }
    } else if (step.timedOut) {
        BackToNetwork(step.state);
    } else if (!d.Waiting) {
        d.SendCommand(one ? kMonitorSetRunStatus1 : kMonitorSetRunStatus2);
        d.Waiting = true;
    }
}

void CTorvaTask::StartTransmission(const MonitorStep& step) {
    CHardware& d = *device_;
    if (d.LastReply == plan_.startCommand) {
        d.Waiting = false;
        d.TaskState = plan_.unitSetting;
        d.TeachCurveCount = 0;
        if (rz58_) d.RecalculateSession();
        Trace(step.state, "Done");
    } else if (step.timedOut) {
        BackToNetwork(step.state);
    } else if (!d.Waiting) {
        d.Waiting = true;
        if (!rz58_ && d.PartnerRestartPending) {
            // The other channel: 10 and 1 alternate.
            CDataObject* row = d.GetDeviceRow();
            // The channel is changed before the command goes out because the start request is
            // filled from this row. 10 becomes 1; 1 or a missing value becomes 10.
            rowfield::TrySetValue(row, "Channel",
                                  vexo::Variant(rowfield::Int(row, "Channel").value_or(0) == 10 ? 1 : 10));
        }
        d.SendCommand(plan_.startCommand);
    }
}

// The setup's unit made to agree with the program's unit system (RZ58:
// with kN): written, then read again on the next step until they agree.
bool CTorvaTask::UnitSetting(MonitorStep& step) {
    CHardware& d = *device_;
    if (d.LastReply == plan_.readSystem) {
        CDataObject* setup = d.GetTorvaSetup();
        const int32_t unit = rowfield::Int(setup, "Unit").value_or(0);
        const int32_t target =
            rz58_ || GetDisplayUnitSettings().metric ? kTorvaUnitKilonewton : kTorvaUnitPound;
        const bool known =
            unit == kTorvaUnitKilonewton || unit == kTorvaUnitHundredths || unit == kTorvaUnitPound;
        // A TORVA is rewritten from any of the three known units, an RZ58 from hundredths alone.
        // With metric units off, a TORVA set to kilonewtons is changed to pounds.
        const bool rewrite = rz58_ ? unit == kTorvaUnitHundredths : known && unit != target;
        if (unit == target) {
            d.TaskState = plan_.operate;
        } else if (rewrite) {
            // The row comes first because the write request takes its unit from there. TaskState
            // stays as it is, so operation does not begin before a later read shows that the unit
            // agrees.
            rowfield::TrySetValue(setup, "Unit", vexo::Variant(target));
            d.SendCommand(plan_.writeSystem);
        }
        d.Waiting = false;
        d.TeachCurveCount = 0;
        d.RecalculateSession();
        Trace(step.state, "Done");
        if (rz58_) return false;
        // Once the unit agrees, the tick lets Operate send its status request in the step that
        // follows at once, instead of waiting for the next tick.
        step.tick = 1;
        return true;
    }
    if (step.timedOut) {
        BackToNetwork(step.state);
    } else if (!d.Waiting) {
        d.SendCommand(plan_.readSystem);
        d.Waiting = true;
    }
    return false;
}

bool CTorvaTask::Operate(MonitorStep& step) {
    CHardware& d = *device_;
    CSessionContext* context = d.GetContext();
    const bool stationMeasuring = context && context->Selection().Measuring;
    if (step.tick && !d.Waiting) {
        d.Waiting = true;
        // The RZ58 is asked at most every fourth tick.
        if (!rz58_ || d.WaitTicks > 3) d.SendCommand(plan_.getStatus);
        d.StateChanged = true;
        d.Operating = true;
    } else if (step.timedOut) {
        d.TimedOut = false;
        TraceNow("TimeOut");
        d.Restart(false);
        return false;
    }
    if (!d.LastReply) return false;
    d.WaitTicks = 0;
    d.Waiting = true;  // the watchdog ends the wait after a quiet tick
    const int32_t reply = d.LastReply;
    const bool status = reply == plan_.getStatus || reply == plan_.setStatus;
    // The Take methods say how to proceed: GoOn continues below, Stop ends the step, and Again
    // ends it and asks for another at once.
    ReplyTaken taken = ReplyTaken::GoOn;
    if (status) {
        taken = TakeStatus();
    } else if (reply == plan_.productionCurve) {
        taken = TakeProductionCurve(stationMeasuring);
    } else if (reply == plan_.teachCurve) {
        taken = TakeTeachCurve(stationMeasuring);
    } else {
        TraceNow("Wrong Package!!!!!!");
    }
    if (taken != ReplyTaken::GoOn) return taken == ReplyTaken::Again;
    if (rz58_ && !CheckRz58TeachIn()) return false;
    CHardware* partner = d.Partner;
    // The station starts when this monitor measures and its partner is absent, inactive or
    // measuring too; an active partner that does not measure yet holds it back. A TORVA is checked
    // on status telegrams only, an RZ58 on any telegram that gets this far.
    if ((rz58_ || status) && d.Measuring && context && !context->Selection().Measuring &&
        (!partner || partner->TaskState < 0 || partner->Measuring))
        StartStationMeasuring(true);
    Trace(plan_.operate, "Done");
    return false;
}

// The parameter mode (TORVA: at once); the teach-in result taken once the
// monitor measures (TORVA: after all its teach-in samples); the teach mode
// while measuring teaches again.
ReplyTaken CTorvaTask::TakeStatus() {
    CHardware& d = *device_;
    CSessionContext* context = d.GetContext();
    d.StateChanged = true;
    if (rz58_ && d.DeviceMode > 4 && context && context->Selection().RelayOn && d.Partner)
        d.Partner->StartStopRelay(false);
    if (d.DeviceMode == kMonitorModeParameter) {
        d.Operating = false;
        d.TaskState = TorvaState::ParameterMode;
        Trace(plan_.operate, "Done");
        return rz58_ ? ReplyTaken::Stop : ReplyTaken::Again;
    }
    if (!rz58_ && d.DeviceMode == kMonitorModeMeasure && !d.Measuring) {
        // With five samples set, a TORVA that measures after four teach curves is restarted; after
        // five its result is taken. StoreSetup supplies TeachSamples.
        if (d.TeachCurveCount < TeachSamples) {
            d.Restart(false);
            return ReplyTaken::Stop;
        }
        TakeTeachResult();
    } else if (d.DeviceMode == kMonitorModeTeach && d.Measuring) {
        d.Restart(false);
        return ReplyTaken::Stop;
    }
    return ReplyTaken::GoOn;
}

bool CTorvaTask::PartnerLags() const {
    const CHardware* partner = device_->Partner;
    // Looks one way only: 15 curves against 5 make a difference of 10, which is still allowed,
    // while 16 against 5 is a lag. A partner that is ahead gives a negative difference and does
    // not count.
    return partner && partner->TaskState > 0 && device_->CurveCount - partner->CurveCount > kPartnerLagLimit;
}

void CTorvaTask::TeachError() {
    if (IDeviceView* view = device_->GetView()) view->ShowMessage(kTeachCurvesMissingText);
    device_->Restart(false);
}

ReplyTaken CTorvaTask::TakeProductionCurve(bool stationMeasuring) {
    CHardware& d = *device_;
    TraceNow("Operational Curve Comming");
    // A production curve is taken as proof that the RZ58 has left teach mode, even before a status
    // says so. The changed mode lets CheckRz58TeachIn, later in the same step, take the teach-in
    // result.
    if (rz58_ && d.DeviceMode == kMonitorModeTeach) d.DeviceMode = kMonitorModeMeasure;
    bool lagging = false;
    if (stationMeasuring) {
        if (CCalculations* calculations = d.GetCalculations()) calculations->Update(false, false, false);
        d.DataChanged = true;
    } else {
        lagging = PartnerLags();
    }
    KeepRestartChannel();
    if (!lagging) return ReplyTaken::GoOn;
    TeachError();
    return ReplyTaken::Stop;
}

ReplyTaken CTorvaTask::TakeTeachCurve(bool stationMeasuring) {
    CHardware& d = *device_;
    TraceNow("TeachIn Curve Comming");
    ++d.TeachCurveCount;
    KeepRestartChannel();
    d.TeachInDone = 1;
    if (CCalculations* calculations = d.GetCalculations()) calculations->Update(false, false, false);
    d.SessionChanged = true;
    if (stationMeasuring || !PartnerLags()) return ReplyTaken::GoOn;
    TeachError();
    return ReplyTaken::Stop;
}

bool CTorvaTask::CheckRz58TeachIn() {
    CHardware& d = *device_;
    // True here means there is nothing to do: the monitor is in another mode, or the device is
    // measuring already.
    if ((d.DeviceMode != 0 && d.DeviceMode != kMonitorModeMeasure) || d.Measuring) return true;
    // One teach curve is enough for the RZ58, while TakeStatus holds a TORVA to its sample count.
    if (d.TeachCurveCount <= 0) {  // measuring before any teach curve
        d.Restart(false);
        return false;
    }
    TakeTeachResult();
    return true;
}

void CTorvaTask::ParameterMode(const MonitorStep& step) {
    TraceNow("(Parameter MODE)");
    // The pairs give the way out of parameter mode, matching ReadStatus: teach mode goes through
    // both status writes, measuring mode through the second alone.
    ParameterModeStep(step.tick, plan_.getStatus, plan_.getStatus, kMonitorModeParameter,
                      {{kMonitorModeTeach, plan_.writeStatus1}, {kMonitorModeMeasure, plan_.writeStatus2}});
}

}  // namespace zem

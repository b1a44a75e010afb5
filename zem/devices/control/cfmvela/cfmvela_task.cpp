/*
 * Drives the monitor from connecting to steady polling. After network acceptance and handshake it
 * reads the status, sets the run status, reads calibration load and load unit, and then stays in
 * Operate, where status replies and curves lead to teaching, measuring or a restart.
 * Device.Waiting marks a request as outstanding, so a state sends once and then waits for its
 * reply or a time-out. The set counts and fetch flags are shared with CFMVelaPackages, which
 * fetches data sets by them while this machine reacts to what arrived.
 */
#include "zem/devices/control/cfmvela/cfmvela_task.h"

#include "zem/devices/comm/cfmvela/cfmvela_telegrams.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

// Counted from 0, the 21st step without acceptance goes back to Connect.
constexpr int32_t kNetworkWaits = 20;
// Counted from 0, five time-outs are tried again and the sixth gives the device up as not found.
constexpr int32_t kRetries = 5;

}  // namespace

CCfmVelaTask::CCfmVelaTask() : CMonitorTask("CFM-Vela") {}

std::unique_ptr<IDeviceTask> MakeCfmVelaTask() { return std::make_unique<CCfmVelaTask>(); }

// Null when the device has no task or one of another kind; callers must check.
CCfmVelaTask* CfmVelaTaskOf(CHardware& device) { return dynamic_cast<CCfmVelaTask*>(device.Task()); }

void CCfmVelaTask::ResetTask(CHardware& device) {
    // Relies on the numeric order of the states: earlier ones are still setting up and run on
    // undisturbed, while this and later ones go back to writing run status 2.
    if (device.TaskState >= CfmVelaState::WriteStatus2) device.TaskState = CfmVelaState::WriteStatus2;
}

void CCfmVelaTask::SwitchOff(CHardware& device, bool) {
    if (device.TaskState == CfmVelaState::Operate) device.Deactivate();
}

// True asks for another step at once, false ends the pass. States handled in pairs share a
// function, which tells them apart by step.state.
bool CCfmVelaTask::Step(MonitorStep& step) {
    switch (step.state) {
        case CfmVelaState::Connect:
            return Connect();
        case CfmVelaState::NetworkWait:
            NetworkWait();
            return false;
        case CfmVelaState::Handshake:
            return Handshake(step, {.next = CfmVelaState::ReadStatus,
                                    .freshWatchdog = true,
                                    .listenOnRetry = false,
                                    .traceStateAfterGiveUp = false});
        case CfmVelaState::ReadStatus:
            ReadStatus(step);
            return false;
        case CfmVelaState::WriteStatus3:
        case CfmVelaState::WriteStatus2:
            WriteStatus(step);
            return false;
        case CfmVelaState::CheckUnit:
        case CfmVelaState::CheckLoadUnit:
            CheckUnit(step);
            return false;
        case CfmVelaState::Operate:
            return Operate(step);
        case CfmVelaState::ParameterMode:
            ParameterMode(step);
            return false;
        default:
            return false;
    }
}

void CCfmVelaTask::RetryOrGiveUp(int32_t state) {
    CHardware& d = *device_;
    d.TimedOut = false;
    // Clearing Waiting is what makes the state send its request again in the next step.
    d.Waiting = false;
    if (++d.RetryCount > kRetries) {
        d.NotFound = true;
        d.TaskState = CfmVelaState::Connect;
    }
    Trace(state, "TimeOut");
}

bool CCfmVelaTask::Connect() {
    if (!ConnectAndReset()) return false;
    // The handshake is taken at once for this kind.
    device_->GetLink()->InitNetwork();
    device_->TaskState = CfmVelaState::NetworkWait;
    return true;
}

// The network accepted: the data-set counts and the reported values start
// afresh.
void CCfmVelaTask::NetworkWait() {
    CHardware& d = *device_;
    CDeviceLink* link = d.GetLink();
    if (link && link->Accepted()) {
        Trace(CfmVelaState::NetworkWait, "Check");
        TeachSets = OperationSets = 0;
        TeachSetRequested = OperationSetRequested = 0;
        TeachSetStored = OperationSetStored = 0;
        // Fetching stays off until ReadStatus has seen the counts, so a status received during the
        // handshake draws no data request.
        FetchCurrent = FetchEnabled = AwaitingReply = false;
        d.TeachInDone = 0;
        CalibrationLoad = 1.0;
        StoredForceFactor = 1.0;
        ClearRunFlags();
        d.Waiting = false;
        d.TaskState = CfmVelaState::Handshake;
        link->ResetLine();
        link->SendListen();
    } else {
        Trace(CfmVelaState::NetworkWait, "WAIT FOR NETWORK ACEPTING");
        if (++d.NetworkWaitCount > kNetworkWaits) d.TaskState = CfmVelaState::Connect;
    }
    d.StateChanged = true;
}

void CCfmVelaTask::ReadStatus(const MonitorStep& step) {
    CHardware& d = *device_;
    // The reply is tested before the time-out, so an answer that arrives in the same step as the
    // time-out still counts.
    if (d.LastReply == kCfmVelaStatus) {
        d.Waiting = false;
        // The data sets the monitor holds now are not fetched.
        TeachSetRequested = TeachSets;
        // Holds a set number where TeachSetRequested holds a count: with 5 sets present, 4 counts
        // as stored and the next set, number 5, is taken as new.
        TeachSetStored = TeachSets ? TeachSets - 1 : 0;
        OperationSetRequested = OperationSets;
        // Left at 0 so that the current operation set, fetched after the teach-in, passes as new
        // although the monitor held sets before.
        OperationSetStored = 0;
        FetchEnabled = true;
        d.Identified = true;
        KeepFoundPort(true);
        // A monitor found teaching is first put into measure mode and its status read again; it
        // then no longer reports teaching and goes on to run status 2, which starts the teach mode
        // anew.
        d.TaskState =
            d.DeviceMode == kCfmVelaModeTeach ? CfmVelaState::WriteStatus3 : CfmVelaState::WriteStatus2;
        Trace(CfmVelaState::ReadStatus, "Done");
    } else if (step.timedOut) {
        RetryOrGiveUp(CfmVelaState::ReadStatus);
    } else if (!d.Waiting) {
        d.SendCommand(kCfmVelaGetStatus);
        d.Waiting = true;
    }
    d.StateChanged = true;
}

// Run status 3 (then the status is read again) or 2 (then the units).
void CCfmVelaTask::WriteStatus(const MonitorStep& step) {
    CHardware& d = *device_;
    const bool three = step.state == CfmVelaState::WriteStatus3;
    if (d.LastReply == kCfmVelaStatusSet) {
        d.Waiting = false;
        if (three) {
            d.TaskState = CfmVelaState::ReadStatus;
        } else {
            d.TaskState = CfmVelaState::CheckUnit;
            // Done once run status 2 is confirmed, as the teach-in starts from there.
            d.RecalculateSession();
        }
        Trace(step.state, "Done");
    } else if (step.timedOut) {
        d.TimedOut = false;
        d.Waiting = false;
        // Not counted as a retry: the machine goes back behind the connect, where the counts are
        // cleared and the handshake is repeated.
        d.TaskState = CfmVelaState::NetworkWait;
        Trace(step.state, "TimeOut");
    } else if (!d.Waiting) {
        if (!three) {
            FetchCurrent = false;
            // The new teach-in starts without a pending current fetch and with no operation set
            // counted as stored.
            OperationSetStored = 0;
        }
        d.SendCommand(three ? kCfmVelaSetRunStatus3 : kCfmVelaSetRunStatus2);
        d.Waiting = true;
    }
}

// The unit (the calibration load), then the load unit.
void CCfmVelaTask::CheckUnit(const MonitorStep& step) {
    CHardware& d = *device_;
    const bool unit = step.state == CfmVelaState::CheckUnit;
    // The value itself is stored by ProcessParameter; the reply here just moves the state on.
    if (d.LastReply == kCfmVelaParameter) {
        d.Waiting = false;
        d.TaskState = unit ? CfmVelaState::CheckLoadUnit : CfmVelaState::Operate;
        Trace(step.state, "Done");
    } else if (step.timedOut) {
        RetryOrGiveUp(step.state);
    } else if (!d.Waiting) {
        Trace(step.state, unit ? "Check unit" : "Check load unit");
        d.SendCommand(unit ? kCfmVelaGetCalibrationLoad : kCfmVelaGetLoadUnit);
        d.Waiting = true;
    }
    d.StateChanged = true;
}

bool CCfmVelaTask::Operate(MonitorStep& step) {
    CHardware& d = *device_;
    // A status reply while nothing is out asks again at once.
    const bool asked = !d.Waiting && (step.tick || d.LastReply == kCfmVelaStatus);
    if (asked) {
        d.SendCommand(kCfmVelaGetStatus);
        d.Waiting = true;
        d.StateChanged = true;
        d.Operating = true;
    } else if (step.timedOut) {
        d.TimedOut = false;
        // A lost data set must not block the current fetch in ProcessStatus after the restart.
        AwaitingReply = false;
        Trace(CfmVelaState::Operate, "TimeOut");
        d.Restart(false);
        return false;
    }
    if (!d.LastReply) return false;
    // The reply ends the wait, but not that of the request it drew in this
    // step: the answer to it would ask again, and so on at line speed.
    d.WaitTicks = 0;
    d.Waiting = asked;
    CSessionContext* context = d.GetContext();
    const bool stationMeasuring = context && context->Selection().Measuring;
    ReplyTaken taken = ReplyTaken::GoOn;
    bool again = false;
    if (d.LastReply == kCfmVelaStatus) {
        taken = TakeStatus();
    } else if (d.LastReply == kCfmVelaTeachData) {
        taken = TakeTeachCurve();
        // On as a timer step: the next status request goes out now.
        step.tick = 1;
        again = true;
    } else if (d.LastReply == kCfmVelaOperationData) {
        taken = TakeProductionCurve(stationMeasuring);
    } else {
        // An unexpected reply is traced and otherwise ignored, but it has already ended the wait
        // above.
        CHardware::TraceLine("Wrong Package!!!!!!");
    }
    if (taken != ReplyTaken::GoOn) return taken == ReplyTaken::Again;
    Trace(CfmVelaState::Operate, "Done");
    return again;
}

// The parameter mode; measuring before the teach-in is complete teaches
// again, as does the teach mode while measuring; else the station's
// measuring may start.
ReplyTaken CCfmVelaTask::TakeStatus() {
    CHardware& d = *device_;
    d.StateChanged = true;
    // Tested first, because neither the teach nor the measure rules below apply while the monitor
    // is being set up.
    if (d.DeviceMode == kCfmVelaModeParameter) {
        d.Operating = false;
        d.TaskState = CfmVelaState::ParameterMode;
        return ReplyTaken::Again;
    }
    if (d.DeviceMode == kCfmVelaModeMeasure && !d.Measuring) {
        // The test for 0 is needed as well: with 0 taken and 0 required, the comparison alone
        // would pass as complete. 3 of 5 curves restart the teach-in, 5 of 5 give a result.
        if (TeachCurvesTaken == 0 || TeachCurvesTaken < TeachCurvesRequired) {
            d.Restart(false);
            return ReplyTaken::Stop;
        }
        TakeTeachResult();
    } else if (d.DeviceMode == kCfmVelaModeTeach && d.Measuring) {
        d.Restart(false);
        return ReplyTaken::Stop;
    }
    CSessionContext* context = d.GetContext();
    CHardware* partner = d.Partner;
    // With a partner whose task is running, the station starts when both devices measure; a
    // partner with a negative state does not hold it up.
    if (d.Measuring && context && !context->Selection().Measuring &&
        (!partner || partner->TaskState < 0 || partner->Measuring))
        StartStationMeasuring(true);
    return ReplyTaken::GoOn;
}

ReplyTaken CCfmVelaTask::TakeTeachCurve() {
    CHardware& d = *device_;
    Trace(CfmVelaState::Operate, "TeachIn Curve Comming");
    // Together with TeachInDone this opens the current fetch in ProcessStatus, so the next status
    // without a new set draws the operation set in progress.
    AwaitingReply = false;
    KeepRestartChannel();
    d.TeachInDone = 1;
    if (CCalculations* calculations = d.GetCalculations()) calculations->Update(false, false, false);
    // Set before the partner check, so the stored teach curve is reported even if that check
    // restarts the device.
    d.SessionChanged = true;
    return RestartWhenPartnerLags() ? ReplyTaken::Stop : ReplyTaken::GoOn;
}

ReplyTaken CCfmVelaTask::TakeProductionCurve(bool stationMeasuring) {
    CHardware& d = *device_;
    Trace(CfmVelaState::Operate, "Operational Curve Comming");
    AwaitingReply = false;
    // Calculations are updated while the station measures; outside that, the curve just serves the
    // check whether the partner has fallen behind. A restart there returns before the session is
    // marked as changed.
    if (stationMeasuring) {
        if (CCalculations* calculations = d.GetCalculations()) calculations->Update(false, false, false);
        d.DataChanged = true;
    } else if (RestartWhenPartnerLags()) {
        return ReplyTaken::Stop;
    }
    KeepRestartChannel();
    d.SessionChanged = true;
    return ReplyTaken::GoOn;
}

void CCfmVelaTask::ParameterMode(const MonitorStep& step) {
    Trace(CfmVelaState::ParameterMode, "(Parameter MODE)");
    // The same pairing as in ReadStatus: a monitor that leaves the parameter mode teaching goes
    // through run status 3 first, a measuring one straight to run status 2.
    ParameterModeStep(
        step.tick, kCfmVelaGetStatus, kCfmVelaStatus, kCfmVelaModeParameter,
        {{kCfmVelaModeTeach, CfmVelaState::WriteStatus3}, {kCfmVelaModeMeasure, CfmVelaState::WriteStatus2}});
}

}  // namespace zem

/*
 * Drives the monitor through a state machine that asks, waits and acts on the reply. Step calls
 * the handler of the current state; the three asking states look first at LastReply, then at the
 * time-out, and send a request only when neither applies and Waiting is false. Replies move the
 * device's TaskState forward as far as Operate, where the machine stays and polls, passing curves
 * to OperationCurve and error reports to Status. Time-outs move it back, out of AskTeach only
 * after ten of them.
 */
#include "zem/devices/control/sle/sle_task.h"

#include "zem/devices/comm/sle/sle_telegrams.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr int32_t kIdentifyTimeOuts = 10;
constexpr int32_t kTeachModePromptText = 10153;

}  // namespace

CSleTask::CSleTask() : CMonitorTask("SLE") {}

std::unique_ptr<IDeviceTask> MakeSleTask() { return std::make_unique<CSleTask>(); }

CSleTask* SleTaskOf(CHardware& device) { return dynamic_cast<CSleTask*>(device.Task()); }
// The cast only serves to reach the non-const overload; the caller still gets a const machine.
const CSleTask* SleTaskOf(const CHardware& device) { return SleTaskOf(const_cast<CHardware&>(device)); }

void CSleTask::ClearMeasurementState(CHardware&) {
    // The error code below goes as well, so Status cannot stop the partner's relay for an error
    // reported before the clearing.
    Reference = TeachValue = 0;
    ErrorCode = 0;
}

void CSleTask::Deactivate(CHardware& device) { ClearMeasurementState(device); }

void CSleTask::ResetTask(CHardware& device) {
    // Only a device past Connect goes back: Operate (3) becomes AskTeach (1), while 0 or a
    // negative state stays as it is.
    if (device.TaskState > SleState::Connect) device.TaskState = SleState::AskTeach;
    device.PromptShown = false;
}

bool CSleTask::Step(MonitorStep& step) {
    switch (step.state) {
        case SleState::Connect:
            return ConnectAsZem();
        case SleState::AskTeach:
            return AskTeach(step);
        case SleState::AskParameters:
            return AskParameters(step);
        case SleState::Operate:
            return Operate(step);
        default:
            return false;
    }
}

bool CSleTask::AskTeach(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(SleState::AskTeach);
    // The reply is tested before the time-out, so an answer seen in the same step as the time-out
    // still counts.
    if (d.LastReply == kSleTeachResponse) {
        d.Waiting = false;
        d.TaskState = SleState::AskParameters;
        d.RelayChanged = true;
        d.Identified = true;
        d.Operating = false;
        ++d.TeachCurveCount;
        Trace(SleState::AskTeach, "Done");
    } else if (step.timedOut) {
        // The flag stays: every further step counts again.
        d.RelayChanged = true;
        // The count rises before the test: 9 becomes 10 and gives up, while 8 becomes 9 and stays
        // in this state.
        if (++d.NetworkWaitCount >= kIdentifyTimeOuts) {
            d.NotFound = true;
            d.TaskState = SleState::Connect;
            d.Waiting = false;
        }
        Trace(SleState::AskTeach, "TimeOut");
    } else if (!d.Waiting) {
        AskOnAcceptedLine(kSleTeachRequest);
    }
    return false;
}

bool CSleTask::AskParameters(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(SleState::AskParameters);
    if (d.LastReply == kSleParameters) {
        d.Waiting = false;
        d.TaskState = SleState::Operate;
        d.RecalculateSession();
        d.RelayChanged = true;
        Trace(SleState::AskParameters, "Done");
    } else if (step.timedOut) {
        // One time-out is enough here. Waiting is cleared with the state, or AskTeach would not
        // send its request again.
        d.TaskState = SleState::AskTeach;
        d.Waiting = false;
        Trace(SleState::AskParameters, "TimeOut");
    } else if (!d.Waiting) {
        d.RelayChanged = true;
        d.Waiting = true;
        d.SendCommand(kSleParameterRequest);
    }
    return false;
}

bool CSleTask::Operate(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(SleState::Operate);
    if (d.LastReply == kSleOperationCurve) return OperationCurve();
    if (d.LastReply == kSleStatus) {
        Status();
    } else if (step.timedOut) {
        d.Restart(false);
        // Set after Restart, so that AskTeach holds whatever state Restart leaves.
        d.TaskState = SleState::AskTeach;
        d.Waiting = false;
        Trace(SleState::Operate, "TimeOut");
    } else if (!d.Waiting) {
        d.RelayChanged = true;
        d.Waiting = true;
        d.SendCommand(kSleOperationRequest);
        if (!d.PromptShown) {
            if (IDeviceView* view = d.GetView()) view->ShowMessage(kTeachModePromptText);
            // Set even without a view, so the prompt is tried once and not with each poll.
            d.PromptShown = true;
        }
    }
    return false;
}

// A curve: measured, the teach result taken, or the station's measuring
// started; then polled again at once.
bool CSleTask::OperationCurve() {
    CHardware& d = *device_;
    Trace(SleState::Operate, "OP CURVE COMMING");
    d.Waiting = false;
    d.DataChanged = true;
    d.Operating = true;
    if (d.Measuring) {
        if (CCalculations* calculations = d.GetCalculations()) calculations->Update(false, false, false);
    } else if (d.ResultReceived) {
        TakeTeachResult();
    } else if (!d.Partner || d.Partner->TaskState < 0 || d.Partner->Measuring) {
        StartStationMeasuring(false);
    }
    if (RestartWhenPartnerLags()) return false;
    d.RelayChanged = true;
    Trace(SleState::Operate, "Done");
    return true;
}

void CSleTask::Status() {
    CHardware& d = *device_;
    Trace(SleState::Operate, "STATUS COMMING");
    d.Waiting = false;
    d.Operating = true;
    d.RelayChanged = true;
    // A fault of the monitor stops the partner's relay.
    CSessionContext* context = d.GetContext();
    // ErrorCode must already hold the value of the received status; 0 or less leaves the relay
    // alone.
    if (ErrorCode > 0 && context && context->Selection().RelayOn && d.Partner)
        d.Partner->StartStopRelay(false);
    Trace(SleState::Operate, "Done");
}

}  // namespace zem

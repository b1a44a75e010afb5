/*
 * Runs one pass of a monitor's state machine and supplies the steps that concrete machines build
 * their states from. Pass stores the device, takes a snapshot of its time-out and state, and hands
 * both to the derived Step; the helpers then work on that stored device, so they may run only
 * inside a pass. Progress is kept in the device itself: TaskState selects the state, Waiting marks
 * an outstanding request, and RetryCount and NetworkWaitCount limit the attempts. Helpers that
 * return true either ask for a further pass or report that the device connected or restarted.
 */
#include "zem/devices/control/monitor_task.h"

#include <cstdio>

#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kTeachCurvesMissingText = 10020;
constexpr int32_t kNetworkWaits = 5;  // UVO and SLE
constexpr int32_t kHandshakeRetries = 6;
}  // namespace

TaskPass CMonitorTask::Pass(CHardware& device, TaskStep& step) {
    device_ = &device;
    MonitorStep pass;
    pass.tick = step.Tick;
    // A reply that arrived together with the time-out wins. The value is a snapshot: clearing
    // TimedOut during the pass does not change it.
    pass.timedOut = device.TimedOut && device.Waiting && !device.LastReply;
    pass.state = device.TaskState;
    const bool again = Step(pass);
    // Copied back so that a tick raised by a state is still seen by the next pass of the same
    // step.
    step.Tick = pass.tick;
    return again ? TaskPass::Again : TaskPass::Done;
}

void CMonitorTask::Trace(int32_t state, const char* word) const {
    char line[128];
    if (word)
        std::snprintf(line, sizeof line, "%s Task:%d %s", family_, state, word);
    else
        std::snprintf(line, sizeof line, "%s Task:%d", family_, state);
    CHardware::TraceLine(line);
}

bool CMonitorTask::ConnectAsZem() {
    char redo[64];
    std::snprintf(redo, sizeof redo, "%s Task:1 ReDo - Comport Bussy", family_);
    const bool connected = device_->StepConnect(redo);
    if (connected) {
        // The line is accepted as soon as it is opened.
        device_->GetLink()->InitNetwork();
        device_->TaskState = MonitorState::Connected;
        device_->NetworkWaitCount = 0;
    }
    device_->Waiting = false;
    device_->StateChanged = true;
    return connected;
}

// Nothing is sent until the link reports acceptance. Each refused pass is counted, and the sixth
// returns to the connect state; ConnectAsZem zeroes the count on its next success.
void CMonitorTask::AskOnAcceptedLine(int32_t command) {
    CDeviceLink* link = device_->GetLink();
    if (link && link->Accepted()) {
        device_->ClearMeasurementState();
        link->ResetLine();
        device_->RelayChanged = true;
        device_->Waiting = true;
        device_->SendCommand(command);
        return;
    }
    Trace(MonitorState::Connected, "WAIT FOR NETWORK ACEPTING");
    device_->StateChanged = true;
    if (++device_->NetworkWaitCount > kNetworkWaits) device_->TaskState = MonitorState::Connect;
}

// Without a link it returns before touching anything. Otherwise the flags and counters are cleared
// even when the connect failed, so an attempt never inherits retries from the one before. Unlike
// ConnectAsZem, it does not assign TaskState itself.
bool CMonitorTask::ConnectAndReset() {
    if (!device_->GetLink()) return false;
    char redo[64];
    std::snprintf(redo, sizeof redo, "%s Task:1 ReDo - Comport Bussy", family_);
    const bool connected = device_->StepConnect(redo);
    device_->NetworkWaitCount = 0;
    device_->PartnerRestartPending = false;
    device_->Waiting = false;
    device_->RetryCount = 0;
    device_->Identified = false;
    device_->Measuring = 0;
    device_->Operating = false;
    if (CSessionContext* context = device_->GetContext()) context->Selection().Measuring = 0;
    device_->StateChanged = true;
    return connected;
}

// Works over several passes: the first sends the request and sets Waiting, later ones look for
// acceptance and then for the time-out. Acceptance is tested first, so a link that accepted just
// as the wait ran out still counts as connected.
bool CMonitorTask::Handshake(const MonitorStep& step, const HandshakeRules& rules) {
    CHardware& d = *device_;
    CDeviceLink* link = d.GetLink();
    bool again = false;
    if (!d.Waiting) {
        ClearRunFlags();
        d.Waiting = true;
        if (rules.freshWatchdog) {
            d.WaitTicks = 0;
            d.ReplySeen = 1;
        }
        if (link) link->InitNetwork();
    } else if (link && link->Accepted()) {
        Trace(step.state, "Done");
        d.TaskState = rules.next;
        d.Waiting = false;
    } else if (step.timedOut) {
        d.TimedOut = false;
        // Time-outs one to five retry, the sixth gives up. RetryCount is not reset here;
        // ConnectAndReset does that.
        if (++d.RetryCount < kHandshakeRetries) {
            if (!link) {
            } else if (rules.listenOnRetry) {
                link->SendListen();
            } else {
                link->InitNetwork();
            }
        } else {
            // NotFound stays set until KeepFoundPort sees it and saves the DEVICES row.
            d.NotFound = true;
            d.TaskState = MonitorState::Connect;
            again = true;
        }
        // Sends the next handshake pass back through the first branch, which makes a new request.
        d.Waiting = false;
        // After giving up, TaskState is already 0 here, while step.state still holds the state the
        // pass began in.
        Trace(rules.traceStateAfterGiveUp ? d.TaskState : step.state, "TimeOut");
    }
    d.StateChanged = true;
    return again;
}

void CMonitorTask::ClearRunFlags() {
    device_->Identified = false;
    device_->Measuring = 0;
    device_->Operating = false;
    if (CSessionContext* context = device_->GetContext()) context->Selection().Measuring = 0;
}

// A reply is handled before a time-out, and a time-out before a new request, so one pass does only
// one of the three. A time-out only clears the flags, and the next tick asks again without limit.
void CMonitorTask::ParameterModeStep(int tick, int32_t statusCommand, int32_t statusReply, int16_t stayMode,
                                     std::initializer_list<std::pair<int16_t, int32_t>> next) {
    CHardware& d = *device_;
    if (d.LastReply) {
        d.Waiting = false;
        if (d.LastReply != statusReply) {
            d.TaskState = MonitorState::Connect;
            return;
        }
        d.StateChanged = true;
        if (d.DeviceMode == stayMode) return;
        // Connect is the fallback, replaced when next names the reported mode.
        d.TaskState = MonitorState::Connect;
        for (const auto& [mode, state] : next)
            if (mode == d.DeviceMode) d.TaskState = state;
    } else if (d.TimedOut && d.Waiting) {
        d.TimedOut = false;
        d.Waiting = false;
    } else if (tick && !d.Waiting) {
        d.SendCommand(statusCommand);
        d.Waiting = true;
        d.StateChanged = true;
        d.Operating = false;
    }
}

// Only a partner with a TaskState above 0 is compared; an inactive or still connecting one cannot
// force a restart. The lead must exceed ten, so 12 curves against 2 pass and 13 against 2 restart.
bool CMonitorTask::RestartWhenPartnerLags() {
    CSessionContext* context = device_->GetContext();
    CHardware* partner = device_->Partner;
    const bool stationMeasuring = context && context->Selection().Measuring;
    if (stationMeasuring || !partner || partner->TaskState <= 0) return false;
    if (device_->CurveCount - partner->CurveCount <= kPartnerLagLimit) return false;
    if (IDeviceView* view = device_->GetView()) view->ShowMessage(kTeachCurvesMissingText);
    device_->Restart(false);
    return true;
}

void CMonitorTask::StartStationMeasuring(bool countPartnerRelay) {
    if (IDeviceView* view = device_->GetView()) view->OnStopComPortSearch();
    if (CSessionContext* context = device_->GetContext()) context->Selection().Measuring = 1;
    CHardware* partner = device_->Partner;
    if (countPartnerRelay && partner && partner->CanCountRelay()) partner->CountRelayCycle(true, false);
    device_->RecalculateSession();
    device_->SessionChanged = true;
}

// ResultReceived is not cleared here, so a further call while it is still set evaluates the
// session again.
void CMonitorTask::TakeTeachResult() {
    if (!device_->ResultReceived) return;
    device_->Measuring = 1;
    if (CCalculations* calculations = device_->GetCalculations()) calculations->Update(true, false, false);
    device_->SessionChanged = true;
}

void CMonitorTask::KeepRestartChannel() {
    if (!device_->PartnerRestartPending) return;
    // Cleared before the row is looked up, so the save is tried once per restart, even when there
    // is no row.
    device_->PartnerRestartPending = false;
    if (CDataObject* row = device_->GetDeviceRow()) row->Save(false, true);
}

void CMonitorTask::KeepFoundPort(bool passOn) {
    // NotFound doubles as the sign that a search took place; without it the port has not changed
    // and nothing is written.
    if (!device_->NotFound) return;
    if (CDataObject* row = device_->GetDeviceRow()) row->Save(false, true);
    device_->NotFound = false;
    if (passOn) device_->ArbitratePortSearch(CHardware::kPortSearchPassOn);
}

}  // namespace zem

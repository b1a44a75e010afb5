// Command dispatch, the reply watchdog, the relay, the port-search turn,
// the force factor and the service hooks of a device; what depends on the
// device's family its family row answers.
#include <string>

#include "platform/debug_sink.h"
#include "zem/base/trace_log.h"
#include "zem/devices/comm/cfmvela/cfmvela_package.h"
#include "zem/devices/comm/torva/torva_telegrams.h"
#include "zem/devices/comm/zem/zem_telegrams.h"
#include "zem/devices/control/device_families.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"

namespace zem {

void CHardware::TraceLine(const char* text) {
    g_traceLog.TraceF("%s\n", text);
    vexo::DebugOutput(text);
}

// Without a row or its record the status is dropped silently, so callers need no check of their
// own.
void CHardware::SetRowStatus(int32_t status) {
    if (deviceRow_ && deviceRow_->GetRecord()) deviceRow_->GetRecord()->SetIntValue("Status", status, false);
}

// ---- command dispatch ----

SendOutcome CHardware::SendPlain(CHardware& device, const DeviceCommand& c) {
    // Relies on SendCommand having checked link_ first. Of the DeviceCommand only Command goes
    // out; mode, index, value and flags are ignored by families that use this function.
    return device.link_->SendCommand(c.Command) ? SendOutcome::Sent : SendOutcome::Failed;
}

// Both run-status commands leave as the same setStatus telegram, so what tells them apart is the
// row's "Status", written before the send. The network set-up reports Quiet, which keeps
// SendCommand from tracing it.
SendOutcome CHardware::SendMonitor(CHardware& device, const DeviceCommand& c, int32_t setStatus) {
    int32_t command = c.Command;
    if (command == kMonitorInitNetwork) return device.link_->InitNetwork(), SendOutcome::Quiet;
    if (command == kMonitorSetRunStatus1 || command == kMonitorSetRunStatus2) {
        device.SetRowStatus(command == kMonitorSetRunStatus1 ? kMonitorModeMeasure : kMonitorModeTeach);
        command = setStatus;
    }
    return device.link_->SendCommand(command) ? SendOutcome::Sent : SendOutcome::Failed;
}

bool CHardware::SendCommand(int32_t command, int32_t mode, int32_t index, int32_t value, int32_t flags) {
    const DeviceFamilyRow* family = FamilyRowOfKind(DeviceType);
    // A kind without a family row or Send entry counts as success, so callers need not ask the
    // kind before sending.
    if (!family || !family->Send) return true;  // the kind sends nothing
    bool ok = true;
    try {
        if (!link_) {
            ok = false;
        } else {
            const SendOutcome sent = family->Send(*this, DeviceCommand{command, mode, index, value, flags});
            // Quiet returns before the trace lines are chosen; Sent and Failed go on and pick
            // SentTrace or FailedTrace, either of which a family may leave null.
            if (sent == SendOutcome::Quiet) return true;
            ok = sent == SendOutcome::Sent;
        }
    } catch (...) {
        return ok;
    }
    const char* trace = ok ? family->SentTrace : family->FailedTrace;
    if (trace) TraceLine(trace);
    return ok;
}

// ---- task steps ----

void CHardware::BeginTaskStep(int received) {
    StateChanged = false;
    SessionChanged = false;
    DataChanged = false;
    // On a timer step the machine sees 0, so it cannot take the command of an earlier telegram for
    // a new reply.
    LastReply = received ? LastCommand : 0;
}

IDeviceTask* CHardware::Task() {
    if (task_ && taskKind_ == DeviceType) return task_.get();
    // The machine and its state stay while the kind changes within the family.
    const DeviceFamilyRow* family = FamilyRowOfKind(DeviceType);
    // Families are compared by the address of their row. A change to another family destroys the
    // old machine with its state; a kind without MakeTask leaves task_ null, and the lookup then
    // repeats on each call.
    if (!task_ || taskRow_ != family) {
        task_ = family && family->MakeTask ? family->MakeTask() : nullptr;
        taskRow_ = family;
    }
    taskKind_ = DeviceType;
    return task_.get();
}

// Nothing here limits the number of passes: the machine itself has to answer Done, or the
// user-interface thread stays in this loop.
int CHardware::RunTask(int tick, int received) {
    IDeviceTask* task = Task();
    if (!task) return 0;
    BeginTaskStep(received);
    TaskStep step{tick, received, 0};
    for (;; ++step.Pass) {
        // From the second pass on, a machine that takes a reply once sees LastReply 0, so one
        // telegram cannot drive two states in the same step.
        if (step.Pass > 0 && task->ReplyTakenOnce()) LastReply = 0;
        if (task->Pass(*this, step) == TaskPass::Done) break;
    }
    return 0;
}

// Spread over several task steps: one asks for the connect, later ones return false while it is
// pending, and the step that finds it done takes the result.
bool CHardware::StepConnect(const char* redoTrace) {
    CDeviceLink* link = link_.get();
    if (!link) return false;
    if (link->ConnectRequested() && !link->ConnectDone()) return false;
    if (link->ConnectDone()) {
        const bool ok = link->ConnectResult() != 0;
        // Cleared before the result is acted on; otherwise the next step would take the same
        // result again and never ask for a new connect.
        link->Thread().ClearConnectDone();
        if (ok) return true;
        // The first failure only sets NotFound, which makes the next request pass 1 instead of 0.
        // From the second failure on, the turn goes to the partner once the link has reported no
        // free port.
        if (!NotFound) {
            NotFound = true;
        } else {
            TraceLine(redoTrace);
            if (PortSearchExhausted) ArbitratePortSearch(kPortSearchPassOn);
        }
        return false;
    }
    if (ArbitratePortSearch(kPortSearchAsk)) link->RequestConnect(NotFound ? 1 : 0);
    return false;
}

bool CHardware::TakeFirmwareIdentity(int32_t nextState) {
    ServiceReminderShown = false;
    const DeviceTypeEntry* row = TypeEntry;
    // Both ends of the window are allowed: with limits 100 and 200, versions 100 and 200 pass and
    // 201 is refused. Without a TypeEntry neither the window nor the revision is checked.
    if (row && (FirmwareVersion < row->FirmwareMin || FirmwareVersion > row->FirmwareMax)) {
        TaskState = 0;
        NotFound = true;
        return false;
    }
    // TaskState and NotFound stay as they are and Identified is not set, so the caller gets false
    // without a new port search being started.
    if (row && InterfaceRevision != row->InterfaceRevision) {
        if (View) {
            const bool lower = InterfaceRevision < row->InterfaceRevision;
            View->ShowMessage(lower ? (Slot == 1 ? 10016 : 10117) : (Slot == 1 ? 10015 : 10116));
        }
        return false;
    }
    Identified = true;
    TaskState = nextState;
    // NotFound still set here means that an earlier connect failed or another device answered, so
    // the row is saved now that the right one is found.
    if (NotFound) {
        if (deviceRow_) deviceRow_->Save(false, true);
        NotFound = false;
    }
    return true;
}

// ---- reply watchdog ----

void CHardware::CheckResponseTimeout() {
    if (TaskState < 0) return;
    const WatchdogLimits limits = WatchdogLimitsOf(DeviceType);
    // A reply wins over a time-out due in the same call. The flag is used up here, so each reply
    // resets the tick count once.
    if (ReplySeen) {
        ReplySeen = 0;
        TimedOut = false;
        WaitTicks = 0;
        return;
    }
    if (!Waiting) return;
    ++WaitTicks;
    // The comparison is strict: with a limit of 7 the eighth waiting call times out. AbortWait
    // forces the time-out at once, whatever the count.
    const int32_t limit = TaskState > limits.threshold ? limits.above : limits.atOrBelow;
    if (AbortWait || WaitTicks > limit) {
        TimedOut = true;
        WaitTicks = 0;
        return;
    }
    // Above this state the wait ends after one call within the limit, so no time-out follows
    // unless Waiting is set again.
    if (TaskState > limits.quietEndsAbove) Waiting = false;
}

// ---- relay ----

void CHardware::StartStopRelay(bool start) {
    if (!Context) return;
    SessionSelection& sel = Context->Selection();
    // For a disabled device only the station's flag is cleared; the family's SwitchRelay is not
    // called.
    if (!IsEnabled()) {
        sel.RelayOn = 0;
        return;
    }
    try {
        RelayChanged = false;
        const bool wasOn = sel.RelayOn != 0;
        const DeviceTypeEntry* kind = KindEntry();
        const DeviceFamilyRow* family = Family();
        if (start != wasOn && kind && kind->Relay && family && family->SwitchRelay)
            family->SwitchRelay(*this, start);
        // wasOn was read before the switch, so the stop that turns the relay off keeps the cycle
        // count. A further stop, with the relay already off, clears it and reports the change.
        if (!start && !wasOn && sel.RelayCyclesDone > 0) {
            sel.RelayCyclesDone = 0;
            RelayChanged = true;
        }
    } catch (...) {
    }
}

void CHardware::RelayStep() {
    // A step still under way swallows further requests; CountRelayCycle ends it by clearing
    // RelayStep.
    if (!Context || !HasFeature(kFeatureRelayStep) || Context->Selection().RelayStep) return;
    Context->Selection().RelayStep = 1;
    StartStopRelay(true);
}

bool CHardware::CanCountRelay() {
    if (!HasFeature(kFeatureRelayCount)) return false;
    // A partner whose task is not running cannot claim the relay. Otherwise only slot 1 gives way,
    // and only to a partner whose family holds the station's relay.
    if (!Partner || Partner->TaskState < 0) return true;
    if (Slot == 1) return !Partner->HoldsStationRelay();
    return true;
}

void CHardware::CountRelayCycle(bool countIt, bool skip) {
    if (!HasFeature(kFeatureRelayCount) || !Context) return;
    CDataObject* project = Context->Project();
    const int32_t cycles = project ? RecordInt(project->GetRecord(), "RelayCycles") : 0;
    SessionSelection& sel = Context->Selection();
    if (!sel.RelayOn || !sel.Measuring || skip) return;
    if (countIt) ++sel.RelayCyclesDone;
    // A count of 0 is never reached, nor is a set number of 0.
    const bool reached = sel.RelayCyclesDone != 0 && sel.RelayCyclesDone == cycles;
    // With RelayCycles 3 in continuous run, the third counted cycle gives 3 == 3 and stops the
    // relay. The count is zeroed here because stopping a running relay does not clear it. In step
    // mode each cycle stops the relay, and the count goes 1, 2, then back to 0.
    if (!sel.RelayStep) {
        if (reached) {
            sel.RelayCyclesDone = 0;
            StartStopRelay(false);
        }
    } else {
        sel.RelayStep = 0;  // one step is one cycle
        if (reached) sel.RelayCyclesDone = 0;
        StartStopRelay(false);
    }
}

// ---- port-search turn ----

bool CHardware::ArbitratePortSearch(int mode) {
    // The turn is the PortSearch flag of the two links. Only the Ask mode gives a meaningful
    // result; the other modes change flags and return false.
    const bool searching = Context && Context->PortSearch;
    CDeviceLink* link = link_.get();
    CDeviceLink* partnerLink = Partner ? Partner->GetLink() : nullptr;
    const bool partnerHolds = partnerLink && partnerLink->PortSearch();
    switch (mode) {
        case kPortSearchAsk:
            // Without a station-wide search the devices need no turns, so each may connect at
            // once.
            if (!searching) {
                if (link) link->SetPortSearch(false);
                return true;
            }
            if (link && link->PortSearch()) return true;
            // An identified or disabled partner does not block this device, even if its link still
            // carries the flag.
            if (Partner && Partner->IsEnabled() && !Partner->Identified && partnerHolds) return false;
            if (TypeEntry && TypeEntry->Serial && link) {
                link->SetPortSearch(true);
                return true;
            }
            return false;
        case kPortSearchPassOn:
            if (Partner && Partner->IsEnabled()) {
                // The own flag must go first: the partner's refresh declines the turn while it
                // sees this link holding it. Without an enabled partner the device keeps its turn.
                if (link) link->SetPortSearch(false);
                Partner->ArbitratePortSearch(kPortSearchRefresh);
            }
            return false;
        case kPortSearchRefresh:
            if (!link) return false;
            if (!searching || !IsEnabled() || TaskState < 0) {
                link->SetPortSearch(false);
                return false;
            }
            // An identified device takes no new turn, but a flag it already has is left alone.
            if (Identified || partnerHolds) return false;
            link->SetPortSearch(true);
            return false;
        default:
            return false;
    }
}

// ---- questions and service hooks ----

bool CHardware::HasFeature(int n) const {
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, hence the range
    // check.
    if (n < 0 || n >= 32) return false;
    const DeviceTypeEntry* kind = KindEntry();
    uint32_t features = kind ? kind->Features : kCommonFeatures;
    const DeviceFamilyRow* family = Family();
    // The state can only add features to those of the kind, not remove them.
    if (family && family->StateFeatures) features |= family->StateFeatures(*this);
    return (features >> n) & 1u;
}

int CHardware::GetCycleCounter(bool second) const {
    if (DeviceType == kDeviceNone) return 0;
    const DeviceFamilyRow* family = Family();
    if (family && family->CycleCounter) return family->CycleCounter(*this, second);
    // Without a family counter the first reads 0 and the second -1.
    return second ? -1 : 0;
}

// The calibration and sync hooks share one rule: without a family row or with an empty entry,
// questions answer false and requests do nothing.
bool CHardware::IsCalibrationStep(bool finished) const {
    const DeviceFamilyRow* family = Family();
    return family && family->IsCalibrationStep && family->IsCalibrationStep(*this, finished);
}

void CHardware::StartCalibration(bool start) {
    const DeviceFamilyRow* family = Family();
    if (family && family->StartCalibration) family->StartCalibration(*this, start);
}

void CHardware::AdvanceCalibration(bool start) {
    const DeviceFamilyRow* family = Family();
    if (family && family->AdvanceCalibration) family->AdvanceCalibration(*this, start);
}

void CHardware::AdvanceSync(bool start) {
    const DeviceFamilyRow* family = Family();
    if (family && family->AdvanceSync) family->AdvanceSync(*this, start);
}

bool CHardware::IsSyncStep(bool finished) const {
    const DeviceFamilyRow* family = Family();
    return family && family->IsSyncStep && family->IsSyncStep(*this, finished);
}

void CHardware::RequestSync(bool start) {
    const DeviceFamilyRow* family = Family();
    if (family && family->RequestSync) family->RequestSync(*this, start);
}

// Looked up from DeviceType on each call, so a changed kind counts at once.
const DeviceFamilyRow* CHardware::Family() const { return FamilyRowOfKind(DeviceType); }

const DeviceTypeEntry* CHardware::KindEntry() const { return DeviceTypeTable().Entry(DeviceType); }

bool CHardware::HoldsStationRelay() const {
    const DeviceFamilyRow* family = Family();
    return family && family->HoldsStationRelay;
}

// ---- force factor ----

void CHardware::ApplyForceFactor() {
    try {
        const DeviceFamilyRow* family = Family();
        if (!family || !family->ApplyForceFactor) return;
        // A row without a readable factor applies nothing, so the device keeps the one it has.
        if (const std::optional<double> stored = rowfield::Double(deviceRow_, "ForceFactor"))
            family->ApplyForceFactor(*this, *stored);
    } catch (...) {
    }
}

double CHardware::GetForceFactor() {
    try {
        const DeviceFamilyRow* family = Family();
        if (family && family->ForceFactor) return family->ForceFactor(*this);
    } catch (...) {
    }
    // The neutral factor, also when the family's function throws.
    return 1.0;
}

}  // namespace zem

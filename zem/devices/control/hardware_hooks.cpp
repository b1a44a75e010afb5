// Command dispatch, the reply watchdog, the relay, the port-search turn,
// the force factor and the service hooks of a device.
#include <string>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/base/trace_log.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/cfmvela/cfmvela_package.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/comm/torva/torva_telegrams.h"
#include "zem/devices/comm/zem/zem_telegrams.h"
#include "zem/devices/control/cal/cal_task.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"
#include "zem/devices/control/device_families.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/external_cfm/external_cfm_task.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/torva/torva_task.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

constexpr uint64_t kRelayPauseMs = 50;
constexpr uint64_t kQmvCurveWaitMs = 500;

bool IsZemRelayKind(int32_t k) { return k == 1 || k == 5 || k == 7 || k == 8 || k == 9; }
bool IsLsa(int32_t k) { return k == kDeviceZem7103Lsa || k == kDeviceLsa; }

void Pause(uint64_t ms) { vexo::SystemClock().SleepMs(ms); }

}  // namespace

void CHardware::TraceLine(const char* text) {
    g_traceLog.TraceF("%s\n", text);
    vexo::DebugOutput(text);
}

void CHardware::SetRowStatus(int32_t status) {
    if (deviceRow_ && deviceRow_->GetRecord()) deviceRow_->GetRecord()->SetIntValue("Status", status, false);
}

// ---- command dispatch ----

bool CHardware::SendZemCommand(int32_t command) {
    // Read requests carry no payload and ask the device for that telegram.
    auto write = [&](char c) { return link_->SendCommand(c, 0); };
    auto read = [&](char c) { return link_->SendCommand(c, 1); };
    // The calibration commands set the selector the next "I" carries.
    auto calibrate = [&](int32_t selector, char c) {
        if (CZemTask* zem = ZemTaskOf(*this)) zem->StatusKind = selector;
        return write(c);
    };
    switch (command) {
        case kZemCalibrateTest:
            return calibrate(3, '!');
        case kZemCalibrateEnd:
            return calibrate(5, '%');
        case kZemCalibrateFree:
            return calibrate(2, '-');
        case kZemCalibrateSpring:
            return calibrate(1, '?');
        case kZemWriteSerial:
            return write('O');
        case kZemAskSerial:
            return read('O');
        case kZemTeachIn:
            SetRowStatus(1);
            Measuring = 0;
            return write('H');
        case kZemAskCalibration:
            return read('K');
        case kZemWriteCalibration:
            return write('K');
        case kZemRelease:
            SetRowStatus(0);
            return write('U');
        case kZemAskVersion:
            return read('V');
        case kZemFirmwareUpdate:
            SetRowStatus(3);
            return write('W');
        case kZemSwitchOff:
            SetRowStatus(2);
            Measuring = 0;
            return write('X');
        case kZemAskRelay:
            return read('G');
        case kZemAskStatus:
            return read('A');
        default:
            return write(static_cast<char>(command));
    }
}

SendOutcome CHardware::SendPlain(CHardware& device, const DeviceCommand& c) {
    return device.link_->SendCommand(c.Command) ? SendOutcome::Sent : SendOutcome::Failed;
}

SendOutcome CHardware::SendZem(CHardware& device, const DeviceCommand& c) {
    return device.SendZemCommand(c.Command) ? SendOutcome::Sent : SendOutcome::Failed;
}

SendOutcome CHardware::SendMonitor(CHardware& device, const DeviceCommand& c) {
    int32_t command = c.Command;
    if (command == kMonitorInitNetwork) return device.link_->InitNetwork(), SendOutcome::Quiet;
    if (command == kMonitorSetRunStatus1 || command == kMonitorSetRunStatus2) {
        device.SetRowStatus(command == kMonitorSetRunStatus1 ? kMonitorModeMeasure : kMonitorModeTeach);
        command = device.DeviceType == kDeviceTorva ? kTorvaSetStatus : kRz58SetStatus;
    }
    return device.link_->SendCommand(command) ? SendOutcome::Sent : SendOutcome::Failed;
}

SendOutcome CHardware::SendCfmVela(CHardware& device, const DeviceCommand& c) {
    int32_t command = c.Command;
    if (command == kCfmVelaInitNetwork) return device.link_->InitNetwork(), SendOutcome::Quiet;
    if (command == kCfmVelaSetRunStatus3 || command == kCfmVelaSetRunStatus2) {
        device.SetRowStatus(command == kCfmVelaSetRunStatus3 ? kCfmVelaModeMeasure : kCfmVelaModeTeach);
        command = kCfmVelaSetStatus;
    }
    return device.link_->SendCommand(command) ? SendOutcome::Sent : SendOutcome::Failed;
}

SendOutcome CHardware::SendCal(CHardware& device, const DeviceCommand& c) {
    return device.link_->SendCommand(c.Command, c.Mode, c.Index, c.Value, static_cast<uint8_t>(c.Flags))
               ? SendOutcome::Sent
               : SendOutcome::Failed;
}

SendOutcome CHardware::SendSlpc(CHardware& device, const DeviceCommand& c) {
    return device.link_->SendCommand(c.Command, 0, 0, c.Value, static_cast<uint8_t>(c.Flags))
               ? SendOutcome::Sent
               : SendOutcome::Failed;
}

bool CHardware::SendCommand(int32_t command, int32_t mode, int32_t index, int32_t value, int32_t flags) {
    const DeviceFamilyRow* family = FamilyRowOfKind(DeviceType);
    if (!family || !family->Send) return true;  // the kind sends nothing
    bool ok = true;
    try {
        if (!link_) {
            ok = false;
        } else {
            const SendOutcome sent = family->Send(*this, DeviceCommand{command, mode, index, value, flags});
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
    LastReply = received ? LastCommand : 0;
}

IDeviceTask* CHardware::Task() {
    if (task_ && taskKind_ == DeviceType) return task_.get();
    // The machine and its state stay while the kind changes within the family.
    const DeviceFamilyRow* family = FamilyRowOfKind(DeviceType);
    if (!task_ || taskRow_ != family) {
        task_ = family && family->MakeTask ? family->MakeTask() : nullptr;
        taskRow_ = family;
    }
    taskKind_ = DeviceType;
    return task_.get();
}

int CHardware::RunTask(int tick, int received) {
    IDeviceTask* task = Task();
    if (!task) return 0;
    BeginTaskStep(received);
    TaskStep step{tick, received, 0};
    for (;; ++step.Pass) {
        if (step.Pass > 0 && task->ReplyTakenOnce()) LastReply = 0;
        if (task->Pass(*this, step) == TaskPass::Done) break;
    }
    return 0;
}

bool CHardware::StepConnect(const char* redoTrace) {
    CDeviceLink* link = link_.get();
    if (!link) return false;
    if (link->ConnectRequested() && !link->ConnectDone()) return false;
    if (link->ConnectDone()) {
        const bool ok = link->ConnectResult() != 0;
        link->Thread().ClearConnectDone();
        if (ok) return true;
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
    if (row && (FirmwareVersion < row->FirmwareMin || FirmwareVersion > row->FirmwareMax)) {
        TaskState = 0;
        NotFound = true;
        return false;
    }
    if (row && InterfaceRevision != row->InterfaceRevision) {
        if (View) {
            const bool lower = InterfaceRevision < row->InterfaceRevision;
            View->ShowMessage(lower ? (Slot == 1 ? 10016 : 10117) : (Slot == 1 ? 10015 : 10116));
        }
        return false;
    }
    Identified = true;
    TaskState = nextState;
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
    if (ReplySeen) {
        ReplySeen = 0;
        TimedOut = false;
        WaitTicks = 0;
        return;
    }
    if (!Waiting) return;
    ++WaitTicks;
    const int32_t limit = TaskState > limits.threshold ? limits.above : limits.atOrBelow;
    if (AbortWait || WaitTicks > limit) {
        TimedOut = true;
        WaitTicks = 0;
        return;
    }
    if (TaskState > limits.quietEndsAbove) Waiting = false;
}

// ---- relay ----

void CHardware::StartStopRelay(bool start) {
    if (!Context) return;
    SessionSelection& sel = Context->Selection();
    if (!IsEnabled()) {
        sel.RelayOn = 0;
        return;
    }
    try {
        RelayChanged = false;
        const bool wasOn = sel.RelayOn != 0;
        CDataObject* project = Context->Project();
        CDataRecord* settings = project ? project->GetRecord() : nullptr;
        const int32_t kind = DeviceType;
        if (IsZemRelayKind(kind)) {
            if (start && !wasOn) {
                // Mirrors the device's relay state, as every status telegram does.
                if (settings) settings->SetIntValue("RelayOnTime", 200, false);
                Pause(kRelayPauseMs);
                SendCommand(kZemWriteRelay);
                Pause(kRelayPauseMs);
                sel.RelayOn = 1;
            } else if (!start && wasOn) {
                if (settings) settings->SetIntValue("RelayOnTime", 0, false);
                Pause(kRelayPauseMs);
                SendCommand(kZemWriteRelay);
                Pause(kRelayPauseMs);
                sel.RelayOn = 0;
                sel.RelayStep = 0;
            }
        } else if (kind == kDeviceQmv) {
            if (start && !wasOn) {
                sel.RelayOn = 1;
                RelayChanged = true;
                SendCommand(kQmvRelayStart);
            } else if (!start && wasOn) {
                if (Partner && Partner->Measuring) {
                    for (uint64_t waited = 0; waited < kQmvCurveWaitMs && Partner->CurveIndex != CurveIndex;
                         waited += kRelayPauseMs)
                        Pause(kRelayPauseMs);
                }
                sel.RelayOn = 0;
                sel.RelayStep = 0;
                SendCommand(kQmvRelayStop);
                Restart(false);
            }
        } else if (kind == kDeviceZem7200) {
            if (start && !wasOn) {
                const int32_t offTime = RecordInt(settings, "RelayOffTime");
                const int32_t onTime = RecordInt(settings, "RelayOnTime");
                const int32_t cycles = RecordInt(settings, "RelayCycles");
                if (onTime < 100) SendCommand(kCalRelayOnTime, kCalModeSet, 0, 200, 1);
                SendCommand(kCalRelayOffTime, kCalModeSet, 0, offTime, 1);
                SendCommand(kCalRelayCycles, kCalModeSet, 0, cycles, 1);
                if (sel.RelaySettingsChanged) SendCommand(kCalRelaySettingsChanged, kCalModeSet, 0, 1, 1);
                SendCommand(kCalRelayCyclesLeft, kCalModeSet, 0, cycles - sel.RelayCyclesDone, 1);
                SendCommand(kCalRelayState, kCalModeSet, 0, 1, 1);
                sel.RelayOn = 1;
            } else if (!start && wasOn) {
                SendCommand(kCalRelayState, kCalModeSet, 0, 0, 1);
                sel.RelayOn = 0;
                sel.RelayStep = 0;
            }
        }
        if (!start && !wasOn && sel.RelayCyclesDone > 0) {
            sel.RelayCyclesDone = 0;
            RelayChanged = true;
        }
    } catch (...) {
    }
}

void CHardware::RelayStep() {
    if (!Context || !HasFeature(kFeatureRelayStep) || Context->Selection().RelayStep) return;
    Context->Selection().RelayStep = 1;
    StartStopRelay(true);
}

bool CHardware::CanCountRelay() {
    if (!HasFeature(kFeatureRelayCount)) return false;
    if (!Partner || Partner->TaskState < 0) return true;
    if (Slot == 1) return Partner->DeviceType != kDeviceQmv;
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
    const bool searching = Context && Context->PortSearch;
    CDeviceLink* link = link_.get();
    CDeviceLink* partnerLink = Partner ? Partner->GetLink() : nullptr;
    const bool partnerHolds = partnerLink && partnerLink->PortSearch();
    switch (mode) {
        case kPortSearchAsk:
            if (!searching) {
                if (link) link->SetPortSearch(false);
                return true;
            }
            if (link && link->PortSearch()) return true;
            if (Partner && Partner->IsEnabled() && !Partner->Identified && partnerHolds) return false;
            if (TypeEntry && TypeEntry->Serial && link) {
                link->SetPortSearch(true);
                return true;
            }
            return false;
        case kPortSearchPassOn:
            if (Partner && Partner->IsEnabled()) {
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
            if (Identified || partnerHolds) return false;
            link->SetPortSearch(true);
            return false;
        default:
            return false;
    }
}

// ---- questions and service hooks ----

bool CHardware::HasFeature(int n) const {
    const int32_t k = DeviceType;
    const bool zem = IsZemFamily(k);
    // The ZEM family without its LSA kinds.
    const bool zem1 =
        k == kDeviceZem7101 || k == kDeviceZem7102 || k == kDeviceZem7103 || k == kDeviceZem710x;
    switch (n) {
        case kFeatureAlways:
        case kFeatureForceSeries:
            return true;
        case kFeatureInformation:
            return k != kDeviceExternalCfm;
        case kFeatureFirmwareUpdate:
            return zem || (FirmwareLongForm && TaskState >= kCalTaskDeviceState);
        case kFeatureCalibration:
            return zem || (k == kDeviceZem7200 && TaskState >= kCalTaskDeviceState);
        case kFeatureForceCalibration:
            return k == kDeviceTorva || k == kDeviceZem7103Lsa || k == kDeviceLsa || k == kDeviceRz58 ||
                   k == kDeviceExternalCfm || k == kDeviceCfmVela;
        case kFeatureSwitchOff:
        case kFeatureAccuGauge:
            return zem1 || k == kDeviceLsa || k == kDeviceZem7200;
        case kFeatureHeightSeries:
        case kFeatureRelayStep:
        case kFeatureTemperatureSeries:
            return zem1 || k == kDeviceZem7200;
        case kFeatureRelayCount:
            return zem1 || k == kDeviceQmv || k == kDeviceZem7200;
        case kFeatureTorvaPartner:
            return k == kDeviceTorva;
        case kFeaturePartnerLagCheck:
            return k != kDeviceQmv && k != kDeviceSle;
        case kFeatureMotorControl:
        case kFeatureIdentifiedZem7200:
            return k == kDeviceZem7200 && TaskState >= kCalTaskDeviceState;
        default:
            return false;
    }
}

int CHardware::GetCycleCounter(bool second) const {
    const int32_t k = DeviceType;
    if (k == kDeviceNone) return 0;
    if (k == kDeviceZem7101 || k == kDeviceZem7102 || k == kDeviceZem7103 || k == kDeviceZem710x) {
        const CZemTask* zem = ZemTaskOf(*this);
        return second ? -1 : zem ? zem->CycleCounter : -1;
    }
    if (const CCalDeviceData* cal = CalData())
        return second ? cal->Info.CyclesLeft() : cal->Info.TotalCycles();
    return second ? -1 : 0;
}

bool CHardware::IsCalibrationStep(bool finished) const {
    if (IsZemFamily(DeviceType)) return TaskState == kZemTaskCalibration;
    if (DeviceType == kDeviceZem7200) return TaskState == (finished ? kCalTaskCalibration : kCalTaskOperate);
    return false;
}

void CHardware::StartCalibration(bool start) {
    if (IsZemFamily(DeviceType)) {
        TaskState = start ? kZemTaskUnlockCalibration : kZemTaskConnect;
        if (CZemTask* zem = ZemTaskOf(*this)) {
            zem->CalibrationModeOn = start;
            zem->StatusKind = 0;
        }
    } else if (DeviceType == kDeviceZem7200) {
        TaskState = start ? kCalTaskCalibrationEnter : kCalTaskCalibrationStop;
    }
}

void CHardware::AdvanceCalibration(bool start) {
    if (DeviceType != kDeviceZem7200) return;
    if (start && TaskState == kCalTaskOperate) TaskState = kCalTaskCalibrationEnter;
    if (!start && TaskState == kCalTaskCalibration) TaskState = kCalTaskCalibrationStop;
}

void CHardware::AdvanceSync(bool start) {
    if (DeviceType != kDeviceZem7200) return;
    if (start && TaskState == kCalTaskOperate) TaskState = kCalTaskSyncEnter;
    if (!start && TaskState == kCalTaskSync) TaskState = kCalTaskSyncLeave;
}

bool CHardware::IsSyncStep(bool finished) const {
    if (DeviceType != kDeviceZem7200) return false;
    if (finished) return TaskState == kCalTaskSync;
    return TaskState == kCalTaskOperate || DeviceMode == kCalDeviceError;
}

void CHardware::RequestSync(bool start) {
    if (DeviceType != kDeviceZem7200) return;
    if (DeviceMode == kCalDevicePositioning || DeviceMode == kCalDeviceRunning ||
        DeviceMode == kCalDeviceCalibration)
        return;
    if (DeviceMode == kCalDeviceReady && Context && Context->Selection().RelayOn) return;
    TaskState = start ? kCalTaskSyncEnter : kCalTaskSyncLeave;
}

// ---- force factor ----

const char* CHardware::WeightField() const {
    return RecordInt(deviceRow_ ? deviceRow_->GetRecord() : nullptr, "Channel") == 1 ? "PkfrcWeight1"
                                                                                     : "PkfrcWeight2";
}

void CHardware::ApplyForceFactor() {
    try {
        const int32_t k = DeviceType;
        const bool torva = k == kDeviceTorva && TaskState == TorvaState::Operate;
        const bool rz58 = k == kDeviceRz58 && TaskState == Rz58State::Operate;
        const bool lsa = IsLsa(k);
        const bool external = k == kDeviceExternalCfm && TaskState == kExternalCfmTaskMeasuring;
        const bool vela = k == kDeviceCfmVela && TaskState == CfmVelaState::Operate;
        if (!torva && !rz58 && !lsa && !external && !vela) return;
        const std::optional<double> stored = rowfield::Double(deviceRow_, "ForceFactor");
        if (!stored) return;
        const double factor = *stored;
        if (torva || rz58) {
            if (!TorvaSetup || !TorvaSetup->GetRecord()) return;
            TorvaSetup->GetRecord()->SetValue(WeightField(), vexo::Variant(factor), false);
            TorvaSetup->Save(false, true);
            SendCommand(torva ? kTorvaSetSystem : kRz58SetSystem);
        } else if (lsa) {
            FieldSet.UnitFactor = 1e-6 * factor;
        } else if (external) {
            if (CCalDeviceData* cal = Partner ? Partner->CalData() : nullptr) cal->Value143 = factor;
            TaskState = kExternalCfmTaskForceFactor;
        } else {
            if (CCfmVelaTask* vela = CfmVelaTaskOf(*this)) vela->StoredForceFactor = factor;
            SendCommand(kCfmVelaSetCalibrationLoad);
        }
    } catch (...) {
    }
}

double CHardware::GetForceFactor() {
    try {
        const int32_t k = DeviceType;
        if ((k == kDeviceTorva && TaskState == TorvaState::Operate) ||
            (k == kDeviceRz58 && TaskState == Rz58State::Operate))
            return rowfield::Double(TorvaSetup, WeightField()).value_or(1.0);
        if (IsLsa(k)) return rowfield::Double(deviceRow_, "ForceFactor").value_or(1.0);
        if (k == kDeviceExternalCfm) {
            const CCalDeviceData* cal = Partner ? Partner->CalData() : nullptr;
            return cal ? cal->Value143 : 1.0;
        }
        if (k == kDeviceCfmVela) {
            const CCfmVelaTask* vela = CfmVelaTaskOf(*this);
            return vela ? vela->StoredForceFactor : 1.0;
        }
    } catch (...) {
    }
    return 1.0;
}

}  // namespace zem

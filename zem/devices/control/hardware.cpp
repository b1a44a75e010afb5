/*
 * Runs the life of one device in slot 1 or 2: it binds the device to its database row, builds the
 * link, switches its task machine on and off, and opens measuring sessions. Init must succeed
 * first and leaves TaskState at -1, which means off; Activate sets it to 0 and starts the machine.
 * A restart first settles which session is used and then resets the tasks of this device and its
 * partner. Both slots meet in the session context, whose selection, curve counts and newest
 * session are changed here.
 */
#include "zem/devices/control/hardware.h"

#include <cstring>

#include "platform/variant.h"
#include "zem/devices/comm/qmv/qmv_press_program_link.h"
#include "zem/devices/control/cal/cal_task.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

std::unique_ptr<ITelegramExchange> CHardwareExchanges::MakeExchange(int32_t deviceType,
                                                                    const ExchangeArgs& args) {
    return MakeDeviceExchange(device_, deviceType, args);
}

CHardware::CHardware() { FieldSet.Clear(); }

// The link goes first because it holds plain pointers to this object and to the exchange factory,
// so neither may disappear before it.
CHardware::~CHardware() {
    // The link stops its worker thread (bounded) and closes its transport.
    link_.reset();
    calculations_.reset();
    exchanges_.reset();
}

// ---- set-up ----

const IFrameCodec* CHardware::FrameCodec() const {
    const DeviceFamilyRow* family = FamilyRowOfKind(DeviceType);
    return family ? family->Codec : nullptr;
}

// Replaces the link. The new one is stored only after its Setup succeeded, so after a failure
// link_ is null and never half set up.
bool CHardware::MakeLink() {
    link_.reset();
    try {
        // The factory is made once and kept for later links, which only borrow it.
        if (!exchanges_) exchanges_ = std::make_unique<CHardwareExchanges>(*this);
        auto link = std::make_unique<CDeviceLink>();
        link->SetExchangeFactory(exchanges_.get());
        // A kind reached through the press program talks through its two controls.
        if (TypeEntry && TypeEntry->RemoteApp)
            link->SetPressProgramLink(std::make_unique<CPressProgramLink>());
        if (!link->Setup(this, View ? View->LinkHost() : nullptr)) return false;
        link_ = std::move(link);
        return true;
    } catch (...) {
        link_.reset();
        return false;
    }
}

// Binds the object to a device row. A deviceType of -1 takes the kind from the row, and only then
// is it checked against the slot: slot 1 needs a press analyser, slot 2 any other kind. After a
// false return some members may already be set, so the object must not be used as a working
// device.
bool CHardware::Init(int32_t deviceId, int32_t deviceType, CSessionContext* context, IDeviceView* view,
                     int32_t slot) {
    if (deviceType != -1 && (deviceType <= kDeviceNone || !DeviceTypeTable().Entry(deviceType))) return false;
    try {
        View = view;
        DeviceType = deviceType;
        Context = context;
        Slot = slot;
        calculations_ = std::make_unique<CCalculations>(this);

        DBChildren* devices = context ? context->Devices() : nullptr;
        CDataObject* row = devices && deviceId > 0 ? devices->GetItemByID(deviceId) : nullptr;
        if (!row) return false;
        deviceRow_ = row;

        if (deviceType == -1) {
            const int32_t kind = RecordInt(row->GetRecord(), "DeviceType");
            const DeviceTypeEntry* entry = kind > kDeviceNone ? DeviceTypeTable().Entry(kind) : nullptr;
            if (!entry) return false;
            const bool fits = (slot == 1 && entry->PressAnalyser) || (slot == 2 && !entry->PressAnalyser);
            if (!fits) return false;
            DeviceType = kind;
        }
        TypeEntry = DeviceTypeTable().Entry(DeviceType);

        if (!MakeLink()) return false;

        LoadTORVASetup(row);
        // Needs deviceRow_ and DeviceType, since a load signal adapter reads its force factor from
        // the row here.
        SetupFieldNames();
        TaskState = -1;
        NotFound = false;
        ServiceReminderShown = false;
        PartnerRestartPending = false;
        NetworkWaitCount = 0;
        return true;
    } catch (...) {
        return false;
    }
}

// Switches to another device row, or rereads the present one when deviceId is 0 or less. The row
// and kind are checked before the old link is closed, so a refused reload leaves the device as it
// was. TaskState is not changed.
void CHardware::ReloadDevice(int32_t deviceId) {
    try {
        CDataObject* row = deviceRow_;
        if (deviceId > 0) row = FindDeviceRow(deviceId);
        if (!row) return;
        const int32_t kind = RecordInt(row->GetRecord(), "DeviceType");
        const DeviceTypeEntry* entry = kind > kDeviceNone ? DeviceTypeTable().Entry(kind) : nullptr;
        if (!entry) return;
        if (Slot == 1 && !entry->PressAnalyser) return;
        if (link_) link_->Close();
        link_.reset();
        deviceRow_ = row;
        DeviceType = kind;
        TypeEntry = entry;
        MakeLink();
        LoadTORVASetup(row);
        SetupFieldNames();
    } catch (...) {
    }
}

void CHardware::LoadTORVASetup(CDataObject* deviceRow) {
    const DeviceFamilyRow* family = Family();
    if (!family || !family->SetupRow) return;
    torvaSetup_ = deviceRow ? deviceRow->GetFirstChild(family->SetupRow, false) : nullptr;
}

// Reading can also write: a missing or zero factor is replaced by 1.0 in the row and saved, so the
// next call finds 1.0.
double CHardware::LsaForceFactor() {
    double factor = rowfield::Double(deviceRow_, "ForceFactor").value_or(0.0);
    if (factor == 0.0 && rowfield::SetDouble(deviceRow_, "ForceFactor", 1.0)) {
        factor = 1.0;
        deviceRow_->Save(false, true);
    }
    return factor;
}

void CHardware::SetupFieldNames() {
    // Kinds other than load signal adapters get the neutral factor 1.0, and their row is not
    // touched.
    FieldSet.Setup(DeviceType, IsLoadSignalAdapter(DeviceType) ? LsaForceFactor() : 1.0);
    TypeEntry = DeviceTypeTable().Entry(DeviceType);
}

// The context's device list decides when there is one, even if it lacks the id; the list owning
// the present row serves only without it. Ids of 0 or less give null.
CDataObject* CHardware::FindDeviceRow(int32_t id) const {
    DBChildren* devices = Context ? Context->Devices() : nullptr;
    if (devices && id > 0) return devices->GetItemByID(id);
    DBChildren* own = deviceRow_ ? deviceRow_->GetOwningList() : nullptr;
    return own && id > 0 ? own->GetItemByID(id) : nullptr;
}

// ---- activation ----

bool CHardware::IsEnabled() const { return deviceRow_ && RecordInt(deviceRow_->GetRecord(), "Enable") != 0; }

// The old wait and measurement values are cleared before RunTask, so the first step in state 0
// does not see leftovers of the previous run.
void CHardware::Activate() {
    StateChanged = true;
    TaskState = 0;
    ClearWait();
    ClearMeasurementState();
    RunTask(0, 0);
}

// A device that is switched off stays off.
void CHardware::Reactivate() {
    if (TaskState != -1) Activate();
}

// Acts only when the Enable field and the task state disagree, so repeated calls change nothing.
// For example, TaskState -1 with Enable 1 activates, while TaskState 4 with Enable 1 does nothing.
void CHardware::UpdateEnableState(bool restartFirst) {
    try {
        const bool enabled = IsEnabled();
        if (TaskState == -1 && enabled) {
            if (restartFirst) Restart(false);
            Activate();
        } else if (TaskState != -1 && !enabled) {
            if (restartFirst) Restart(false);
            Deactivate();
        }
    } catch (...) {
    }
}

// Both devices are first brought in line with their Enable fields; one Restart then serves both,
// as it also resets the partner's task.
void CHardware::ApplyEnableState(bool newSession) {
    try {
        UpdateEnableState(false);
        if (Partner) Partner->UpdateEnableState(false);
        Restart(newSession);
    } catch (...) {
    }
}

// A request's wait and a time-out the watchdog left behind: the next
// request starts its count afresh.
void CHardware::ClearWait() {
    Waiting = AbortWait = TimedOut = false;
    WaitTicks = 0;
}

// The relay and the task come first, while TaskState still holds the state being left; only then
// is it set to -1. The link object is kept, so a later Activate can use it again.
void CHardware::Deactivate() {
    StartStopRelay(false);
    if (IDeviceTask* task = Task()) task->Deactivate(*this);
    StateChanged = true;
    TaskState = -1;
    ClearWait();
    if (Context) Context->Selection().Measuring = 0;
    Identified = false;
    TeachInDone = ResultReceived = Measuring = 0;
    Operating = false;
    TeachCurveCount = 0;
    CurveCount = 0;
    if (link_) {
        // The last telegram has to go out before the link is closed.
        link_->SendListen();
        link_->Close();
    }
}

// Clears what Deactivate clears and also the last command and the firmware values, but leaves
// TaskState and the link alone.
void CHardware::ClearMeasurementState() {
    if (Context) Context->Selection().Measuring = 0;
    if (IDeviceTask* task = Task()) task->ClearMeasurementState(*this);
    Identified = false;
    TeachInDone = ResultReceived = Measuring = 0;
    Operating = false;
    TeachCurveCount = 0;
    CurveCount = 0;
    LastCommand = 0;
    FirmwareValue = FirmwareVersion = InterfaceRevision = FirmwareBuild = 0;
}

// Default for tasks without a switch-off sequence of their own: the device goes off at once and
// the ask flag is ignored.
void IDeviceTask::SwitchOff(CHardware& device, bool) { device.Deactivate(); }

// The task decides how to switch off, so the device need not be off on return; without a task it
// is deactivated directly.
void CHardware::SwitchOff(bool ask) {
    if (DeviceType == kDeviceNone) return;
    if (IDeviceTask* task = Task())
        task->SwitchOff(*this, ask);
    else
        Deactivate();
}

void CHardware::SwitchOffBoth(bool ask) {
    StartStopRelay(false);
    SwitchOff(ask);
    if (Partner) Partner->SwitchOff(ask);
}

// ---- sessions and restarts ----

void CHardware::ResetCounters(bool partnerToo) {
    Measuring = 0;
    TeachCurveCount = 0;
    CurveCount = 0;
    WaitTicks = 0;
    CurveIndex = 0;
    TeachInDone = 0;
    ResultReceived = 0;
    // False passes the reset on to the partner, true keeps it to this device. The partner is
    // therefore called with true, or two devices that are each other's partner would call back and
    // forth without end.
    if (Partner && !partnerToo) Partner->ResetCounters(true);
}

// Chooses the session for the next measurement. Unless forceNew is set, an empty newest session is
// used again, one being measured is closed and followed by a new one, an unsaved one of this run
// is emptied and used again, and a stored one is left alone. The session then gets its date and
// device references, and the counters and selection start afresh.
void CHardware::BeginSession(bool forceNew) {
    try {
        CSessionContext* context = Context;
        CDataObject* project = context ? context->Project() : nullptr;
        // A copy, because the selection is wiped at the end and only these two curve positions are
        // carried over.
        SessionSelection keep = context ? context->Selection() : SessionSelection{};
        int32_t measured = keep.MeasuredCurve;
        int32_t compare = keep.CompareCurve;
        if (project) {
            DBChildren* sessions = project->GetChildListByName(session_fields::kTable);
            CDataObject* newest = context->GetNewestSession();
            CDataObject* session = nullptr;
            bool fullReload = false;
            if (!forceNew && newest) {
                SessionSelection& selection = context->Selection();
                if (newest->GetChildRowCountByName(curve_fields::kTable) == 0) {
                    session = newest;
                } else if (selection.Measuring) {
                    context->SetFinishedSession(newest);
                    // Curves still missing from storage are left to a pending save: with 18 saved
                    // of 20, FinishedCurveCount becomes 20 and SavePending 1. With all 20 saved,
                    // the session can become the compare session right away.
                    if (context->SavedCurveCount < selection.NewSessionCurves) {
                        context->FinishedCurveCount = selection.NewSessionCurves;
                        context->SavePending = 1;
                    } else {
                        fullReload = true;
                        context->SavedCurveCount = 0;
                        context->FinishedCurveCount = 0;
                    }
                    if (calculations_) calculations_->CalculateSession(newest);
                    if (Partner && Partner->calculations_) Partner->calculations_->CalculateSession(newest);
                } else if (context->IsOwnUnsavedSession(newest)) {
                    // An interrupted teach-in of this run: its rows go, the session is used again.
                    if (DBChildren* curves = newest->GetChildListByName(curve_fields::kTable))
                        curves->DeleteAll();
                    session = newest;
                    measured = 0;
                    context->FinishedCurveCount = 0;
                    context->SavedCurveCount = 0;
                }
                // Otherwise the stored session keeps its curves and a new one follows.
            }
            // Reached without a session when a new one is forced, none exists yet, or the newest
            // one has to keep its curves.
            if (!session && sessions) session = sessions->AddNew();
            if (session) {
                context->SetNewestSession(session, true);
                CDataRecord* record = session->GetRecord();
                record->SetString(session_fields::kCreateDate, GetNowText(), false);
                if (*FieldSet.HardwareReference && deviceRow_)
                    record->SetValue(FieldSet.HardwareReference, vexo::Variant(deviceRow_->GetID()), false);
                if (Partner && *Partner->FieldSet.HardwareReference && Partner->deviceRow_) {
                    record->SetValue(Partner->FieldSet.HardwareReference,
                                     vexo::Variant(Partner->deviceRow_->GetID()), false);
                } else if (!Partner) {
                    // The other slot's reference; a lone device 2 keeps its own.
                    const bool second =
                        std::strcmp(FieldSet.HardwareReference, session_fields::kHardwareDevice2) == 0;
                    // Without a partner the other slot is marked with -1, so the session does not
                    // name a second device.
                    record->SetValue(
                        second ? session_fields::kHardwareDevice1 : session_fields::kHardwareDevice2,
                        vexo::Variant(int32_t{-1}), false);
                }
                session->Save(false, true);
            }
            if (fullReload) {
                // The old compare session's curves and notes are released before another session
                // takes its place.
                if (CDataObject* old = context->CompareSession()) {
                    old->ReleaseChildListByName(curve_fields::kTable);
                    old->ReleaseChildListByName(session_fields::kNotesList);
                }
                context->LoadCompareSession(context->FinishedSession());
                // The curve position moves along with its session: MeasuredCurve 7 becomes
                // CompareCurve 7, and the new session starts at 0.
                compare = measured;
                context->SetFinishedSession(nullptr);
                measured = 0;
                context->SelectStatistics(false);
            }
        }
        ResetCounters(false);
        if (context) {
            SessionSelection& selection = context->Selection();
            selection = SessionSelection{};
            selection.MeasuredCurve = measured;
            selection.CompareCurve = compare;
        }
        SessionChanged = true;
    } catch (...) {
    }
}

// Does not set TaskState itself; the task's own ResetTask may do so before RunTask carries on from
// there.
int CHardware::ResetTask() {
    ClearWait();
    Measuring = TeachInDone = ResultReceived = 0;
    if (Context) Context->Selection().Measuring = 0;
    CurveIndex = CurveCount = 0;
    TeachCurveCount = 0;
    CurveToggle = false;
    if (IDeviceTask* task = Task()) task->ResetTask(*this);
    return RunTask(0, 0);
}

// The session is settled before the tasks run, so their first step already works with the right
// one. With a partner, the result returned is the partner's.
int CHardware::Restart(bool forceNew) {
    if (!HoldsStationRelay()) StartStopRelay(false);
    BeginSession(forceNew);
    int result = ResetTask();
    if (Partner) result = Partner->ResetTask();
    return result;
}

void CHardware::RecalculateSession() {
    CDataObject* newest = Context ? Context->GetNewestSession() : nullptr;
    if (!newest) return;
    // Each device has its own calculator, so both have to go over the same session.
    if (calculations_) calculations_->CalculateSession(newest);
    if (Partner && Partner->calculations_) Partner->calculations_->CalculateSession(newest);
}

// ---- small questions ----

bool CHardware::IsReady() const {
    // Readiness comes from the ZEM task or else from the CCalDeviceData; a device with neither is
    // never ready.
    if (const CZemTask* zem = ZemTaskOf(*this)) return zem->Ready;
    if (const CCalDeviceData* cal = CalData()) return cal->ReadyLevel.Ready != 0;
    return false;
}

// Null for a device driven by another kind of task. The pointer leads into the task object and
// must not outlive it.
CCalDeviceData* CHardware::CalData() {
    CCalTask* cal = dynamic_cast<CCalTask*>(Task());
    return cal ? &cal->Data : nullptr;
}

const CCalDeviceData* CHardware::CalData() const { return const_cast<CHardware*>(this)->CalData(); }

// Null entries and those with Number 0 do not count: numbers 3, 0 and 7 plus a null entry give 2.
int CHardware::CountCalSessions() const {
    int n = 0;
    if (const CCalDeviceData* cal = CalData())
        for (const auto& session : cal->Sessions)
            if (session && session->Number != 0) ++n;
    return n;
}

// The first match is returned and still belongs to the session list. Id 0 can match an entry that
// CountCalSessions leaves out.
CCalSession* CHardware::FindCalSession(int32_t id) const {
    if (const CCalDeviceData* cal = CalData())
        for (const auto& session : cal->Sessions)
            if (session && session->Number == id) return session.get();
    return nullptr;
}

// ---- ILinkDevice, IEvaluatedDevice ----

LinkTransportFlags CHardware::TransportFlags() const {
    LinkTransportFlags flags;
    if (TypeEntry) {
        flags.RemoteApp = TypeEntry->RemoteApp;
        flags.Bypass = TypeEntry->Bypass;
        flags.Network = TypeEntry->Network;
        flags.Serial = TypeEntry->Serial;
        flags.ExternalCfm = TypeEntry->HostedCfm;
    }
    return flags;
}

void CHardware::MarkReply() {
    ReplySeen = 1;
    // The wait count starts again with each reply, so it measures the silence since the last one.
    WaitTicks = 0;
}

// A device in slot 2 gets its partner's link, provided the partner sits in slot 1; otherwise the
// result is null.
CDeviceLink* CHardware::FirstDeviceLink() {
    if (Slot == 1) return link_.get();
    return Partner && Partner->Slot == 1 ? Partner->link_.get() : nullptr;
}

const EvaluatedFieldNames& CHardware::GetFieldNames() const {
    // Kinds for which FieldSetSlot gives 0, such as kind 0, also end up with the device-2 names.
    return DeviceTypeTable().FieldSetSlot(DeviceType) == 1 ? DeviceOneFieldNames() : DeviceTwoFieldNames();
}

// Only a device driven by the ZEM task can be in this mode; others give false.
bool CHardware::CalibrationMode() const {
    const CZemTask* zem = ZemTaskOf(*this);
    return zem && zem->CalibrationModeOn;
}

bool CHardware::GetTempCompensation() const { return Context && Context->TempCompensation; }

}  // namespace zem

/*
 * Holds the state of one opened project: it builds the live and compare devices from the ids in a
 * project or session row, decides which session is shown, and forwards commands to the devices.
 * Opening drops the old live pair and all that may refer to it before building the new one. The
 * value getters ask GetSelectedSession first and run SelectStatistics when its answer differs from
 * statisticsSession_ or the stale flag is set. SelectStatistics points active1_ and active2_
 * either at the devices' own calculations or at statistics1_ and statistics2_. The active pointers
 * own nothing, so they must be cleared before their targets are freed.
 */
#include "zem/devices/control/session_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/caption_table.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr int32_t kReferenceForceText = 10076;
constexpr int32_t kShutHeightText = 10077;
constexpr uint32_t kMinimumBlobBytes = 600;

}  // namespace

// A blob of 1000 bytes gives a buffer of 500 words and the result 250; a missing or empty blob
// gives 300 zero words and the result 0. Callers must take the number of values from the result,
// not from the buffer's size.
int ReadBlobBuffer(CDataObject* row, const char* field, std::vector<int32_t>* buffer) {
    if (!row || !field || !buffer) return -1;
    buffer->clear();
    const DBBlob* blob = curve_blob::Find(row, field);
    const uint32_t stored = blob && blob->bytes ? blob->count : 0;
    const uint32_t n = std::max(stored, kMinimumBlobBytes);
    // (n / 2) bytes x 4 make n / 2 words: twice the room the blob needs.
    buffer->assign(n / 2, 0);
    // The test also guards the pointer: stored is 0 when there is no blob or it has no bytes.
    if (stored) curve_blob::Decode(blob->bytes, stored, buffer->data());
    return static_cast<int>(stored / 4);
}

CSessionContext::CSessionContext() : selection_(std::make_unique<SessionSelection>()) {}

CSessionContext::~CSessionContext() {
    // An exception that left a destructor would end the program, so a failed release is dropped.
    try {
        if (project_) project_->ReleaseChildListByName(session_fields::kTable);
    } catch (...) {
    }
    // The order matters. The active pointers may name calculations of either owner, and the
    // statistics were built on the live devices, so they go before those devices. Left to the
    // member order, the devices would be destroyed first.
    active1_ = active2_ = nullptr;
    selection_.reset();
    statistics1_.reset();
    statistics2_.reset();
    live1_.reset();
    live2_.reset();
    compare1_.reset();
    compare2_.reset();
}

// ---- opening ----

void CSessionContext::DropLiveDevices() {
    // The active calculations may be the devices' own or bound to them.
    active1_ = active2_ = nullptr;
    // A null marker alone is not enough: with no session selected, null would equal null and the
    // getters would keep the cleared pointers. The stale flag forces a new selection in that case
    // too.
    statisticsSession_ = nullptr;
    statisticsStale_ = true;
    statistics1_.reset();
    statistics2_.reset();
    live1_.reset();
    live2_.reset();
}

// Returns a device only when Init succeeds; otherwise the half-built one is freed here and the
// slot stays empty, which the users of live1_ and compare1_ have to expect.
std::unique_ptr<CHardware> CSessionContext::MakeDevice(int32_t id, int32_t slot, IDeviceView* view) {
    auto device = std::make_unique<CHardware>();
    if (!device->Init(id, -1, this, view, slot)) return nullptr;
    return device;
}

// A null row yields id 0, which still goes through Init, so its result alone decides whether there
// is a device.
std::unique_ptr<CHardware> CSessionContext::MakeDevice(CDataObject* row, const char* field, int32_t slot,
                                                       IDeviceView* view) {
    const int32_t id = row ? RecordInt(row->GetRecord(), field) : 0;
    return MakeDevice(id, slot, view);
}

// Device 1 alone decides, and without it the bar is hidden. Call this after live1_ has been built,
// or it shows the state of the empty slot.
void CSessionContext::ShowMotorBarFor() {
    if (!view_) return;
    const bool show = live1_ && live1_->TypeEntry && live1_->TypeEntry->MotorBar;
    view_->ShowMotorBar(show);
}

void CSessionContext::OpenProject(CDataObject* project, DBChildren* devices, IDeviceView* view) {
    try {
        // Only two nulls mean a rebuild. With just one null the earlier project and list stay, but
        // the selection is reset as for a newly opened project.
        const bool rebuild = !project && !devices;
        if (project && devices) {
            project_ = project;
            devices_ = devices;
        }
        if (view) view_ = view;
        if (rebuild) {
            // Same project, new devices: what was measured stays.
            selection_->ClearRelay();
        } else {
            *selection_ = SessionSelection{};
        }
        // Must come before the new devices are assigned, since the assignment would free the old
        // ones while calculations still refer to them.
        DropLiveDevices();
        if (project_) {
            live1_ = MakeDevice(project_, "HardwareDevice1", 1, view_);
            live2_ = MakeDevice(project_, "HardwareDevice2", 2, view_);
        }
        // Linked only after both devices exist. The links are plain pointers without ownership,
        // and a missing device leaves null in its partner.
        if (live1_) live1_->Partner = live2_.get();
        if (live2_) live2_->Partner = live1_.get();
        TempCompensation = project_ && RecordInt(project_->GetRecord(), "TempCompensation") != 0;
        AreaMode = project_ && RecordInt(project_->GetRecord(), "CalcAreas") != 0;
        const int32_t period = project_ ? RecordInt(project_->GetRecord(), "ComTimeOut") : 0;
        // A missing, zero or negative "ComTimeOut" gives the default: 0 becomes 250 ms, while 100
        // stays 100.
        PollPeriodMs = period > 0 ? period : kDefaultPollPeriodMs;
        ShowMotorBarFor();
    } catch (...) {
    }
}

void CSessionContext::OpenDeviceByType(int32_t deviceType, DBChildren* devices, IDeviceView* view) {
    try {
        devices_ = devices;
        if (view) view_ = view;
        *selection_ = SessionSelection{};
        DropLiveDevices();
        CDataObject* row = devices ? FindChildWithDeviceType(devices, deviceType) : nullptr;
        if (row) {
            auto device = std::make_unique<CHardware>();
            // live1_ takes the device only after a successful Init, so it is either usable or
            // null. Slot 2 stays empty in this mode.
            if (device->Init(row->GetID(), deviceType, this, view_, 1)) live1_ = std::move(device);
        }
        ShowMotorBarFor();
    } catch (...) {
    }
}

void CSessionContext::LoadCompareSession(CDataObject* session) {
    try {
        compareSession_ = session;
        if (session) {
            session->Load(true, 0, true, false);
            // Curve indexes count from 1, so 1 selects the first curve and 0 below means none.
            selection_->CompareCurve = 1;
        } else {
            selection_->CompareCurve = 0;
        }
        compare1_.reset();
        compare2_.reset();
        if (!session) return;
        // The compare devices get no view, unlike the live pair.
        compare1_ = MakeDevice(session, "HardwareDevice1", 1, nullptr);
        compare2_ = MakeDevice(session, "HardwareDevice2", 2, nullptr);
    } catch (...) {
    }
}

// ---- sessions ----

CDataObject* CSessionContext::GetNewestSession() {
    // The found row is cached. While the list is empty nothing is cached, so each call looks
    // again. List positions count from 1: with 5 sessions the newest is GetItem(5).
    if (!newestSession_ && project_) {
        DBChildren* sessions = project_->GetChildListByName(session_fields::kTable);
        const int n = sessions ? sessions->GetCount() : 0;
        if (n > 0) newestSession_ = sessions->GetItem(n);
    }
    return newestSession_;
}

void CSessionContext::SetNewestSession(CDataObject* session, bool begunHere) {
    newestSession_ = session;
    if (!session || !begunHere) return;
    const int32_t id = session->GetID();
    // Ids are kept rather than row pointers, each once and only when positive. GetUnsavedSession
    // deletes a session at shutdown only if its id is in this list.
    if (id > 0 && std::find(begun_.begin(), begun_.end(), id) == begun_.end()) begun_.push_back(id);
}

bool CSessionContext::IsOwnUnsavedSession(CDataObject* session) const {
    if (!session || SavedCurveCount > 0 || selection_->NewSessionCurves > 0) return false;
    return std::find(begun_.begin(), begun_.end(), session->GetID()) != begun_.end();
}

CDataObject* CSessionContext::GetPreviousSession() {
    if (!project_) return nullptr;
    CDataObject* newest = GetNewestSession();
    const int i = newest ? newest->GetIndexInParent() : 0;
    // The index counts from 1: at 4 the result is row 3, while 1 has no predecessor and 0 means
    // there is no newest session.
    if (i < 2) return nullptr;
    DBChildren* sessions = newest->GetOwningList();
    return sessions ? sessions->GetItem(i - 1) : nullptr;
}

CDataObject* CSessionContext::GetSelectedSession() {
    try {
        CDataObject* selected;
        const bool measuring = IsMeasuring();
        // While measuring, the newest session wins over all else. Otherwise the finished session
        // comes first, then the compare session, then the newest.
        if (measuring || !finishedSession_)
            selected = (!compareSession_ || measuring) ? GetNewestSession() : compareSession_;
        else
            selected = finishedSession_;
        // The view is told only about a change. The value getters call this often, and without the
        // test each call would refresh the captions.
        if (view_ && view_->SelectedSession() != selected) {
            view_->SetSelectedSession(selected);
            view_->RefreshDeviceCaptions();
        }
        return selected;
    } catch (...) {
        return nullptr;
    }
}

CDataObject* CSessionContext::GetUnsavedSession(int mode, bool keepPending) {
    CDataObject* candidate;
    if (SavePending) {
        candidate = finishedSession_;
        // Unless keepPending is set, the call uses up the flag, and the next one considers the
        // newest session instead of the finished one.
        if (!keepPending) SavePending = 0;
    } else {
        candidate = GetNewestSession();
    }
    // With 5 new curves and 3 saved the candidate is returned; with 5 saved and no more than 5
    // finished the result is null. Once either count is above zero, the deletion below is out of
    // reach.
    const int32_t curves = selection_->NewSessionCurves;
    if (curves > 0 || FinishedCurveCount > 0)
        return (SavedCurveCount < curves || SavedCurveCount < FinishedCurveCount) ? candidate : nullptr;
    if (mode == kUnsavedAtShutdown && candidate) {
        // Only a session that this run began and that holds no measured curve
        // goes, with the one row the teach-in prepares for the first crimp; a
        // stored one, or one with more rows, stays whatever the counters say.
        const int32_t id = candidate->GetID();
        const bool begunHere = std::find(begun_.begin(), begun_.end(), id) != begun_.end();
        if (begunHere && SavedCurveCount <= 0 &&
            candidate->GetChildRowCountByName(curve_fields::kTable) <= 1) {
            try {
                // References to the row are cleared before Delete, because they would otherwise
                // outlive it.
                if (candidate == newestSession_) newestSession_ = nullptr;
                if (candidate == finishedSession_) finishedSession_ = nullptr;
                if (candidate == compareSession_) LoadCompareSession(nullptr);
                // Runs after the lines above so that it cannot choose the candidate again. Passing
                // true keeps it from calling GetNewestSession, which would find the row still in
                // the list and cache it again.
                if (candidate == statisticsSession_) SelectStatistics(true);
                if (view_ && view_->SelectedSession() == candidate) view_->SetSelectedSession(nullptr);
                begun_.erase(std::remove(begun_.begin(), begun_.end(), id), begun_.end());
                candidate->Delete(true);
            } catch (...) {
            }
        }
    }
    return nullptr;
}

// Chooses the session to evaluate: the finished one, else the compare one, and neither while
// measuring. With none chosen the devices' own calculations are shown; otherwise new ones are
// computed from the stored session.
void CSessionContext::SelectStatistics(bool keepMarker) {
    try {
        statisticsStale_ = false;
        statisticsSession_ = nullptr;
        const bool measuring = IsMeasuring();
        if (!measuring && finishedSession_)
            statisticsSession_ = finishedSession_;
        else if (compareSession_ && !measuring)
            statisticsSession_ = compareSession_;
        if (!statisticsSession_) {
            // Live mode: each device's own evaluation; an absent device has none.
            active1_ = live1_ ? live1_->GetCalculations() : nullptr;
            active2_ = live2_ ? live2_->GetCalculations() : nullptr;
            statistics1_.reset();
            statistics2_.reset();
        } else {
            active1_ = active2_ = nullptr;
            statistics1_.reset();
            statistics2_.reset();
            if (live1_) {
                statistics1_ = std::make_unique<CCalculations>(live1_.get());
                statistics1_->CalculateSession(statisticsSession_);
            }
            if (live2_) {
                statistics2_ = std::make_unique<CCalculations>(live2_.get());
                statistics2_->CalculateSession(statisticsSession_);
            }
            active1_ = statistics1_.get();
            active2_ = statistics2_.get();
        }
        // In live mode the newest session serves as marker, so that the getters find it equal to
        // the selected session and do not select again on every call.
        if (!statisticsSession_ && !keepMarker) statisticsSession_ = GetNewestSession();
        for (CCalculations* active : {active1_, active2_}) {
            if (!active) continue;
            active->CreateTrends(true);
            active->UpdateTrends();
        }
    } catch (...) {
    }
}

void CSessionContext::EndStatisticTrends() {
    if (!TrendsWanted) return;
    TrendsWanted = false;
    for (CCalculations* active : {active1_, active2_})
        if (active) active->DeleteTrends();
}

// A full run first recalculates the whole project once per live device with temporary
// calculations, then updates the ones being shown. A quick run does only the update.
void CSessionContext::RecalculateStatistics(bool quick) {
    try {
        CHardware* devices[2] = {live1_.get(), live2_.get()};
        CCalculations* actives[2] = {active1_, active2_};
        for (int i = 0; i < 2; ++i) {
            if (!quick && devices[i] && project_) {
                CCalculations whole(devices[i]);
                whole.RecalculateProject(project_);
            }
            if (actives[i]) actives[i]->Update(true, false, true);
        }
    } catch (...) {
    }
}

// ---- values ----

CHardware* CSessionContext::GetHardware(unsigned kind) {
    CHardware* live;
    CHardware* compare;
    if (kind == kValueForce1 || kind == kValueHeight1 || kind == kValueForceWay1) {
        live = live1_.get();
        compare = compare1_.get();
    } else if (kind == kValueForce2) {
        live = live2_.get();
        compare = compare2_.get();
    } else {
        return nullptr;
    }
    // The null test matters: without a compare session and with nothing selected, null would equal
    // null and the compare slot would be returned. There is no fallback to the live device when
    // the compare one is missing.
    if (compareSession_ && GetSelectedSession() == compareSession_) return compare;
    return live;
}

CCalculations* CSessionContext::GetCalculations(unsigned kind) {
    try {
        // This may replace both active pointers, so a pointer from an earlier call must not be
        // kept across this one.
        if (GetSelectedSession() != statisticsSession_ || statisticsStale_) SelectStatistics(false);
        if (kind == kValueForce1 || kind == kValueHeight1 || kind == kValueForceWay1) return active1_;
        if (kind == kValueForce2) return active2_;
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Negative kinds are refused before the cast, which would turn them into large unsigned numbers.
// Kind 4 shares the force series of device 1.
CStatisticSeries* CSessionContext::GetSeries(int kind) {
    CCalculations* calculations = kind < 0 ? nullptr : GetCalculations(static_cast<unsigned>(kind));
    if (!calculations) return nullptr;
    return kind == kValueHeight1 ? calculations->GetHeightSeries() : calculations->GetForceSeries();
}

// The passed text survives only for kind 4; kinds 0, 1 and 2 replace it from the caption table. A
// device without a type entry gives empty brackets, as in "abc  []".
std::string CSessionContext::GetValueCaption(int kind, const std::string& text) {
    CHardware* device = kind < 0 ? nullptr : GetHardware(static_cast<unsigned>(kind));
    if (!device) return std::string();
    std::string caption = text;
    if (kind == kValueForce1 || kind == kValueForce2)
        caption = CaptionText(kReferenceForceText);
    else if (kind == kValueHeight1)
        caption = CaptionText(kShutHeightText);
    caption += "  [";
    caption += device->TypeEntry ? TextOrEmpty(device->TypeEntry->LongName) : "";
    caption += "]";
    return caption;
}

bool CSessionContext::GetCorrelation(double* percent) {
    try {
        if (!percent || !live1_ || !live2_) return false;
        if (GetSelectedSession() != statisticsSession_ || statisticsStale_) SelectStatistics(false);
        const CStatisticSeries* a = active2_ ? active2_->GetForceSeries() : nullptr;
        const CStatisticSeries* b = active1_ ? active1_->GetForceSeries() : nullptr;
        if (!a || !b) return false;
        // The callback for the sample pairs is left empty, as only the coefficient is needed: 0.5
        // is reported as 50 percent.
        const double r = SameCurveCorrelation(*b, *a, [](const StatisticSample&, const StatisticSample&) {});
        *percent = r * 100.0;
        return true;
    } catch (...) {
        return false;
    }
}

// ---- state questions ----

bool CSessionContext::IsMeasuring() const {
    return selection_->Measuring || (live1_ && live1_->TeachInDone) || (live2_ && live2_->TeachInDone);
}

bool CSessionContext::IsAnyDeviceActive() const {
    for (const CHardware* d : {live1_.get(), live2_.get()})
        if (d && (d->Measuring || d->TeachInDone)) return true;
    return false;
}

// Reads the devices' Measuring flags, whereas IsMeasuring reads their TeachInDone flags and the
// selection.
bool CSessionContext::IsTeachInDone() const {
    return (live1_ && live1_->Measuring) || (live2_ && live2_->Measuring);
}

bool CSessionContext::AnyDeviceReady() const {
    return (live1_ && live1_->IsReady()) || (live2_ && live2_->IsReady());
}

// ---- device commands ----

CHardware* CSessionContext::CommandDevice() const { return live1_ ? live1_.get() : live2_.get(); }

void CSessionContext::CheckDevicesAlive() {
    if (live1_) live1_->CheckResponseTimeout();
    if (live2_) live2_->CheckResponseTimeout();
}

void CSessionContext::SwitchOffDevices() {
    CHardware* first = CommandDevice();
    if (!first) return;
    // The relay is stopped before either device is switched off.
    first->StartStopRelay(false);
    first->SwitchOff(false);
    if (first->Partner) first->Partner->SwitchOff(false);
}

void CSessionContext::SetFirstDeviceEnabled(bool newSession) {
    if (CHardware* first = CommandDevice()) first->ApplyEnableState(newSession);
}

void CSessionContext::StartNewSession(bool forceNew) {
    if (CHardware* first = CommandDevice()) first->Restart(forceNew);
}

void CSessionContext::StepRelay() {
    if (CHardware* first = CommandDevice()) first->RelayStep();
}

// Device 2 is used only when it holds the station relay. StopRelay makes the same choice; change
// both together, or start and stop could reach different devices.
void CSessionContext::StartRelay() {
    if (live2_ && live2_->HoldsStationRelay())
        live2_->StartStopRelay(true);
    else if (live1_)
        live1_->StartStopRelay(true);
}

void CSessionContext::StopRelay() {
    if (live2_ && live2_->HoldsStationRelay())
        live2_->StartStopRelay(false);
    else if (live1_)
        live1_->StartStopRelay(false);
}

}  // namespace zem

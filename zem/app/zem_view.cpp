/*
 * Ties the display, the measuring devices and the child windows to the project database.
 * ShowProject begins a transaction; serviced telegrams and timer ticks then pass through
 * StoreMeasuredCurves to CommitCheckpoint, which stores unsaved curves, commits and begins the
 * next transaction. A separate record names the sessions whose stored curves the user has not
 * saved, and OfferKeptSessions asks about them when a project is shown again. Suspended timers
 * mark an external database, for which nothing is committed. Child windows sit in a table of
 * slots, through which redraws and new data are passed on to the open ones.
 */
#include "zem/app/zem_view.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas.h"
#include "platform/debug_sink.h"
#include "platform/ui_dispatcher.h"
#include "platform/window_messages.h"
#include "zem/app/app_frame.h"
#include "zem/app/program_objects.h"
#include "zem/app/session_dialogs.h"
#include "zem/app/wait_cursor.h"
#include "zem/charts/chart_windows.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/charts/visible_curves.h"
#include "zem/db/database.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/comm/serial_mfc.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/calculations.h"
#include "zem/ui/command_ids.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

constexpr int kShowFlags = CDisplay::kRedrawAllFlags;
constexpr int kSelectCurveFlags = CDisplay::kCurveStepFlags;
constexpr int kStatisticWindowFlags = CDisplay::kChartWindowFlags;
constexpr int kExtDeviceText = 10112;  // "ext. Device"
constexpr int kZemDeviceText = 10121;  // "ZEM Device"

// Uses the language text when there is no device, no type entry or no name in it, so the
// placeholders get a text even without hardware.
std::string TypeName(const CHardware* device, int fallbackText) {
    if (device && device->TypeEntry && device->TypeEntry->Name) return device->TypeEntry->Name;
    return g_languageStore.GetText(fallbackText);
}

// The edges do not count as inside: with left 10 and right 20, x must lie from 11 to 19.
bool Inside(const vexo::Rect& r, int x, int y) {
    return x > r.left && x < r.right && y > r.top && y < r.bottom;
}

}  // namespace

// Turns a click on the run chart into a curve number, with 0 for no curve. Suppose 20 curves, 10
// visible, the last shown being 20, and bars 10 pixels wide from x0 = 100. A click at x = 135
// falls into the fourth slot; the formula gives 14, which is the fourth of the curves 11 to 20.
int StripCurveAt(const std::array<vexo::Rect, 3>& rects, int x, int y, int n, int c, int v) {
    if (v <= 0 || n <= 0) return 0;
    const int last = RunChartCurves(n, c, v).last;
    // The bars' own slots, so that a click anywhere on a bar picks its curve.
    const RunChartBars bars = RunChartBarsIn(rects[0].left, rects[0].right, v);
    for (const vexo::Rect& r : rects) {
        // A band of 15 pixels at the top and bottom of each area does not react: with top 100 and
        // bottom 200, y must lie from 116 to 184. The horizontal limits come from the first area
        // and hold for all three.
        if (!(bars.x0 < x && x < bars.x1 && r.top + 15 < y && y < r.bottom - 15)) continue;
        const int index = static_cast<int>(last - (v - (x - bars.x0) / bars.step) + 1);
        // Right of the newest curve the formula runs one past it.
        return index > 0 ? std::min(index, n) : 0;
    }
    return 0;
}

CZEMView::CZEMView(CZEMApp* app, vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher,
                   IPlotWindow* window, CMessageSlot::Factory messageFactory)
    : app_(app),
      timers_(timers),
      dispatcher_(dispatcher),
      relay_(std::make_unique<vexo::UiRelay>(dispatcher)),
      window_(window),
      messages_(std::move(messageFactory)) {
    // The application reaches the view through this pointer. The destructor clears it only if it
    // still points to this view.
    if (app_) app_->m_view = this;
}

CZEMView::~CZEMView() {
    // The windows were made with references to this view and its display, so they must go while
    // both still exist.
    for (int slot = 0; slot < kViewWindowSlots; ++slot) CloseSlot(static_cast<ViewWindowSlot>(slot));
    if (sync_) sync_->Destroy();
    if (app_ && app_->m_view == this) app_->m_view = nullptr;
}

void CZEMView::OnCreate(int width, int height) {
    display_.Init(this, width, height);
    display_.ResetCanvasesAndTimers();
}

// ---- projects ----

CDBDatabase* CZEMView::Database() const { return app_ ? app_->database : nullptr; }

void CZEMView::BeginTransaction() {
    if (CDBDatabase* db = Database()) db->BeginTransaction();
}

// Does nothing without a database or outside a transaction, so callers need not know whether one
// is open.
void CZEMView::CommitTransaction() {
    CDBDatabase* db = Database();
    if (db && db->InTransaction()) db->CommitTransaction();
}

void CZEMView::ShowProject(CDataObject* project, CDataObject* session, CDataObject* rootRow) {
    CWaitCursor wait;
    const bool external = app_ && app_->m_externalDatabase;
    // Besides stopping the timers this serves as the mark of a database that is only viewed:
    // StoreMeasuredCurves, CommitCheckpoint and Shutdown test it before they write anything.
    display_.SetTimersSuspended(external);
    // Everything measured while the project is shown is written inside this
    // transaction; each measured curve is committed soon after it arrives.
    if (!external) {
        BeginTransaction();
        CDBDatabase* db = Database();
        unsaved_.SetDatabasePath(db && db->GetEngineType() == DBEngineSqlite ? db->GetDisplayName() : "");
        // Comes before the display opens the project, because the answers can delete sessions. The
        // session to be compared is passed by address, so that it can be set to null if it is one
        // of those.
        OfferKeptSessions(project, &session);
    }
    display_.OpenProject(project, rootRow);
    display_.SetProjectOpen(1);
    CSessionContext* context = display_.Context();
    // Compared with the newest session that holds a measured curve, never an empty one.
    if (session && !HasMeasuredCurve(session)) session = nullptr;
    if (!session && context) session = NewestSessionWithCurves(project);
    display_.LoadCompareSession(session);
    RefreshDeviceCaptions();
    LoadPrintLogo();
    if (context) {
        if (!external) context->SetFirstDeviceEnabled(true);
        // The flag lives in the context, so the statistics are selected once for it and a later
        // call does not override what has been chosen since.
        if (!context->StatisticsChosen) {
            context->StatisticsChosen = true;
            context->SelectStatistics(false);
        }
    }
    display_.Update(kShowFlags);
}

// Opens the devices of the shown project again without loading another compare session. The number
// of the compared curve is put back afterwards, and the context is fetched anew because opening
// may have replaced it.
void CZEMView::ReopenProjectDevices() {
    CWaitCursor wait;
    CSessionContext* context = display_.Context();
    const int32_t compare = context ? context->Selection().CompareCurve : 0;
    display_.OpenProject();
    context = display_.Context();
    if (context) context->Selection().CompareCurve = compare;
    RefreshDeviceCaptions();
    if (context) {
        if (!(app_ && app_->m_externalDatabase)) context->SetFirstDeviceEnabled(false);
        if (!context->StatisticsChosen) {
            context->StatisticsChosen = true;
            context->SelectStatistics(false);
        }
    }
    display_.Update(kShowFlags);
}

// Shows a device with no project behind it, so the project flag is 0 and there is no session to
// compare with. Transaction and timers follow the same rule as in ShowProject.
void CZEMView::OpenDeviceWithoutProject(int deviceType) {
    CWaitCursor wait;
    const bool external = app_ && app_->m_externalDatabase;
    display_.SetTimersSuspended(external);
    // The device's measurements are written inside this transaction, as a project's are.
    if (!external) BeginTransaction();
    display_.OpenDeviceByType(deviceType, app_ ? app_->m_rootRow : nullptr);
    display_.SetProjectOpen(0);
    display_.LoadCompareSession(nullptr);
    RefreshDeviceCaptions();
    LoadPrintLogo();
    if (CSessionContext* context = display_.Context(); context && !external)
        context->SetFirstDeviceEnabled(true);
    display_.Update(kShowFlags);
}

void CZEMView::RecalculateStatistics(bool quick) {
    CSessionContext* context = display_.Context();
    if (!context) return;
    CWaitCursor wait;
    context->RecalculateStatistics(quick);
    // The new results are committed before the display is redrawn, together with measured curves
    // that are still unsaved.
    CommitCheckpoint();
    ReloadUnitCaptions();
    display_.Update(kShowFlags);
}

void CZEMView::LoadPrintLogo() {
    // Dropped first, so that a project without a logo, or with one that cannot be loaded, does not
    // print the previous picture. printLogo_ is set only after a successful load and points into
    // printLogoPicture_.
    printLogoPicture_.Free();
    printLogo_ = nullptr;
    CDataObject* root = app_ ? app_->m_rootRow : nullptr;
    CDataRecord* record = root ? root->GetRecord() : nullptr;
    if (!record || !record->HasField("PrintLogo")) return;
    std::string name = record->GetString("PrintLogo");
    if (name.empty()) return;
    // Stored with the Windows separator.
    for (char& c : name)
        if (c == '\\') c = '/';
    // The stored name is relative to the program folder: "img\logo.bmp" is loaded as
    // "img/logo.bmp" below it. A record found above implies that app_ is set.
    if (printLogoPicture_.LoadFromFile(app_->m_programFolder + name)) printLogo_ = &printLogoPicture_;
}

// What the project-close command does: whoever closes the shown project
// leaves the logo page on the screen and the motor bar hidden.
void CZEMView::CloseProject() { OnProjectClose(); }

void CZEMView::SetMainWindowTitle(const std::string& title) {
    title_ = title;
    if (app_ && app_->m_frame) app_->m_frame->SetMainWindowTitle(title_);
}

namespace {

// Both lists in one, the smaller saved count where a session is in both.
std::vector<UnsavedSessionEntry> Merged(std::vector<UnsavedSessionEntry> a,
                                        const std::vector<UnsavedSessionEntry>& b) {
    // Sessions are matched by ID. If one list holds session 7 with 5 saved curves and the other
    // holds it with 3, the result says 3: too small a count makes the program ask about too many
    // curves, too large a one would pass unsaved curves off as saved.
    for (const UnsavedSessionEntry& e : b) {
        auto same = std::find_if(a.begin(), a.end(),
                                 [&](const UnsavedSessionEntry& x) { return x.sessionId == e.sessionId; });
        if (same == a.end())
            a.push_back(e);
        else
            same->savedCurves = std::min(same->savedCurves, e.savedCurves);
    }
    return a;
}

// The sessions of the context with measured curves the user has not saved,
// each with the number of its curves that are saved.
std::vector<std::pair<CDataObject*, int32_t>> UnsavedRows(CSessionContext& context) {
    std::vector<std::pair<CDataObject*, int32_t>> rows;
    if (!context.Project()) return rows;
    CDataObject* finished = context.FinishedSession();
    // While a finished session waits for its save, the saved count is its own.
    const bool finishedWaits = finished && context.FinishedCurveCount > 0;
    if (finishedWaits && context.FinishedCurveCount > context.SavedCurveCount)
        rows.emplace_back(finished, context.SavedCurveCount);
    CDataObject* newest = context.GetNewestSession();
    // The context has a single saved count for two possible sessions. With a finished session of
    // 12 curves, 8 of them saved, and 3 curves in the newest session, the result is the finished
    // one with 8 and the newest one with 0.
    const int32_t saved = finishedWaits ? 0 : context.SavedCurveCount;
    // A session that is both finished and newest is not judged a second time here. Equal counts
    // mean that there is nothing unsaved.
    if (newest && newest != finished && context.Selection().NewSessionCurves > saved)
        rows.emplace_back(newest, saved);
    return rows;
}

// Deletes the curves of the list from the newest back until keep remain.
void DeleteCurvesAfter(DBChildren* curves, int keep) {
    while (curves && curves->GetCount() > keep) {
        // The count is read again on each pass, since a deletion shortens the list. If it did not
        // shrink, the same row would be tried without end, so the loop stops.
        const int count = curves->GetCount();
        CDataObject* newest = curves->GetItem(count);
        if (newest) newest->Delete(true);
        if (curves->GetCount() == count) break;  // a row the database kept
    }
}

}  // namespace

std::vector<UnsavedSessionEntry> CZEMView::UnsavedSessions() {
    // Starts with the sessions of other projects that OfferKeptSessions set aside. Without them,
    // rewriting the record for this project would lose their entries.
    std::vector<UnsavedSessionEntry> entries = keptElsewhere_;
    CSessionContext* context = display_.Context();
    if (!context) return entries;
    std::vector<UnsavedSessionEntry> own;
    for (const auto& [row, saved] : UnsavedRows(*context))
        if (const int32_t id = row->GetID(); id > 0) own.push_back({id, saved});
    return Merged(entries, own);
}

// Called with false after devices were serviced and with true from the timers. The first kind
// reports a change if there are unsaved curves; in both cases curveStore_ decides whether a commit
// is due now.
void CZEMView::StoreMeasuredCurves(bool tick) {
    if (display_.TimersSuspended() || display_.IsClosing() || !Database()) return;
    CSessionContext* context = display_.Context();
    if (!context) return;
    if (!tick && !UnsavedRows(*context).empty()) curveStore_.Changed();
    if (curveStore_.CommitDue(tick)) CommitCheckpoint();
}

// The common way to commit while a project is shown: write the unsaved curves, widen the record,
// commit, begin the next transaction, narrow the record. The order matters, because the record is
// kept apart from the transaction and must fit the file even if the program ends between two
// steps.
void CZEMView::CommitCheckpoint() {
    if (display_.TimersSuspended()) return;
    CDBDatabase* db = Database();
    if (!db) return;
    // Every commit takes the measured curves along that the user has not saved.
    if (CSessionContext* context = display_.Context())
        for (const auto& [row, saved] : UnsavedRows(*context))
            if (!CCurveStore::Write(row)) vexo::DebugOutput("zem: measured curves not stored\n");
    // Before the commit the record names every session of which the file may
    // then hold unsaved curves; after it, exactly those that it holds.
    const std::vector<UnsavedSessionEntry> now = UnsavedSessions();
    // Example: the record names session 4 and now only session 9 has unsaved curves. It names 4
    // and 9 until the commit is done and only 9 afterwards. An end in between leaves a name too
    // many, never one too few.
    const std::vector<UnsavedSessionEntry> before = Merged(unsaved_.Current(), now);
    if (before != unsaved_.Current()) unsaved_.Write(before);
    CommitTransaction();
    curveStore_.Committed();
    // Begun at once, so that the next measurements are again written inside a transaction.
    BeginTransaction();
    if (now != unsaved_.Current()) unsaved_.Write(now);
}

bool CZEMView::HasMeasuredCurve(CDataObject* session) {
    const int count = session ? session->GetChildRowCountByName(curve_fields::kTable) : 0;
    // No row means no curve, and two or more rows mean measured ones. Only a single row has to be
    // looked at more closely.
    if (count != 1) return count > 1;
    // One row: a crimp, or only the row prepared for the first one.
    DBChildren* curves = session->GetChildListByName(curve_fields::kTable, 1);
    CDataRecord* row = curves && curves->GetItem(1) ? curves->GetItem(1)->GetRecord() : nullptr;
    for (const char* peak : {curve_fields::kMaxForce, curve_fields::kMaxTORVAForce}) {
        if (!row || !row->HasField(peak)) continue;
        // Either peak is enough: the row counts as measured if one of the two fields exists,
        // converts to a number and is not zero.
        vexo::Variant v = row->GetValue(peak);
        if (v.ChangeType(vexo::VT_R8) && v.dblVal != 0.0) return true;
    }
    return false;
}

CDataObject* CZEMView::NewestSessionWithCurves(CDataObject* project) {
    DBChildren* sessions = project ? project->GetChildListByName(session_fields::kTable) : nullptr;
    // Runs from the end of the list towards row 1, so the first session that qualifies is the
    // newest. The result is null if none holds a measured curve.
    for (int i = sessions ? sessions->GetCount() : 0; i >= 1; --i)
        if (CDataObject* session = sessions->GetItem(i); HasMeasuredCurve(session)) return session;
    return nullptr;
}

// Goes through the recorded sessions and asks about those of this project that still hold more
// curves than were saved. Saved sessions are done with; refused ones lose their unsaved curves, or
// go entirely if nothing of them was saved. Entries that cannot be settled now are kept in
// keptElsewhere_, which UnsavedSessions adds to the record again.
void CZEMView::OfferKeptSessions(CDataObject* project, CDataObject** shown) {
    keptElsewhere_.clear();
    const std::vector<UnsavedSessionEntry> entries = unsaved_.Read();
    if (entries.empty() || !app_) return;
    DBChildren* sessions = project ? project->GetChildListByName(session_fields::kTable) : nullptr;
    for (const UnsavedSessionEntry& e : entries) {
        CDataObject* session = sessions ? sessions->GetItemByID(e.sessionId) : nullptr;
        if (!session) {
            keptElsewhere_.push_back(e);  // another project's
            continue;
        }
        DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
        // Nothing beyond the saved curves is left in the file, so there is nothing to ask and the
        // entry is dropped.
        if (!curves || curves->GetCount() <= e.savedCurves) continue;
        CSaveSession dialog(*app_);
        dialog.m_session = session;
        dialog.m_savedCurves = e.savedCurves;
        dialog.m_measurementStopped = 1;
        RunSaveDialog(dialog);
        if (!dialog.m_cancelled) continue;
        if (endedBySignal_) {
            keptElsewhere_.push_back(e);  // not saved: the next start offers it again
        } else if (e.savedCurves <= 0) {
            // ShowProject goes on with this pointer after the return, so it must not name a row
            // that is about to be deleted.
            if (*shown == session) *shown = nullptr;
            session->Delete(true);
        } else {
            // With 5 saved curves out of 8 the newest 3 are removed and the session stays.
            DeleteCurvesAfter(curves, e.savedCurves);
            session->Save(false, true);
        }
    }
    // Makes the answers permanent and brings the record up to date, so that settled sessions are
    // not offered again.
    CommitCheckpoint();
}

void CZEMView::RunSaveDialog(CSaveSession& dialog) {
    // The flag is tested before and after the dialog, because the signal can also arrive while the
    // dialog is open. The callers check it once more before they discard anything.
    if (!endedBySignal_) DialogHost().DoModal(dialog);
    // Ending on a signal nobody answers the dialog, and no measured curve is
    // given up for it: the session is saved as OK would save it.
    if (dialog.m_cancelled && endedBySignal_ && !dialog.SaveAsProposed())
        vexo::DebugOutput("zem: the session could not be saved at the end\n");
}

// Saves or discards the unsaved part of one session, chosen by the context according to the mode.
// The menu command saves in the middle of a measurement, while the other modes end it. Without an
// unsaved session nothing happens, and no dialog appears.
void CZEMView::SaveSession(int mode) {
    CSessionContext* context = display_.Context();
    if (!context || !app_) return;
    CDataObject* session = context->GetUnsavedSession(mode, false);
    if (!session) return;
    const bool menuSave = mode == CSessionContext::kUnsavedForSave;
    CSaveSession dialog(*app_);
    dialog.m_session = session;
    dialog.m_savedCurves = context->SavedCurveCount;
    dialog.m_measurementStopped = menuSave ? 0 : 1;
    // Asked before the dialog opens, since crimps measured meanwhile can start another session and
    // change which one is newest.
    const bool newest = session == context->GetNewestSession();
    RunSaveDialog(dialog);
    if (!dialog.m_cancelled) {
        display_.Update(kUpdateState);
        if (menuSave) {
            // Measuring goes on: the next save starts after what is stored now.
            context->SavedCurveCount = session->GetChildRowCountByName(curve_fields::kTable);
        } else {
            // The measurement is over, so both counts start at zero for the next session. Left as
            // they were, they would be taken for counts of the newest session in UnsavedRows.
            context->SavedCurveCount = 0;
            context->FinishedCurveCount = 0;
            // The measurement of the newest session ends saved: none of its curves is new any more.
            if (newest) context->Selection().NewSessionCurves = 0;
        }
        CommitCheckpoint();
    } else if (!menuSave && !endedBySignal_) {
        // Refusing the save at the end of a measurement gives up its unsaved curves. Cancelling
        // the menu save changes nothing, and after a signal the curves stay for the next start.
        DiscardUnsavedCurves(*context, session);
        context->FinishedCurveCount = 0;
        context->SetFinishedSession(nullptr);
        // What is left of the session is what was saved.
        if (newest) context->Selection().NewSessionCurves = 0;
        CommitCheckpoint();
    }
    UpdateCommandStates();
}

// Takes back what was measured since the last save. SavedCurveCount decides how much that is: with
// 0 the whole session is deleted, otherwise only the curves after that number.
void CZEMView::DiscardUnsavedCurves(CSessionContext& context, CDataObject* session) {
    if (context.SavedCurveCount <= 0) {
        // Nothing of it was saved: the whole session goes, and nothing may point at it afterwards.
        if (context.GetNewestSession() == session) context.SetNewestSession(nullptr, false);
        if (context.FinishedSession() == session) context.SetFinishedSession(nullptr);
        if (context.CompareSession() == session) display_.LoadCompareSession(nullptr);
        if (selectedSession_ == session) selectedSession_ = nullptr;
        // Finds the newest other session in the same list, and null if there is none. The
        // statistics of both devices move to it.
        CDataObject* remaining = nullptr;
        if (DBChildren* sessions = session->GetOwningList())
            for (int i = sessions->GetCount(); i >= 1 && !remaining; --i)
                if (sessions->GetItem(i) != session) remaining = sessions->GetItem(i);
        // The calculations keep a pointer to their session, so they are moved over before the row
        // is deleted.
        for (CHardware* device : {context.GetFirstDevice(), context.GetSecondDevice()}) {
            CCalculations* calculations = device ? device->GetCalculations() : nullptr;
            if (calculations && calculations->GetSession() == session)
                calculations->CalculateSession(remaining);
        }
        session->Delete(true);
        context.SelectStatistics(true);
        return;
    }
    DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
    if (!curves || curves->GetCount() <= context.SavedCurveCount) return;
    // At least one curve was saved, so curve 1 is certain to remain. The display turns to it
    // before the later rows go and so does not show a deleted one.
    context.Selection().MeasuredCurve = 1;
    display_.Update(kUpdateAll);
    {
        CWaitCursor wait;
        // With 12 curves and 8 saved, curves 12, 11, 10 and 9 are deleted in this order.
        DeleteCurvesAfter(curves, context.SavedCurveCount);
    }
    // Cleared only now, because the deletion above still needs the count.
    context.SavedCurveCount = 0;
    session->Save(false, true);
    // The figures still contain the deleted curves. The recalculation also commits the deletion
    // through CommitCheckpoint.
    RecalculateStatistics(true);
}

// Closes the view in a fixed order: child windows, open questions about unsaved sessions, the
// display with its project, and at last the transaction. The sessions must be settled while the
// context still exists, and the last commit follows the closing so that it includes what that
// writes.
void CZEMView::Shutdown() {
    OnCommand(kCmdCloseStatisticWindows);
    if (sync_) {
        // The pointer is cleared before Destroy, so calls that come back during the destruction
        // find no sync window.
        ISyncWindow* sync = sync_;
        sync_ = nullptr;
        sync->Destroy();
    }
    CloseSlot(kSlotDebug);
    for (ViewWindowSlot slot : {kSlotCorrelation, kSlotNormalForce2, kSlotNormalWay1, kSlotNormalForce1,
                                kSlotTorvaForce, kSlotWay, kSlotForce, kSlotForceWay})
        CloseSlot(slot);
    CloseMessageWindow();
    // Remembered here because the display is closed before the second test below.
    const bool suspended = display_.TimersSuspended();
    std::vector<UnsavedSessionEntry> left;
    if (!suspended) {
        // A finished session that waits for its save first, then the one measured into.
        if (CSessionContext* context = display_.Context(); context && context->SavePending)
            SaveSession(CSessionContext::kUnsavedAtShutdown);
        SaveSession(CSessionContext::kUnsavedAtShutdown);
        // What is still unsaved (a save that failed) goes into the end's commit, named by the record.
        if (CSessionContext* context = display_.Context())
            for (const auto& [row, saved] : UnsavedRows(*context)) CCurveStore::Write(row);
        // Collected before CloseProject, while the context can still tell its sessions. As in
        // CommitCheckpoint, the record is widened before the commit and reduced to exactly this
        // list after it.
        left = UnsavedSessions();
        if (Merged(unsaved_.Current(), left) != unsaved_.Current())
            unsaved_.Write(Merged(unsaved_.Current(), left));
    }
    display_.CloseProject();
    // These pointers lead to devices of the display just closed. Once they are null, late serial
    // or remote messages find no device and do nothing.
    serial1_ = serial2_ = remoteDevice_ = nullptr;
    if (!suspended && Database()) {
        CommitTransaction();
        if (left != unsaved_.Current()) unsaved_.Write(left);
    }
}

// Gives the placeholders the type names of two pairs of devices: the hardware behind the shown
// force values, and the first and second device of the context. Both pairs fall back to the
// general names.
void CZEMView::RefreshDeviceCaptions() {
    CSessionContext* context = display_.Context();
    const CHardware* selected1 = context ? context->GetHardware(kValueForce1) : nullptr;
    const CHardware* selected2 = context ? context->GetHardware(kValueForce2) : nullptr;
    const CHardware* live1 = context ? context->GetFirstDevice() : nullptr;
    const CHardware* live2 = context ? context->GetSecondDevice() : nullptr;
    if (app_) {
        g_languageStore.SetPlaceholderValue(app_->m_placeholderDevice2,
                                            TypeName(selected2, kExtDeviceText).c_str());
        g_languageStore.SetPlaceholderValue(app_->m_placeholderActiveDevice2,
                                            TypeName(live2, kExtDeviceText).c_str());
        g_languageStore.SetPlaceholderValue(app_->m_placeholderDevice1,
                                            TypeName(selected1, kZemDeviceText).c_str());
        g_languageStore.SetPlaceholderValue(app_->m_placeholderActiveDevice1,
                                            TypeName(live1, kZemDeviceText).c_str());
    }
    // The order counts: the values above are put into the texts first, the caches are filled from
    // the finished texts, and only then are captions and menu entries built from them.
    g_languageStore.ApplyPlaceholders();
    g_languageStore.RefreshTextCaches();
    if (context) ReloadUnitCaptions();
    if (app_ && app_->m_frame) app_->m_frame->RetranslateMenuEntries();
}

void CZEMView::ReloadUnitCaptions() {
    CSessionContext* context = display_.Context();
    ProgramObjects* objects = CurrentProgramObjects();
    if (!context || !objects || !objects->plotCaptions) return;
    // Area mode counts only while the context has a project; a device opened on its own gets the
    // captions without it.
    objects->plotCaptions->Load(true, context->Project() && context->AreaMode);
}

void CZEMView::CloseMessageWindow() { messages_.Close(); }

// ---- window slots ----

bool CZEMView::OpenSlot(ViewWindowSlot slot, IViewWindow* window) {
    ViewWindowSlotState& s = slots_[slot];
    // A slot holds one window. False tells the caller that its window was not taken in and the
    // slot is unchanged.
    if (s.open || !window) return false;
    s.open = true;
    s.window = window;
    return true;
}

// For a window that is already closing by itself: the slot is only cleared, whereas CloseSlot also
// destroys the window.
void CZEMView::OnSlotClosed(ViewWindowSlot slot) {
    slots_[slot].open = false;
    slots_[slot].window = nullptr;
}

void CZEMView::CloseSlot(ViewWindowSlot slot) {
    ViewWindowSlotState& s = slots_[slot];
    IViewWindow* window = s.open ? s.window : nullptr;
    // Emptied before Destroy, so that an OnSlotClosed or a redraw arriving during the destruction
    // finds the slot closed. For an empty slot nothing happens.
    s.open = false;
    s.window = nullptr;
    if (window) window->Destroy();
}

bool CZEMView::IsChartWindowOpen(int slot) const {
    return slot >= 0 && slot < kChartWindowSlotCount && slots_[slot].open;
}

void CZEMView::SetChartWindowOpen(int slot, bool open) {
    if (slot < 0 || slot >= kChartWindowSlotCount) return;
    // Opening sets the flag alone and gives no window pointer. ForOpen skips a slot in that state,
    // because it asks for both.
    slots_[slot].open = open;
    if (!open) slots_[slot].window = nullptr;
}

void CZEMView::SetWindowFactory(IViewWindowFactory* factory) {
    windowFactory_ = factory;
    // Other code opens windows through these two functions and needs no pointer to the view. The
    // argument of the second is ignored, because OpenStatisticWindow picks the free slot itself.
    SetChartWindowOpener([this](int command) { OpenChartWindow(command); });
    SetStatisticWindowOpener([this](int) { OpenStatisticWindow(); });
}

// False covers an unknown command, a missing factory, a window that is already open and a factory
// that made none. In each case the slot stays as it was.
bool CZEMView::OpenChartWindow(int command) {
    const ChartWindowCommand* c = FindChartWindowCommand(command);
    if (!c || !windowFactory_ || IsChartWindowOpen(c->slot)) return false;
    IViewWindow* window = windowFactory_->MakeChartWindow(command, *this, display_);
    if (!window) return false;
    // Entered before Show and Update, so that calls made through the slots during them already
    // reach the new window.
    slots_[c->slot].open = true;
    slots_[c->slot].window = window;
    window->Show();
    display_.Update(c->updateFlags);
    return true;
}

bool CZEMView::OpenStatisticWindow() {
    if (!windowFactory_) return false;
    // Takes the first free one of the three slots: with the first and third in use, the window
    // gets index 1. With all three in use the result is false.
    for (int index = 0; index < 3; ++index) {
        const int slot = kStatisticWindowSlot1 + index;
        if (slots_[slot].open) continue;
        IViewWindow* window = windowFactory_->MakeStatisticWindow(index, *this, display_);
        if (!window) return false;
        slots_[slot].open = true;
        slots_[slot].window = window;
        window->Show();
        display_.Update(kStatisticWindowFlags);
        return true;
    }
    return false;
}

// Passes one call to the windows of the listed slots, in the order of the list. A slot marked open
// without a window is passed over.
template <typename F>
void CZEMView::ForOpen(std::initializer_list<ViewWindowSlot> slots, F call) {
    for (ViewWindowSlot slot : slots) {
        // A call may close a window (its slot clears), so each slot is read when it is reached.
        const ViewWindowSlotState& s = slots_[slot];
        if (s.open && s.window) call(*s.window);
    }
}

// Only the four curve windows take a session. The normal and correlation windows are redrawn, and
// the statistics windows reloaded or told of new data, by the methods below.
void CZEMView::SetCurveWindowsSession(CDataObject* session) {
    ForOpen({kSlotForce, kSlotWay, kSlotTorvaForce, kSlotForceWay},
            [&](IViewWindow& w) { w.SetSession(session); });
}

void CZEMView::ShowCurvesInCurveWindows(CDataObject* curve, CDataObject* session, CDataObject* compare,
                                        bool compareOnly) {
    ForOpen({kSlotForce, kSlotWay, kSlotTorvaForce, kSlotForceWay},
            [&](IViewWindow& w) { w.ShowCurves(curve, session, compare, compareOnly); });
}

void CZEMView::RedrawNormalWindows() {
    ForOpen({kSlotNormalForce1, kSlotNormalWay1, kSlotNormalForce2}, [](IViewWindow& w) { w.Redraw(); });
}

void CZEMView::RedrawCorrelationWindows() {
    ForOpen({kSlotCorrelation}, [](IViewWindow& w) { w.Redraw(); });
}

void CZEMView::ReloadStatisticsWindows() {
    ForOpen({kSlotStatistic1, kSlotStatistic2, kSlotStatistic3}, [](IViewWindow& w) { w.Reload(); });
}

void CZEMView::NewDataInStatisticsWindows() {
    ForOpen({kSlotStatistic1, kSlotStatistic2, kSlotStatistic3}, [](IViewWindow& w) { w.OnNewData(); });
}

void CZEMView::RetranslateOpenWindows() {
    constexpr int kDebugText = 102, kChartText = 101, kCorrelationText = 555, kStatisticText = 132;
    ForOpen({kSlotDebug}, [](IViewWindow& w) { w.Retranslate(kDebugText); });
    ForOpen({kSlotForce, kSlotForceWay, kSlotWay, kSlotTorvaForce, kSlotNormalForce1, kSlotNormalWay1,
             kSlotNormalForce2},
            [](IViewWindow& w) { w.Retranslate(kChartText); });
    ForOpen({kSlotCorrelation}, [](IViewWindow& w) { w.Retranslate(kCorrelationText); });
    ForOpen({kSlotStatistic1, kSlotStatistic2, kSlotStatistic3},
            [](IViewWindow& w) { w.Retranslate(kStatisticText); });
}

// The view keeps one sync window and destroys the former when another takes its place. Setting the
// same one again keeps it, and null closes the present one.
void CZEMView::SetSyncWindow(ISyncWindow* window) {
    if (sync_ && sync_ != window) sync_->Destroy();
    sync_ = window;
}

// ---- devices and their ports ----

void CZEMView::RegisterSerialDevice(int32_t slot, ILinkDevice* device) {
    // Other slot numbers are ignored. Passing null takes the device off its port, after which
    // OnSerialMessage drops the messages of that port.
    if (slot == 1) serial1_ = device;
    if (slot == 2) serial2_ = device;
}

intptr_t CZEMView::OnSerialMessage(uint32_t message, uintptr_t wParam, intptr_t) {
    ILinkDevice* device = nullptr;
    // The two registered message names tell the ports apart. A message without a registered
    // device, or one that arrives while the display is closing, is dropped.
    if (message == vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg")) device = serial1_;
    if (message == vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg2")) device = serial2_;
    if (!device || display_.IsClosing()) return 0;
    CDeviceLink* link = device->Link();
    if (!link) return 0;
    // The low 16 bits carry the event mask. One message can report both events, so they are tested
    // one after the other and not as alternatives.
    const unsigned mask = static_cast<unsigned>(wParam & 0xFFFF);
    // Transmit-empty first: a half-duplex port turns to receiving before the answer is read.
    if (mask & EV_TXEMPTY) FinishTransmit(*link);
    if (mask & EV_RXCHAR) ReadSerial(*link);
    return 0;
}

CComPortList* CZEMView::PortList() { return app_ ? app_->comPorts.get() : nullptr; }

void CZEMView::ServiceDevices(int32_t event, int32_t flag, int32_t mask) {
    display_.ServiceDevices(event, static_cast<unsigned>(flag), mask);
    // Follows the servicing directly, so that a curve which just arrived is counted as a change
    // and can be committed without waiting for a tick.
    StoreMeasuredCurves(false);
}

CHardware* CZEMView::RemoteHardware() const { return dynamic_cast<CHardware*>(remoteDevice_); }

// The reply is stored in the device first, because the servicing that follows is what acts on it.
// Without a remote device nothing is serviced.
void CZEMView::ServiceRemote(int32_t reply) {
    if (!remoteDevice_) return;
    if (CHardware* device = RemoteHardware()) device->LastReply = reply;
    ServiceDevices(0, 1, remoteDevice_->GetSlot());
}

void CZEMView::OnReceiverReply() { ServiceRemote(kQmvPressProgramAnswered); }

void CZEMView::OnReceiverDestroyed() { ServiceRemote(kQmvPressProgramGone); }

void CZEMView::OnReceiveCall() {
    CHardware* device = RemoteHardware();
    // A call is answered only until the device has been identified; later calls need no answer.
    if (device && !device->IsIdentified()) device->SendCommand(kQmvCallPressProgram);
}

void CZEMView::OnReceiveData(const uint8_t* data, size_t size) {
    if (!remoteDevice_) return;
    CDeviceLink* link = remoteDevice_->Link();
    // Only a block of exactly 12 bytes is a result record.
    if (link && link->ReceiveRemoteCurve(data, size)) ServiceDevices(0, 1, remoteDevice_->GetSlot());
}

// ---- timers ----

void CZEMView::OnDisplayTimer(int id) {
    // The device timer drives the devices and commits due curves. The bookkeeping timer also
    // commits, reports a ready device and carries out a pending save; other timer IDs are ignored.
    if (id == CDisplay::kDeviceTimerId) {
        display_.KickDevices();
        // The curves of the telegrams since the last commit are committed at the tick at the latest.
        StoreMeasuredCurves(true);
        return;
    }
    if (id != CDisplay::kBookkeepingTimerId) return;
    CSessionContext* context = display_.Context();
    if (!context) return;
    StoreMeasuredCurves(true);
    // ReadyReported lets the change to ready through once, so the state is not redrawn on each
    // tick.
    if (context->AnyDeviceReady() && context->ReadyReported == 0) {
        context->ReadyReported = 1;
        display_.Update(CDisplay::kStateChangedFlags);
    }
    if (context->SavePending) {
        SaveSession(0);
        // The save dialog may have been open for a long time with messages still being handled, so
        // the context is fetched again and not taken from before.
        context = display_.Context();
        if (!context) return;
        if (CDataObject* opened = context->FinishedSession()) {
            // Crimps measured while the dialog was open are in the new session:
            // the view stays on them, and the live statistics are its own.
            SessionSelection& selection = context->Selection();
            // Decides what the view shows next. If 3 crimps arrived during the dialog, the
            // selection stays with the new session; with none, the view turns to the finished
            // session, which becomes the compare session.
            const bool measuredMeanwhile = selection.NewSessionCurves > 0;
            context->LoadCompareSession(opened);
            // The curve that was selected while measuring stays selected, now as a curve of the
            // compare session. MeasuredCurve is set to 0 below, after its value has been copied
            // here.
            if (!measuredMeanwhile) selection.CompareCurve = selection.MeasuredCurve;
            context->SetFinishedSession(nullptr);
            if (!measuredMeanwhile) {
                selection.MeasuredCurve = 0;
            } else if (CHardware* device = context->GetFirstDevice() ? context->GetFirstDevice()
                                                                     : context->GetSecondDevice()) {
                device->RecalculateSession();
            }
            context->SelectStatistics(false);
        }
        display_.Update(kShowFlags);
    }
}

// ---- messages ----

void CZEMView::ShowMessage(int32_t textId) { messages_.ShowMessage(textId); }

void CZEMView::ShowMessageText(const std::string& text) { messages_.ShowMessageText(text.c_str()); }

// The state is kept in the view as well as in the context, because a search can start while there
// is no context.
void CZEMView::OnStartComPortSearch() {
    comPortSearch_ = true;
    if (CSessionContext* context = display_.Context()) context->PortSearch = true;
}

void CZEMView::OnStopComPortSearch() {
    comPortSearch_ = false;
    if (CSessionContext* context = display_.Context()) context->PortSearch = false;
}

void CZEMView::RequestCalibrationPageValues() {
    if (calibration_) calibration_->RequestPageValues();
}

void CZEMView::RefreshCalibrationPageValues() {
    if (calibration_) calibration_->RefreshPageValues();
}

// ---- double click ----

void CZEMView::OnLButtonDblClk(int x, int y) {
    CSessionContext* context = display_.Context();
    if (!context) return;
    CPlotter& plotter = display_.Plotter();
    // The curve view of each panel (its info box) opens that panel's curve window.
    const int commands[3] = {kCmdForceWindow, kCmdWayWindow, kCmdTorvaForceWindow};
    for (int panel = 0; panel < 3; ++panel) {
        if (Inside(plotter.infoBoxes[0][panel], x, y)) {
            OpenChartWindow(commands[panel]);
            return;
        }
    }
    // The run chart of peak values (the chart areas) selects the curve of the bar.
    SessionSelection& selection = context->Selection();
    CDataObject* session = nullptr;
    int32_t* index = nullptr;
    // The session is chosen by what is being shown: the newest one once the teach-in is done, then
    // a finished one, then the compare session. The index points at the selection field that
    // belongs to it, so the assignment below changes the right one.
    if (context->IsTeachInDone()) {
        session = context->GetNewestSession();
        index = &selection.MeasuredCurve;
    } else if (context->FinishedSession()) {
        session = context->FinishedSession();
        index = &selection.MeasuredCurve;
    } else if (context->CompareSession()) {
        session = context->CompareSession();
        index = &selection.CompareCurve;
    }
    if (!session || !index) return;
    DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
    const int n = curves ? curves->GetCount() : 0;
    const std::array<vexo::Rect, 3> strip = {plotter.chartAreas[0][0], plotter.chartAreas[0][1],
                                             plotter.chartAreas[0][2]};
    // The present selection goes in as well, since it helps to decide which curves the strip
    // shows. A result of 0 means that no bar was hit, and the selection stays as it is.
    const int chosen = StripCurveAt(strip, x, y, n, *index, GetVisibleCurves());
    if (chosen > 0) {
        *index = chosen;
        display_.Update(kSelectCurveFlags);
    }
}

}  // namespace zem

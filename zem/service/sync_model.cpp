/*
 * Compares the PC's projects with the device's sessions and steers the dialog from opening to
 * closing without touching a widget. OnInitDialog opens a transaction and starts the connect
 * timer; further timers wait for the sync mode and watch the connection. Reload then fills
 * entries, measurements and grids, which refer to one another by numbers from 1 and so are cleared
 * and rebuilt together. The button handlers give entries an action, OnExecute turns these into a
 * run, and closing goes through the quit and leave timers to FinishClose.
 */
#include "zem/service/sync_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/encoding.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/text_helpers.h"
#include "zem/base/trace_log.h"
#include "zem/db/database.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

// Longest accepted project name, counted in Windows-1252 bytes.
constexpr size_t kPressIdBytes = 21;
// Working field on the PC records: set once a row has been paired in a comparison, so that it is
// not paired again.
constexpr const char* kChecked = "$$Checked";

CDataRecord* RecordOf(CDataObject* row) { return row ? row->GetRecord() : nullptr; }

double RowDouble(CDataObject* row, const char* name) {
    const double v = rowfield::Double(row, name).value_or(0.0);
    // A NaN is unequal to everything, itself included, and would mark the project as different
    // after every copy.
    return std::isfinite(v) ? v : 0.0;
}

// A PC limit as the copy to the device sends it: rounded half up to a
// whole number and held within the device field's range.
int32_t PcWhole(CDataObject* row, const char* name, int32_t low, int32_t high) {
    const double v = RoundHalfUp(RowDouble(row, name), 0);
    // The limits are tested before the cast, since converting a double outside the range of
    // int32_t is undefined. With 0 to 65535, -3.2 gives 0, 12.5 gives 13 and 70000 gives 65535.
    if (!std::isfinite(v) || v <= low) return low;
    if (v >= high) return high;
    return static_cast<int32_t>(v);
}

// A device text (Windows-1252 bytes) as the program's text.
std::string DeviceText(const std::string& bytes) { return vexo::Cp1252ToUtf8(bytes); }

// The PC row against the device record; 0 identical, 3 different.
int Compare(CDataObject* row, const CCalSession& d, int32_t firmwareBuild) {
    // On firmware build 1 or lower a differing description is not reported.
    if (firmwareBuild > 1 &&
        rowfield::Text(row, "Description").value_or(std::string()) != DeviceText(d.DescriptionText()))
        return kSyncDifferent;
    // Both sides are rounded to three decimals, so 1.2341 and 1.2344 count as equal.
    const double pcHeight = RoundHalfUp(RowDouble(row, "OptimumHeight"), 3);
    const double deviceHeight = RoundHalfUp(static_cast<double>(d.OptimumHeight), 3);
    if (pcHeight != deviceHeight) return kSyncDifferent;
    // The PC value is first brought to the form the device can hold. A PC limit of 70000 therefore
    // matches 65535 on the device, instead of showing a difference that no copy could remove.
    if (PcWhole(row, "SpecificationLimitForce", 0, 65535) != d.SpecificationLimitForce) return kSyncDifferent;
    if (PcWhole(row, "SpecificationLimitForceTORVA", 0, 65535) != d.SpecificationLimitForceTORVA)
        return kSyncDifferent;
    if (PcWhole(row, "SpecificationLimitWay", 0, 65535) != d.SpecificationLimitWay) return kSyncDifferent;
    if (PcWhole(row, "SpecificationLimitWayOffset", -32768, 32767) != d.SpecificationLimitWayOffset)
        return kSyncDifferent;
    // Cut to one byte before the comparison, so only the low eight bits count.
    const uint8_t shMode = static_cast<uint8_t>(RecordInt(RecordOf(row), "Sh_Mode"));
    if (shMode != d.Sh_Mode) return kSyncDifferent;
    return kSyncIdentical;
}

std::string Numbered(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.", n);
    return text;
}

// Control returns a reference, so an id without a state needs an object that outlives the call.
const SyncControlState kNoControl{};

}  // namespace

bool IsPressIdError(const std::string& pressId) {
    // The check is run on a copy, so the caller's name stays untouched.
    std::string copy = pressId;
    if (RemoveInvalidNameChars(copy, false)) return true;
    for (unsigned char c : pressId)
        if (c == ';' || c == '"' || c < 0x20 || c == 0x7F) return true;
    // The length is taken after the conversion: an umlaut is two bytes in UTF-8 but counts as one
    // here.
    return vexo::Utf8ToCp1252(pressId, '_').size() > kPressIdBytes;
}

// Gives a project its two devices from the DEVICES list of the row that owns the project list.
// They are set together or not at all.
void AssignCalDevicesToProject(CDataObject* project) {
    CDataRecord* r = RecordOf(project);
    if (!r) return;
    // One number already set is enough to leave the project alone.
    if (RecordInt(r, "HardwareDevice1") != 0 || RecordInt(r, "HardwareDevice2") != 0) return;
    DBChildren* list = project->GetOwningList();
    CDataObject* root = list ? list->GetParentRow() : nullptr;
    DBChildren* devices = root ? root->GetChildListByName("DEVICES") : nullptr;
    CDataObject* first = FindChildWithDeviceType(devices, kDeviceZem7200);
    CDataObject* second = FindChildWithDeviceType(devices, kDeviceExternalCfm);
    if (!first || !second) return;
    r->SetIntValue("HardwareDevice1", first->GetID(), false);
    r->SetIntValue("HardwareDevice2", second->GetID(), false);
}

// ---- entries ----

CSyncEntry::CSyncEntry() : DeviceRecord(std::make_unique<CCalSession>()) {}

CSyncEntry::~CSyncEntry() {
    if (DeviceRecord) {
        // This is the entry's own record, made in its constructor, and not one of the device's
        // sessions.
        DeviceRecord->ClearSession();
        DeviceRecord->ClearSessionData();
    }
}

// ---- construction ----

CSyncModel::CSyncModel(vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher, ILanguageTexts* texts)
    : timers_(timers), dispatcher_(dispatcher), texts_(texts) {
    // The model starts on lists of its own, so it works without a dialog, and lists_ never holds
    // null.
    for (size_t i = 0; i < lists_.size(); ++i) lists_[i] = &ownLists_[i];
}

CSyncModel::~CSyncModel() {
    // Timer callbacks hold a pointer to this model, so they stop before anything is torn down.
    StopTimers();
    // Deleted during a run (the program's end): nothing of an unfinished import stays.
    if (running_) DropUnfinishedImport();
    ClearAll();
}

// Neither pointer is owned. Call it before OnInitDialog, which takes the database from the project
// list.
void CSyncModel::SetSource(DBChildren* projects, CHardware* device) {
    projects_ = projects;
    device_ = device;
    if (projects_) projects_->Load(true, 0, false, false);
}

// A null falls back to the model's own list, because the lists are used without a check elsewhere.
void CSyncModel::BindLists(CListCtrlEx* pc, CListCtrlEx* device, CListCtrlEx* tasks) {
    lists_[0] = pc ? pc : &ownLists_[0];
    lists_[1] = device ? device : &ownLists_[1];
    lists_[2] = tasks ? tasks : &ownLists_[2];
}

std::string CSyncModel::Text(int id) const {
    ILanguageTexts* texts = texts_ ? texts_ : LanguageTexts();
    const char* text = texts ? texts->GetText(id) : nullptr;
    return text ? text : "";
}

// Numbers start at 1, as the grid rows store them; 0 or a number past the end gives null.
CSyncEntry* CSyncModel::Entry(int i) const {
    return i >= 1 && i <= EntryCount() ? entries_[static_cast<size_t>(i - 1)].get() : nullptr;
}

CSyncMeasurementEntry* CSyncModel::Measurement(int j) const {
    return j >= 1 && j <= MeasurementCount() ? measurements_[static_cast<size_t>(j - 1)].get() : nullptr;
}

const SyncControlState& CSyncModel::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? kNoControl : it->second;
}

void CSyncModel::SetControl(int id, const std::string& text, bool enabled, bool shown) {
    SyncControlState& c = controls_[id];
    // The blink timer and UpdateControls often set the same state again. Returning here keeps the
    // handler from running without a change.
    if (c.text == text && c.enabled == enabled && c.shown == shown) return;
    c.text = text;
    c.enabled = enabled;
    c.shown = shown;
    if (controlsChanged_) controlsChanged_();
}

void CSyncModel::SetStatus(const std::string& text) {
    const SyncControlState& c = Control(kStatus);
    SetControl(kStatus, text, c.enabled, c.shown);
}

bool CSyncModel::Connected() const { return device_ && device_->Identified; }

// Stricter than Connected: the device must be operating as well as identified. The watch timer
// uses the weaker test, so a device that only stops operating does not end a run there.
bool CSyncModel::Reachable() const { return Connected() && device_->Operating; }

void CSyncModel::StartTimer(int id, uint32_t periodMs) {
    if (!timers_) return;
    // A period of 0 means as fast as allowed and is raised to the shortest period.
    timers_->StartTimer(id, periodMs < kShortestPeriodMs ? kShortestPeriodMs : periodMs,
                        [this, id] { OnTimer(id); });
}

void CSyncModel::StopTimer(int id) {
    if (timers_) timers_->StopTimer(id);
}

void CSyncModel::StopTimers() {
    // A new timer id has to be added here too, because the destructor and FinishClose rely on this
    // list to stop everything.
    for (int id : {kTimerConnect, kTimerEnterWait, kTimerQuit, kTimerLeaveWait, kTimerWatch, kTimerBlink,
                   kTimerTask, kTimerCompleted})
        StopTimer(id);
}

// ---- opening, comparison, lists ----

void CSyncModel::OnInitDialog() {
    for (int id : {kExecute, kClose, kTitle, kCopyToDevice, kCopyToPc, kDeleteOnDevice, kSelectAllDevice,
                   kSelectAllPc, kReset})
        controls_[id].text = Text(id);
    SetStatus("");
    if (CDBDatabase* db = projects_ ? projects_->GetDatabase() : nullptr) {
        // A transaction already open is committed, so that the dialog can begin its own. The flag
        // makes FinishClose open one again for the caller.
        transactionWasOpen_ = db->InTransaction();
        if (transactionWasOpen_) db->CommitTransaction();
        ownTransaction_ = db->BeginTransaction();
    }
    Reload();
    // The device is asked from the timer, so opening the dialog does not wait for it.
    StartTimer(kTimerConnect, 1);
}

// Drops what the last comparison left and builds it anew only if the device can be reached;
// otherwise the lists stay empty.
void CSyncModel::Reload() {
    UpdateControls();
    if (projects_) projects_->ClearChecks();
    ClearAll();
    if (Reachable()) {
        CompareWithDevice();
        FillProjectLists();
        UpdateControls();
    }
}

// Pairs device sessions with PC rows by name and gives each pair or single a state. The loop first
// runs over the device's sessions and then goes on past their end to collect the PC rows still
// unpaired, until neither side yields anything.
void CSyncModel::CompareWithDevice() {
    entries_.clear();
    if (projects_) projects_->ClearChecks();
    static const std::vector<std::unique_ptr<CCalSession>> kNoSessions;
    const CCalDeviceData* cal = device_ ? device_->CalData() : nullptr;
    const std::vector<std::unique_ptr<CCalSession>>& records = cal ? cal->Sessions : kNoSessions;
    const int n = static_cast<int>(records.size());
    const int m = projects_ ? projects_->GetCount() : 0;
    // A link left from an earlier comparison may name a row that is gone.
    for (const auto& record : records)
        if (record) record->PcProject = nullptr;
    // Example: the device has three sessions, the first one reserved, then A and B; the PC has B
    // and C. Step 1 finds A missing on the PC, step 2 pairs B, step 3 finds C missing on the
    // device and gives it number 4, and step 4 finds nothing and ends the loop.
    int counter = n;
    for (int k = 0;; ++k) {
        CCalSession* d = k < n ? records[static_cast<size_t>(k)].get() : nullptr;
        CDataObject* match = nullptr;
        if (k > 0) {
            const std::string devicePressId = d ? DeviceText(d->PressIDText()) : std::string();
            for (int i = 1; i <= m && !match; ++i) {
                CDataObject* row = projects_->GetItem(i);
                CDataRecord* r = RecordOf(row);
                // Of two PC projects with the same name the first takes the device's session; the
                // second stays unpaired and later counts as missing on the device.
                if (!r || RecordInt(r, kChecked) != 0) continue;
                // Past the device's sessions there is no name to compare, so the next unpaired row
                // is taken.
                if (d && rowfield::Text(row, "PressID").value_or(std::string()) != devicePressId) continue;
                match = row;
                r->SetValue(kChecked, vexo::Variant::Bool(true), false);
            }
        }
        auto entry = std::make_unique<CSyncEntry>();
        entry->ProjectRow = match;
        entry->DeviceRecord->PcProject = match;
        // The entry works on a copy of the press definition. When the session is missing on the
        // device, its record keeps the empty name it started with.
        if (d) CopyPressDefinition(entry->DeviceRecord.get(), *d);
        // Position 0 always yields an entry, even without a session. It is never compared and gets
        // no row in the lists.
        if (k == 0) {
            entry->State = kSyncNotNeeded;
        } else if (match && d) {
            entry->State = Compare(match, *d, device_->FirmwareBuild);
        } else if (match) {
            entry->State = kSyncMissingOnDevice;
            // Projects new to the device are numbered on from the number of its sessions.
            entry->DeviceRecord->Number = ++counter;
        } else if (d) {
            entry->State = kSyncMissingOnPc;
        } else {
            break;
        }
        entries_.push_back(std::move(entry));
    }
    measurements_.clear();
    for (const auto& record : records) {
        if (!record) continue;
        for (const CalCurveEntry& item : record->Curves) {
            auto e = std::make_unique<CSyncMeasurementEntry>();
            e->ProjectNumber = record->Number;
            e->PressID = record->PressIDText();
            // The fixed field need not end in a zero byte, so the length is bounded by its size.
            e->MeasurementName.assign(item.Text, strnlen(item.Text, sizeof item.Text));
            e->CurveCount = item.Value;
            measurements_.push_back(std::move(e));
        }
    }
}

// Builds both project grids from the entries, with the measurements below their project on the
// device side. Each row carries its entry and measurement number in hidden-purpose integer cells,
// which the action code uses to find its way back.
void CSyncModel::FillProjectLists() {
    const auto makeGrid = [this](int projectsText) {
        auto grid = std::make_unique<CListGrid>();
        grid->headerRow.AddHeaderCell(Text(2220), GridEditNone, 50, LVCFMT_CENTER);
        grid->headerRow.AddHeaderCell(Text(projectsText), GridEditNone, 225, LVCFMT_LEFT);
        grid->headerRow.AddHeaderCell(Text(1896), GridEditNone, -1, LVCFMT_CENTER);
        return grid;
    };
    pcGrid_ = makeGrid(1893);
    deviceGrid_ = makeGrid(1894);
    const std::string session = Text(10085);
    const std::string curves = Text(10090);
    int pcCount = 0;
    int deviceCount = 0;
    for (int i = 1; i <= EntryCount(); ++i) {
        CSyncEntry& e = *Entry(i);
        const std::string pcName = rowfield::Text(e.ProjectRow, "PressID").value_or(std::string());
        const std::string deviceBytes = e.DeviceRecord->PressIDText();
        const std::string deviceName = DeviceText(deviceBytes);
        // With no name on either side there is nothing to show.
        if (pcName.empty() && deviceName.empty()) continue;
        // Settled here once; assigning actions and refreshing the texts rely on it.
        e.PressIdError = IsPressIdError(pcName);
        std::string pcText;
        std::string deviceText;
        switch (e.State) {
            case kSyncIdentical:
            case kSyncDifferent:
                pcText = deviceText = StateText(e.State);
                break;
            case kSyncMissingOnDevice:
                // An unusable name is shown in place of the state, because it is the reason why
                // the project cannot be copied.
                pcText = e.PressIdError ? Text(1899) : StateText(e.State);
                break;
            case kSyncMissingOnPc:
                deviceText = StateText(e.State);
                break;
            default:
                // Leaves the entry without a row in either list.
                continue;
        }
        const COLORREF* text = &kStateText[static_cast<size_t>(e.State)];
        const COLORREF* background = &kStateBackground[static_cast<size_t>(e.State)];
        const auto addRow = [&](CListGrid& grid, int number, const std::string& name,
                                const std::string& state) {
            CListGridRow* row = grid.AddRow(false);
            row->AddTextCell(Numbered(number), "", 0, GridEditNone);
            row->AddTextCell(name, "", 0, GridEditNone);
            row->AddTextCell(state, "", 0, GridEditNone);
            row->AddIntCell(i, "", 0, 0, GridEditNone);
            row->AddIntCell(0, "", 0, 0, GridEditNone);
            row->AddIntCell(0, "", 0, 0, GridEditNone);
            row->SetColors(text, background);
        };
        // A project missing on one side has an empty name there and so gets no row in that list.
        // The two sides are numbered independently.
        if (!pcName.empty()) addRow(*pcGrid_, ++pcCount, pcName, pcText);
        if (!deviceName.empty()) {
            addRow(*deviceGrid_, ++deviceCount, deviceName, deviceText);
            for (int j = 1; j <= MeasurementCount(); ++j) {
                const CSyncMeasurementEntry& me = *Measurement(j);
                // Compared as raw device bytes, since both names come from the device and need no
                // conversion.
                if (me.PressID != deviceBytes) continue;
                char label[512];
                std::snprintf(label, sizeof label, "-> %s: %s (%d %s)", session.c_str(),
                              DeviceText(me.MeasurementName).c_str(), me.CurveCount, curves.c_str());
                CListGridRow* row = deviceGrid_->AddRow(false);
                row->AddTextCell("", "", 0, GridEditNone);
                row->AddTextCell(label, "", 0, GridEditNone);
                row->AddTextCell("", "", 0, GridEditNone);
                row->AddIntCell(i, "", 0, 0, GridEditNone);
                row->AddIntCell(0, "", 0, 0, GridEditNone);
                row->AddIntCell(j, "", 0, 0, GridEditNone);
                row->SetColors(&kActionText[0], &kActionBackground[0]);
                row->SetEmphasis(true);
            }
        }
    }
    for (auto [grid, list] :
         {std::pair{pcGrid_.get(), PcList()}, std::pair{deviceGrid_.get(), DeviceList()}}) {
        // The grids are attached only when complete, so the rows reach the lists in one
        // RefreshAll.
        grid->SetListCtrl(list);
        list->CreateCellEditors();
        grid->SetupColumns();
        grid->RefreshAll();
    }
}

// Recomputes number and status text of each row from the current actions. It has to follow
// AssignAction, which adds placeholders with blank cells and shifts the numbering. The two lists
// describe one action from their own side, hence the different texts.
void CSyncModel::RefreshActionTexts() {
    const auto cellText = [](CListGridRow* row, int n) {
        CListGridCell* c = row->GetCell(n);
        return c ? c->Text() : std::string();
    };
    const auto cellInt = [](CListGridRow* row, int n) {
        CListGridCell* c = row->GetCell(n);
        return c ? c->intValue : 0;
    };
    for (int side = 0; side < 2; ++side) {
        CListGrid* grid = side == 0 ? pcGrid_.get() : deviceGrid_.get();
        if (!grid) continue;
        int count = 0;
        for (int r = 1; r <= grid->GetRowCount(); ++r) {
            CListGridRow* row = grid->GetRow(r);
            std::string text;
            std::string number = cellText(row, 1);
            const int j = cellInt(row, 6);
            if (j >= 1) {
                const CSyncMeasurementEntry* me = Measurement(j);
                const int action = me ? me->Action : kSyncNoAction;
                if (side == 0)
                    text = action == kSyncCopyToPc ? Text(1885) : "";
                else
                    text = action == kSyncCopyToPc         ? Text(1898)
                           : action == kSyncDeleteOnDevice ? Text(1883)
                                                           : "";
            } else {
                const CSyncEntry* e = Entry(cellInt(row, 4));
                if (!e || e->State == kSyncNotNeeded) continue;
                const std::string state = StateText(e->State);
                const int a = e->Action;
                if (side == 0) {
                    switch (e->State) {
                        case kSyncIdentical:
                            text = state;
                            break;
                        case kSyncMissingOnDevice:
                            // The name error comes first, since such a project never takes a copy
                            // action.
                            text = e->PressIdError ? Text(1899) : a == kSyncCopyToDevice ? Text(1884) : state;
                            break;
                        case kSyncMissingOnPc:
                            // The row is a placeholder here; without the copy action there is
                            // nothing to announce.
                            text = a == kSyncCopyToPc ? Text(1887) : "";
                            break;
                        case kSyncDifferent:
                            text = a == kSyncCopyToDevice ? Text(1884)
                                   : a == kSyncCopyToPc   ? Text(1887)
                                                          : state;
                            break;
                        default:
                            break;
                    }
                } else {
                    switch (e->State) {
                        case kSyncIdentical:
                            text = a == kSyncDeleteOnDevice ? Text(1883) : state;
                            break;
                        case kSyncMissingOnDevice:
                            // The device side of such an entry is a placeholder too, so it has a
                            // text only while the copy is planned.
                            text = a == kSyncCopyToDevice && !e->PressIdError ? Text(1886) : "";
                            break;
                        case kSyncMissingOnPc:
                        case kSyncDifferent:
                            // The two states share their texts, except that only a project present
                            // on both sides can be overwritten on the device.
                            text = a == kSyncCopyToDevice && e->State == kSyncDifferent ? Text(1886)
                                   : a == kSyncCopyToPc                                 ? Text(1885)
                                   : a == kSyncDeleteOnDevice                           ? Text(1883)
                                                                                        : state;
                            break;
                        default:
                            break;
                    }
                }
                // Only project rows count: a project, two measurements and a further project give
                // 1., blank, blank, 2.
                number = Numbered(++count);
            }
            // Only changed rows are redrawn.
            if (text != cellText(row, 3) || number != cellText(row, 1)) {
                if (CListGridCell* c = row->GetCell(1)) c->text = number;
                if (CListGridCell* c = row->GetCell(3)) c->text = text;
                grid->RefreshRow(r);
            }
        }
    }
}

// Derives all button and list states from the selection, the planned actions and the run. Call it
// after each change to one of these.
void CSyncModel::UpdateControls() {
    const bool reachable = Reachable();
    const bool tasksShown = TaskList()->GetItemCount() > 0;
    bool anyAction = false;
    for (const auto& e : entries_) anyAction = anyAction || e->Action != kSyncNoAction;
    for (const auto& m : measurements_) anyAction = anyAction || m->Action != kSyncNoAction;
    const bool pcSelected = PcList()->GetSelectedCount() > 0;
    const bool deviceSelected = DeviceList()->GetSelectedCount() > 0;
    const bool pcItems = PcList()->GetItemCount() > 0;
    const bool deviceItems = DeviceList()->GetItemCount() > 0;
    // Actions can be assigned only while the device is reachable and the task list does not cover
    // the project lists.
    const bool editing = reachable && !tasksShown;
    // During a run this button cancels, so it gets another text and stays enabled even if the
    // device is gone.
    SetControl(kExecute, running_ ? Text(2) : Text(kExecute), running_ || (reachable && anyAction), true);
    // Close waits for the end of a run; the texts of this and the following buttons are handed
    // back as they are.
    SetControl(kClose, Control(kClose).text, !running_, true);
    SetControl(kCopyToDevice, Control(kCopyToDevice).text, editing && pcSelected, true);
    SetControl(kCopyToPc, Control(kCopyToPc).text, editing && deviceSelected, true);
    SetControl(kDeleteOnDevice, Control(kDeleteOnDevice).text, editing && deviceSelected, true);
    SetControl(kSelectAllDevice, Control(kSelectAllDevice).text, editing && deviceItems, true);
    SetControl(kSelectAllPc, Control(kSelectAllPc).text, editing && pcItems, true);
    SetControl(kReset, Control(kReset).text, editing && (pcSelected || deviceSelected), true);
    // The project lists and the task list share their place, so one side is shown exactly when the
    // other is hidden.
    SetControl(kPcList, "", editing && pcItems, !tasksShown);
    SetControl(kDeviceList, "", editing && deviceItems, !tasksShown);
    SetControl(kTaskList, "", reachable && tasksShown, tasksShown);
}

void CSyncModel::ClearAll() {
    try {
        // The lists are emptied before the grids behind them are dropped.
        for (CListCtrlEx* list : lists_) list->DeleteAllItems();
        entries_.clear();
        measurements_.clear();
        tasks_.clear();
        pcGrid_.reset();
        deviceGrid_.reset();
        taskGrid_.reset();
    } catch (...) {
        // The destructor calls this too, and an exception leaving a destructor would end the
        // program, so the failure is only logged.
        g_traceLog.TraceF("CAL: Fatal ClearAllObjects Error!\n");
    }
}

// Finds the row whose key cell holds the key and whose second cell holds the value; a negative
// value asks for the last row with the key. Take rows with entry and measurement 2/0, 2/1, 2/2,
// 3/0: entry 2 with value 0 gives row 1, with 1 row 2, with -1 row 3. No match gives 0, which is
// never a valid row.
int CSyncModel::FindGridRow(const CListGrid* grid, int keyCell, int key, int secondCell, int value) {
    if (!grid) return 0;
    const auto intAt = [](CListGridRow* row, int n, int* out) {
        CListGridCell* c = row ? row->GetCell(n) : nullptr;
        if (!c) return false;
        *out = c->intValue;
        return true;
    };
    int last = 0;
    for (int r = 1; r <= grid->GetRowCount(); ++r) {
        CListGridRow* row = grid->GetRow(r);
        int a = 0;
        // A row without the key cell is passed over.
        if (!intAt(row, keyCell, &a) || a != key) continue;
        if (value < 0) {
            last = r;
            continue;
        }
        int b = 0;
        if (intAt(row, secondCell, &b) && b == value) return r;
    }
    return value < 0 ? last : 0;
}

// ---- buttons ----

void CSyncModel::OnExecute() {
    // The same button starts and cancels, depending on running_.
    if (!running_) {
        BuildTasks();
        return;
    }
    AbortRun();
    // After a cancel the sync mode is requested again, which leads to a fresh comparison once the
    // device is ready.
    StartTimer(kTimerConnect, 1);
}

void CSyncModel::AbortRun() {
    // Stopped first, since a further step would meet the tasks that are cleared below.
    StopTimer(kTimerTask);
    StopTimer(kTimerCompleted);
    SetStatus(Text(1910));
    DropUnfinishedImport();
    ClearAll();
    // Reset before UpdateControls, which would otherwise keep the cancel text and a disabled Close
    // button.
    running_ = false;
    UpdateControls();
}

// Removes the half-filled PC session of a transfer in progress and resets the device's transfer
// data. With no current session only the transfer state is reset.
void CSyncModel::DropUnfinishedImport() {
    CCalDeviceData* cal = device_ ? device_->CalData() : nullptr;
    if (!cal) return;
    CCalDeviceData& c = *cal;
    if (CCalSession* record = c.CurrentSession) {
        if (CDataObject* session = record->PcSession) {
            // The links are cut before the delete, so the record never points at a deleted row.
            record->PcSession = nullptr;
            record->PcCurves = nullptr;
            session->Delete(true);
        }
        record->ClearSessionData();
        c.CurrentSession = nullptr;
    }
    c.TransferState = 0;
}

void CSyncModel::OnCloseButton() { OnClose(); }

void CSyncModel::OnClose() {
    // A close during a run ends it as Cancel does: nothing of an unfinished import stays.
    if (running_) AbortRun();
    // Closing goes on from the timer, because the device first has to leave the sync mode.
    StartTimer(kTimerQuit, 1);
}

void CSyncModel::FinishClose() {
    StopTimers();  // the dialog ends here
    CDBDatabase* db = projects_ ? projects_->GetDatabase() : nullptr;
    if (db && ownTransaction_) ownTransaction_ = db->CommitTransaction();
    // The caller came with an open transaction, which OnInitDialog committed, so it gets an open
    // one back.
    if (db && transactionWasOpen_ && !db->InTransaction()) db->BeginTransaction();
    closing_ = true;
    if (device_) device_->ApplyEnableState(false);
    // The handler may delete the dialog and this model with it. Through the dispatcher it runs
    // after the timer call has returned; without one it runs right here, so no member may be used
    // after it.
    if (finished_) {
        if (dispatcher_)
            dispatcher_->Post(finished_);
        else
            finished_();
    }
}

void CSyncModel::OnCopyToDevice() {
    // Copying to the device starts from the PC list, the other two actions from the device list.
    // The texts depend on the actions and the buttons on both, hence the order of the calls.
    AssignAction(PcList(), kSyncCopyToDevice);
    RefreshActionTexts();
    UpdateControls();
}

void CSyncModel::OnCopyToPc() {
    AssignAction(DeviceList(), kSyncCopyToPc);
    RefreshActionTexts();
    UpdateControls();
}

void CSyncModel::OnDeleteOnDevice() {
    AssignAction(DeviceList(), kSyncDeleteOnDevice);
    RefreshActionTexts();
    UpdateControls();
}

void CSyncModel::OnResetAction() {
    // Both lists are handled, as a reset applies to whichever side holds the selection.
    AssignAction(DeviceList(), kSyncNoAction);
    AssignAction(PcList(), kSyncNoAction);
    RefreshActionTexts();
    UpdateControls();
}

void CSyncModel::OnSelectAll(bool deviceList) {
    CListCtrlEx* list = deviceList ? DeviceList() : PcList();
    // Works as a toggle: with nothing selected all rows are selected, otherwise the selection is
    // cleared. The index -1 stands for all rows.
    list->SetSelection(-1, list->GetSelectedCount() == 0);
    UpdateControls();
}

void CSyncModel::OnListFocus(bool deviceList) {
    (deviceList ? PcList() : DeviceList())->SetSelection(-1, false);
    UpdateControls();
}

// ---- timers ----

void CSyncModel::OnTimer(int id) {
    switch (id) {
        case kTimerConnect:
        case kTimerQuit: {
            // Entering and leaving share one path: request the change once, then poll for it with
            // a wait timer.
            const bool enter = id == kTimerConnect;
            StopTimer(id);
            SetStatus(Text(enter ? 2201 : 1907));
            if (Reachable()) {
                device_->RequestSync(enter);
                if (enter) {
                    SetStatus(Text(1906));
                    StartTimer(kTimerEnterWait, 0);
                } else {
                    StopTimer(kTimerWatch);
                    closing_ = true;
                    StartTimer(kTimerLeaveWait, 0);
                }
            } else if (!enter) {
                // With no device to ask, closing still passes through the leave wait, where a
                // missing connection counts as finished.
                StopTimer(kTimerWatch);
                closing_ = true;
                StartTimer(kTimerLeaveWait, 0);
            } else {
                // The device is not there yet, so the blink timer looks for it every 100 ms.
                blinkCounter_ = 0;
                StartTimer(kTimerBlink, 100);
            }
            break;
        }
        case kTimerEnterWait:
        case kTimerLeaveWait: {
            const bool enter = id == kTimerEnterWait;
            const bool connected = Connected();
            // A lost connection ends the wait as well, since the awaited step would never come.
            if (!connected || device_->IsSyncStep(enter)) {
                StopTimer(id);
                // Losing the device while entering closes the dialog, just as a completed leave
                // does.
                if (!enter || !connected) {
                    SetStatus(Text(2202));
                    StopTimer(kTimerWatch);
                    FinishClose();
                    // Return at once, because the finished handler may already have deleted the
                    // model.
                    return;
                }
                SetStatus(Text(2203));
                // Only now can the device's sessions be compared; from here on the watch timer
                // guards the connection.
                Reload();
                StartTimer(kTimerWatch, 100);
            } else if (device_->DeviceType == kDeviceZem7200) {
                // Each tick moves the change of mode one step on, until IsSyncStep reports the
                // end.
                device_->AdvanceSync(enter);
            }
            break;
        }
        case kTimerWatch:
            if (Connected()) break;
            if (running_) {
                // A run that loses its device ends as Cancel ends it.
                OnExecute();
                break;
            }
            PcList()->DeleteAllItems();
            DeviceList()->DeleteAllItems();
            // Without its device the old comparison is worthless, so the lists are emptied and the
            // blink timer waits for the device to return.
            Reload();
            StopTimer(kTimerWatch);
            StartTimer(kTimerBlink, 100);
            blinkCounter_ = 0;
            break;
        case kTimerBlink:
            if (Reachable()) {
                SetStatus(Text(1906));
                StopTimer(kTimerBlink);
                StartTimer(kTimerEnterWait, 0);
                break;
            }
            // The fifth tick exceeds 4 and flips the text, so at 100 ms the status changes every
            // half second.
            if (++blinkCounter_ > 4) {
                blinkCounter_ = 0;
                blinkOn_ = !blinkOn_;
            }
            SetStatus(blinkOn_ ? Text(2201) : "");
            break;
        case kTimerTask:
            RunTaskStep();
            break;
        case kTimerCompleted:
            // Stopped before the message, whose own event loop would otherwise let the timer fire
            // again and open a second one.
            StopTimer(kTimerCompleted);
            vexo::UserPrompt().MessageBox(Text(2412), "", vexo::MB_OK);
            // Falls only after the message has been confirmed, so Close stays disabled until then.
            running_ = false;
            UpdateControls();
            // A completed run closes the dialog by the same way as the Close button.
            StartTimer(kTimerQuit, 1);
            break;
        default:
            break;
    }
}

}  // namespace zem

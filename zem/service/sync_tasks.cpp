// The sync dialog's run: the marked actions become an ordered task list,
// confirmed by the user, and each task is advanced one step per tick of
// timer 100, talking to the ZEM7200 through CAL requests and reading or
// writing the PC's PROJECTS, SESSIONS and CURVES rows.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/encoding.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/base/text_helpers.h"
#include "zem/db/database.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/cal/cal_response_flags.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"
#include "zem/service/sync_model.h"

namespace zem {

namespace {

// Turns the marked entries and measurements into CSyncTask objects and drives them as small state
// machines. BuildTasks fills the list and grid, and RunTaskStep picks the first task that has
// neither finished nor failed and hands it to StepTask, which acts on its Kind. No call waits for
// the device: one step sends a request, later steps poll it, and a time-out sets the task back to
// an earlier state. Database work goes through a transaction held by the model, which
// CommitAndBegin renews whenever a task ends.
constexpr size_t kPressIdBytes = 21;
// Both limits count bytes after conversion to Windows-1252, where one character is one byte. A
// text of exactly this length still fits.
constexpr size_t kDescriptionBytes = 51;

// The language text with its "%d" places filled in order by the numbers;
// no other conversion of the text is read.
std::string FillCounts(const std::string& text, std::initializer_list<int> numbers) {
    std::string out;
    auto next = numbers.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%d" that remains after the numbers run out is copied as it stands: "%d of %d" with
        // {3} gives "3 of %d". The bound on i + 1 lets a "%" at the very end of the text through
        // as plain text.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next != numbers.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A device text for the ";"-separated line: no separator, quote or control
// character, and within its room.
bool FitsLine(const std::string& bytes, size_t room) {
    if (bytes.size() > room) return false;
    // The bytes are read as unsigned because a signed char would make accented characters (0x80
    // and up) negative, and the test against 0x20 would then reject them.
    for (unsigned char c : bytes)
        if (c == ';' || c == '"' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// A field without a usable number counts as 0, as do infinity and NaN, so the callers always
// calculate with a finite value.
double RowValue(CDataObject* row, const char* name) {
    const double v = rowfield::Double(row, name).value_or(0.0);
    return std::isfinite(v) ? v : 0.0;
}

// Rounds first, then limits while the value is still a double, because casting a double outside
// the int32_t range is undefined. With limits 0 and 65535, 70000.2 becomes 65535 and -3 becomes 0.
// A value that is not finite gives the low limit.
int32_t Clamped(double v, int32_t low, int32_t high) {
    v = RoundHalfUp(v, 0);
    if (!std::isfinite(v) || v <= low) return low;
    if (v >= high) return high;
    return static_cast<int32_t>(v);
}

// std::to_chars ignores the locale, so the decimal sign is a point on every PC: 12.5 gives
// "12.500". The largest float needs 39 digits before the point, which leaves ample room in 64
// bytes.
std::string Fixed3(float value) {
    char text[64];
    auto [end, ec] =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(text, end) : std::string("0.000");
}

const char* DirectionText(int direction) {
    return direction == 1 ? "=>=>" : direction == 2 ? "<=<=" : "|==>";
}

}  // namespace

CSyncTask::CSyncTask() = default;
CSyncTask::~CSyncTask() = default;

// Task numbers start at 1, like the grid rows, so task i belongs to row i. A number out of range
// gives null, and the object stays owned by tasks_.
CSyncTask* CSyncModel::Task(int i) const {
    return i >= 1 && i <= TaskCount() ? tasks_[static_cast<size_t>(i - 1)].get() : nullptr;
}

// Builds the line and picks the command that goes with its layout, so the two must be used
// together. Builds 0 and 1 get no description, builds 2 to 59 get one, and from 60 on Sh_Mode is
// added before the status. For build 10 a record may read "3;A1;Test;100;90;5;12.500;-2;2", where
// the last field is InUse, the mark that StepTask sets to say what is wanted.
std::string CSyncModel::PressDefinitionLine(const CCalSession& r, int32_t build, int32_t* command) {
    const std::string n = std::to_string(r.Number);
    const std::string limits = std::to_string(r.SpecificationLimitForce) + ";" +
                               std::to_string(r.SpecificationLimitForceTORVA) + ";" +
                               std::to_string(r.SpecificationLimitWay) + ";" + Fixed3(r.OptimumHeight) + ";" +
                               std::to_string(r.SpecificationLimitWayOffset);
    const std::string status = std::to_string(r.InUse);
    if (build < 2) {
        *command = kCalSessionDefinition;
        return n + ";" + r.PressIDText() + ";" + limits + ";" + status;
    }
    if (build < 60) {
        *command = kCalSessionDefinitionText;
        return n + ";" + r.PressIDText() + ";" + r.DescriptionText() + ";" + limits + ";" + status;
    }
    *command = kCalSessionDefinitionFull;
    return n + ";" + r.PressIDText() + ";" + r.DescriptionText() + ";" + limits + ";" +
           std::to_string(r.Sh_Mode) + ";" + status;
}

// Without a link nothing is sent, but the wait is still set up, so PollRequest counts towards the
// time-out just as it does for a device that stays silent.
void CSyncModel::SendRequest(CDeviceRequest* request, int32_t waitLimit) {
    if (!request) return;
    CDeviceLink* link = device_ ? device_->GetLink() : nullptr;
    if (link) {
        if (request->HasData)
            link->SendData(request->Command, request->Mode, request->Index, request->Data.get(),
                           request->DataLength);
        else
            link->SendCommand(request->Command, request->Mode, request->Index, request->Value, request->Flag);
    }
    request->WaitLimit = waitLimit;
    request->WaitCount = 0;
}

// A null request counts as answered. Otherwise each call without an answer adds one to WaitCount,
// and the time-out is reported once the count exceeds the limit: with a limit of 5, on the sixth
// such call. timedOut is not written when the answer is there, so callers must start it at false.
bool CSyncModel::PollRequest(CDeviceRequest* request, bool* timedOut) {
    if (!request) return true;
    CDeviceLink* link = device_ ? device_->GetLink() : nullptr;
    if ((link && link->ResponseFlags().TakeReceived(request->Command, request->Index)) || request->Done)
        return true;
    ++request->WaitCount;
    if (timedOut) *timedOut = request->WaitCount > request->WaitLimit;
    return false;
}

// Replaces the task's previous request, so its wait count starts anew. With a text the request
// carries data, whose length leaves out the terminating zero; without one it is a plain command.
void CSyncModel::SendTaskRequest(CSyncTask& task, int32_t command, int32_t index, const std::string* text) {
    task.Request = std::make_unique<CDeviceRequest>();
    if (text)
        task.Request->InitWithData(kCalModeSet, command, index, text->data(),
                                   static_cast<int32_t>(text->size()));
    else
        task.Request->Init(kCalModeSet, command, index, 1, 1);
    SendRequest(task.Request.get(), kRequestWaitLimit);
}

// ---- building ----

void CSyncModel::BuildTasks() {
    lists_[2]->DeleteAllItems();
    tasks_.clear();
    // The device must be told of the begin and end of a sync only if press definitions on it
    // change. Tasks of kind 1 and 2 then enclose the entry tasks; a run that only copies to the PC
    // or handles measurements has neither.
    bool deviceChanges = false;
    for (const auto& e : entries_)
        deviceChanges = deviceChanges || e->Action == kSyncCopyToDevice || e->Action == kSyncDeleteOnDevice;
    const std::string project = Text(34001);
    // The returned pointer stays valid while tasks_ grows, because the vector moves the
    // unique_ptrs and not the tasks they own.
    const auto add = [this](int kind, int direction, std::string description) {
        auto t = std::make_unique<CSyncTask>();
        t->Kind = kind;
        t->Direction = direction;
        t->Description = std::move(description);
        tasks_.push_back(std::move(t));
        return tasks_.back().get();
    };
    if (deviceChanges) add(1, 0, Text(2205));
    int deletions = 0;
    for (const auto& e : entries_) {
        const std::string devicePressId = vexo::Cp1252ToUtf8(e->DeviceRecord->PressIDText());
        const std::string pcPressId = e->ProjectRow && e->ProjectRow->GetRecord()
                                          ? e->ProjectRow->GetRecord()->GetString("PressID")
                                          : "";
        CSyncTask* t = nullptr;
        if (e->Action == kSyncCopyToDevice) {
            // The record's InUse decides between a new definition (0, kind 4) and a change to an
            // existing one (kind 6). The choice is stored in Kind here because StepTask later
            // overwrites InUse.
            const bool fresh = e->DeviceRecord->InUse == 0;
            t = add(fresh ? 4 : 6, 1, project + " " + pcPressId + " " + Text(fresh ? 1884 : 1886));
        } else if (e->Action == kSyncCopyToPc && e->DeviceRecord->InUse == 1) {
            // Only a record with InUse 1 is copied to the PC: into the paired project if there is
            // one (kind 5), otherwise into a new one (kind 3). An entry that matches no branch
            // gets no task.
            t = add(e->ProjectRow ? 5 : 3, 2,
                    project + " " + devicePressId + " " + Text(e->ProjectRow ? 1887 : 1885));
        } else if (e->Action == kSyncDeleteOnDevice) {
            t = add(7, 0, project + " " + devicePressId + " " + Text(1883));
            ++deletions;
        }
        if (t) {
            t->ProjectRow = e->ProjectRow;
            // The task borrows the record from the entry, so entries_ must stay in place until the
            // tasks are done.
            t->DeviceRecord = e->DeviceRecord.get();
        }
    }
    if (deviceChanges) add(2, 0, Text(2206));
    int moves = 0;
    int removals = 0;
    // Measurements follow the press definitions because an import looks up its project by PressID,
    // and that project may have been created by a kind 3 task earlier in the same run.
    for (const auto& m : measurements_) {
        const std::string pressId = vexo::Cp1252ToUtf8(m->PressID);
        const std::string name = vexo::Cp1252ToUtf8(m->MeasurementName);
        CSyncTask* t = nullptr;
        if (m->Action == kSyncCopyToPc) {
            char text[1024];
            std::snprintf(text, sizeof text, "%s %s/%s [%d %s] %s", Text(10085).c_str(), pressId.c_str(),
                          name.c_str(), m->CurveCount, Text(10090).c_str(), Text(1898).c_str());
            t = add(8, 2, text);
            ++moves;
        } else if (m->Action == kSyncDeleteOnDevice) {
            t = add(9, 0, Text(10085) + " " + pressId + "/" + name + " " + Text(1883));
            ++removals;
        }
        if (t) {
            t->ProjectRow = m->ProjectRow;
            t->CurveCount = m->CurveCount;
            // Name and PressID are kept in the device's Windows-1252 bytes, not in the UTF-8 form
            // made for display, since the name is sent back to the device in the requests.
            t->PressID = m->PressID;
            t->MeasurementName = m->MeasurementName;
            t->ProjectNumber = m->ProjectNumber;
        }
    }

    taskGrid_ = std::make_unique<CListGrid>();
    CListGridRow& header = taskGrid_->headerRow;
    header.AddHeaderCell(Text(2220), GridEditNone, 50, LVCFMT_CENTER);
    header.AddHeaderCell(Text(2408), GridEditNone, 450, LVCFMT_LEFT);
    header.AddHeaderCell(Text(2409), GridEditNone, 100, LVCFMT_CENTER);
    header.AddHeaderCell(Text(2410), GridEditNone, 125, LVCFMT_CENTER);
    header.AddHeaderCell(Text(2411), GridEditNone, 125, LVCFMT_CENTER);
    // The rows are added in task order with five cells each; RefreshTaskRow relies on this when it
    // writes the state to cell 4 and the progress to cell 5.
    for (int i = 1; i <= TaskCount(); ++i) {
        const CSyncTask& t = *Task(i);
        CListGridRow* row = taskGrid_->AddRow(false);
        char number[16];
        std::snprintf(number, sizeof number, "%d.", i);
        row->AddTextCell(number, "", 0, GridEditNone);
        row->AddTextCell(t.Description, "", 0, GridEditNone);
        row->AddTextCell(DirectionText(t.Direction), "", 0, GridEditNone);
        row->AddTextCell(Text(kTaskStateTexts[0]), "", 0, GridEditNone);
        row->AddTextCell("", "", 0, GridEditNone);
        row->SetColors(&kTaskText[0], &kTaskBackground[0]);
    }
    taskGrid_->SetListCtrl(TaskList());
    TaskList()->CreateCellEditors();
    taskGrid_->SetupColumns();
    taskGrid_->RefreshAll();
    UpdateControls();

    // Only runs that move or remove measurements are confirmed, since both end with the
    // measurement deleted on the device. Press deletions are mentioned in the question but do not
    // raise it by themselves.
    if (moves > 0 || removals > 0) {
        std::string first;
        if (removals == 0)
            first = FillCounts(Text(2208), {moves});
        else if (moves == 0)
            first = FillCounts(Text(2209), {removals});
        else
            first = FillCounts(Text(2210), {moves, removals});
        std::string second = deletions > 0 ? FillCounts(Text(2207), {deletions}) : "";
        if (!first.empty()) first += "\n\n";
        if (!second.empty()) second += "\n\n";
        const std::string message = Text(2211) + "\n\n" + first + second + Text(2212);
        const unsigned flags = vexo::MB_OKCANCEL | vexo::MB_ICONWARNING;
        // The same question is put twice and both answers must be OK. Cancel the first time skips
        // the second box, and Cancel either time drops the list, the grid and the tasks before the
        // timer is started.
        if (vexo::UserPrompt().MessageBox(message, "", flags) != vexo::IDOK ||
            vexo::UserPrompt().MessageBox(message, "", flags) != vexo::IDOK) {
            TaskList()->DeleteAllItems();
            taskGrid_.reset();
            tasks_.clear();
            UpdateControls();
            return;
        }
    }
    StartTimer(kTimerTask, 1);
}

// ---- running ----

void CSyncModel::CommitAndBegin() {
    CDBDatabase* db = projects_ ? projects_->GetDatabase() : nullptr;
    if (!db) return;
    // The result of CommitTransaction is taken as whether the transaction is still open. If it is,
    // ownTransaction_ stays true, no second one is begun, and the next task to end tries the
    // commit again.
    if (ownTransaction_) ownTransaction_ = db->CommitTransaction();
    if (!ownTransaction_) ownTransaction_ = db->BeginTransaction();
}

void CSyncModel::RunTaskStep() {
    int current = 0;
    // A failed task is passed over just like a finished one, so one failure does not stop the
    // rest. A task set back by a time-out stays current, which keeps the tasks strictly in order.
    for (int i = 1; i <= TaskCount() && !current; ++i)
        if (Task(i)->State != kTaskFinished && Task(i)->State != kTaskFailed) current = i;
    if (!current) {
        if (running_) EndRun();
        return;
    }
    if (!running_) {
        // No task has the number -1, so the first step of a run always scrolls its task into view.
        currentTask_ = -1;
        running_ = true;
        UpdateControls();
    }
    if (current != currentTask_) {
        currentTask_ = current;
        TaskList()->EnsureVisible(current);
    }
    CSyncTask& task = *Task(current);
    // The state is noted before the step because RefreshTaskRow compares the two to choose between
    // redrawing the whole row and only its progress.
    const int before = task.State;
    StepTask(task);
    // Committing as each task ends keeps the tasks apart: work already committed does not depend
    // on how a later task turns out.
    if (task.State == kTaskFinished || task.State == kTaskFailed) CommitAndBegin();
    RefreshTaskRow(current, before);
}

void CSyncModel::RefreshTaskRow(int number, int oldState) {
    CListGridRow* row = taskGrid_ ? taskGrid_->GetRow(number) : nullptr;
    const CSyncTask* task = Task(number);
    if (!row || !task) return;
    char progress[32];
    std::snprintf(progress, sizeof progress, "%.0f%%", task->Progress);
    CListGridCell* stateCell = row->GetCell(4);
    CListGridCell* progressCell = row->GetCell(5);
    if (task->State == oldState) {
        // Steps come with every tick, so a row whose shown text is the same is not redrawn.
        // Progress of 33.1 and 33.4, for instance, both read "33%".
        if (!progressCell || progressCell->Text() == progress) return;
        progressCell->text = progress;
    } else {
        // The state number is the index into the text and colour tables, so a new state needs an
        // entry at the same place in each of them.
        const size_t s = static_cast<size_t>(task->State);
        row->SetEmphasis(task->State >= 1 && task->State <= 6);
        row->SetColors(&kTaskText[s], &kTaskBackground[s]);
        if (stateCell) stateCell->text = Text(kTaskStateTexts[s]);
        if (progressCell) progressCell->text = progress;
    }
    taskGrid_->RefreshRow(number);
}

void CSyncModel::EndRun() {
    // The task timer must stop here: running_ is still true, so every further RunTaskStep would
    // find no open task, come back and start the completion timer again.
    StopTimer(kTimerTask);
    StartTimer(kTimerCompleted, 1000);
}

// Kinds 1 and 2 mark the begin and end of the device changes, 3 and 5 write a PC project in a
// single step, 4, 6 and 7 send a press definition, 8 imports a measurement and 9 deletes one on
// the device. Those that send go from pending to transferring and back again on a time-out.
void CSyncModel::StepTask(CSyncTask& task) {
    const auto finish = [&task] {
        task.Progress = 100.0;
        task.State = kTaskFinished;
    };
    const auto resendFrom = [&task](int state) {
        task.Request.reset();
        task.State = state;
    };
    // A sent request: finished when its answer has come, sent again on a time-out.
    const auto pollTransfer = [&] {
        bool timedOut = false;
        if (PollRequest(task.Request.get(), &timedOut))
            finish();
        else if (timedOut)
            resendFrom(kTaskPending);
    };
    switch (task.Kind) {
        case 1:
        case 2:
            if (task.State == kTaskPending) {
                SendTaskRequest(task, task.Kind == 1 ? kCalSyncBegin : kCalSyncEnd, 0, nullptr);
                task.State = kTaskTransferring;
            } else if (task.State == kTaskTransferring) {
                pollTransfer();
            }
            break;
        case 3:
        case 5:
            if (task.State != kTaskPending) break;
            if (FillProjectFromRecord(task))
                finish();
            else
                task.State = kTaskFailed;
            break;
        case 4:
        case 6:
        case 7:
            if (task.State == kTaskPending) {
                if (!task.DeviceRecord) {
                    task.State = kTaskFailed;
                    break;
                }
                if (task.Kind == 7) {
                    // A deletion is sent as an ordinary definition line with status 3; the other
                    // fields keep the values the record already has.
                    task.DeviceRecord->InUse = 3;
                } else {
                    // The mark comes from Kind, so a repeat after a time-out gives the same status
                    // although InUse is no longer what it was when the list was built.
                    task.DeviceRecord->InUse = task.Kind == 4 ? 2 : 4;
                    if (!FillRecordFromProject(task)) {
                        task.State = kTaskFailed;
                        break;
                    }
                }
                int32_t command = 0;
                const std::string line =
                    PressDefinitionLine(*task.DeviceRecord, device_ ? device_->FirmwareBuild : 0, &command);
                // PollRequest matches the answer by command and index, so the record's number ties
                // the answer to this definition.
                SendTaskRequest(task, command, task.DeviceRecord->Number, &line);
                task.State = kTaskTransferring;
            } else if (task.State == kTaskTransferring) {
                pollTransfer();
            }
            break;
        case 8:
            StepMeasurementImport(task);
            break;
        case 9: {
            if (task.State == kTaskPending) {
                const std::string text = std::to_string(task.ProjectNumber) + ";" + task.MeasurementName;
                SendTaskRequest(task, kCalDeleteMeasurement, 0, &text);
                task.State = kTaskTransferring;
            } else if (task.State == kTaskTransferring) {
                pollTransfer();
            }
            break;
        }
        default:
            // An unknown kind is ended at once; left open, it would remain the current task and
            // hold up those after it.
            task.State = kTaskFinished;
            break;
    }
}

// Leads one measurement through preparing (PC rows are created), starting (the request goes out),
// transferring, saving, and then deleting on the device. The record is passed from step to step
// through CurrentSession, and the deletion is reached only after the session has been stored.
void CSyncModel::StepMeasurementImport(CSyncTask& task) {
    CCalDeviceData* c = device_ ? device_->CalData() : nullptr;
    const std::string request = std::to_string(task.ProjectNumber) + ";" + task.MeasurementName;
    bool timedOut = false;
    // Drops the import's PC session from the database and the device's record.
    const auto dropSession = [&](CCalSession* record) {
        if (!record) return;
        if (CDataObject* session = record->PcSession) {
            // The record's links are cleared before the rows are deleted, so that it is not left
            // pointing at them.
            record->PcSession = nullptr;
            record->PcCurves = nullptr;
            session->Delete(true);
        }
        if (c && c->CurrentSession == record) c->CurrentSession = nullptr;
    };
    switch (task.State) {
        case kTaskPending:
            task.State = kTaskPreparing;
            break;
        case kTaskPreparing: {
            CCalSession* record = device_ ? device_->FindCalSession(task.ProjectNumber) : nullptr;
            // The curve count comes with the measurement and is checked before it decides how many
            // rows are created.
            if (!record || task.CurveCount < 0 || task.CurveCount > kMaxCurves) {
                task.State = kTaskFailed;
                break;
            }
            c->CurrentSession = record;
            CDataObject* project = FindProjectByPressID(projects_, vexo::Cp1252ToUtf8(record->PressIDText()));
            record->PcProject = project;
            DBChildren* sessions = project ? project->GetChildListByName(session_fields::kTable) : nullptr;
            CDataObject* session = sessions ? sessions->AddNew() : nullptr;
            DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
            // A missing project, session or curve list each leads to null here, so this one test
            // covers the whole chain. A session that was already added is removed again.
            if (!curves) {
                if (session) session->Delete(true);
                c->CurrentSession = nullptr;
                task.State = kTaskFailed;
                break;
            }
            record->PcSession = session;
            record->PcCurves = curves;
            curves->AddNewRows(task.CurveCount);
            // The transfer starts only with exactly one row per announced curve; otherwise the
            // session is dropped with what was made.
            if (curves->GetCount() != task.CurveCount) {
                dropSession(record);
                task.State = kTaskFailed;
                break;
            }
            task.State = kTaskStarting;
            break;
        }
        case kTaskStarting:
            SendTaskRequest(task, kCalPackageEnd, kCalPackageTransferDone, &request);
            task.State = kTaskTransferring;
            break;
        case kTaskTransferring: {
            CCalSession* record = c ? c->CurrentSession : nullptr;
            if (record && task.Request && record->TransferCount > 0) {
                int arrived = 0;
                for (int32_t slot : record->TransferStates) arrived += slot != 0;
                // MaxCount holds the most curves seen so far. Each new arrival restarts the wait,
                // so the time-out measures the silence since the last curve and not the whole
                // transfer. With 3 of 12 arrived, the progress is 25%.
                if (arrived > task.Request->MaxCount) {
                    task.Request->MaxCount = arrived;
                    task.Request->WaitCount = 0;
                    task.Progress = arrived * 100.0 / record->TransferCount;
                }
            }
            if (PollRequest(task.Request.get(), &timedOut)) {
                task.Progress = 100.0;
                task.State = kTaskSaving;
            } else if (timedOut) {
                task.Request.reset();
                // The repeat begins at starting, not preparing, so the session and curve rows
                // already created are used again and no second session appears.
                task.State = kTaskStarting;
            }
            break;
        }
        case kTaskSaving: {
            if (!c) break;
            CCalSession* record = c->CurrentSession;
            // TransferState tells how the received data turned out: -2 requests the transfer
            // again, -1 gives up and 2 allows saving. Any other value waits for the next tick.
            // Each handled value is set back to 0 so that it is not acted on twice.
            if (c->TransferState == -2) {
                c->TransferState = 0;
                task.Request.reset();
                task.State = kTaskStarting;
            } else if (c->TransferState == -1) {
                dropSession(record);
                c->CurrentSession = nullptr;
                c->TransferState = 0;
                task.State = kTaskFailed;
            } else if (c->TransferState == 2) {
                c->TransferState = 0;
                // Stored for good before the device is told to drop its copy.
                CDataObject* session = record ? record->PcSession : nullptr;
                CDBDatabase* db = projects_ ? projects_->GetDatabase() : nullptr;
                bool stored = session && session->Save(true, true);
                // Inside the model's own transaction a successful Save is not yet permanent, so
                // stored becomes true only if the commit has closed the transaction. A new one is
                // opened at once for the work that follows.
                if (stored && db && ownTransaction_) {
                    ownTransaction_ = db->CommitTransaction();
                    stored = !ownTransaction_;
                    if (!ownTransaction_) ownTransaction_ = db->BeginTransaction();
                }
                if (!stored) {
                    dropSession(record);
                    task.State = kTaskFailed;
                    break;
                }
                // The links are dropped without Delete, because the session now belongs to the
                // database. record cannot be null here, since stored requires a session taken from
                // it.
                record->PcSession = nullptr;
                record->PcCurves = nullptr;
                c->CurrentSession = nullptr;
                task.State = kTaskPrepareDeleting;
            }
            break;
        }
        case kTaskPrepareDeleting:
            task.Request.reset();
            SendTaskRequest(task, kCalDeleteMeasurement, 0, &request);
            task.State = kTaskDeleting;
            break;
        case kTaskDeleting:
            if (PollRequest(task.Request.get(), &timedOut)) {
                task.Progress = 100.0;
                task.State = kTaskFinished;
            } else if (timedOut) {
                task.Request.reset();
                // Only the deletion is sent again; the stored session is not touched.
                task.State = kTaskPrepareDeleting;
            }
            break;
        default:
            break;
    }
}

// ---- fields ----

bool CSyncModel::FillRecordFromProject(CSyncTask& task) {
    CDataObject* row = task.ProjectRow;
    CDataRecord* r = row ? row->GetRecord() : nullptr;
    CCalSession& d = *task.DeviceRecord;
    if (!r) return false;
    const std::string pressId = vexo::Utf8ToCp1252(r->GetString("PressID"), '_');
    const std::string description = vexo::Utf8ToCp1252(r->GetString("Description"), '_');
    // Checked before the first assignment, so a refused project leaves the record's texts and
    // limits as they were. The lengths are those of the converted bytes, in which "_" stands for
    // characters that Windows-1252 lacks.
    if (pressId.empty() || !FitsLine(pressId, kPressIdBytes) || !FitsLine(description, kDescriptionBytes))
        return false;
    d.SetPressID(pressId);
    d.SetDescription(description);
    // Rounded to the three decimals that the line carries, so the record holds the height that is
    // sent: 12.3456 becomes 12.346.
    d.OptimumHeight = static_cast<float>(RoundHalfUp(RowValue(row, "OptimumHeight"), 3));
    // Limiting before the cast keeps a large value from wrapping: 300 becomes 255, where a bare
    // cast to uint8_t would give 44.
    d.Sh_Mode = static_cast<uint8_t>(Clamped(RowValue(row, "Sh_Mode"), 0, 255));
    d.SpecificationLimitForce =
        static_cast<uint16_t>(Clamped(RowValue(row, "SpecificationLimitForce"), 0, 65535));
    d.SpecificationLimitForceTORVA =
        static_cast<uint16_t>(Clamped(RowValue(row, "SpecificationLimitForceTORVA"), 0, 65535));
    d.SpecificationLimitWay =
        static_cast<uint16_t>(Clamped(RowValue(row, "SpecificationLimitWay"), 0, 65535));
    d.SpecificationLimitWayOffset =
        static_cast<int16_t>(Clamped(RowValue(row, "SpecificationLimitWayOffset"), -32768, 32767));
    return true;
}

bool CSyncModel::FillProjectFromRecord(CSyncTask& task) {
    CCalSession* d = task.DeviceRecord;
    if (!d || !projects_) return false;
    const std::string pressId = vexo::Cp1252ToUtf8(d->PressIDText());
    CDataObject* row = task.ProjectRow;
    if (!row) {
        // One PC project per PressID.
        if (IsPressIDUsedByOtherProject(projects_, nullptr, pressId)) return false;
        row = projects_->AddNew();
        if (!row) return false;
        // The defaults are applied before the device's fields are set below, so the device's
        // values win wherever both fill the same field.
        ProjectApplyParameters(row);
        AssignCalDevicesToProject(row);
        task.ProjectRow = row;
        d->PcProject = row;
    }
    CDataRecord* r = row->GetRecord();
    if (!r) return false;
    r->SetString("PressID", pressId, false);
    r->SetString("Description", vexo::Cp1252ToUtf8(d->DescriptionText()), false);
    r->SetValue("OptimumHeight", vexo::Variant(d->OptimumHeight), false);
    // The variants are given the width and sign of the device's fields: one byte here, unsigned 16
    // bits for the limits and signed 16 bits for the offset.
    r->SetValue("Sh_Mode", vexo::Variant::OfType(vexo::VT_UI1, d->Sh_Mode), false);
    r->SetValue("SpecificationLimitForce", vexo::Variant::OfType(vexo::VT_UI2, d->SpecificationLimitForce),
                false);
    r->SetValue("SpecificationLimitForceTORVA",
                vexo::Variant::OfType(vexo::VT_UI2, d->SpecificationLimitForceTORVA), false);
    r->SetValue("SpecificationLimitWay", vexo::Variant::OfType(vexo::VT_UI2, d->SpecificationLimitWay),
                false);
    r->SetValue("SpecificationLimitWayOffset",
                vexo::Variant::OfType(vexo::VT_I2, d->SpecificationLimitWayOffset), false);
    return row->Save(true, true);
}

}  // namespace zem

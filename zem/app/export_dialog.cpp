/*
 * Copies ticked projects and sessions, with the rows flagged as needed, from the open database
 * into a new file, and keeps the progress shown meanwhile. The flow runs from OnInitDialog, which
 * fills and pre-ticks the tree, through OnExport, which settles the path, to ExportTo, which holds
 * the transaction. CopyList and CopyRow call each other down the nested lists; lists whose rows
 * have no child lists go through CopyLeafRows in batches. CopyDevices must follow the project
 * copy, because it rewrites device IDs in the target's project rows. The $$Checked and
 * $$ForExportNeeded flags decide what is taken.
 */
#include "zem/app/export_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/app/file_filters.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/record_types.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

std::string Text(int id, const char* english) { return LookupLangText(id, english); }

bool HasFlag(CDataObject* node, const char* name) { return rowfield::Int(node, name).value_or(0) != 0; }
bool IsChecked(CDataObject* node) { return HasFlag(node, "$$Checked"); }
bool TakesPart(CDataObject* node) { return IsChecked(node) || HasFlag(node, "$$ForExportNeeded"); }

bool CountsAsProgress(CDataObject* row) {
    const std::string table = row->GetTableName();
    return table == "PROJECTS" || table == session_fields::kTable;
}

bool FileExists(const std::string& path) {
    if (std::FILE* probe = std::fopen(path.c_str(), "r")) {
        std::fclose(probe);
        return true;
    }
    return false;
}

// A failed insert or save while copying ends the copy.
struct CopyFailed : std::exception {
    const char* what() const noexcept override { return "export copy failed"; }
};

// Asks the list's own record, so no row has to be read first; CopyList picks the batch path by the
// answer. Field numbers start at 1.
bool HasChildLists(DBChildren* list) {
    const CDataRecord* record = list->GetRecord();
    for (int i = 1; i <= record->GetFieldCount(); ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (info && info->role == FieldRoleChildList) return true;
    }
    return false;
}

}  // namespace

// ---- CExportState ----

void CExportState::SetRange(int n) {
    m_range = n;
    m_pos = 0;
    if (m_window) m_window->Refresh();
}

// kNextPosition moves one on from the stored position, which may run past the range; BarValue
// limits only what is shown.
void CExportState::Update(int position, const std::optional<std::string>& text) {
    m_pos = position == kNextPosition ? m_pos + 1 : position;
    const std::string exporting = Text(10028, "Exporting");
    m_text = text ? exporting + ": " + *text + "..." : exporting + "...";
    if (m_window) m_window->Refresh();
}

int CExportState::BarValue() const {
    // std::clamp needs a low bound that is not above the high one, so a range such as -1 has to
    // leave before it.
    if (m_range <= 0) return BarMaximum();
    return std::clamp(m_pos, 0, m_range);
}

// ---- CExport ----

CExport::~CExport() { CloseProgress(); }

void CExport::SetShownProject(CDataObject* project, CDataObject* newestSession, CDataObject* compareSession) {
    m_shownProject = project;
    m_newestSession = project ? newestSession : nullptr;
    m_compareSession = project ? compareSession : nullptr;
}

void CExport::SetShownProject(CSessionContext* context) {
    if (!context || !context->Project()) {
        SetShownProject(nullptr, nullptr, nullptr);
        return;
    }
    SetShownProject(context->Project(), context->GetNewestSession(), context->CompareSession());
}

void CExport::OnInitDialog() {
    m_excelEnabled = false;
    m_exportType = 0;
    if (!m_tree) return;
    m_tree->Init(m_projects, true, true, false);
    m_tree->Fill();
    if (!m_shownProject) return;
    const TreeItem projectItem = m_tree->FindObjectItem(m_shownProject, 0);
    if (!projectItem) return;
    m_tree->ExpandItem(projectItem);
    DBChildren* sessions = m_shownProject->GetChildListByName(session_fields::kTable);
    const TreeItem sessionsItem = sessions ? m_tree->FindObjectItem(sessions, projectItem) : 0;
    if (!sessionsItem) return;
    m_tree->ExpandItem(sessionsItem);
    // The newest session is the one being recorded: it is never offered.
    if (m_newestSession) {
        if (const TreeItem newest = m_tree->FindObjectItem(m_newestSession, sessionsItem))
            m_tree->DeleteItem(newest);
    }
    // Ticked only after the newest session's item is gone, so that the tick meets a tree without
    // it.
    m_tree->ToggleCheck(sessionsItem, true);
    if (m_compareSession) m_tree->SelectObject(m_compareSession, sessionsItem);
}

void CExport::OnSelectionChanged() {
    if (m_tree) m_tree->GetSelectedItem();
}

// The checks of the source list and the marks in the tree are cleared separately, so that the data
// and the view stay in step.
void CExport::OnDeselectAll() {
    if (m_projects) m_projects->ClearChecks();
    if (m_tree) m_tree->ClearCheckMarks(m_tree->GetTopItem());
}

// The extension is looked for after the last separator, so a dot in a folder name does not count:
// "/data.db/run" becomes "/data.db/run.db", "run.MDB" stays as it is and "run.txt" becomes
// "run.txt.db".
std::string CExport::ExportFilePath(const std::string& chosen) {
    const size_t sep = chosen.find_last_of("/\\");
    const std::string name = sep == std::string::npos ? chosen : chosen.substr(sep + 1);
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (chosen.size() >= 3 && (ext == "DB" || ext == "MDB")) return chosen;
    return chosen + ".db";
}

bool CExport::OnExport() {
    if (!m_fileChooser) return false;
    const std::vector<vexo::FileFilter> filters = ParseFileFilters(
        Text(10023,
             "All database files|*.db;*.mdb|Access database files (*.mdb)|*.mdb|SQLite3 database files "
             "(*.db)|*.db||"));
    // Access files cannot be created here: the new file is always an SQLite one.
    const std::string initial = Text(10026, "export") + ".db";
    const std::string title = Text(10027, "Select export database");
    std::string path;
    for (;;) {
        const std::string chosen = m_fileChooser->ChooseSaveFile(title, initial, filters);
        if (chosen.empty()) return false;
        path = ExportFilePath(chosen);
        // Tested with the extension already added: choosing "run" while "run.db" exists shows the
        // message and asks again.
        if (!FileExists(path)) break;
        vexo::UserPrompt().MessageBox(Text(10008, "Database exists already!"), Text(10001, "Error"),
                                      vexo::MB_OK | vexo::MB_ICONINFORMATION);
    }
    ExportTo(path);
    return true;
}

bool CExport::ExportTo(const std::string& path) {
    CWaitCursor wait;
    bool ok = false;
    bool copying = false;  // past the tables: a failure from here on is an export error
    bool raised = false;
    CRootTable* root = nullptr;
    CDBDatabase* db = nullptr;
    try {
        root = new CRootTable;
        bool changed = false;
        std::unique_ptr<CDBDatabase> opened = OpenDatabase(path, DBEngineUnknown, false, &changed, false,
                                                           false, false, false, LookupLangText, false, true);
        if (opened && opened->IsOpen()) {
            root->SetTableName("ZEM7101");
            db = opened.release();  // the root closes it
            std::string errors;
            // One transaction for the tables and the whole copy: committed at
            // the end, also after a failure, so that what was written stays.
            db->BeginTransaction();
            const bool attached = db->AttachObject(root, false, &errors, true);
            if (!errors.empty()) vexo::DebugOutput(errors);
            if (attached) {
                copying = true;
                if (!db->InTransaction()) db->BeginTransaction();  // a repair may have ended it
                if (!root->Load(false, 0, false, false)) throw CopyFailed();
                CDataObject* targetRoot = root->GetCount() > 0 ? root->GetItem(root->GetCount()) : nullptr;
                if (!targetRoot) {
                    targetRoot = root->AddNew();
                    if (!targetRoot || !RootSetParametersDefaults(targetRoot)) throw CopyFailed();
                }
                DBChildren* targetProjects = targetRoot->GetChildListByName("PROJECTS", 0);
                if (!targetProjects || !targetProjects->Load(true, 0, false, false)) throw CopyFailed();

                m_progressPos = 0;
                m_progressText.clear();
                m_progress = std::make_unique<CExportState>();
                if (m_window) m_progressWindow = m_window->CreateProgressWindow(*m_progress);
                m_progress->m_window = m_progressWindow.get();
                // Range 1 with position 0 gives an empty bar while the rows are being counted; the
                // initial range 0 would show as full.
                m_progress->SetRange(1);
                m_progress->Update(0, std::nullopt);
                if (m_window) m_window->RepaintNow();

                const int n = CountCheckedInList(m_projects);
                // CopyRow reports a row after saving it, so the first checked one is at position
                // 1. One project with two sessions gives n = 3 and range 2: the sessions report 1
                // and 2, then the project reports 3, shown as 2. With n 0 or 1 the bar is full at
                // once.
                m_progress->SetRange(n - 1);
                if (!CopyList(m_projects, targetProjects)) throw CopyFailed();
                CloseProgress();
                CDataObject* sourceRoot = m_projects ? m_projects->GetParent() : nullptr;
                if (!CopyDevices(sourceRoot, targetRoot, targetProjects)) throw CopyFailed();
                ok = true;
            }
        }
    } catch (const CopyFailed&) {
    } catch (const vexo::ComError& e) {
        vexo::DebugOutput(e.Description() + "\n");
        raised = true;
    } catch (const std::exception&) {
        raised = true;
    }
    CloseProgress();
    std::string commitError;
    // The commit has to come before Destroy, since the root closes the database. A true result is
    // handled as the failure: it is logged and turns ok back to false.
    if (db && db->InTransaction() && db->CommitTransaction(&commitError)) {
        vexo::DebugOutput(commitError + "\n");
        ok = false;
    }
    if (root) root->Destroy();
    // CopyFailed leaves raised false but is thrown only with copying set, so it gets the message
    // too. A target that did not open or attach, without an exception, returns false with no
    // message.
    if (raised || (copying && !ok)) vexo::UserPrompt().MessageBox("error!", Text(552, "ZEM"), vexo::MB_OK);
    return ok;
}

// CopyRow left source device IDs in the target's projects; each positive one is replaced here by
// the ID of a new target device row. If both fields of a project hold 7 and the first adds row 1,
// the second finds {7, 1} in the map and also gets 1. A second run would take the new IDs for
// source IDs.
bool CExport::CopyDevices(CDataObject* sourceRoot, CDataObject* targetRoot, DBChildren* targetProjects) {
    DBChildren* sourceDevices = sourceRoot ? sourceRoot->GetChildListByName("DEVICES") : nullptr;
    DBChildren* targetDevices = targetRoot->GetChildListByName("DEVICES");
    if (!targetDevices) return false;
    m_deviceMap.RemoveAll();
    for (int i = 1; i <= targetProjects->GetCount(); ++i) {
        CDataObject* project = targetProjects->GetItem(i);
        if (!project) return false;
        for (const char* field : {"HardwareDevice1", "HardwareDevice2"}) {
            const int32_t sourceId = rowfield::Int(project, field).value_or(0);
            if (sourceId <= 0) continue;
            int32_t newId = 0;
            for (int k = 1; k <= m_deviceMap.GetCount(); ++k) {
                if (m_deviceMap.GetAt(k).first == sourceId) {
                    newId = m_deviceMap.GetAt(k).second;
                    break;
                }
            }
            if (newId == 0) {
                CDataObject* copy = targetDevices->AddNew();
                if (!copy) return false;
                newId = copy->GetID();
                m_deviceMap.Add({sourceId, newId});
                // A device row missing in the source leaves the new row empty.
                CDataObject* device = sourceDevices ? sourceDevices->GetItemByID(sourceId) : nullptr;
                if (!CopyRow(device, copy)) return false;
            }
            project->GetRecord()->SetValue(field, vexo::Variant(newId), false);
        }
        // The map holds for one project only: a second project that also uses source device 7 gets
        // a device row of its own.
        m_deviceMap.RemoveAll();
        if (!SaveTargetRow(project)) return false;
    }
    return true;
}

void CExport::CloseProgress() {
    // The window goes first, because it was created over the state in m_progress and may read it
    // until it is destroyed.
    m_progressWindow.reset();
    m_progress.reset();
}

bool CExport::SaveTargetRow(CDataObject* row) { return row->Save(false, true); }

// Update's result alone is not enough: rows left unsaved fail the list as well.
bool CExport::SaveTargetList(DBChildren* list) { return list->Update(false) && !list->HasUnsavedRows(); }

// An unchecked list or row ends the count for everything below it. $$ForExportNeeded is not looked
// at, which matches CopyRow, where only a checked row advances the position.
int CExport::CountCheckedInList(DBChildren* list) {
    if (!list || !IsChecked(list)) return 0;
    int count = 0;
    for (int i = 1; i <= list->GetCount(); ++i) {
        CDataObject* row = list->GetItem(i);
        if (IsChecked(row)) count += CountCheckedInRow(row);
    }
    return count;
}

int CExport::CountCheckedInRow(CDataObject* row) {
    if (!row || !IsChecked(row)) return 0;
    CDataRecord* record = row->GetRecord();
    int count = 0;
    for (int i = 1; i <= record->GetFieldCount(); ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info || info->role != FieldRoleChildList) continue;
        count += CountCheckedInList(row->GetChildList(i));
    }
    return count + (CountsAsProgress(row) ? 1 : 0);
}

// A null or unmarked source has nothing to copy and is a success. It is tested before the target,
// so a missing target fails only where there is something to write.
bool CExport::CopyList(DBChildren* source, DBChildren* target) {
    if (!source || !TakesPart(source)) return true;
    if (!target) return false;
    if (!HasChildLists(source)) return CopyLeafRows(source, target);
    // The rows are read one after the other by one query and not kept; a row
    // that cannot be read fails the copy rather than being lost silently.
    return source->ForEachRow([&](CDataObject* row) {
        if (!TakesPart(row)) return true;
        CDataObject* copy = target->AddNew();
        return copy && CopyRow(row, copy);
    });
}

bool CExport::CopyLeafRows(DBChildren* source, DBChildren* target) {
    // Rows without child lists need no key before their values: each is
    // inserted with its values by one prepared statement for a batch of
    // rows, and the stored copies are let go, so that the copy holds one
    // batch in memory whatever the list's length.
    constexpr int kBatchRows = 10000;
    // Counts the rows added since the last save, without the unmarked ones. With 25000 rows taking
    // part, saves happen at 10000 and 20000, and the last 5000 are left to the save after the
    // loop.
    int pending = 0;
    const bool copied = source->ForEachRow([&](CDataObject* row, bool passing) {
        if (!TakesPart(row)) return true;
        CDataObject* copy = target->AddTempChild();
        if (!copy) return false;
        // A row read for this copy only gives its blobs away; the list's own rows keep theirs.
        if (passing)
            copy->GetRecord()->TakeValuesAndBlobsFrom(*row->GetRecord());
        else
            copy->GetRecord()->CopyValuesAndBlobsFrom(*row->GetRecord());
        if (++pending < kBatchRows) return true;
        pending = 0;
        if (!SaveTargetList(target)) return false;
        target->ReleaseStoredRows();
        return true;
    });
    if (!copied || !SaveTargetList(target)) return false;
    target->ReleaseStoredRows();
    return true;
}

// Copies the values, then the child lists, and saves the row last, so a session reports its
// progress before its project does. Child lists are matched by field number, so the source and
// target tables must have the same field order. A failure below returns before this row is saved
// here.
bool CExport::CopyRow(CDataObject* source, CDataObject* target) {
    if (!source || !TakesPart(source)) return true;
    if (!target) return false;
    CDataRecord* from = source->GetRecord();
    target->GetRecord()->CopyValuesAndBlobsFrom(*from);
    for (int i = 1; i <= from->GetFieldCount(); ++i) {
        const _datainfo* info = from->GetFieldInfo(i);
        if (!info || info->role != FieldRoleChildList) continue;
        if (!CopyList(source->GetChildList(i), target->GetChildList(i))) return false;
    }
    if (!SaveTargetRow(target)) return false;
    if (CountsAsProgress(source)) {
        // A row taken only because it is needed changes the text but not the position, since the
        // count left it out.
        if (IsChecked(source)) ++m_progressPos;
        m_progressText = source->GetDisplayName(true, true);
        // CopyDevices also calls CopyRow, after the progress was closed.
        if (m_progress) m_progress->Update(m_progressPos, m_progressText);
    }
    return true;
}

}  // namespace zem

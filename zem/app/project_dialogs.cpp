/*
 * Holds the logic of the project dialogs apart from their views: editing one project row with its
 * two devices, and choosing, creating or deleting projects in a tree. Handlers return a dialog
 * code to end the run or nothing to keep it open, and leave their result in members that the
 * caller reads afterwards. CProjects::OnNew adds a row, runs a CProject on it and either goes on
 * through its own OnOK or deletes the row again. Rows are held as raw pointers into the loaded
 * lists, so the chosen project and session are cleared before a reload or a delete frees them. An
 * external database disables editing in both dialogs.
 */
#include "zem/app/project_dialogs.h"

#include <exception>

#include "platform/debug_sink.h"
#include "platform/user_prompt.h"
#include "zem/app/app_frame.h"
#include "zem/app/program_objects.h"
#include "zem/app/service_code.h"
#include "zem/app/service_mode.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/text_helpers.h"
#include "zem/db/database.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/object_tree.h"
#include "zem/model/record_fields.h"
#include "zem/ui/menu_translation.h"

namespace zem {
namespace {

constexpr int kTextError = 10001;
constexpr int kTextNotify = 10014;
constexpr int kTextDelete = 10004;
constexpr int kTextEnterPressId = 10006;
constexpr int kTextEnterName = 10007;
constexpr int kTextPressIdUsed = 10130;
// The combos list the groups 0 to 18; a device type whose Order lies outside that range does not
// appear.
constexpr int kComboGroups = 19;
constexpr int32_t kTypeZem7103 = 8;
constexpr int32_t kTypeZem7103Lsa = 4;

// Only shows the message; the caller keeps the dialog open by returning nothing.
void Refuse(int textId, const char* english) {
    vexo::UserPrompt().MessageBox(LookupLangText(textId, english), LookupLangText(kTextError, "Error"),
                                  vexo::MB_ICONINFORMATION);
}

// A null row, a row without a record and a missing column all give an empty text, so callers need
// no checks of their own.
std::string RowText(CDataObject* row, const char* field) {
    if (!row || !row->GetRecord() || !row->GetRecord()->HasField(field)) return {};
    return row->GetRecord()->GetString(field);
}

// The text cut to what the column holds (its size less the terminator), on a
// character boundary.
void SetFittedText(CDataRecord* record, const char* field, const std::string& text) {
    std::string fitted = text;
    // With a size of 21 at most 20 bytes remain. A field without size information takes the text
    // uncut.
    if (const _datainfo* info = record->GetFieldInfoByName(field); info && info->size > 0)
        fitted.resize(FitBytes(text, info->size - 1));
    record->SetString(field, fitted, false);
}

// The dialog's application object; without one, the program's.
CZEMApp* AppOr(CZEMApp* app) {
    if (app) return app;
    ProgramObjects* objects = CurrentProgramObjects();
    return objects ? objects->app.get() : nullptr;
}

std::unique_ptr<IMenuModel> MainMenuOf(CZEMApp* app) {
    return app && app->m_frame ? app->m_frame->MainMenu() : nullptr;
}

}  // namespace

// ---- CProject ----

void CProject::Init(CDataObject* project, DBChildren* devices, CDataObject* parameters, bool isNew) {
    // The pointers are kept, not the data behind them: the row must outlive the dialog, because
    // OnOK writes into it.
    m_project = project;
    m_devices = devices;
    m_parameters = parameters;
    m_isNew = isNew;
    if (!project) return;
    m_name = RowText(project, "Name");
    m_pressId = RowText(project, "PressID");
    m_description = RowText(project, "Description");
}

bool CProject::IsExternalDatabase() const {
    CZEMApp* app = AppOr(m_app);
    return app && app->m_externalDatabase;
}

DeviceChoice CProject::ChoiceAt(const std::vector<DeviceChoice>& choices, int line) {
    // The selection -1 of an empty combo thus becomes {0, 0}, and OnOK stores 0 as the device ID.
    if (line < 0 || line >= static_cast<int>(choices.size())) return {};
    return choices[static_cast<size_t>(line)];
}

// Rebuilds both combos from the device list. Lines and choices are parallel vectors: index i of
// one describes index i of the other, so both must grow together.
void CProject::FillDeviceCombos() {
    const bool editable = !IsExternalDatabase();
    // After a fill OK depends on the database alone; the rule that a device must be chosen applies
    // from the first combo change, through UpdateOkState.
    m_okEnabled = editable;
    m_combosEnabled = editable;
    m_device1Lines.clear();
    m_device2Lines.clear();
    m_device1Choices.clear();
    m_device2Choices.clear();

    // A new project takes its preselection from the defaults row, an existing one from its own
    // row.
    CDataObject* source = m_isNew ? m_parameters : m_project;
    const int32_t stored1 = source ? RecordInt(source->GetRecord(), "HardwareDevice1") : 0;
    const int32_t stored2 = source ? RecordInt(source->GetRecord(), "HardwareDevice2") : 0;

    const CDeviceTypeTable& types = DeviceTypeTable();
    m_device2Lines.push_back(TextOrEmpty(types.Entry(kDeviceNone)->BracketName));
    m_device2Choices.push_back({0, 0});
    int selection1 = -1, selection2 = -1;
    if (m_devices) {
        // An exception ends the filling; lines gathered so far stay and the selections are still
        // settled below.
        try {
            const int count = m_devices->GetCount();
            // One pass over the list per group sorts the lines by the type table's Order and keeps
            // list order within a group. Rows with Order 3, 1, 3 come out as second, first, third.
            for (int group = 0; group < kComboGroups; ++group) {
                // List items count from 1.
                for (int i = 1; i <= count; ++i) {
                    CDataObject* row = m_devices->GetItem(i, false);
                    if (!row) continue;
                    const int32_t type = RecordInt(row->GetRecord(), "DeviceType");
                    const DeviceTypeEntry* entry = types.Entry(type);
                    if (!entry || entry->Order != group) continue;
                    const DeviceChoice choice{row->GetID(), type};
                    const bool device1 = entry->PressAnalyser;
                    auto& lines = device1 ? m_device1Lines : m_device2Lines;
                    auto& choices = device1 ? m_device1Choices : m_device2Choices;
                    lines.push_back(row->GetDisplayName(true, false));
                    choices.push_back(choice);
                    // The stored ID is compared with that of the matching slot; on a hit the index
                    // is that of the choice just added.
                    if (choice.id == (device1 ? stored1 : stored2))
                        (device1 ? selection1 : selection2) = static_cast<int>(choices.size()) - 1;
                }
            }
        } catch (const std::exception&) {
        }
    }
    if (m_isNew && stored1 == 0 && stored2 == 0) {
        selection1 = m_device1Lines.size() >= 2 ? 1 : 0;
        selection2 = m_device2Lines.size() >= 2 ? 1 : 0;
    }
    m_device1Selection = m_device1Lines.empty() ? -1 : (selection1 < 0 ? 0 : selection1);
    m_device2Selection = selection2 < 0 ? 0 : selection2;
}

void CProject::UpdateOkState() {
    const DeviceChoice c1 = ChoiceAt(m_device1Choices, m_device1Selection);
    const DeviceChoice c2 = ChoiceAt(m_device2Choices, m_device2Selection);
    // One device in either slot is enough.
    m_okEnabled = (c1.id != 0 || c2.id != 0) && !IsExternalDatabase();
}

void CProject::OnDevice1Changed(int line) {
    m_device1Selection = line;
    UpdateOkState();
    const DeviceChoice c1 = ChoiceAt(m_device1Choices, m_device1Selection);
    const DeviceChoice c2 = ChoiceAt(m_device2Choices, m_device2Selection);
    // A device 1 of type 8 pulls device 2 to the first line of type 4, unless one is already
    // chosen. Without such a line device 2 stays as it is. The pairing works in this direction
    // only: OnDevice2Changed leaves device 1 alone.
    if (c1.type != kTypeZem7103 || c2.type == kTypeZem7103Lsa) return;
    for (size_t i = 0; i < m_device2Choices.size(); ++i) {
        if (m_device2Choices[i].type == kTypeZem7103Lsa) {
            m_device2Selection = static_cast<int>(i);
            return;
        }
    }
}

void CProject::OnDevice2Changed(int line) {
    m_device2Selection = line;
    UpdateOkState();
}

bool CProject::OnPressIdChanged() { return RemoveInvalidNameChars(m_pressId, true); }

void CProject::OnDevices() {
    CDevicesDialogModel devices(m_devices, IsExternalDatabase());
    DialogHost().DoModal(devices);
    // The device list may have changed the rows. Combo choices not yet saved are replaced by the
    // stored ones.
    FillDeviceCombos();
}

// The checks run from the cheap to the costly, and the record is touched only after the last of
// them has passed.
std::optional<int> CProject::OnOK() {
    // Without a row there is nothing to store: the dialog ends with IDOK, but WasSaved stays
    // false.
    if (!m_project) return vexo::IDOK;
    if (m_name.empty()) {
        Refuse(kTextEnterName, "Please enter a name!");
        return std::nullopt;
    }
    if (m_pressId.empty()) {
        Refuse(kTextEnterPressId, "Please enter a PressID!");
        return std::nullopt;
    }
    // Filtered before the comparisons, so that the service code test and the duplicate test see
    // the same text that is stored below.
    RemoveInvalidNameChars(m_pressId, true);
    // A service code is not stored as a Press ID. The dialog ends like a Cancel, so
    // CProjects::OnNew removes the row it had added.
    if (IsServiceCode(m_pressId)) {
        if (IsRestricted()) {
            std::unique_ptr<IMenuModel> menu = MainMenuOf(AppOr(m_app));
            EnterServiceMode(menu.get());
        }
        m_saved = false;
        return vexo::IDCANCEL;
    }
    // The own row is passed along so that an unchanged Press ID does not count as a duplicate of
    // itself.
    if (IsPressIDUsedByOtherProject(m_project->GetOwningList(), m_project, m_pressId)) {
        Refuse(kTextPressIdUsed, "A Project with this Press ID already exists!");
        return std::nullopt;
    }
    CWaitCursor wait;
    CDataRecord* record = m_project->GetRecord();
    if (!record) return std::nullopt;
    try {
        SetFittedText(record, "Name", m_name);
        SetFittedText(record, "Description", m_description);
        SetFittedText(record, "PressID", m_pressId);
        const int32_t device1 = ChoiceAt(m_device1Choices, m_device1Selection).id;
        const int32_t device2 = ChoiceAt(m_device2Choices, m_device2Selection).id;
        // Compared before the new IDs are written, since afterwards both sides would be equal. The
        // flag is only ever set here, so it survives a failed save and a second OK.
        if (device1 != RecordInt(record, "HardwareDevice1")) m_devicesChanged = true;
        if (device2 != RecordInt(record, "HardwareDevice2")) m_devicesChanged = true;
        record->SetIntValue("HardwareDevice1", device1, false);
        record->SetIntValue("HardwareDevice2", device2, false);
        // Despite its name the column is stamped at each save; CProjects shows it as the last
        // change.
        record->SetString("CreateDate", GetNowText(), false);
    } catch (const std::exception&) {
        vexo::DebugOutput("CProject: the project row could not take its values\n");
        return std::nullopt;
    }
    // A row that was not stored is no saved project: the dialog stays.
    if (!m_project->Save(false, true)) {
        vexo::DebugOutput("CProject: the project row was not saved\n");
        return std::nullopt;
    }
    m_saved = true;
    return vexo::IDOK;
}

int CProject::OnCancel() {
    m_saved = false;
    return vexo::IDCANCEL;
}

// ---- CProjects ----

bool CProjects::IsExternalDatabase() const {
    CZEMApp* app = AppOr(m_app);
    return app && app->m_externalDatabase;
}

std::string CProjects::ShortDatabaseName(const std::string& name) {
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped.
    auto chars = [](const std::string& text) {
        size_t n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n;
    };
    // The shortened form has 35 + 9 + 35 = 79 characters, exactly this limit. A longer name also
    // guarantees that head and tail do not overlap.
    if (chars(name) <= 79) return name;
    // Byte offsets of the first and the last 35 characters.
    size_t seen = 0, headEnd = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        // True at the start of the 36th character, whose byte offset is the length of the first
        // 35.
        if (seen++ == 35) {
            headEnd = i;
            break;
        }
    }
    size_t tailStart = name.size();
    // Walks back from the end and stops on the lead byte of the 35th character, so the tail does
    // not begin inside a character.
    for (size_t count = 0; count < 35 && tailStart > 0;) {
        --tailStart;
        if ((static_cast<unsigned char>(name[tailStart]) & 0xC0) != 0x80) ++count;
    }
    return name.substr(0, headEnd) + "...\\ ...\\" + name.substr(tailStart);
}

void CProjects::OnInitDialog() {
    CWaitCursor wait;
    // The order must match kColumns in OnSortChanged, which is indexed by the same line; the line
    // "Date" sorts by "ID".
    m_sortLines = {LookupLangText(1759, "Date"), LookupLangText(1870, "Name"),
                   LookupLangText(10063, "Press ID"), LookupLangText(1869, "Description")};
    m_sortSelection = 0;
    CDBDatabase* database = m_projects ? m_projects->GetDatabase() : nullptr;
    m_databaseName = database ? ShortDatabaseName(database->GetDisplayName()) : std::string();
    RefreshTree();
    // Only the buttons are switched here; OnNew and OnDelete test for the external database again.
    m_newEnabled = m_deleteEnabled = !IsExternalDatabase();
}

void CProjects::RefreshTree() {
    // The rows are read again: nothing chosen points into the old ones.
    m_project = nullptr;
    m_session = nullptr;
    m_sessionLookedUp = false;
    if (!m_projects) return;
    // The items go before the rows they show.
    if (m_tree && m_tree->GetTopItem()) m_tree->DeleteItem(m_tree->GetTopItem());
    // After a failed read the tree is still built, from whatever the list then holds.
    try {
        m_projects->RemoveAllItems();
        m_projects->Load(false, 0, false, false);
    } catch (const std::exception&) {
        vexo::DebugOutput("CProjects: the projects could not be read again\n");
    }
    if (!m_tree) return;
    m_tree->Init(m_projects, false, false, false);
    m_tree->Fill();
    CDataObject* root = m_projects->GetParent();
    // A missing root row or a value of 0 means that no project is preselected.
    const int32_t last = root ? RecordInt(root->GetRecord(), "LastProjectID") : 0;
    if (CDataObject* project = last > 0 ? m_projects->GetItemByID(last) : nullptr)
        m_tree->SelectObject(project, 0);
    // Called directly, so the chosen project and the shown texts follow the new tree even when
    // nothing was selected above.
    OnSelectionChanged();
}

void CProjects::OnSortChanged(int line) {
    static const char* const kColumns[] = {"ID", "Name", "PressID", "Description"};
    CWaitCursor wait;
    m_sortSelection = line;
    if (m_projects && line >= 0 && line < 4) {
        if (CDataRecord* record = m_projects->GetRecord()) {
            try {
                // The sort field is stored as the column's index in the list's record, and set
                // before RefreshTree reads the rows again.
                record->SetIntValue("$$sortfield", record->FindField(kColumns[line]), true);
            } catch (const std::exception&) {
            }
        }
    }
    RefreshTree();
}

void CProjects::OnSelectionChanged() {
    if (!m_tree) return;
    CDataObject* node = m_tree->GetSelectedObject();
    // Without a selected node the previous choice and texts stay.
    if (!node) return;
    CDataRecord* record = node->GetRecord();
    m_lastChange = record && record->HasField("CreateDate") ? record->GetString("CreateDate") : std::string();
    // Project and session are looked up from the selected node. Either may be null: without a
    // project OnOK does nothing, without a session GetSession searches for one.
    m_project = node->FindByName("PROJECTS", DataObjectRow);
    m_session = node->FindByName(session_fields::kTable, DataObjectRow);
    // A new choice allows GetSession one new search.
    m_sessionLookedUp = false;
    m_projectName = RowText(m_project, "Name");
}

CDataObject* CProjects::GetSession() {
    if (!m_session && m_project && !m_sessionLookedUp) {
        // Set before the search, so that an empty or failing session list is not asked again until
        // the selection changes.
        m_sessionLookedUp = true;
        try {
            if (DBChildren* sessions = m_project->GetChildListByName(session_fields::kTable)) {
                const int count = sessions->GetCount();
                // Items count from 1, so the index count is the last one: of 4 sessions, item 4.
                if (count > 0) m_session = sessions->GetItem(count, false);
            }
        } catch (const std::exception&) {
        }
    }
    return m_session;
}

std::optional<int> CProjects::OnOK() {
    if (!m_project) return std::nullopt;
    // An external database is only viewed: nothing is written into it.
    if (!IsExternalDatabase()) {
        // Stamping the time is secondary: if it fails, the project is opened all the same.
        try {
            if (CDataRecord* record = m_project->GetRecord())
                record->SetString("CreateDate", GetNowText(), false);
            if (!m_project->Save(false, true))
                vexo::DebugOutput("CProjects: the project row was not saved\n");
        } catch (const std::exception&) {
        }
    }
    m_opened = 1;
    return vexo::IDOK;
}

std::optional<int> CProjects::OnNew() {
    if (!m_projects || IsExternalDatabase()) return std::nullopt;
    // Kept so that a cancelled dialog restores the previous choice.
    CDataObject* keptProject = m_project;
    CDataObject* keptSession = m_session;
    // The row is added before the dialog runs, because CProject writes into an existing row.
    CDataObject* row = m_projects->AddNew();
    if (!row) return std::nullopt;
    m_project = row;
    m_session = nullptr;
    CProject dialog;
    dialog.SetApp(m_app);
    CZEMApp* app = AppOr(m_app);
    dialog.Init(row, m_devices, app ? app->m_parameters : nullptr, true);
    DialogHost().DoModal(dialog);
    // The saved flag decides, not the dialog code, so a service code or a host without a view also
    // leads to the clean-up below.
    if (dialog.WasSaved()) {
        m_newProject = 1;
        // Runs the normal opening path, which stamps and saves the row once more and sets
        // m_opened.
        return OnOK();
    }
    // From here m_project would point at a deleted row, so the kept pointers are put back at once.
    row->Delete(true);
    m_project = keptProject;
    m_session = keptSession;
    m_opened = 0;
    m_newProject = 0;
    return std::nullopt;
}

void CProjects::OnDelete() {
    if (!m_tree || !m_projects || IsExternalDatabase()) return;
    CDataObject* node = m_tree->GetSelectedObject();
    if (!node) return;
    // Any answer other than Yes leaves everything as it was.
    if (vexo::UserPrompt().MessageBox(LookupLangText(kTextDelete, "Do you really want to delete?"),
                                      LookupLangText(kTextNotify, "Notify"),
                                      vexo::MB_ICONERROR | vexo::MB_YESNO) != vexo::IDYES)
        return;
    CWaitCursor wait;
    // Read now, because the node may be gone once the delete has run.
    CDataObject* parent = node->GetParent();
    // The deleted rows are freed: nothing chosen may point into them.
    m_project = nullptr;
    m_session = nullptr;
    m_sessionLookedUp = false;
    m_projectName.clear();
    m_lastChange.clear();
    // The tree items go before the rows they show, as in RefreshTree.
    if (m_tree->GetTopItem()) m_tree->DeleteItem(m_tree->GetTopItem());
    try {
        node->DeleteFromDatabase();
    } catch (const std::exception&) {
        vexo::DebugOutput("CProjects: the delete failed\n");
    }
    // Also runs after a failed delete, since the items were already removed above.
    m_tree->Init(m_projects, false, false, false);
    m_tree->Fill();
    if (parent) m_tree->SelectObject(parent, 0);
    // Fills the cleared choice and texts again from the node now selected.
    OnSelectionChanged();
}

// Ends with the same code as an opened project; the caller tells them apart by IsOpened and
// IsImportRequested.
int CProjects::OnImport() {
    m_opened = 0;
    m_importRequested = 1;
    return vexo::IDOK;
}

int CProjects::OnCancel() {
    // Cleared so that GetProject does not report the row that was merely highlighted.
    m_project = nullptr;
    m_opened = 0;
    return vexo::IDCANCEL;
}

}  // namespace zem

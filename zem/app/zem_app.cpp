// The application object: start-up, the project database and its object
// tree, the switch to an external database opened for viewing, and the
// project commands. Everything runs on the UI thread.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>

#include "nexolink/host/module_registration.h"
#include "platform/debug_sink.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/user_prompt.h"
#include "zem/app/app_frame.h"
#include "zem/app/app_view.h"
#include "zem/app/dialog_host.h"
#include "zem/app/file_filters.h"
#include "zem/app/program_objects.h"
#include "zem/app/project_dialogs.h"
#include "zem/app/splash_model.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/record_types.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// OpenProjectDatabase takes the database path from this key through ReadDatabasePath and stores it
// through WriteDatabasePath. kProfileKey is a separate key that InitInstance only creates.
constexpr char kDatabaseKey[] = "SOFTWARE\\VEXO\\ZEM2";
constexpr char kDatabaseValue[] = "database";
constexpr char kProfileKey[] = "Software\\Vexo-Industries\\ZEM";
constexpr char kDefaultDatabase[] = "projects.db";
constexpr size_t kDatabasePathBuffer = 5000;
constexpr int kVersionMajor = 2, kVersionMinor = 1, kVersionBuild = 23;
constexpr char kVersionSuffix[] = "";

std::string Text(int id, const char* english) { return LookupLangText(id, english); }

// Either separator counts. A bare name such as "projects.db" gives false, and OpenProjectDatabase
// then looks for it in the program folder.
bool HasFolderSeparator(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

// Puts the working directory in front of a relative path: "data/a.db" with the working directory
// "/home/work" becomes "/home/work/data/a.db". Only a leading slash counts as absolute. An empty
// path, or one for which the working directory cannot be read, comes back unchanged.
std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return path;
    return std::string(buffer) + "/" + path;
}

// The table names of the record-type tree below a type, depth first.
void CollectTables(IDBDataObject* type, std::vector<std::string>* tables, std::set<std::string>* seen) {
    const std::string name = type->GetTableName();
    // A table met a second time ends the descent here. That keeps each name once in the list and
    // stops the recursion where a type turns up again below itself.
    if (!seen->insert(name).second) return;
    tables->push_back(name);
    CDataRecord* record = type->GetHolderRecord();
    if (!record) return;
    // Field numbers start at 1, so the last one equals the field count.
    for (int i = 1; i <= record->GetFieldCount(); ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info || (info->role != FieldRoleChildList && info->role != FieldRoleKeyedChildList)) continue;
        if (auto* child = dynamic_cast<IDBDataObject*>(record->GetObjectAt(i)))
            CollectTables(child, tables, seen);
    }
}

// The check of an external database: it only reads. Tables the file lacks
// are reported and read as empty lists; without a root table there is
// nothing to view.
bool CheckExternalTables(CDBDatabase& db, CRootTable& root) {
    std::vector<std::string> tables;
    std::set<std::string> seen;
    CollectTables(&root, &tables, &seen);
    bool rootPresent = true;
    for (const std::string& table : tables) {
        std::string log;
        if (db.TableExists(table.c_str(), &log)) continue;
        vexo::DebugPrintf("%s: table %s missing, read as empty", db.GetDisplayName().c_str(), table.c_str());
        // Only a missing root table fails the check. The loop still goes on to the end, so each
        // missing table gets its own line in the debug output.
        if (table == root.GetTableName()) rootPresent = false;
    }
    return rootPresent;
}

// Shown in two cases: the external file lacks the root table, or the table is there but yields no
// root row.
void ShowCheckFailed(const std::string& path) {
    vexo::UserPrompt().MessageBox(Text(10003, "Check-Table-Error") + "\n" + path, Text(10001, "Error"),
                                  vexo::MB_OK | vexo::MB_ICONERROR);
}

}  // namespace

// Runs the start-up steps in the order they depend on each other: folder, language, frame, then
// database. False is returned only when the language or the main frame fails. A database that
// cannot be opened closes the main window instead and still returns true.
bool CZEMApp::InitInstance() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (m_splash) {
        m_splash->LoadPicture(kStartupBitmap);
        char version[64];
        std::snprintf(version, sizeof version, "V%d.%d.%d%s", kVersionMajor, kVersionMinor, kVersionBuild,
                      kVersionSuffix);
        m_splash->SetRightLine(version, false, 0);
        m_splash->SetLeftLine("Initialization...", false, 0);
        m_splash->Show(true);
    }
    // The slash at the end lets the other code append a file name directly, as in m_programFolder
    // + kDefaultDatabase.
    m_programFolder = vexo::ProgramFolder() + "/";
    programFolder = m_programFolder;
    // A settings folder that others can change is not used; the user learns why.
    if (const std::string message = vexo::SettingsProblemMessage("ZEM"); !message.empty())
        vexo::UserPrompt().MessageBox(message, Text(10001, "Error"), vexo::MB_OK | vexo::MB_ICONERROR);
    nexolink::RegisterModuleOfFolder(m_programFolder);

    std::optional<CWaitCursor> wait;
    wait.emplace();
    if (m_splash) m_splash->SetLeftLine("Loading language...", true, 0);
    if (!g_languageStore.Load(m_programFolder.c_str())) {
        if (m_splash) m_splash->Close();
        return false;
    }
    languageLoaded_ = true;
    g_languageStore.SyncRegistry();
    g_languageStore.ClearPlaceholders();
    // The default names are fetched before the placeholders are registered. The two active-device
    // placeholders start with the same names as the plain ones, until
    // CZEMView::RefreshDeviceCaptions replaces all four by the type names of the devices.
    const std::string device1 = g_languageStore.GetText(10121);
    const std::string device2 = g_languageStore.GetText(10112);
    m_placeholderDevice1 = g_languageStore.AddPlaceholder("$DEVICE1$", device1.c_str());
    m_placeholderActiveDevice1 = g_languageStore.AddPlaceholder("$ACTIVEDEVICE1$", device1.c_str());
    m_placeholderDevice2 = g_languageStore.AddPlaceholder("$DEVICE2$", device2.c_str());
    m_placeholderActiveDevice2 = g_languageStore.AddPlaceholder("$ACTIVEDEVICE2$", device2.c_str());
    g_languageStore.ApplyPlaceholders();
    g_languageStore.RefreshTextCaches();

    vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, kProfileKey);

    // The frame is made only after the texts are loaded and their placeholders applied, because
    // TranslateFrame below puts those texts into it.
    if (!m_frame || !m_frame->CreateMainFrame()) {
        if (m_splash) m_splash->Close();
        return false;
    }
    m_frame->InitBars();
    ShowMotorBar(false);
    m_frame->TranslateFrame();
    if (m_view && m_view->IsProjectShown()) m_view->RebuildValueFormats();

    if (m_splash) {
        m_splash->SetLeftLine("Scanning com ports...", true, 0);
        m_splash->SetLeftLine("Loading projects...", true, 0);
    }
    if (!OpenProjectDatabase(nullptr, true)) m_frame->CloseMainWindow();
    return true;
}

// A key created by this call gets an empty value, which makes OpenProjectDatabase choose the
// default file. False means that the key could be neither opened nor created, and m_databasePath
// then keeps the value it had.
bool CZEMApp::ReadDatabasePath() {
    bool created = false;
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, kDatabaseKey, &created);
    if (!key) return false;
    if (created) {
        key->SetString(kDatabaseValue, "");
        m_databasePath.clear();
        return true;
    }
    std::string value = key->GetString(kDatabaseValue).value_or("");
    // Keeps the path below the buffer size: a value of 5000 or more characters is cut to 4999.
    if (value.size() >= kDatabasePathBuffer) value.resize(kDatabasePathBuffer - 1);
    m_databasePath = value;
    return true;
}

// True only if the key is there and the value was stored. The callers go on without the result, so
// a failed write affects later starts, not the running one.
bool CZEMApp::WriteDatabasePath() {
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, kDatabaseKey);
    return key && key->SetString(kDatabaseValue, m_databasePath);
}

// Clears the pointers into the object tree before the root goes, since rows and lists hang below
// it and the root table also closes the database. m_root is cleared ahead of Destroy, so code that
// runs during the destruction finds no root. A second call does nothing.
void CZEMApp::CloseDatabase() {
    m_rootRow = nullptr;
    m_projects = nullptr;
    m_devices = nullptr;
    m_parameters = nullptr;
    m_operators = nullptr;
    database = nullptr;
    if (m_root) {
        CRootTable* root = m_root;
        m_root = nullptr;
        root->Destroy();
    }
}

// With a path the file is opened as an external database for viewing; with null or an empty path
// the program's own database is opened. Success leaves the tree loaded and the list pointers set.
// On failure everything is closed again, but the main window is shown all the same.
bool CZEMApp::OpenProjectDatabase(const char* path, bool showProjectsDialog) {
    CloseDatabase();
    m_root = new CRootTable;

    const std::string defaultFile = m_programFolder + kDefaultDatabase;
    std::string file;
    bool fallback = false;
    if (path && *path) {
        file = path;
        m_externalDatabase = true;
    } else {
        m_externalDatabase = false;
        ReadDatabasePath();
        // Without a stored path the default file is the first choice, so there is no second place
        // to try and fallback stays false. A stored path, bare or with folders, may fall back to
        // the default file once.
        if (m_databasePath.empty()) {
            file = defaultFile;
        } else if (!HasFolderSeparator(m_databasePath)) {
            file = m_programFolder + m_databasePath;
            fallback = true;
        } else {
            file = m_databasePath;
            fallback = true;
        }
    }

    std::optional<CWaitCursor> wait;
    wait.emplace();
    std::unique_ptr<CDBDatabase> db;
    for (;;) {
        // The fallback's own warning stands for the engine's messages.
        db = OpenDatabase(file, DBEngineUnknown, m_externalDatabase, nullptr, fallback, false, false, false,
                          LookupLangText, false, true);
        // The loop runs twice at the most: fallback is cleared before the second pass, so a
        // default file that fails as well ends it here.
        if ((db && db->IsOpen()) || !fallback) break;
        file = defaultFile;
        fallback = false;
        // The stored path is emptied too, so that later starts go to the default file at once and
        // do not repeat the failure and its warning.
        m_databasePath.clear();
        WriteDatabasePath();
        vexo::UserPrompt().MessageBox(
            Text(10154,
                 "Cannot open or create database! Standard application directory will be used for working "
                 "database."),
            Text(10014, "Notify"), vexo::MB_OK | vexo::MB_ICONWARNING);
    }

    bool ok = db && db->IsOpen();
    if (ok && db->WasCreated() && !m_externalDatabase) {
        // Stored in absolute form, so that a later start from another working directory finds the
        // same file. A database that already existed leaves the stored path alone.
        m_databasePath = AbsolutePath(db->GetDisplayName());
        WriteDatabasePath();
    }
    if (ok) {
        CDBDatabase* open = db.release();  // the root table closes it
        const bool created = open->WasCreated();
        if (m_externalDatabase) {
            // An external database is only connected to the root table and checked for its tables.
            // The own one goes through AttachObject and the version check instead.
            m_root->SetDatabase(open, true);
            ok = CheckExternalTables(*open, *m_root);
            if (!ok) ShowCheckFailed(open->GetDisplayName());
        } else {
            std::string errors;
            // A database this open created has nothing to update: it is stamped without the question.
            ok = open->AttachObject(m_root, false, &errors, true) && CheckDatabaseVersion(m_root, !created);
            if (!errors.empty()) vexo::DebugOutput(errors);
        }
        // Set even if the check failed, since from here on the root table holds the open database.
        // CloseDatabase below clears the pointer on failure.
        database = open;
    }

    if (ok) {
        ok = m_root->Load(true, 0, false, false);
        // Row numbers start at 1 and the last row is the one used: with three root rows it is row
        // 3.
        const int count = ok ? m_root->GetCount() : 0;
        if (count > 0) {
            m_rootRow = m_root->GetItem(count);
        } else if (ok && !m_externalDatabase) {
            // An own database without a root row gets one filled with defaults. An external one
            // must not be written to, so there an empty root table ends in the message below.
            m_rootRow = m_root->AddNew();
            if (m_rootRow) RootSetParametersDefaults(m_rootRow);
        }
        ok = m_rootRow != nullptr;
        if (!ok && m_externalDatabase) ShowCheckFailed(database ? database->GetDisplayName() : file);
    }

    if (ok) {
        m_operators = m_rootRow->GetChildListByName("OPERATORS");
        DBChildren* parameters = m_rootRow->GetChildListByName("PARAMETERS");
        m_parameters = parameters ? parameters->GetFirstItem(m_externalDatabase) : nullptr;
        m_devices = m_rootRow->GetChildListByName("DEVICES");
        m_projects = m_rootRow->GetChildListByName("PROJECTS");
        LoadUnitSettings();
        // Left out for an external database, because it creates device rows.
        if (!m_externalDatabase) CreateDefaultDevices(m_rootRow);

        if (m_splash) m_splash->Show(false);
        if (m_frame) m_frame->ShowMainWindow();
        // This function's wait cursor ends before the projects dialog, which waits for the user
        // and not for work.
        wait.reset();
        if (showProjectsDialog) OnProjectOpen();
        return true;
    }

    CloseDatabase();
    if (m_splash) m_splash->Close();
    if (m_frame) m_frame->ShowMainWindow();
    return false;
}

// Copies the PARAMETERS row into the display unit settings that are shared by the whole program.
// Without such a row the settings stay as they are.
void CZEMApp::LoadUnitSettings() {
    CDataRecord* record = m_parameters ? m_parameters->GetRecord() : nullptr;
    if (!record) return;
    DisplayUnitSettings& units = GetDisplayUnitSettings();
    units.capabilityCaptionsWay1 = RecordInt(record, "Device1Height");
    units.capabilityCaptionsForce1 = RecordInt(record, "Device1Force");
    units.capabilityCaptionsForce2 = RecordInt(record, "Device2Force");
    // The field holds a percentage: 80 gives a scale of 0.8. A value of 0 is taken as 1.0, since a
    // print scaled by zero would have no size.
    const double scale = RecordInt(record, "PrintSize") / 100.0;
    units.printScale = scale == 0.0 ? 1.0 : scale;
    // A value other than 0 selects imperial units, whatever the field name suggests. The factors
    // are 1.0 for metric display.
    const bool imperial = RecordInt(record, "MetricsForce") != 0;
    units.metric = !imperial;
    units.wayFactor = imperial ? kImperialWayFactor : 1.0;
    units.forceFactor1 = imperial ? kImperialForceFactor : 1.0;
    units.forceFactor2 = imperial ? kImperialForceFactor : 1.0;
    // The value formats of a shown project were built with the former units, so they are made
    // again.
    if (m_view && m_view->IsProjectShown()) m_view->RebuildValueFormats();
}

void CZEMApp::OpenProject(CDataObject* project, CDataObject* session, bool isNew) {
    if (!project) return;
    CWaitCursor wait;
    // An external database is only viewed: nothing is recorded in it.
    if (!m_externalDatabase && m_rootRow && m_rootRow->GetRecord()) {
        CDataRecord* root = m_rootRow->GetRecord();
        root->SetIntValue("LastProjectID", project->GetID(), false);
        root->SetString("Latestrun", GetNowText(), false);
        // A root row that cannot be saved is only logged; the project is opened all the same.
        if (!m_rootRow->Save(false, true)) vexo::DebugOutput("OpenProject: the root row was not saved\n");
    }
    if (!m_view) return;
    // Both helpers change the project row, so they are skipped for an external database. They come
    // before ShowProject, so that the view opens the row as they leave it.
    if (!m_externalDatabase) {
        if (isNew)
            ProjectApplyParameters(project);
        else
            ProjectSetDefaultDevices(project);
    }
    m_view->ShowProject(project, session, m_rootRow);
}

void CZEMApp::ShowMotorBar(bool show) {
    if (m_frame) m_frame->ShowMotorBar(show);
}

void CZEMApp::OnProjectNew() {
    // New projects belong to the own database; an external one is only viewed.
    if (!m_view || !m_projects || m_externalDatabase) return;
    // The row exists before the dialog opens, because the dialog edits it directly. Each way out
    // must therefore either save the row or delete it again.
    CDataObject* row = m_projects->AddNew();
    if (!row) return;
    row->GetRecord()->SetString("CreateDate", GetNowText(), false);
    CProject dialog;
    dialog.SetApp(this);
    dialog.Init(row, m_devices, m_parameters, true);
    DialogHost().DoModal(dialog);
    if (dialog.WasSaved()) {
        if (m_view->IsProjectShown()) m_view->CloseProject();
        row->Save(true, true);
        OpenProject(row, nullptr, true);
    } else {
        row->Delete(true);
    }
}

// Serves the menu command and the end of OpenProjectDatabase. An opened project goes before an
// import request, and a dialog left with neither changes nothing.
void CZEMApp::OnProjectOpen() {
    if (!m_view || !m_projects) return;
    CProjects dialog;
    dialog.SetApp(this);
    dialog.SetLists(m_projects, m_devices);
    DialogHost().DoModal(dialog);
    if (dialog.IsOpened()) {
        OpenProject(dialog.GetProject(), dialog.GetSession(), dialog.IsNewProject());
    } else if (dialog.IsImportRequested()) {
        m_view->OnSyncDevice();
    }
}

void CZEMApp::OnViewExternalDatabase() {
    if (!m_fileChooser) return;
    const std::vector<vexo::FileFilter> filters =
        ParseFileFilters(Text(10023,
                              "All database files|*.db;*.mdb|Access database files (*.mdb)|*.mdb|SQLite3 "
                              "database files (*.db)|*.db||"));
    const std::string chosen =
        m_fileChooser->ChooseOpenFile(Text(10022, "Open ZEM Projects database"), "*.db;*.mdb", filters);
    if (chosen.empty()) return;
    // Tried for reading before anything is closed, so a file that cannot be read leaves the
    // present database and project as they are.
    if (FILE* probe = std::fopen(chosen.c_str(), "r")) {
        std::fclose(probe);
    } else {
        return;
    }
    // The view works with rows of the object tree, so its project must be closed before
    // CloseDatabase destroys that tree.
    if (m_view && m_view->IsProjectShown()) m_view->CloseProject();
    CloseDatabase();
    OpenProjectDatabase(chosen.c_str(), true);
}

void CZEMApp::OnCloseExternalDatabase() {
    ShowMotorBar(false);
    if (m_view && m_view->IsProjectShown()) m_view->CloseProject();
    CloseDatabase();
    // Without a path the stored settings decide again, which leads back to the own database. The
    // projects dialog is not opened this time.
    OpenProjectDatabase(nullptr, false);
    if (m_view) m_view->UpdateCommandStates();
}

void CZEMApp::OnFilePrintSetup() {
    // Set only when the print setup reports success; otherwise the flag keeps its former value.
    if (m_frame && m_frame->PrintSetup()) m_printDCAttached = true;
}

void CZEMApp::OnAppAbout() {
    CAboutDlg dialog;
    DialogHost().DoModal(dialog);
}

}  // namespace zem

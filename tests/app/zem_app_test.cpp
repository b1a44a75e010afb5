// The application object on real SQLite files in a temp program folder with
// a temp settings folder: start-up, the database path and its fallback, the
// default rows, units, the project commands and the read-only external
// database. Splash, frame, view, dialogs and the wait cursor are recorders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/program_folder.h"
#include "platform/settings.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/app_frame.h"
#include "zem/app/app_view.h"
#include "zem/app/dialog_host.h"
#include "zem/app/program_objects.h"
#include "zem/app/project_dialogs.h"
#include "zem/app/splash_model.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/date_time.h"
#include "zem/base/display_unit_settings.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"
#include "zem/model/record_types.h"

namespace zem {
namespace {

using test::file::Exec;
using test::file::One;

// Reads the file in binary mode so that two copies can be compared byte by byte. A file that
// cannot be opened gives an empty string and no error.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every call of the shell's parts, in order.
struct Log {
    // The splash, frame, view and dialog recorders write to this one list, so a test can compare
    // the order of calls across them.
    std::vector<std::string> events;
    void Add(const std::string& e) { events.push_back(e); }
    // Gives the first match, or -1 if the event did not happen. Since -1 is less than any index,
    // an "is before" check on its own also passes when the earlier event is missing; such a check
    // needs one for presence too.
    int Index(const std::string& e) const {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == e) return static_cast<int>(i);
        return -1;
    }
};

// Writes the line number and the text of each splash line to the log, so a test can follow one
// line through start-up. The flag between them is not recorded.
class RecordingSplash final : public ISplashScreen {
public:
    explicit RecordingSplash(Log& log) : log_(log) {}
    bool LoadPicture(int id) override {
        log_.Add("splash picture " + std::to_string(id));
        return true;
    }
    void Show(bool show) override { log_.Add(show ? "splash show" : "splash hide"); }
    void Close() override { log_.Add("splash close"); }
    void SetLeftLine(const std::string& text, bool, int line) override {
        log_.Add("left " + std::to_string(line) + " " + text);
    }
    void SetRightLine(const std::string& text, bool, int line) override {
        log_.Add("right " + std::to_string(line) + " " + text);
    }

private:
    Log& log_;
};

class RecordingFrame final : public IAppFrame {
public:
    explicit RecordingFrame(Log& log) : log_(log) {}
    // The comma expression logs the call and then answers true, so start-up goes on as if a real
    // frame had been made.
    bool CreateMainFrame() override { return log_.Add("frame create"), true; }
    void InitBars() override { log_.Add("frame bars"); }
    void TranslateFrame() override { log_.Add("frame translate"); }
    void ShowMainWindow() override { log_.Add("frame show"); }
    void CloseMainWindow() override { log_.Add("frame close"); }
    void ShowMotorBar(bool show) override { log_.Add(show ? "motor show" : "motor hide"); }
    bool PrintSetup() override { return log_.Add("print setup"), true; }

private:
    Log& log_;
};

// Keeps just enough state to answer IsProjectShown: showing a project sets it and closing one
// clears it. Without a real display, Display answers null.
class RecordingView final : public IAppView {
public:
    explicit RecordingView(Log& log) : log_(log) {}
    void ShowProject(CDataObject* project, CDataObject* session, CDataObject* rootRow) override {
        log_.Add("view show " + std::to_string(project->GetID()));
        // The hook runs inside the call and before the view counts as shown, so a test can look at
        // what the application had already done by then.
        if (onShow) onShow();
        shown = true;
    }
    CDisplay* Display() override { return nullptr; }
    bool IsProjectShown() override { return shown; }
    void CloseProject() override {
        log_.Add("view close project");
        shown = false;
    }
    void UpdateCommandStates() override { log_.Add("view command states"); }
    void OnSyncDevice() override { log_.Add("view sync"); }
    void RebuildValueFormats() override { log_.Add("view formats"); }
    std::function<void()> onShow;
    bool shown = false;

private:
    Log& log_;
};

// Runs each dialog through its script entry; without one it cancels.
class ScriptedDialogs final : public IDialogHost {
public:
    explicit ScriptedDialogs(Log& log) : log_(log) {}
    int DoModal(CDialogModel& dialog) override {
        log_.Add("dialog " + std::to_string(dialog.TemplateId()));
        ++runs;
        if (script.empty()) return vexo::IDCANCEL;
        // The step leaves the list before it runs, so a step that opens another dialog would get
        // the next entry and not itself again.
        auto step = std::move(script.front());
        script.erase(script.begin());
        return step(dialog);
    }
    std::vector<std::function<int(CDialogModel&)>> script;
    // Counts the dialogs that were cancelled for want of a script as well, so 0 proves that none
    // was opened.
    int runs = 0;

private:
    Log& log_;
};

// A wait cursor that is begun has to be ended on every path, also when opening fails. Equal counts
// show that.
class CountingCursor final : public IWaitCursor {
public:
    void BeginWaitCursor() override { ++begins; }
    void EndWaitCursor() override { ++ends; }
    int begins = 0, ends = 0;
};

class AppTest : public ::testing::Test {
protected:
    // The recorders keep a reference to the log, which is declared before them. The program
    // folder, cursor and dialog host are set before the application is made, so it finds them from
    // its first call on.
    AppTest() : promptScope_(prompt_), splash_(log_), frame_(log_), view_(log_), dialogs_(log_) {
        vexo::OverrideProgramFolder(folder_.path());
        SetWaitCursor(&cursor_);
        SetDialogHost(&dialogs_);
        app_ = std::make_unique<CZEMApp>();
        // The view is left out on purpose of this set-up: tests that need one set it themselves,
        // and one test uses its absence.
        app_->m_splash = &splash_;
        app_->m_frame = &frame_;
        app_->m_fileChooser = &chooser_;
        app_->m_programFolder = folder_.path() + "/";
    }
    ~AppTest() override {
        // The application goes first, while the dialog host, the cursor and the folder it may
        // still use are in place. The rest is put back so that the next test does not inherit a
        // pointer to a destroyed recorder or a fixed time.
        app_.reset();
        SetDialogHost(nullptr);
        SetWaitCursor(nullptr);
        vexo::OverrideProgramFolder("");
        SetLocalTimeOverride(std::nullopt);
    }

    // A missing key and a missing value give different texts, so a failed check shows which of the
    // two it was.
    std::string DatabaseSetting() {
        auto key = vexo::SettingsStore::OpenKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2");
        return key ? key->GetString("database").value_or("<none>") : "<no key>";
    }
    void SetDatabaseSetting(const std::string& value) {
        vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2")
            ->SetString("database", value);
    }
    std::string OpenPath() { return app_->database ? app_->database->GetDisplayName() : ""; }
    // A system-made database with one project, closed again.
    std::string MakeDatabase(const std::string& name) {
        // The application makes the file, so the tables are the real ones. It has to be closed
        // before the project is added directly in SQL. The project refers to row 1 of ZEM7101, the
        // root row that was made with the file.
        SetDatabaseSetting(folder_.File(name));
        EXPECT_TRUE(app_->OpenProjectDatabase(nullptr, false));
        app_->CloseDatabase();
        Exec(folder_.File(name), "INSERT INTO PROJECTS (Name, ZEM7101) VALUES ('P1', 1);");
        return folder_.File(name);
    }
    // The six pointers belong to one tree and have to go together. One left behind after a failed
    // open would point to a row that no longer exists.
    void ExpectNoTree() {
        EXPECT_EQ(app_->m_root, nullptr);
        EXPECT_EQ(app_->m_rootRow, nullptr);
        EXPECT_EQ(app_->m_projects, nullptr);
        EXPECT_EQ(app_->m_devices, nullptr);
        EXPECT_EQ(app_->m_parameters, nullptr);
        EXPECT_EQ(app_->m_operators, nullptr);
    }

    // Declared first, so the temporary settings are in place before the other members are made and
    // are removed last.
    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir folder_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt promptScope_;
    vexo::test::ScriptedFileChooser chooser_;
    Log log_;
    RecordingSplash splash_;
    RecordingFrame frame_;
    RecordingView view_;
    ScriptedDialogs dialogs_;
    CountingCursor cursor_;
    std::unique_ptr<CZEMApp> app_;
};

TEST_F(AppTest, FreshStartOpensTheDefaultDatabaseAndShowsTheSplashInOrder) {
    // The fixture sets no view, and start-up shows the project dialog through to its end here, so
    // it needs one.
    app_->m_view = &view_;
    ASSERT_TRUE(app_->InitInstance());
    const std::string db = folder_.File("projects.db");
    EXPECT_EQ(OpenPath(), db);
    EXPECT_EQ(prompt_.count(), 0u);
    EXPECT_EQ(DatabaseSetting(), db);
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEM7101"), "1");
    // A new database must come with one row of defaults, not just with empty tables.
    EXPECT_EQ(
        One(db, "SELECT COUNT(*) || '|' || ComTimeOut || '|' || SpecificationLimitForce FROM PARAMETERS"),
        "1|250|3.0");
    EXPECT_FALSE(app_->m_externalDatabase);
    EXPECT_NE(app_->m_placeholderDevice1, 0);
    EXPECT_NE(app_->m_placeholderActiveDevice2, 0);

    EXPECT_GE(log_.Index("right 0 V2.1.23"), 0);
    std::vector<std::string> left;
    for (const auto& e : log_.events)
        if (e.rfind("left 0 ", 0) == 0) left.push_back(e.substr(7));
    EXPECT_EQ(left, (std::vector<std::string>{"Initialization...", "Loading language...",
                                              "Scanning com ports...", "Loading projects..."}));
    // Index 0 means that the picture is loaded before any other recorded call.
    EXPECT_EQ(log_.Index("splash picture 228"), 0);
    const int hide = log_.Index("splash hide"), show = log_.Index("frame show"),
              dialog = log_.Index("dialog 119");
    // This check has to be here, because a missing "splash hide" would give -1 and pass the next
    // one. The chain after it then proves that the other two events happened as well.
    EXPECT_GE(hide, 0);
    EXPECT_LT(hide, show);
    EXPECT_LT(show, dialog);
    EXPECT_LT(log_.Index("frame create"), log_.Index("motor hide"));
    EXPECT_EQ(log_.Index("frame close"), -1);
    // Without this the balance below would also hold if no wait cursor had been shown at all.
    EXPECT_GT(cursor_.begins, 0);
    EXPECT_EQ(cursor_.begins, cursor_.ends);
    EXPECT_TRUE(vexo::SettingsStore::KeyExists(vexo::Hive::CurrentUser, "Software\\Vexo-Industries\\ZEM"));
}

TEST_F(AppTest, StartUpOnADefaultFileThatIsNoDatabaseClosesTheMainWindow) {
    // The file exists at the default path but does not start like an SQLite database, so it can be
    // neither opened nor created anew.
    std::ofstream(folder_.File("projects.db"), std::ios::binary) << std::string(3000, 'x');
    app_->m_view = &view_;
    // InitInstance still succeeds. The failure shows in the closed main window and the missing
    // project dialog.
    ASSERT_TRUE(app_->InitInstance());
    ExpectNoTree();
    EXPECT_GE(log_.Index("splash close"), 0);
    EXPECT_LT(log_.Index("frame show"), log_.Index("frame close"));
    EXPECT_EQ(log_.Index("dialog 119"), -1);
    EXPECT_EQ(cursor_.begins, cursor_.ends);
}

TEST_F(AppTest, ASettingsFolderOthersCanWriteIsNotUsedAndTheUserIsTold) {
    // The setting is written while the folder still has its normal rights. It names a file that
    // would be created if the setting were read.
    SetDatabaseSetting(folder_.File("elsewhere.db"));
    // Mode 0777 lets every user write to the folder, which is the condition that the start-up has
    // to refuse.
    ASSERT_EQ(::chmod(registry_.path().c_str(), 0777), 0);
    app_->m_view = &view_;
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_GE(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.shown()[0].text,
              "The settings are not used: " + registry_.path() +
                  " can be written by other users.\nZEM starts without them and keeps no "
                  "settings.");
    EXPECT_EQ(OpenPath(), folder_.File("projects.db"));  // the setting was not read
    EXPECT_FALSE(std::filesystem::exists(folder_.File("elsewhere.db")));
    // The rights have to be restored before the setting is read back, since the same settings
    // store would refuse the folder here too.
    ASSERT_EQ(::chmod(registry_.path().c_str(), 0700), 0);
    EXPECT_EQ(DatabaseSetting(), folder_.File("elsewhere.db"));  // nor written
}

TEST_F(AppTest, DatabasePathTable) {
    // SQLite creates a missing file but not a missing folder, so this path cannot be opened and
    // leads to the fallback.
    const std::string missing = folder_.path() + "/missing/x.db";
    const struct {
        std::string setting;
        std::string opened;
        size_t prompts;
        std::string settingAfter;
    } cases[] = {
        {"", folder_.File("projects.db"), 0, folder_.File("projects.db")},
        {"mine.db", folder_.File("mine.db"), 0, folder_.File("mine.db")},  // created: its full path
        {missing, folder_.File("projects.db"), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        SetDatabaseSetting(c.setting);
        // The prompts add up over the cases, so each case compares the difference and not the
        // total.
        const size_t before = prompt_.count();
        ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
        EXPECT_EQ(OpenPath(), c.opened);
        ASSERT_EQ(prompt_.count() - before, c.prompts);
        if (c.prompts) {
            EXPECT_EQ(
                prompt_.last().text,
                "Cannot open or create database! Standard application directory will be used for working "
                "database.");
            EXPECT_EQ(prompt_.last().caption, "Notify");
            EXPECT_EQ(prompt_.last().flags, vexo::MB_OK | vexo::MB_ICONWARNING);
        }
        EXPECT_EQ(DatabaseSetting(), c.settingAfter);
        // The cases share one application object, so its database is closed before the next
        // setting is tried.
        app_->CloseDatabase();
    }
}

TEST_F(AppTest, LastRootRowIsUsedAndAnEmptyRootTableGetsOneRowWithParameters) {
    const std::string db = MakeDatabase("projects.db");
    // A second root row beside the one made with the file. The last one has to win, so ID 7 is
    // expected and not 1.
    Exec(db, "INSERT INTO ZEM7101 (ID) VALUES (7);");
    ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    EXPECT_EQ(app_->m_rootRow->GetID(), 7);
    app_->CloseDatabase();

    // Both tables are emptied while the application has the file closed. The next open has to fill
    // them as it does for a new file.
    Exec(db, "DELETE FROM ZEM7101; DELETE FROM PARAMETERS;");
    ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEM7101"), "1");
    EXPECT_EQ(One(db, "SELECT COUNT(*) || '|' || ComTimeOut FROM PARAMETERS"), "1|250");
    ASSERT_NE(app_->m_parameters, nullptr);
    // The ID of the new root row is not fixed here; what counts is that the new parameters refer
    // to that same row.
    EXPECT_EQ(One(db, "SELECT ZEM7101 FROM PARAMETERS"), std::to_string(app_->m_rootRow->GetID()));
}

TEST_F(AppTest, UnitSettingsFromTheStandardParameters) {
    ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    CDataRecord* r = app_->m_parameters->GetRecord();
    // A reference to the shared settings, not a copy: it shows what LoadUnitSettings changes
    // without being fetched again.
    DisplayUnitSettings& u = GetDisplayUnitSettings();
    r->SetIntValue("PrintSize", 80, false);
    // Despite its name, true selects imperial units. This one flag also changes the way factor,
    // not just the two force factors.
    r->SetValue("MetricsForce", vexo::Variant(true), false);
    r->SetIntValue("Device1Force", 2, false);
    app_->LoadUnitSettings();
    EXPECT_DOUBLE_EQ(u.printScale, 0.8);
    EXPECT_FALSE(u.metric);
    EXPECT_EQ(u.wayFactor, 0.039372514361467076);
    EXPECT_EQ(u.forceFactor1, 224.809);
    EXPECT_EQ(u.forceFactor2, 224.809);
    EXPECT_EQ(u.capabilityCaptionsForce1, 2);
    // A size of 0 counts as 100 %, so the scale becomes 1.0 and not 0.
    r->SetIntValue("PrintSize", 0, false);
    r->SetValue("MetricsForce", vexo::Variant(false), false);
    app_->LoadUnitSettings();
    EXPECT_EQ(u.printScale, 1.0);
    EXPECT_TRUE(u.metric);
    EXPECT_EQ(u.wayFactor, 1.0);
    EXPECT_EQ(u.forceFactor1, 1.0);
    // The settings outlive the test, so they are put back to their defaults for the tests that
    // follow.
    u = DisplayUnitSettings{};
}

TEST_F(AppTest, NewProjectCancelledLeavesNoRowAndSavedOneIsOpened) {
    ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    const std::string db = folder_.File("projects.db");
    app_->OnProjectNew();  // no view: nothing
    EXPECT_EQ(dialogs_.runs, 0);
    app_->m_view = &view_;
    // No script is set, so the dialog is cancelled. The row for the new project must then be gone
    // from the file and from the list in memory.
    app_->OnProjectNew();  // cancelled
    EXPECT_EQ(dialogs_.runs, 1);
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM PROJECTS"), "0");
    EXPECT_EQ(app_->m_projects->GetCount(), 0);

    dialogs_.script.push_back([](CDialogModel& d) {
        // The cast to a reference throws if another dialog comes up, so the test fails instead of
        // running the script on the wrong one.
        auto& project = dynamic_cast<CProject&>(d);
        EXPECT_TRUE(project.m_isNew);
        EXPECT_NE(project.m_devices, nullptr);
        project.m_project->GetRecord()->SetString("Name", "Line 4", false);
        // The script replaces the user and does not run the dialog's own OK, so it has to set the
        // saved flag itself.
        project.m_saved = true;
        return vexo::IDOK;
    });
    app_->OnProjectNew();
    EXPECT_EQ(One(db, "SELECT COUNT(*) || '|' || Name FROM PROJECTS"), "1|Line 4");
    EXPECT_GE(log_.Index("view show " + One(db, "SELECT ID FROM PROJECTS")), 0);
}

TEST_F(AppTest, OpeningAProjectRecordsItBeforeItIsShown) {
    const std::string db = MakeDatabase("projects.db");
    ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    app_->m_view = &view_;
    // A fixed time makes the stored text predictable. It is written with the day first: 4 March
    // 2026 becomes "04-03-2026".
    SetLocalTimeOverride(MakeSystemTime(2026, 3, 4, 5, 6, 7));
    std::string recorded;
    // The row is read from the file by its path at the moment the view is called, so the project
    // must have been written by then and not just changed in memory.
    view_.onShow = [&] { recorded = One(db, "SELECT LastProjectID || '|' || Latestrun FROM ZEM7101"); };
    dialogs_.script.push_back([this](CDialogModel& d) {
        auto& projects = dynamic_cast<CProjects&>(d);
        EXPECT_EQ(projects.m_projects, app_->m_projects);
        projects.m_project = projects.m_projects->GetItem(1);
        projects.m_opened = 1;
        return vexo::IDOK;
    });
    app_->OnProjectOpen();
    EXPECT_EQ(recorded, One(db, "SELECT ID FROM PROJECTS") + "|04-03-2026 05:06:07");
    EXPECT_EQ(cursor_.begins, cursor_.ends);

    // The request for an import is honoured although the dialog itself ends with cancel.
    dialogs_.script.push_back([](CDialogModel& d) {
        dynamic_cast<CProjects&>(d).m_importRequested = 1;
        return vexo::IDCANCEL;
    });
    app_->OnProjectOpen();
    EXPECT_EQ(log_.events.back(), "view sync");
}

TEST_F(AppTest, ExternalDatabaseIsViewedWithoutAWriteAndClosedBackToTheOwn) {
    const std::string own = MakeDatabase("projects.db");
    // The copy is made while the file is closed, so it holds the finished project row. The two
    // files have the same content, and only the path tells them apart.
    std::filesystem::copy_file(own, folder_.File("other.db"));
    const std::string external = folder_.File("other.db");
    const std::string before = ReadBytes(external);
    ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    app_->m_view = &view_;

    chooser_.answers.push_back(external);
    dialogs_.script.push_back([](CDialogModel& d) {
        auto& projects = dynamic_cast<CProjects&>(d);
        projects.m_project = projects.m_projects->GetItem(1);
        projects.m_opened = 1;
        return vexo::IDOK;
    });
    app_->OnViewExternalDatabase();
    EXPECT_EQ(chooser_.titles, (std::vector<std::string>{"Open ZEM Projects database"}));
    EXPECT_TRUE(app_->m_externalDatabase);
    EXPECT_EQ(OpenPath(), external);
    EXPECT_TRUE(view_.shown);
    // The count stays at the 1 from opening the project, so the dialog was not even shown.
    app_->OnProjectNew();  // refused on an external database
    EXPECT_EQ(dialogs_.runs, 1);

    app_->OnCloseExternalDatabase();
    EXPECT_FALSE(app_->m_externalDatabase);
    EXPECT_EQ(OpenPath(), own);
    EXPECT_EQ(log_.events.back(), "view command states");
    // Comparing the bytes also catches a write that leaves the rows the same, such as a new
    // default row or a changed header.
    EXPECT_EQ(ReadBytes(external), before);
    // The external path must not get into the setting, or the next start would open that file as
    // the user's own database.
    EXPECT_EQ(DatabaseSetting(), own);
}

TEST_F(AppTest, BrokenExternalFilesAreRefusedAndTheTreeIsGone) {
    const std::string own = MakeDatabase("projects.db");
    const std::string good = ReadBytes(own);
    // The fixed seed gives the same 50 files on every run, so a failure can be repeated by the
    // index in its trace.
    std::mt19937 random(63);
    app_->m_view = &view_;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        std::string bytes;
        // Even cases are a real database cut off after 0 to 4095 bytes. Odd ones are 1 to 20000
        // random bytes.
        if (i % 2 == 0) {
            bytes = good.substr(0, random() % 4096);
        } else {
            bytes.resize(1 + random() % 20000);
            for (char& c : bytes) c = static_cast<char>(random());
            // Every second random file gets the real signature, so it passes a check of the first
            // 16 bytes and has to be refused further in. The explicit length keeps the closing
            // zero byte, which belongs to the signature.
            if (i % 4 == 1) bytes.replace(0, 16, std::string("SQLite format 3\0", 16));
        }
        // Some files get the ending .mdb, so files with that ending are tried with damaged content
        // as well.
        const std::string path = folder_.File("broken" + std::to_string(i) + (i % 5 == 3 ? ".mdb" : ".db"));
        std::ofstream(path, std::ios::binary) << bytes;
        // The user's own database is opened first each time, so the refused file has a full tree
        // to clear and the check for null pointers means something.
        ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
        EXPECT_FALSE(app_->OpenProjectDatabase(path.c_str(), false));
        ExpectNoTree();
        // With the tree gone, both commands must return before they open a dialog or touch one of
        // the null pointers.
        app_->OnProjectNew();
        app_->OnProjectOpen();
        EXPECT_EQ(dialogs_.runs, 0);
    }
    // No external database is open at this point, but closing it still has to bring the user's own
    // one back after the failures.
    app_->OnCloseExternalDatabase();
    EXPECT_EQ(OpenPath(), own);
    EXPECT_NE(app_->m_projects, nullptr);
}

}  // namespace
}  // namespace zem

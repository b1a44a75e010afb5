// The project dialogs offscreen, run through the program's dialog host over a
// real SQLite project database and answered through their controls; the
// service commands on the real menu bar; the program file holds no code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/program_folder.h"
#include "platform/qt/control_id.h"
#include "tests/app/project_database.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/qt/modal_answerer.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/program_objects.h"
#include "zem/app/project_dialogs.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/qt/project_views.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/app/service_mode.h"
#include "zem/base/date_time.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/devices/control/device_settings_model.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/ui/qt/object_tree_view.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {
namespace {

using test::AnswerContext;
using test::ModalAnswerer;
using zem::test::file::One;

// Drives the project, projects and device setup dialogs offscreen by playing the user. A test
// builds a model over database rows, queues an answer with ModalAnswerer and then calls DoModal,
// which runs that answer while the dialog is open. Controls are addressed by number, and the two
// lists here name the ones that must exist. Afterwards the test checks the return code, the model
// and, in several cases, the SQLite file. The last two tests open no dialog: one extends the menu
// bar, the other searches the program file.
const int kProjectIds[] = {1, 2, 22, 1231, 1200, 1232, 1220, 1230, 1162, 1768, 1770, 1769, 1771};
const int kProjectsIds[] = {1, 17, 13, 2, 32826, 1233, 1252, 1186, 1187, 1222, 1301, 1302, 1867, 1866};

std::string Stored(const std::string& column) { return zem::test::ProjectDatabase::Stored(column); }

// Saves the dialog as a picture beside the test's files, to look at.
void Snapshot(QWidget& dialog, const std::string& name) {
    // Without ZEM_SNAPSHOT_DIR no picture is written. The folder must already exist, since saving
    // does not create it, and a failed save goes unnoticed.
    const char* dir = std::getenv("ZEM_SNAPSHOT_DIR");
    if (dir) dialog.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Both base classes and host_ are built before the constructor body runs, so the database and the
// host exist when they are used there. The host is registered by address and has to be withdrawn
// before host_ goes.
class ProjectViews : public ::testing::Test, protected zem::test::ProjectDatabase {
protected:
    ProjectViews() {
        RegisterDialogViews();
        SetDialogHost(&host_);
        // Emptied first, so that the three default devices added below are the whole list and a
        // test can look for one by its type.
        app->m_devices->DeleteAll();
        for (int32_t kind : {kDeviceZem7101, kDeviceZem7102, kDeviceTorva})
            AddDefaultDevice(app->m_devices, kind);
    }
    // The destructor body runs before host_ is destroyed, so no pointer to a dead host stays
    // registered between tests.
    ~ProjectViews() override { SetDialogHost(nullptr); }

    CQtDialogHost host_;
};

// Follows typed text from the controls through the model into the PROJECTS row. The texts read
// inside the answer are copied to locals and compared after the dialog has ended; the locals are
// captured by reference and so must outlive DoModal.
TEST_F(ProjectViews, TheProjectDialogTakesWhatIsTypedIntoItsControls) {
    CDataObject* row = AddProject("Old", "P-1");
    CProject model;
    model.SetApp(app.get());
    model.Init(row, app->m_devices, app->m_parameters, false);
    ModalAnswerer answerer;
    std::string filtered, filteredAgain;
    int caret = -1;
    answerer.Expect(CProject::kTemplateId, [&](AnswerContext& dlg) {
        for (int id : kProjectIds) EXPECT_TRUE(dlg.Has(id)) << id;
        EXPECT_EQ(dlg.Text(1200), "Old");
        EXPECT_EQ(dlg.Text(1771), "[no device]");
        EXPECT_TRUE(dlg.IsEnabled(1));
        dlg.SetText(1200, "Line 4");
        dlg.SetText(1162, "Crimp 0.35");
        // Emptied first, so that what is read back comes from the typed keys alone. Of "a*b" the
        // star is dropped, which leaves "ab" with the caret behind the b, at 2.
        dlg.SetText(1220, "");
        dlg.Type(1220, "a*b");
        filtered = dlg.Text(1220);
        auto* edit = dlg.Control<QLineEdit>(1220);
        caret = edit->cursorPosition();
        // Text set as a whole is filtered like typed text: the spaces, dots, quote and bar go,
        // eight characters become "xy", and the caret stands at the new end, 2.
        dlg.SetText(1220, "  ..x\"y|");
        filteredAgain = dlg.Text(1220);
        EXPECT_EQ(edit->cursorPosition(), 2);
        dlg.Select(1770, 1);
        dlg.Select(1771, 1);
        Snapshot(dlg.Dialog(), "dialog_118");
        dlg.Press(1);
    });
    EXPECT_EQ(DialogHost().DoModal(model), vexo::IDOK);
    EXPECT_EQ(filtered, "ab");
    EXPECT_EQ(caret, 2);
    EXPECT_EQ(filteredAgain, "xy");
    EXPECT_TRUE(model.WasSaved());
    // The expected ids are taken from the model's own choice lists at index 1, the entry picked in
    // both boxes, so the test does not depend on how the database numbers its devices.
    const std::string devices =
        std::to_string(model.m_device1Choices[1].id) + "|" + std::to_string(model.m_device2Choices[1].id);
    // Five columns are joined with bars into one value, so a single comparison covers the whole
    // row, including the filtered press id "xy".
    EXPECT_EQ(
        One(db, "SELECT " + Stored("Name") + " || '|' || " + Stored("Description") + " || '|' || " +
                    Stored("PressID") + " || '|' || HardwareDevice1 || '|' || HardwareDevice2 FROM PROJECTS"),
        "Line 4|Crimp 0.35|xy|" + devices);
}

// An empty name makes OK raise a prompt and leave the dialog open, so the same answer goes on to
// press Cancel. The emptied name must not reach the file, which still holds "Old".
TEST_F(ProjectViews, ARefusedOkKeepsTheDialogAndCancelEndsIt) {
    CDataObject* row = AddProject("Old", "P-1");
    CProject model;
    model.Init(row, app->m_devices, app->m_parameters, false);
    ModalAnswerer answerer;
    answerer.Expect(CProject::kTemplateId, [&](AnswerContext& dlg) {
        dlg.SetText(1200, "");
        dlg.Press(1);
        EXPECT_TRUE(dlg.Dialog().isVisible());
        EXPECT_EQ(prompt.last().text, "Please enter a name!");
        dlg.Press(2);
    });
    EXPECT_EQ(DialogHost().DoModal(model), vexo::IDCANCEL);
    EXPECT_FALSE(model.WasSaved());
    EXPECT_EQ(One(db, "SELECT " + Stored("Name") + " FROM PROJECTS"), "Old");
}

// Two dialogs are open at once here. Pressing 17 in the first answer opens the project dialog,
// which takes the second answer while the first is still waiting inside Press. OK in the inner
// dialog also ends the outer one with IDOK, without a press of its own OK button.
TEST_F(ProjectViews, TheProjectsDialogOpensTheChosenProjectAndRunsNewNested) {
    AddProject("First", "P-1");
    CProjects model;
    model.SetApp(app.get());
    model.SetLists(app->m_projects, app->m_devices);
    ModalAnswerer answerer;
    answerer.Expect(CProjects::kTemplateId, [&](AnswerContext& dlg) {
        for (int id : kProjectsIds) EXPECT_TRUE(dlg.Has(id)) << id;
        EXPECT_EQ(dlg.Text(1866), "Date");
        EXPECT_EQ(dlg.Text(1302), app->database->GetDisplayName());
        auto* tree = dlg.Control<CObjectTreeView>(1252);
        // A failed ASSERT leaves just this lambda, not the test body, but it keeps the lines below
        // from using a missing tree or item.
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        tree->expandItem(tree->topLevelItem(0));
        ASSERT_GE(tree->topLevelItem(0)->childCount(), 1);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        EXPECT_EQ(dlg.Text(1222), "First");
        Snapshot(dlg.Dialog(), "dialog_119");
        dlg.Press(17);  // returns when the nested dialog has ended
    });
    // Queued before DoModal, because the nested dialog needs its answer while the call below is
    // still running.
    answerer.Expect(CProject::kTemplateId, [&](AnswerContext& dlg) {
        dlg.SetText(1200, "Second");
        dlg.SetText(1220, "P-2");
        dlg.Press(1);
    });
    EXPECT_EQ(DialogHost().DoModal(model), vexo::IDOK);
    EXPECT_EQ(answerer.Answered(), 2);
    EXPECT_TRUE(model.IsOpened());
    EXPECT_TRUE(model.IsNewProject());
    ASSERT_NE(model.GetProject(), nullptr);
    EXPECT_EQ(CDataObject::GetNameText(model.GetProject()), "Second");
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM PROJECTS"), "2");
}

// The root item stands for no project, so OK has nothing to open and the dialog stays. The second
// half picks another sort order, which is kept in the list's own record as the index of the field;
// it is compared with FindField rather than a fixed number.
TEST_F(ProjectViews, OkOnTheRootItemKeepsTheProjectsDialog) {
    AddProject("First", "P-1");
    CProjects model;
    model.SetLists(app->m_projects, app->m_devices);
    ModalAnswerer answerer;
    answerer.Expect(CProjects::kTemplateId, [&](AnswerContext& dlg) {
        auto* tree = dlg.Control<CObjectTreeView>(1252);
        tree->setCurrentItem(tree->topLevelItem(0));
        dlg.Press(1);
        EXPECT_TRUE(dlg.Dialog().isVisible());
        dlg.Select(1866, 1);
        EXPECT_EQ(RecordInt(app->m_projects->GetRecord(), "$$sortfield"),
                  app->m_projects->GetRecord()->FindField("Name"));
        dlg.Press(2);
    });
    EXPECT_EQ(DialogHost().DoModal(model), vexo::IDCANCEL);
    EXPECT_FALSE(model.IsOpened());
}

// Fixed ports and baud rates, so the result does not depend on the serial ports of the machine
// running the test.
class TwoPorts final : public IPresentPorts {
public:
    std::vector<PresentPort> PresentPorts() override { return {{1, false, false}, {3, false, false}}; }
    std::vector<std::pair<std::string, int32_t>> BaudRates() override {
        return {{"9600", 9600}, {"19200", 19200}};
    }
};

// Runs one model through two dialogs: Cancel must leave m_accepted false, then OK with no device
// selected must set it and clear m_chosen.
TEST_F(ProjectViews, TheDeviceSetupOpensOverItsModelAndReportsTheChosenRow) {
    CDataObject* torva = nullptr;
    // Stops at the first row of the wanted type. The null check skips an index that has no row.
    for (int i = 0; i < 4 && !torva; ++i) {
        CDataObject* row = app->m_devices->GetItem(i, true);
        if (row && RecordInt(row->GetRecord(), "DeviceType") == kDeviceTorva) torva = row;
    }
    ASSERT_NE(torva, nullptr);
    torva->GetRecord()->SetString("Name", "Monitor 2", false);
    torva->GetRecord()->SetString("Port", "COM3", false);
    ASSERT_TRUE(torva->Save(false, true));
    // Declared before the model, which keeps a pointer to it, and so destroyed after it.
    TwoPorts ports;
    CDeviceSetupModel model;
    model.m_row = torva;
    model.m_devices = app->m_devices;
    model.m_slot = 2;
    model.m_device1Kind = kDeviceZem7101;
    model.m_ports = &ports;
    // Preset to the row, so the device box opens past entry 0, and the null found at the end can
    // come just from the user's choice.
    model.m_chosen = torva;
    ModalAnswerer answerer;
    answerer.Expect(CDeviceSetupModel::kTemplateId, [&](AnswerContext& dlg) {
        EXPECT_EQ(dlg.Text(1200), "Monitor 2");
        EXPECT_GT(dlg.Control<QComboBox>(1771)->currentIndex(), 0);
        Snapshot(dlg.Dialog(), "dialog_131");
        dlg.Press(2);
    });
    EXPECT_EQ(DialogHost().DoModal(model), vexo::IDCANCEL);
    EXPECT_FALSE(model.m_accepted);

    answerer.Expect(CDeviceSetupModel::kTemplateId, [&](AnswerContext& dlg) {
        dlg.Select(1771, 0);  // [no device]
        dlg.Press(1);
    });
    EXPECT_EQ(DialogHost().DoModal(model), vexo::IDOK);
    EXPECT_TRUE(model.m_accepted);
    EXPECT_EQ(model.m_chosen, nullptr);
}

// Entering service mode a second time must be refused and add nothing. The item count is taken
// after both calls, so one extra item proves both points.
TEST_F(ProjectViews, TheServiceCommandsJoinThePopupsThatHoldTheirNeighbours) {
    CMainFrame frame;
    QtMenuModel menu(frame.menuBar());
    const int before = menu.GetItemCount();
    ASSERT_TRUE(EnterServiceMode(&menu));
    EXPECT_FALSE(EnterServiceMode(&menu));
    ASSERT_EQ(menu.GetItemCount(), before + 1);
    QAction* support = frame.menuBar()->actions().back();
    ASSERT_NE(support->menu(), nullptr);
    EXPECT_EQ(vexo::qt::ControlId(support), 33009);
    std::vector<int> ids;
    for (QAction* action : support->menu()->actions()) ids.push_back(vexo::qt::ControlId(action));
    EXPECT_EQ(ids, (std::vector<int>{32120, 32127, 32145}));
    // The last item of the popup that holds 32123 and of the one that holds 32121.
    auto lastOfPopupHolding = [&](int neighbour) {
        // Finds the action by its number, then the popup it was added to, and returns the number
        // of that popup's last item. 0 means no such action or no popup, which matches neither
        // expected number.
        auto* action = qobject_cast<QAction*>(vexo::qt::FindByControlId(frame.menuBar(), neighbour));
        if (!action) return 0;
        for (QObject* owner : action->associatedObjects()) {
            if (auto* popup = qobject_cast<QMenu*>(owner))
                return vexo::qt::ControlId(popup->actions().back());
        }
        return 0;
    };
    EXPECT_EQ(lastOfPopupHolding(32123), 32128);
    EXPECT_EQ(lastOfPopupHolding(32121), 32814);
}

#ifdef ZEM_PROGRAM
// Looks for the code in two forms: its fixed characters run together, and the complete text for
// today's date. Either one in the file would show that the program carries it readably.
TEST(ServiceCodeInTheProgram, TheProgramHoldsNeitherTheCharactersNorTheDaysCode) {
    std::ifstream in(ZEM_PROGRAM, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string program = bytes.str();
    // A file that could not be read gives an empty string, in which neither search would find
    // anything. The size check keeps that from passing as success.
    ASSERT_GT(program.size(), 100000u);
    EXPECT_EQ(program.find("Kw4Rz8"), std::string::npos);
    const SystemTime now = GetLocalTimeNow();
    // Twelve characters and the terminating NUL: six fixed ones and three two-digit numbers, the
    // year being cut to its last two digits.
    char code[13];
    std::snprintf(code, sizeof code, "Kw%02d4%02dR%02dz8", now.wDay, now.wMonth, now.wYear % 100);
    EXPECT_EQ(program.find(code), std::string::npos);
}
#endif

}  // namespace
}  // namespace zem::qt

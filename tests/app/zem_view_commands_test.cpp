// The main view's commands on a real SQLite project database in a temp
// program folder: the dialogs through a scripted host, the message boxes
// through the scripted prompt, waits on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/clock.h"
#include "platform/document_opener.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "platform/variant.h"
#include "platform/whole_file.h"
#include "tests/app/view_test_doubles.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/recording_document_opener.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/calibration_dialog.h"
#include "zem/app/export_dialog.h"
#include "zem/app/firmware_update.h"
#include "zem/app/firmware_version.h"
#include "zem/app/pending_dialog.h"
#include "zem/app/program_objects.h"
#include "zem/app/project_dialogs.h"
#include "zem/app/session_dialogs.h"
#include "zem/app/settings_dialogs.h"
#include "zem/app/zem_view.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/charts/print_style.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

// Drives the main view by numeric command id and checks what the command did to dialogs, records,
// settings and windows. The fixture opens a fresh project database in a temp folder and wires the
// view to doubles that record calls and play back answers. A test usually shows a project, sets
// the dialog script or queues a prompt or file answer, sends the command, then reads the doubles
// and the session context. The answers must be in place before the command, because a modal run
// returns within the same call. Each test gets its own fixture, but the dialog host, language
// store and document opener are process-wide and have to be put back.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(vexo::ReadWholeFile(path, bytes, uint64_t{1} << 30)) << path;
    return bytes;
}

using test::NullAppFrame;
using test::NullPlotWindow;

// The device a device dialog was opened for.
CHardware* DeviceOf(CDialogModel& dialog) {
    // The casts try the four dialog models that carry a device. Any other model gives null, which
    // the host still records as an entry.
    if (auto* d = dynamic_cast<CPendingDialog*>(&dialog)) return d->Device();
    if (auto* d = dynamic_cast<CCalibration*>(&dialog)) return d->Device();
    if (auto* d = dynamic_cast<CFirmwareVersion*>(&dialog)) return d->Device();
    if (auto* d = dynamic_cast<CZEMFirmwareUpdate*>(&dialog)) return d->Device();
    return nullptr;
}

// Each run recorded with its template and device; the script answers.
class ScriptedDialogs final : public IDialogHost {
public:
    // Stands in for the modal loop: the whole run happens inside this call, so the view is still
    // in the middle of its command while the script executes.
    int DoModal(CDialogModel& dialog) override {
        runs.push_back(dialog.TemplateId());
        // Pushed on every run, null included, so that devices[i] belongs to runs[i].
        devices.push_back(DeviceOf(dialog));
        // With no script set a dialog counts as cancelled, which lets a test that cares just about
        // which dialogs open leave onRun empty.
        if (onRun) return onRun(dialog);
        return vexo::IDCANCEL;
    }
    std::vector<int> runs;
    std::vector<CHardware*> devices;
    // Stays installed until it is replaced, so it also serves later commands of the test. Whatever
    // it captures by reference must live that long.
    std::function<int(CDialogModel&)> onRun;
};

// The frame as the view drives it: its motor bar and its title.
class RecordingAppFrame final : public NullAppFrame {
public:
    void ShowMotorBar(bool show) override { motorBar = show; }
    void SetMainWindowTitle(const std::string& title) override { titles.push_back(title); }
    bool motorBar = false;
    std::vector<std::string> titles;
};

// Counts the presents of the page shown in it.
class CountingPlotWindow final : public NullPlotWindow {
public:
    void RepaintNow() override { ++presents; }
    int presents = 0;
};

class SlotWindow final : public IViewWindow {
public:
    // The window is made with new and handed to a view slot, so deleting itself here is how it is
    // released. It must not be put on the stack.
    void Destroy() override { delete this; }
};

class CommandView final : public CZEMView {
public:
    using CZEMView::CZEMView;
};

class FakeCalibration final : public ICalibrationWindow {
public:
    // The callback runs while the view believes the window is modal. That is the moment at which
    // the calibration flag can be seen set.
    explicit FakeCalibration(std::function<void()> onRun) : onRun_(std::move(onRun)) {}
    int RunModal() override {
        onRun_();
        return vexo::IDCANCEL;
    }
    void RequestPageValues() override {}
    void RefreshPageValues() override {}
    bool IsClosing() const override { return false; }

private:
    std::function<void()> onRun_;
};

// Builds the application and view on doubles for each test. The helpers below add saved rows and
// show them, so that tests work with real records instead of mocked ones.
class ViewCommandsTest : public ::testing::Test {
protected:
    // Only the prompt scope needs the constructor list; it takes prompt_, which is declared before
    // it and therefore already built.
    ViewCommandsTest() : promptScope_(prompt_) {
        // Must come before the database is opened: the tests expect projects.db inside this temp
        // folder.
        vexo::OverrideProgramFolder(folder_.path());
        SetDialogHost(&dialogs_);
        EXPECT_TRUE(g_languageStore.Load(langDir_.path().c_str()));
        g_languageStore.SetLanguage(1);
        captions_.Load(false, false);
        app_ = std::make_unique<CZEMApp>();
        app_->m_frame = &frame_;
        app_->m_fileChooser = &chooser_;
        app_->m_programFolder = folder_.path() + "/";
        // Opened before the view is built, since the view receives the application and the helpers
        // need its device and project lists.
        EXPECT_TRUE(app_->OpenProjectDatabase(nullptr, false));
        view_ = std::make_unique<CommandView>(app_.get(), &timers_, &dispatcher_, &window_,
                                              [](std::function<void()>) { return nullptr; });
        // Set before OnCreate, so the plotter has its captions from the first moment the view has
        // a size.
        view_->Display()->Plotter().captions = &captions_;
        view_->OnCreate(800, 600);
    }
    // Takes things down in the reverse of their use: the view is shut down while the application
    // and frame still exist, then deleted before the application whose raw pointer it was given.
    // The global dialog host is cleared last, because dialogs_ dies with the fixture.
    ~ViewCommandsTest() override {
        view_->Shutdown();
        view_.reset();
        app_.reset();
        SetDialogHost(nullptr);
        vexo::OverrideProgramFolder("");
    }

    // Adds an enabled device row of the given kind. It is saved before it is returned, so the ID
    // that a project stores refers to a row in the database.
    CDataObject* NewDevice(int type) {
        CDataObject* row = app_->m_devices->AddNew();
        row->GetRecord()->SetIntValue("DeviceType", type, false);
        row->GetRecord()->SetValue("Enable", vexo::Variant::Bool(true), false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    // A project of the own database with rows of the two kinds (0: none), shown.
    CDataObject* ShowProjectWith(int kind1, int kind2) {
        CDataObject* project = app_->m_projects->AddNew();
        // A missing device is stored as -1. ShowProjectWith(1, 0), for example, adds one row of
        // kind 1, puts its ID in HardwareDevice1 and -1 in HardwareDevice2. Every call adds new
        // rows, so a loop over it leaves the earlier ones in the lists.
        project->GetRecord()->SetIntValue("HardwareDevice1", kind1 ? NewDevice(kind1)->GetID() : -1, false);
        project->GetRecord()->SetIntValue("HardwareDevice2", kind2 ? NewDevice(kind2)->GetID() : -1, false);
        EXPECT_TRUE(project->Save(false, true));
        view_->ShowProject(project, nullptr, app_->m_rootRow);
        return project;
    }
    // Null while nothing is open. Some commands rebuild the station, so tests ask again after a
    // command and don't keep the old pointer.
    CSessionContext* Context() { return view_->Display()->Context(); }
    std::string DatabaseSetting() {
        auto key = vexo::SettingsStore::OpenKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2");
        // A missing key and a missing value come back as two different markers, so neither can be
        // mistaken for a value that was stored but is empty.
        return key ? key->GetString("database").value_or("<none>") : "<no key>";
    }

    // Members are built from top to bottom and destroyed in reverse. The registry comes first so
    // that it is in place before the application is made, and each scope or host stands below the
    // object it points to.
    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir folder_;
    vexo::test::TempDir langDir_;
    vexo::test::RecordingSurfaceFactory factory_;
    vexo::test::ScopedSurfaceFactory factoryScope_{&factory_};
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt promptScope_;
    vexo::test::ScriptedFileChooser chooser_;
    vexo::VirtualClock clock_;
    vexo::VirtualTimerHost timers_{clock_};
    vexo::PumpedDispatcher dispatcher_;
    CountingPlotWindow window_;
    RecordingAppFrame frame_;
    CPlotCaptions captions_;
    ScriptedDialogs dialogs_;
    // The application and view hold pointers to the doubles above, so they come last. The
    // destructor releases them by hand to fix their order.
    std::unique_ptr<CZEMApp> app_;
    std::unique_ptr<CommandView> view_;
};

TEST_F(ViewCommandsTest, FirmwareWarningCancelOpensNothingAndOkRunsTheDialogWithTheFlagSet) {
    ShowProjectWith(1, 4);
    ASSERT_NE(Context()->GetSecondDevice(), nullptr);

    prompt_.Answer(vexo::IDCANCEL);
    view_->OnCommand(32815);
    // An ASSERT, because last() below needs at least one recorded prompt.
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().caption, "Warining!");
    EXPECT_NE(prompt_.last().text.find("Do not interrupt the AC power"), std::string::npos);
    EXPECT_EQ(prompt_.last().flags, vexo::MB_ICONERROR | vexo::MB_OKCANCEL);
    EXPECT_TRUE(dialogs_.runs.empty());
    EXPECT_FALSE(view_->FirmwareUpdateRunning());

    bool runningInside = false;
    dialogs_.onRun = [&](CDialogModel&) {
        // Read from within the dialog: the flag is set just for the length of the modal run, so
        // checks before and after the command would miss it.
        runningInside = view_->FirmwareUpdateRunning();
        return vexo::IDOK;
    };
    prompt_.Answer(vexo::IDOK);
    view_->OnCommand(32815);
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{115}));
    // Command 32815 works on device 2, here the row of kind 4, although device 1 is present too.
    EXPECT_EQ(dialogs_.devices.back(), Context()->GetSecondDevice());
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(view_->FirmwareUpdateRunning());
}

TEST_F(ViewCommandsTest, AnOpenChartSlotAndAFourthStatisticWindowOpenNothing) {
    ShowProjectWith(1, 0);
    std::vector<int> opened;
    std::vector<int> statistic;
    // This opener records the command but fills no slot. The test therefore occupies kSlotForce
    // itself to make the second command find the chart open.
    view_->SetChartWindowOpener([&](int command) { opened.push_back(command); });
    view_->SetStatisticWindowOpener([&](int slot) {
        statistic.push_back(slot);
        // Unlike the chart opener, this one fills the slot. The next command then finds the next
        // free number: 0, 1, 2, and on the fourth try none, so the opener isn't called.
        view_->OpenSlot(static_cast<ViewWindowSlot>(kSlotStatistic1 + slot), new SlotWindow);
    });

    view_->OnCommand(32146);
    auto* force = new SlotWindow;
    view_->OpenSlot(kSlotForce, force);
    view_->OnCommand(32146);
    EXPECT_EQ(opened, (std::vector<int>{32146}));
    // The window's own close: its slot is cleared and it deletes itself.
    view_->OnSlotClosed(kSlotForce);
    delete force;
    view_->OnCommand(32146);
    EXPECT_EQ(opened, (std::vector<int>{32146, 32146}));

    for (int i = 0; i < 4; ++i) view_->OnCommand(32810);
    EXPECT_EQ(statistic, (std::vector<int>{0, 1, 2}));
    // Frees the statistic slots, so numbering starts again at 0 and doesn't go on to 3.
    view_->OnCommand(32811);
    view_->OnCommand(32810);
    EXPECT_EQ(statistic, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(ViewCommandsTest, DatabaseLocationInTheProgramFolderStoresAnEmptyValue) {
    const std::string other = folder_.File("other.db");
    std::filesystem::copy_file(folder_.File("projects.db"), other);

    chooser_.answers.push_back(other);
    view_->OnCommand(32825);
    // The other file lies in the program folder as well, yet it is stored with its full path. The
    // folder alone doesn't decide; the empty value below comes with projects.db.
    EXPECT_EQ(DatabaseSetting(), other);
    EXPECT_EQ(app_->database->GetDisplayName(), other);

    chooser_.answers.push_back(folder_.File("projects.db"));
    view_->OnCommand(32825);
    EXPECT_EQ(DatabaseSetting(), "");
    EXPECT_EQ(app_->database->GetDisplayName(), folder_.File("projects.db"));

    chooser_.answers.push_back("");  // cancelled
    view_->OnCommand(32825);
    // A cancelled chooser must leave the setting as the previous step wrote it.
    EXPECT_EQ(DatabaseSetting(), "");
}

TEST_F(ViewCommandsTest, ParameterCommandsRunTheirDialogsOverTheView) {
    view_->OnCommand(32126);  // no project: the standard parameters
    ShowProjectWith(1, 10);
    view_->OnCommand(32126);
    view_->OnCommand(32127);
    view_->OnCommand(32111);
    // In order: 32126 without a project gives 110, with a project 124; 32127 gives 110 even with a
    // project shown; 32111 gives 105, for which both devices are present.
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{110, 124, 110, 105}));
}

TEST_F(ViewCommandsTest, PeakForceNeedsBothDevices) {
    ShowProjectWith(1, 0);
    // The script would confirm the dialog if it opened, so the empty run list shows that the
    // command stopped before it.
    dialogs_.onRun = [](CDialogModel&) { return vexo::IDOK; };
    view_->OnCommand(32111);
    EXPECT_TRUE(dialogs_.runs.empty());
}

TEST_F(ViewCommandsTest, CalibrationOfDeviceOneByItsKind) {
    struct Case {
        int kind1;
        std::vector<int> dialogs;
        int windows;
    };
    // Kinds 1 and 9 use the dialog with template 114, kind 14 uses the separate window from the
    // factory. The last two cases leave slot 1 without a device, so nothing opens.
    const Case cases[] = {{1, {114}, 0}, {9, {114}, 0}, {14, {}, 1}, {10, {}, 0}, {0, {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind1);
        dialogs_.runs.clear();
        dialogs_.devices.clear();
        int windows = 0;
        // Set from inside whichever of the two opens, dialog or window. For kind 14 no dialog
        // runs, so it is the fake window's callback that reports it.
        bool openInside = false;
        view_->SetCalibrationWindowFactory([&](CDisplay& display, CHardware& device) {
            EXPECT_EQ(&display, view_->Display());
            EXPECT_EQ(&device, Context()->GetFirstDevice());
            ++windows;
            return std::make_unique<FakeCalibration>([&] { openInside = view_->CalibrationOpen(); });
        });
        dialogs_.onRun = [&](CDialogModel& d) {
            // The running dialog must be this very object, not just some dialog, since calibration
            // rows are passed on through that pointer.
            openInside = view_->CalibrationOpen() && view_->RunningCalibrationDialog() == &d;
            return vexo::IDCANCEL;
        };
        // Kind 10 goes into slot 2, so this case checks that a device 2 on its own doesn't satisfy
        // the command for device 1.
        if (c.kind1 == 10)
            ShowProjectWith(0, 10);
        else
            ShowProjectWith(c.kind1, 0);
        view_->OnCommand(32128);
        EXPECT_EQ(dialogs_.runs, c.dialogs);
        EXPECT_EQ(windows, c.windows);
        if (!c.dialogs.empty()) EXPECT_EQ(dialogs_.devices[0], Context()->GetFirstDevice());
        EXPECT_EQ(openInside, !c.dialogs.empty() || c.windows > 0);
        EXPECT_FALSE(view_->CalibrationOpen());
        // Closes the project so that the next case starts with nothing shown.
        view_->OnCommand(57602);
    }
}

TEST_F(ViewCommandsTest, CalibrationUnloadsTheCompareSessionFirstAndDeviceTwoKeepsItsOwnDialog) {
    CDataObject* project = ShowProjectWith(1, 4);
    CDataObject* session = project->GetChildListByName("SESSIONS")->AddNew();
    ASSERT_NE(session, nullptr);
    view_->Display()->LoadCompareSession(session);
    ASSERT_NE(Context()->CompareSession(), nullptr);
    // Starts as true, so the check fails if the script never gets to look.
    bool compareInside = true;
    dialogs_.onRun = [&](CDialogModel&) {
        // The unloading has to be finished before the dialog appears; a look after the command
        // couldn't tell whether it came first or later.
        compareInside = Context()->CompareSession() != nullptr;
        return vexo::IDCANCEL;
    };
    view_->OnCommand(32128);
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{114}));
    EXPECT_FALSE(compareInside);

    view_->OnCommand(32814);
    // Device 2 gets the same template, 114, so the template alone proves little. The recorded
    // device in the next check tells the two runs apart.
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{114, 114}));
    EXPECT_EQ(dialogs_.devices.back(), Context()->GetSecondDevice());
}

TEST_F(ViewCommandsTest, TheDisplaysCalibrationRowReachesTheRunningCalibrationDialog) {
    ShowProjectWith(1, 0);
    int rows = -1;
    dialogs_.onRun = [&](CDialogModel& d) {
        // Goes in through the display, not the dialog: the row has to travel from display to view
        // to the dialog that the view has registered as running.
        view_->Display()->AddCalibrationRow();
        view_->Display()->AddCalibrationRow();
        // Counted during the run, because the view forgets its dialog when the command returns.
        rows = dynamic_cast<CCalibration&>(d).List().GetRowCount();
        return vexo::IDCANCEL;
    };
    view_->OnCommand(32128);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(view_->RunningCalibrationDialog(), nullptr);
    view_->AddCalibrationRow();  // no dialog any more: nothing to reach
}

TEST_F(ViewCommandsTest, DialogCommandsRunTheirModelsWithTheirInputs) {
    struct Case {
        int command;
        // The models are compared by their dynamic type, which also tells apart dialogs that might
        // share a template.
        std::type_index model;
        int device;  // 0: no device input
    };
    const Case cases[] = {
        {32128, typeid(CCalibration), 1},
        {32814, typeid(CCalibration), 2},
        {32130, typeid(CFirmwareVersion), 1},
        {32816, typeid(CFirmwareVersion), 2},
        {32129, typeid(CZEMFirmwareUpdate), 1},
        {32815, typeid(CZEMFirmwareUpdate), 2},
        {32113, typeid(CExport), 0},
        {32125, typeid(CRelaySettings), 0},
        {32120, typeid(CProgramSettings), 0},
        {33011, typeid(CLanguageSettings), 0},
        {32149, typeid(CVisualSettings), 0},
    };
    ShowProjectWith(1, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        dialogs_.runs.clear();
        dialogs_.devices.clear();
        // A type that no dialog can have, so a command that runs nothing can't match by chance.
        std::type_index model = typeid(void);
        vexo::IFileChooser* chooser = nullptr;
        dialogs_.onRun = [&](CDialogModel& d) {
            model = typeid(d);
            // The export dialog must get the application's own file chooser; this keeps the
            // pointer so it can be compared after the run.
            if (auto* e = dynamic_cast<CExport*>(&d)) chooser = e->m_fileChooser;
            return vexo::IDCANCEL;
        };
        prompt_.Answer(vexo::IDOK);  // the firmware warning
        view_->OnCommand(c.command);
        ASSERT_EQ(dialogs_.runs.size(), 1u);
        EXPECT_EQ(model, c.model);
        // For the cases with device 0 this picks device 2, but the value isn't used then, as the
        // next line checks the device number first.
        CHardware* device = c.device == 1 ? Context()->GetFirstDevice() : Context()->GetSecondDevice();
        if (c.device) EXPECT_EQ(dialogs_.devices[0], device);
        if (c.command == 32113) EXPECT_EQ(chooser, &chooser_);
    }
}

// Counts the main window's part of a change of language.
class RecordingLanguageHost final : public ILanguageChangeHost {
public:
    void TranslateMainMenu() override { ++menus; }
    // ADD_FAILURE marks the test as failed without stopping it. The three hooks that use it are
    // ones the view must handle itself and never pass to the host.
    void RefreshDeviceCaptions() override { ADD_FAILURE() << "the view refreshes its own captions"; }
    void UpdateDisplay(unsigned) override { ADD_FAILURE() << "the view redraws itself"; }
    void TranslateDialogBar() override { ++bars; }
    void RetranslateOpenWindows() override { ADD_FAILURE() << "the view translates its own windows"; }
    int menus = 0;
    int bars = 0;
};

class RetranslatedWindow final : public IViewWindow {
public:
    explicit RetranslatedWindow(std::vector<int>& texts) : texts_(texts) {}
    // Doesn't touch texts_: the window may still sit in its slot when the fixture shuts the view
    // down, and by then the test's local vector is gone.
    void Destroy() override { delete this; }
    void Retranslate(int textId) override { texts_.push_back(textId); }

private:
    std::vector<int>& texts_;
};

TEST_F(ViewCommandsTest, SettingsDialogsFollowUpOnOkOnly) {
    ShowProjectWith(1, 4);
    RecordingLanguageHost language;
    view_->SetLanguageChangeHost(&language);
    std::vector<int> retranslated;
    view_->OpenSlot(kSlotDebug, new RetranslatedWindow(retranslated));
    ASSERT_GE(g_languageStore.GetLanguageCount(), 2);

    // Each dialog once cancelled after its user changed it, once confirmed.
    std::function<void(CControlDialog&)> edit;
    // Runs one command with the current edit. The flag is copied into the script, since the script
    // stays installed after this parameter is gone; edit is taken by reference, so assigning a new
    // one is enough to change what the next run does.
    auto run = [&](int command, bool ok) {
        dialogs_.onRun = [&, ok](CDialogModel& d) {
            auto& dialog = dynamic_cast<CControlDialog&>(d);
            // Fills the controls from the stored values first; an edit made before it could be
            // overwritten.
            dialog.OnInitDialog();
            edit(dialog);
            // Leaves without OnOK, so the edited text never gets beyond the dialog's controls.
            if (!ok) return vexo::IDCANCEL;
            EXPECT_TRUE(dialog.OnOK());
            return vexo::IDOK;
        };
        view_->OnCommand(command);
    };

    SessionSelection& selection = Context()->Selection();
    // A planted non-zero count. Cancelling must keep the 5, while confirming new relay settings
    // starts the count again at 0.
    selection.RelayCyclesDone = 5;
    edit = [](CControlDialog& d) { d.SetText(CRelaySettings::kIdCycles, "7"); };
    run(32125, false);
    EXPECT_EQ(selection.RelayCyclesDone, 5);
    EXPECT_EQ(selection.RelaySettingsChanged, 0);
    run(32125, true);
    EXPECT_EQ(selection.RelayCyclesDone, 0);
    EXPECT_EQ(selection.RelaySettingsChanged, 1);
    EXPECT_EQ(RecordInt(Context()->Project()->GetRecord(), "RelayCycles"), 7);

    const uint32_t period = view_->Display()->DeviceTimer().Period;
    edit = [](CControlDialog& d) { d.SetText(CProgramSettings::kIdTimeout, "700"); };
    run(32120, false);
    EXPECT_EQ(view_->Display()->DeviceTimer().Period, period);
    run(32120, true);
    // The new timeout has to reach the running device timer, not just the stored parameters.
    EXPECT_EQ(view_->Display()->DeviceTimer().Period, 700u);

    // List entries count from 0 but languages from 1, so entry 1 is language 2, as the check after
    // the confirmed run shows.
    edit = [](CControlDialog& d) { d.SelectEntry(CLanguageSettings::kIdLanguage, 1); };
    run(33011, false);
    EXPECT_EQ(g_languageStore.GetLanguage(), 1);
    EXPECT_TRUE(retranslated.empty());
    run(33011, true);
    EXPECT_EQ(g_languageStore.GetLanguage(), 2);
    EXPECT_EQ(language.menus, 1);
    EXPECT_EQ(language.bars, 1);
    // One entry means the open window was retranslated once, by the view and not through the host.
    EXPECT_EQ(retranslated, (std::vector<int>{102}));
    // The store is global, so the language is put back before the remaining dialog runs.
    g_languageStore.SetLanguage(1);

    edit = [](CControlDialog& d) { d.SetText(CVisualSettings::kIdPrintSize, "80"); };
    run(32149, false);
    // Rules out 80 as the value already stored; otherwise the check after OK would prove nothing.
    EXPECT_NE(RecordInt(app_->m_parameters->GetRecord(), "PrintSize"), 80);
    run(32149, true);
    EXPECT_EQ(RecordInt(app_->m_parameters->GetRecord(), "PrintSize"), 80);
    // The host is a local of this test, while the view lives on until the fixture is torn down.
    view_->SetLanguageChangeHost(nullptr);
}

TEST_F(ViewCommandsTest, CommandStatesFollowTheDatabaseAndTheShownProject) {
    view_->UpdateCommandStates();
    EXPECT_EQ(view_->CommandStateFlags()[49], 1);
    // Opening a project is offered while none is shown and withdrawn once one is, as the second
    // update checks.
    EXPECT_TRUE(view_->CommandItem(57601).enabled);
    EXPECT_FALSE(view_->CommandItem(57607).enabled);
    ShowProjectWith(1, 0);
    view_->UpdateCommandStates();
    EXPECT_FALSE(view_->CommandItem(57601).enabled);
    EXPECT_TRUE(view_->CommandItem(32123).enabled);
    EXPECT_TRUE(view_->CommandItem(1854).enabled);
    EXPECT_TRUE(view_->CommandItem(32106).checked);
    view_->OnCommand(57602);
    // The project is closed first, so the database goes away with nothing still shown from it.
    app_->CloseDatabase();  // a failed switch leaves no lists
    view_->UpdateCommandStates();
    for (int id : {32149, 32172, 57600, 57601, 32113, 33010, 32825, 32126})
        EXPECT_FALSE(view_->CommandItem(id).enabled) << id;
}

TEST_F(ViewCommandsTest, DeviceEnableButtonTogglesTheOwnRowButLeavesAnExternalFileUntouched) {
    CDataObject* project = ShowProjectWith(1, 0);
    CDataObject* row = Context()->GetFirstDevice()->DeviceRow();
    // The ID is kept and not the row, because closing the database ends the row's use. The copied
    // file carries the same ID, which lets the device be recognised there.
    const int32_t id = row->GetID();
    view_->OnCommand(1853);
    // Looked up anew through the context, so the check reads the row that the device uses now.
    EXPECT_EQ(RecordInt(Context()->GetFirstDevice()->DeviceRow()->GetRecord(), "Enable"), 0);
    view_->OnCommand(1853);
    EXPECT_EQ(RecordInt(Context()->GetFirstDevice()->DeviceRow()->GetRecord(), "Enable"), 1);
    (void)project;

    view_->OnCommand(57602);
    app_->CloseDatabase();
    const std::string external = folder_.File("other.db");
    // Copied while the database is closed, after the project was saved, so the copy contains the
    // project and its device.
    std::filesystem::copy_file(folder_.File("projects.db"), external);
    EXPECT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    // Taken before the external view opens the file, as the reference for the byte comparison at
    // the end.
    const std::string before = ReadBytes(external);
    chooser_.answers.push_back(external);
    dialogs_.onRun = [](CDialogModel& d) {
        auto& projects = dynamic_cast<CProjects&>(d);
        // Plays the user's choice in the projects dialog: a project from the dialog's own list,
        // marked as opened, then OK.
        projects.m_project = projects.m_projects->GetItem(1);
        projects.m_opened = 1;
        return vexo::IDOK;
    };
    app_->OnViewExternalDatabase();
    ASSERT_TRUE(app_->m_externalDatabase);
    ASSERT_NE(Context(), nullptr);
    ASSERT_NE(Context()->GetFirstDevice(), nullptr);
    EXPECT_EQ(Context()->GetFirstDevice()->DeviceRow()->GetID(), id);
    view_->OnCommand(1853);
    view_->OnCommand(1855);
    EXPECT_EQ(RecordInt(Context()->GetFirstDevice()->DeviceRow()->GetRecord(), "Enable"), 1);
    view_->OnCommand(57602);
    // Comparing bytes also catches writes that leave Enable at 1. The project is closed first, so
    // anything written on closing would show up too.
    EXPECT_EQ(ReadBytes(external), before);
}

// Whoever closes the shown project does what the close command does: the
// logo page presented, the title emptied, the motor bar hidden.
TEST_F(ViewCommandsTest, AnExternalDatabaseClosesTheShownProjectAsTheCloseCommandDoes) {
    app_->CloseDatabase();
    const std::string external = folder_.File("other.db");
    // Copied before the project is added, so the shown project exists just in the own database.
    std::filesystem::copy_file(folder_.File("projects.db"), external);
    ASSERT_TRUE(app_->OpenProjectDatabase(nullptr, false));
    CDataObject* project = ShowProjectWith(1, 0);
    ASSERT_FALSE(frame_.titles.empty());
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // title starts with the project's name and a space.
    EXPECT_EQ(frame_.titles.back().rfind(CDataObject::GetNameText(project) + " ", 0), 0u)
        << frame_.titles.back();
    // Switched on by hand so that the close has something to hide; the recorder starts with false.
    app_->ShowMotorBar(true);
    // Reset after the project was shown, so that only presents caused by the close are counted.
    window_.presents = 0;

    chooser_.answers.push_back(external);
    app_->OnViewExternalDatabase();  // its projects dialog cancelled
    // Cancelling the projects dialog doesn't undo the switch: the external database stays open,
    // with no project shown.
    ASSERT_TRUE(app_->m_externalDatabase);
    EXPECT_EQ(Context(), nullptr);
    EXPECT_EQ(view_->Display()->ProjectOpen(), 0);
    EXPECT_GE(window_.presents, 1);  // the logo page
    EXPECT_EQ(frame_.titles.back(), "");
    EXPECT_FALSE(frame_.motorBar);
}

TEST_F(ViewCommandsTest, ManualsOpenFromTheProgramFolder) {
    vexo::test::RecordingDocumentOpener opener;
    vexo::SetDocumentOpener(&opener);
    view_->OnCommand(32827);
    view_->OnCommand(32828);
    // Put back before the ASSERT, which leaves the test at once on failure and would otherwise
    // keep the global pointing to a local object.
    vexo::SetDocumentOpener(nullptr);
    ASSERT_EQ(opener.opened.size(), 2u);
    // The file names come from the language store, so a manual's name depends on the chosen
    // language.
    EXPECT_EQ(opener.opened[0], app_->m_programFolder + g_languageStore.GetText(10024));
    EXPECT_EQ(opener.opened[1], app_->m_programFolder + g_languageStore.GetText(10107));
}

TEST_F(ViewCommandsTest, SessionLoadAndNotesRunTheirDialogsOnTheShownProject) {
    view_->OnCommand(32104);  // no project: nothing
    view_->OnCommand(32140);
    EXPECT_TRUE(dialogs_.runs.empty());
    CDataObject* project = ShowProjectWith(1, 0);
    CDataObject* stored = project->GetChildListByName("SESSIONS")->AddNew();
    ASSERT_NE(stored, nullptr);
    CDataObject* notesSession = nullptr;
    dialogs_.onRun = [&](CDialogModel& d) {
        if (auto* sessions = dynamic_cast<CSessions*>(&d)) {
            // The sessions dialog loads the session into the context itself and then reports it
            // through m_loaded, so the script does both.
            Context()->LoadCompareSession(stored);
            sessions->m_loaded = 1;
        }
        if (auto* notes = dynamic_cast<CSESSIONNOTES*>(&d)) notesSession = notes->m_session;
        return vexo::IDOK;
    };
    view_->OnCommand(32104);
    view_->OnCommand(32140);
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{123, 121}));
    EXPECT_EQ(Context()->CompareSession(), stored);
    // The notes belong to the selected session, which is asked for after the compare session was
    // loaded.
    EXPECT_EQ(notesSession, Context()->GetSelectedSession());
}

TEST_F(ViewCommandsTest, TheReportPrinterCountsOnceThePrintSetupChoseIt) {
    // Every step reports failure, as nothing is printed here. The test compares just the object's
    // address.
    struct NoPrinter final : IReportPrinter {
        bool StartDoc(const std::string&) override { return false; }
        bool StartPage() override { return false; }
        vexo::ICanvas* PageCanvas() override { return nullptr; }
        vexo::Size PageSize() const override { return {}; }
        bool EndPage() override { return false; }
        bool EndDoc() override { return false; }
        void AbortDoc() override {}
    } printer;
    view_->SetReportPrinter(&printer);
    // Setting a printer isn't enough: the view holds it back until the application reports an
    // attached print device.
    EXPECT_EQ(view_->Printer(), nullptr);
    app_->m_printDCAttached = true;
    EXPECT_EQ(view_->Printer(), &printer);
}

TEST_F(ViewCommandsTest, HardwareAndProjectSettingsRunTheirDialogs) {
    DBChildren* devicesShown = nullptr;
    dialogs_.onRun = [&](CDialogModel& d) {
        if (auto* devices = dynamic_cast<CDevicesDialogModel*>(&d)) devicesShown = devices->m_devices;
        return vexo::IDCANCEL;
    };
    view_->OnCommand(32172);
    EXPECT_EQ(devicesShown, app_->m_devices);
    view_->OnCommand(32124);  // no project: nothing
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{130}));

    CDataObject* project = ShowProjectWith(1, 0);
    // Used as a marker: a rebuilt device starts unidentified. Comparing pointers would be weaker,
    // since a new object can land at the old address.
    Context()->GetFirstDevice()->Identified = true;
    dialogs_.onRun = [&](CDialogModel& d) {
        auto& dialog = dynamic_cast<CProject&>(d);
        EXPECT_EQ(dialog.m_project, project);
        return vexo::IDCANCEL;
    };
    view_->OnCommand(32124);
    EXPECT_TRUE(Context()->GetFirstDevice()->IsIdentified());  // nothing changed: the devices stay
    dialogs_.onRun = [&](CDialogModel& d) {
        // Both are needed for the rebuild in this test: the dialog's changed flag and the OK. The
        // cancelled run before left the devices alone.
        dynamic_cast<CProject&>(d).m_devicesChanged = true;
        return vexo::IDOK;
    };
    view_->OnCommand(32124);
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{130, 118, 118}));
    ASSERT_NE(Context(), nullptr);
    ASSERT_NE(Context()->GetFirstDevice(), nullptr);
    EXPECT_FALSE(Context()->GetFirstDevice()->IsIdentified());  // built anew
}

// The device settings dialog gets the device's own row and only a confirmed
// change reaches the station and the project row.
TEST_F(ViewCommandsTest, DeviceSetupHandsOverTheDevicesRowAndFollowsUpOnOkOnly) {
    CDataObject* project = ShowProjectWith(1, 4);
    CDataObject* row1 = Context()->GetFirstDevice()->DeviceRow();
    CDataObject* row2 = Context()->GetSecondDevice()->DeviceRow();
    CDataObject* other1 = NewDevice(7);
    CDataObject* other2 = NewDevice(4);
    const std::string db = folder_.File("projects.db");
    // Reads the column straight from the database file with SQL, so it sees what was saved and not
    // what the record holds in memory.
    auto stored = [&](const char* field) {
        return test::file::One(db, std::string("SELECT ") + field +
                                       " FROM PROJECTS WHERE ID = " + std::to_string(project->GetID()));
    };

    struct Step {
        int command;
        CDataObject* shown;  // the row the dialog must get
        int slot;
        int answer;
        CDataObject* chosen;  // the dialog's outcome
        CDataObject* device1After;
        CDataObject* device2After;  // null: no device 2
    };
    // The steps build on each other. Step 5 puts other1 in slot 1 and it stays there to the end;
    // step 6 removes device 2, so step 7 must be shown a null row and then brings in other2.
    const Step steps[] = {
        // Cancelled, or OK without the model's confirmation: nothing changes.
        {32123, row1, 1, vexo::IDCANCEL, other1, row1, row2},
        {1856, row2, 2, vexo::IDCANCEL, nullptr, row1, row2},
        // Confirmed on the same rows: the devices stay on them.
        {1854, row1, 1, vexo::IDOK, row1, row1, row2},
        {32121, row2, 2, vexo::IDOK, row2, row1, row2},
        // Another row: the project is stored with it and the station rebuilt.
        {32123, row1, 1, vexo::IDOK, other1, other1, row2},
        {32121, row2, 2, vexo::IDOK, nullptr, other1, nullptr},
        {32121, nullptr, 2, vexo::IDOK, other2, other1, other2},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        CDeviceSetupModel* seen = nullptr;
        dialogs_.onRun = [&](CDialogModel& d) {
            seen = dynamic_cast<CDeviceSetupModel*>(&d);
            // The cast gives both returns the type int, which the lambda's deduced return type
            // requires.
            if (!seen) return static_cast<int>(vexo::IDCANCEL);
            EXPECT_EQ(seen->m_row, step.shown);
            EXPECT_EQ(seen->m_slot, step.slot);
            EXPECT_EQ(seen->m_devices, app_->m_devices);
            EXPECT_FALSE(seen->m_externalDatabase);
            // Device 1's kind is passed for either slot and follows the steps: 1 at first, 7 once
            // other1 has taken the slot.
            EXPECT_EQ(seen->m_device1Kind,
                      std::optional<int32_t>(
                          RecordInt(Context()->GetFirstDevice()->DeviceRow()->GetRecord(), "DeviceType")));
            // The first step chooses other1 but cancels, so the row it names must be ignored.
            seen->m_accepted = step.answer == vexo::IDOK;
            seen->m_chosen = step.chosen;
            return step.answer;
        };
        view_->OnCommand(step.command);
        // Fails if the command ran no dialog or one of another type.
        ASSERT_NE(seen, nullptr);
        ASSERT_NE(Context(), nullptr);
        ASSERT_NE(Context()->GetFirstDevice(), nullptr);
        EXPECT_EQ(Context()->GetFirstDevice()->DeviceRow(), step.device1After);
        CHardware* d2 = Context()->GetSecondDevice();
        EXPECT_EQ(d2 ? d2->DeviceRow() : nullptr, step.device2After);
        EXPECT_EQ(stored("HardwareDevice1"), std::to_string(step.device1After->GetID()));
        EXPECT_EQ(stored("HardwareDevice2"),
                  step.device2After ? std::to_string(step.device2After->GetID()) : "-1");
    }
    // OK that the model did not confirm follows up nothing.
    dialogs_.onRun = [&](CDialogModel& d) {
        // m_accepted is left as the model set it, so OK arrives with a chosen row but without the
        // model's own confirmation.
        dynamic_cast<CDeviceSetupModel&>(d).m_chosen = row1;
        return vexo::IDOK;
    };
    view_->OnCommand(32123);
    EXPECT_EQ(Context()->GetFirstDevice()->DeviceRow(), other1);
    EXPECT_EQ(stored("HardwareDevice1"), std::to_string(other1->GetID()));
}

TEST_F(ViewCommandsTest, DeviceSetupWithoutAProjectOpensTheChosenRowsKind) {
    // Gives a context with a device but no project row, so a change of device has nowhere to be
    // stored and must act on the open device alone.
    view_->OpenDeviceWithoutProject(1);
    ASSERT_NE(Context(), nullptr);
    ASSERT_NE(Context()->GetFirstDevice(), nullptr);
    CDataObject* other = NewDevice(7);
    dialogs_.onRun = [&](CDialogModel& d) {
        auto& setup = dynamic_cast<CDeviceSetupModel&>(d);
        EXPECT_EQ(setup.m_slot, 1);
        setup.m_accepted = true;
        setup.m_chosen = other;
        return static_cast<int>(vexo::IDOK);
    };
    view_->OnCommand(32123);
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{131}));
    ASSERT_NE(Context(), nullptr);
    ASSERT_NE(Context()->GetFirstDevice(), nullptr);
    // The station now runs with the chosen row's kind, 7, and the next check confirms that no
    // project was created on the way.
    EXPECT_EQ(Context()->GetFirstDevice()->GetDeviceType(), 7);
    EXPECT_EQ(Context()->Project(), nullptr);
    view_->OnCommand(32121);  // device 2 needs a project
    // The list still has its single entry, so the command for device 2 opened nothing.
    EXPECT_EQ(dialogs_.runs, (std::vector<int>{131}));
}

// Writes its calls to the test's log, which outlives it, so the order can still be checked after
// the window has deleted itself.
class FakeSync final : public ISyncWindow {
public:
    explicit FakeSync(std::vector<std::string>& log) : log_(log) {}
    void Destroy() override {
        log_.push_back("destroy");
        delete this;
    }
    void SetSource(int) override {}
    bool IsFinished() const override { return finished; }
    void OnCloseButton() override { log_.push_back("close button"); }
    // Set by the test to decide which way the next command goes: close request while false,
    // deletion once true.
    bool finished = false;

private:
    std::vector<std::string>& log_;
};

TEST_F(ViewCommandsTest, SyncDeviceOpensOverTheZem7200AndClosesInTwoSteps) {
    std::vector<std::string> log;
    FakeSync* made = nullptr;
    view_->OnCommand(32826);  // no window factory: nothing
    EXPECT_EQ(Context(), nullptr);
    view_->SetSyncWindowFactory([&](DBChildren* projects, CHardware* device) {
        EXPECT_EQ(projects, app_->m_projects);
        EXPECT_NE(device, nullptr);
        // The test adds no device row, so the one of kind 14 has to come from the database as it
        // was opened.
        if (device) EXPECT_EQ(device->GetDeviceType(), 14);  // the first DEVICES row of the kind
        log.push_back("made");
        // Ownership goes to the view with the return. The test keeps the pointer to set finished
        // and must not use it after the third command.
        return made = new FakeSync(log);
    });
    view_->OnCommand(32826);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(view_->SyncWindow(), made);
    view_->UpdateCommandStates();
    EXPECT_FALSE(view_->CommandItem(57601).enabled);  // no project opens while it exists

    // The same command has three effects, depending on the state: it creates the window, asks a
    // running one to close, and destroys a finished one.
    view_->OnCommand(32826);  // running: its close sequence starts
    EXPECT_EQ(log, (std::vector<std::string>{"made", "close button"}));
    made->finished = true;
    view_->OnCommand(32826);  // finished: deleted, the device closed
    EXPECT_EQ(log, (std::vector<std::string>{"made", "close button", "destroy"}));
    EXPECT_EQ(view_->SyncWindow(), nullptr);
    EXPECT_EQ(Context(), nullptr);
}

// Returns what the external pdfinfo tool prints about the file. If the tool can't be run the
// result is empty, so the searches in the caller fail and don't pass unnoticed.
std::string PdfInfo(const std::string& file) {
    std::string out;
    if (std::FILE* p = popen(("pdfinfo '" + file + "' 2>/dev/null").c_str(), "r")) {
        // Read in blocks until nothing more comes, so output longer than the buffer is still
        // complete.
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The view as the report commands' host: the layout dialog it is given, the
// file it writes and opens.
TEST_F(ViewCommandsTest, PdfCommandWritesTheChosenLayoutAndOpensIt) {
    CDataObject* project = ShowProjectWith(1, 0);
    CDataObject* session = project->GetChildListByName("SESSIONS")->AddNew();
    ASSERT_NE(session, nullptr);
    // The text has a space on purpose: the file name is expected to carry it as E2E_run.
    session->GetRecord()->SetString("Description", "E2E run", false);
    ASSERT_TRUE(session->Save(false, true));
    for (int k = 0; k < 3; ++k) ASSERT_NE(session->GetChildListByName("CURVES")->AddNew(), nullptr);
    view_->Display()->LoadCompareSession(session);
    vexo::test::RecordingDocumentOpener opener;
    vexo::SetDocumentOpener(&opener);
    std::vector<int> presets;
    view_->SetPrintStyleRunner([&](CPrintStyle& style) {
        // The value returned here is the layout the dialog starts with, so two runs show whether
        // the view remembers the choice from the first.
        presets.push_back(style.OnInitDialog());
        style.OnOK(kLayoutStatistics);
        return true;
    });
    view_->OnCommand(32822);
    view_->OnCommand(32822);
    vexo::SetDocumentOpener(nullptr);
    ASSERT_EQ(opener.opened.size(), 2u);
    // The first run starts at 0; the second starts at the layout confirmed in the first.
    EXPECT_EQ(presets, (std::vector<int>{0, kLayoutStatistics}));  // the view keeps the last choice
    const std::string& file = opener.opened[0];
    EXPECT_NE(file.find("E2E_run"), std::string::npos) << file;
    const std::string info = PdfInfo(file);
    // The spaces are part of the match, as pdfinfo pads its labels to a column.
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // A4 in landscape, measured in points.
    EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("ZEM (V2.1.23)"), std::string::npos) << info;

    view_->SetPrintStyleRunner([](CPrintStyle&) { return false; });
    view_->OnCommand(32822);
    EXPECT_EQ(opener.opened.size(), 2u);
}

}  // namespace
}  // namespace zem

// The main window offscreen against the press simulator on "COM3", the
// program's start, and the built vekstation as its own process with the
// Nexolink peer playing ZEM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "nexolink/create_control.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/qt/application.h"
#include "platform/settings.h"
#include "tests/nexolink/nexolink_test_util.h"
#include "tests/support/press_simulator.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tied_child.h"
#include "tests/support/wait.h"
#include "tests/vek/ipc_fixture.h"
#include "tests/vek_qt/keep_picture.h"
#include "vekstation/CrimpPositionView.h"
#include "vekstation/MainForm.h"
#include "vekstation/VekCmdView.h"
#include "vekstation/VekPanel.h"
#include "vekstation/Vt5200HwInfoView.h"
#include "vekstation/dlgSetComPort.h"
#include "vekstation/vek/MyRegistry.h"
#include "vekstation/vek/SetComPort.h"
#include "vekstation/vek/Vek.h"
#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vekStation.h"

namespace vek {
namespace {

using vexo::test::Bytes;
using vexo::test::PressSimulator;

// strlen leaves the terminating zero out, so a ten-character literal becomes ten bytes. Blanks
// inside the text count too, which is why the identity and version texts are padded with them.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The wait of the window tests: Qt's events run between the looks (10 s).
const vexo::test::WaitOptions kEventsWait{.limit = std::chrono::seconds(10), .step = [] {
                                              // The windows live on the test's own thread, so
                                              // queued events and timers move on only when this
                                              // step runs them. The short sleep keeps the wait
                                              // from taking a whole processor.
                                              QApplication::processEvents();
                                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                          }};

// Writes under the key TMyRegistry reads, so a test calls it before the object that reads the
// values starts. The ASSERT leaves only this function: when the key cannot be created the failure
// is recorded, but the caller goes on.
void WriteSettings(std::initializer_list<std::pair<const char*, uint32_t>> values) {
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, TMyRegistry::kKeyPath);
    ASSERT_TRUE(key);
    for (const auto& [name, value] : values) key->SetDword(name, value);
}

// The top level texts of the tree, each child indented by "› ".
void TreeLines(QTreeWidgetItem* item, const std::string& indent, std::vector<std::string>& out) {
    // The item's own line goes in before those of its children, so the result has the order seen
    // on the screen. Each level adds one mark: a child of "Parameter", itself below "Functions",
    // comes out as "› › QMV".
    out.push_back(indent + item->text(0).toStdString());
    for (int i = 0; i < item->childCount(); ++i) TreeLines(item->child(i), indent + "› ", out);
}
// Starts the recursion at each top level item with an empty indent. An empty tree gives an empty
// vector.
std::vector<std::string> TreeLines(QTreeWidget& tree) {
    std::vector<std::string> out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) TreeLines(tree.topLevelItem(i), "", out);
    return out;
}

// The form keeps using the dialog, settings, timers and prompt it is built with, so those are
// declared before it and outlive it. The form itself is built on demand, which leaves a test time
// to change the answers of the press first.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() {
        // These answers are enough for a complete initialisation of an R51. A test that needs
        // another course replaces single answers before it presses the button.
        press.Answer(VEK_CMD_GET_ID, {Text("xxR51Axxxx")});
        press.Answer(VEK_CMD_GET_SW_VERSION, {Text("V 1.23    ")});
        // Two zero bytes serve as the general answer to a parameter read; a test that needs a
        // certain value gives an answer for that parameter index besides.
        press.Answer(VEK_CMD_GET_PAR, {Bytes{0, 0}});
        press.Answer(VEK_CMD_CHECK_PAR_EXT, {Bytes(12, 0)});
        // The number must be the port the simulator below was built with, or the form would look
        // for its press elsewhere.
        WriteSettings({{"ComPort", 3}});
    }
    TfrmMain& Form() {
        // The first call builds the pair, later calls return the same form. After form.reset() the
        // next call builds both anew; the old dialog is replaced while no form refers to it.
        if (!form) {
            dialog = std::make_unique<TdlgSetComPort>(settings);
            form = std::make_unique<TfrmMain>(
                *dialog, settings, vexo::qt::Application::Instance()->Dispatcher(), timers, &prompt);
        }
        return *form;
    }
    // Takes the form down first, while the simulator, the timers and the dialog still exist, since
    // closing down may still need them.
    ~MainFormTest() override { form.reset(); }

    vexo::test::ScopedRegistry registry;
    PressSimulator press{3, vexo::SystemClock()};
    // Takes the place of message boxes: it records the texts and gives the scripted answers, so no
    // modal box stops the test.
    vexo::test::ScriptedPrompt prompt;
    TMyRegistry settings{&prompt};
    vexo::qt::QtTimerHost timers;
    std::unique_ptr<TdlgSetComPort> dialog;
    std::unique_ptr<TfrmMain> form;
};

// Follows one session from the idle window through the initialisation, the tree and a level box to
// the close, so the later checks depend on the state the earlier steps left.
TEST_F(MainFormTest, PressInitShowsIdentityTreeAndEnablesTheControls) {
    TfrmMain& f = Form();
    f.show();
    EXPECT_EQ(f.windowTitle(), "vekStation");
    EXPECT_FALSE(f.btSTART->isEnabled());
    EXPECT_FALSE(f.tbTerminal->isVisible());
    EXPECT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetIdle);
    EXPECT_EQ(f.StatusPanels[0]->width(), 100);
    EXPECT_EQ(f.StatusPanels[1]->width(), 600);
    EXPECT_EQ(f.StatusPanels[2]->width(), 300);
    Keep(f, "main_idle.png");

    f.bbPressInit->click();
    EXPECT_EQ(prompt.count(), 0u) << prompt.last().text;
    // The same title appears in the silent press test, where no identity was read, so the number
    // in brackets does not depend on the press's answer.
    EXPECT_EQ(f.windowTitle(), "vekStation  (3)");
    EXPECT_EQ(f.Model().PressType(), 3);
    EXPECT_EQ(f.edPressID->text(), "xxR51Axxxx");
    EXPECT_EQ(f.edPressSW->text(), "V 1.23    ");
    // The whole tree is compared as one list, so a missing, additional or misplaced entry fails,
    // and so does a wrong depth.
    EXPECT_EQ(TreeLines(*f.FunctionTreeView),
              (std::vector<std::string>{"Vek Command", "Functions", "› Qmv Data", "› Parameter", "› › QMV",
                                        "› › › QMV Statistics", "› › Motor", "› › Crimp Position",
                                        "› › Accessory", "› › Common", "› › › VT5200 Hw Info"}));
    EXPECT_TRUE(f.btSTART->isEnabled());
    EXPECT_TRUE(f.ckStartExtended->isEnabled());
    EXPECT_TRUE(f.tbQmvCurves->isEnabled());
    EXPECT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetVekCmd);
    ASSERT_TRUE(vexo::test::WaitUntil(
        "nine commands at the press", [&] { return press.Commands().size() >= 9; }, kEventsWait));
    // Index 8 is the ninth command, which is why the wait above asks for nine. Its ASSERT ends the
    // test on a timeout, before this line could read past the end of the list.
    EXPECT_EQ(press.Commands()[8].bytes, (Bytes{0x51, 0x2E}));

    // The tree opens its sheets; "QMV Statistics" changes nothing.
    auto click = [&](const char* text) {
        // The search goes through all levels and wants the exact text, so "QMV" would not also
        // find "QMV Statistics". The ASSERT leaves only the lambda, and the sheet check after the
        // call then shows the miss.
        const auto items = f.FunctionTreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        f.FunctionTreeView->setCurrentItem(items[0]);
        // Changing the current item does not emit itemClicked; Qt does that for a mouse click, so
        // the test emits it by hand.
        emit f.FunctionTreeView->itemClicked(items[0], 0);
    };
    click("Motor");
    EXPECT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetMotorParameter);
    // Clicked while the motor sheet is open, so the unchanged page shows that this entry has no
    // sheet of its own.
    click("QMV Statistics");
    EXPECT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetMotorParameter);
    click("Qmv Data");
    EXPECT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetQmvData);
    EXPECT_EQ(prompt.count(), 0u) << prompt.last().text;
    Keep(f, "main_qmv_data.png");

    // The level boxes follow toggled and send their commands.
    const size_t before = press.Commands().size();
    // setChecked emits toggled but not clicked, so this passes only when the form listens to
    // toggled. The count is taken before it, to tell the new command from the earlier ones.
    f.ckSupervisorLevel->setChecked(true);
    ASSERT_TRUE(vexo::test::WaitUntil(
        "one more command at the press", [&] { return press.Commands().size() > before; }, kEventsWait));
    EXPECT_EQ(press.Commands().back().bytes[0], VEK_CMD_SET_SUPERVISOR_LEVEL);
    f.close();
    // Closing the window has to let go of the press and its port; otherwise the port could not be
    // opened again while the program still runs.
    EXPECT_EQ(f.Model().Press(), nullptr);
    EXPECT_TRUE(TComportList::CanOpen(3));
}

// The identity is answered properly, but names no press the program knows. The box quotes it with
// its trailing blanks, the start button stays off and the tree stays empty.
TEST_F(MainFormTest, AnUnknownIdentityIsAnAssertionBox) {
    press.Answer(VEK_CMD_GET_ID, {Text("VT X99    ")});
    TfrmMain& f = Form();
    f.show();
    f.bbPressInit->click();
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(prompt.last().text, "Assertion failed: unknown press identity \"VT X99    \" (main)");
    EXPECT_FALSE(f.btSTART->isEnabled());
    EXPECT_EQ(f.FunctionTreeView->topLevelItemCount(), 0);
}

// The button's click() returns only when the initialisation has given up, so what happens during
// the wait can be seen only from an event that runs inside it.
TEST_F(MainFormTest, ASilentPressShowsNoCommunication) {
    press.SetSilent(true);
    TfrmMain& f = Form();
    f.show();
    // The window answers while the controller waits for the press: a timer
    // posted meanwhile runs before the answer, with the wait cursor shown and
    // nothing to start another initialisation.
    struct During {
        // The flags start as false, so a timer that did not run in time fails the checks below
        // instead of passing unnoticed.
        bool ran = false, waiting = false, noBoxYet = false, initDisabled = false, treeDisabled = false,
             waitCursor = false;
    } during;
    // Posted before the click and due after 50 ms, while the controller is still waiting. It only
    // notes what it sees; the expectations follow after the click.
    QTimer::singleShot(50, &f, [&] {
        during.ran = true;
        during.waiting = f.Model().Initialising();
        during.noBoxYet = prompt.count() == 0;
        during.initDisabled = !f.bbPressInit->isEnabled();
        during.treeDisabled = !f.FunctionTreeView->isEnabled();
        // overrideCursor() is null when no override is set, so it is tested before its shape is
        // read.
        during.waitCursor =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        Keep(f, "main_form_press_init_waiting.png");
    });
    f.bbPressInit->click();
    EXPECT_TRUE(during.ran);
    EXPECT_TRUE(during.waiting);
    EXPECT_TRUE(during.noBoxYet);
    EXPECT_TRUE(during.initDisabled);
    EXPECT_TRUE(during.treeDisabled);
    EXPECT_TRUE(during.waitCursor);
    // Qt stacks override cursors, so null here means that each one set during the wait was also
    // taken back, although the initialisation failed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(f.bbPressInit->isEnabled());
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(prompt.last().text, "vek: No Communication");
    EXPECT_EQ(f.windowTitle(), "vekStation  (3)");
    EXPECT_FALSE(f.btSTART->isEnabled());
    EXPECT_FALSE(f.btVekFcReset->isEnabled());
}

TEST_F(MainFormTest, MinimizedStartDoesNotActivate) {
    for (bool minimized : {true, false}) {
        SCOPED_TRACE(minimized);
        // A new window for each pass: the attribute and the window state set by the first would
        // otherwise still be there in the second.
        form.reset();
        TfrmMain& f = Form();
        ShowMainWindow(f, minimized);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.windowState().testFlag(Qt::WindowMinimized), minimized);
        EXPECT_EQ(f.testAttribute(Qt::WA_ShowWithoutActivating), minimized);
    }
    // The arrays are writable and end with a null pointer like the argv of main, and the count
    // leaves that pointer out. The switch stands behind an unknown argument, so looking at the
    // first argument alone would not find it.
    char a0[] = "vekstation", a1[] = "--minimized", a2[] = "-x";
    char* with[] = {a0, a2, a1, nullptr};
    char* without[] = {a0, a2, nullptr};
    EXPECT_TRUE(MinimizedArgument(3, with));
    EXPECT_FALSE(MinimizedArgument(2, without));
}

// The fresh registry has no entry for the control's class, so creating it fails with 0x80040154,
// the COM code for a class that is not registered. Start reports this in one box and returns 1.
TEST(VekStationProgram, WithoutNexolinkItShowsTheErrorAndNoWindow) {
    vexo::test::ScopedRegistry registry;
    vexo::test::ScriptedPrompt prompt;
    TVekStationProgram program(vexo::qt::Application::Instance()->Dispatcher(), prompt);
    EXPECT_EQ(program.Start(false), 1);
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(
        prompt.last().text,
        "Nexolink control {4FDA0D3C-427C-44E5-AFF4-D2C577165AE8} cannot be created (HResult 0x80040154)");
    // Other tests may leave hidden top level widgets in this process, so the check is that none is
    // visible, not that none exists.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST(VekStationProgram, ASettingsFolderOthersCanWriteIsNotUsedAndTheUserIsTold) {
    vexo::test::ScopedRegistry registry;
    // chmod is not subject to the umask, so group and others really get the right to write. It has
    // to happen before the program object is built and opens its settings.
    ASSERT_EQ(::chmod(registry.path().c_str(), 0777), 0);
    vexo::test::ScriptedPrompt prompt;
    TVekStationProgram program(vexo::qt::Application::Instance()->Dispatcher(), prompt);
    // The result is not looked at: this test is about the box, and Start may end either way here.
    program.Start(false);
    // After the settings object's own "Error: Registry Create failed", the reason.
    const std::string reason =
        "The settings are not used: " + registry.path() +
        " can be written by other users.\nvekStation starts without them and keeps no settings.";
    // More than one box is shown, so the reason is looked for among them all instead of at a fixed
    // place.
    bool told = false;
    for (const auto& shown : prompt.shown()) told = told || shown.text == reason;
    EXPECT_TRUE(told) << (prompt.count() ? prompt.shown()[0].text : std::string("no box"));
    program.End();
    // The folder gets its private mode back before the ScopedRegistry declared at the top is
    // destroyed.
    ASSERT_EQ(::chmod(registry.path().c_str(), 0700), 0);
}

// Where zem never ran: no class entries, the module in the program's folder.
TEST(VekStationProgram, AFreshSettingsFolderRegistersTheModuleOfTheProgramFolder) {
    vexo::test::ScopedRegistry registry;
    vexo::test::TempDir runtime;
    // A runtime folder of its own keeps this run apart from what the user's session has in the
    // real one.
    vexo::test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path()};
    vexo::test::TempDir folder;
    const std::string module = folder.File("libnexolink.so");
    std::filesystem::copy_file(NEXOLINK_MODULE, module);
    // This setting holds for the whole process, so it is emptied again at the end; later tests
    // would otherwise look into a folder that is gone.
    vexo::OverrideProgramFolder(folder.path());
    vexo::test::ScriptedPrompt prompt;
    {
        // The inner block destroys the program before the override is emptied and before the
        // folder with the copied module is removed.
        TVekStationProgram program(vexo::qt::Application::Instance()->Dispatcher(), prompt);
        EXPECT_EQ(program.Start(false), 0);
        EXPECT_EQ(prompt.count(), 0u) << (prompt.count() ? prompt.last().text : "");
        EXPECT_TRUE(program.Main().isVisible());
        // Both classes were without an entry at the start, so the path found here was written by
        // Start itself, and it is the copy and not the built module.
        EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kReceiverClassId), module);
        EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kSenderClassId), module);
        program.Main().close();
        program.End();
    }
    vexo::OverrideProgramFolder("");
}

// The built program as its own process; its standard error is kept.
class ProgramProcess {
public:
    // Starts the program with its standard error on a pipe. If the pipe cannot be made, pid_ stays
    // -1, which the tests catch with ASSERT_GT before they use the object.
    explicit ProgramProcess(std::vector<std::string> args, std::string program = VEKSTATION) {
        int err[2];
        // O_CLOEXEC keeps the two pipe ends themselves out of the program; it gets the write end
        // only as its descriptor 2.
        if (::pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = vexo::test::StartTiedChild(program, args, {vexo::test::ChildIo::Dup(err[1], 2)});
        ::close(err[1]);
        // The parent keeps the read end alone. With its own write end closed, the end of the
        // output can be seen once the program is gone, and O_NONBLOCK lets Stderr() return while
        // it still runs.
        err_ = err[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~ProgramProcess() {
        // The test of pid_ matters: kill with -1 would signal every process the user may reach.
        // WaitExit sets that value once the child has been collected, so a number given to another
        // process is not hit either.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) ::close(err_);
    }
    // The exit status within `limitMs` (real time), -1 when still running.
    int WaitExit(int limitMs, const std::function<void()>& idle = {}) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. That
        // call also collects the child, so the status can be fetched only this one time.
        const bool ended = vexo::test::WaitUntil(
            "the program's exit", [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
            {.limit = std::chrono::milliseconds(limitMs), .step = [&] {
                 // The caller's work runs between the looks, so a test can go on reading from its
                 // peer while the program closes down.
                 if (idle) idle();
                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
             }});
        // On a timeout pid_ is kept, so that the destructor still ends the program.
        if (!ended) return -1;
        pid_ = -1;
        // A death by signal becomes 128 plus its number, as in a shell: SIGTERM is 15 on Linux and
        // gives 143, which cannot be taken for an orderly 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Whether the process catches the signal, within `limitMs` (real time).
    ::testing::AssertionResult WaitCatching(int signal, int limitMs) {
        const std::string status = "/proc/" + std::to_string(pid_) + "/status";
        return vexo::test::WaitUntil(
            "the program's handler of the signal",
            [&] {
                // The file is opened anew for each look, since the kernel writes its text at the
                // time of reading.
                std::ifstream in(status);
                std::string line;
                // The SigCgt line holds a hexadecimal mask in which signal n has bit n - 1. For
                // SIGTERM, 15, the mask is shifted by 14, so a value of 4000 gives 1. substr(7)
                // cuts off the label, and stoull skips the blank space behind it.
                while (std::getline(in, line))
                    if (line.rfind("SigCgt:", 0) == 0 &&
                        (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1)
                        return true;
                // A process that is gone has no such file and ends up here too, so the wait then
                // runs to its limit and fails.
                return false;
            },
            {.limit = std::chrono::milliseconds(limitMs), .pause = std::chrono::milliseconds(2)});
    }
    std::string Stderr() {
        char buffer[512];
        ssize_t n;
        // The read end does not block: -1 means nothing is there at the moment, 0 that the writer
        // is gone, and both end the loop. The text is added to the member, so a later call returns
        // the earlier output as well.
        while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
            err_text_.append(buffer, static_cast<size_t>(n));
        return err_text_;
    }
    // -1 when the pipe could not be made, and again after WaitExit has collected the program.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string err_text_;
};

TEST(VekStationProcess, WithoutNexolinkItExitsWithStatusOne) {
    vexo::test::ScopedRegistry registry;
    // The program alone in its folder: no module to register.
    vexo::test::TempDir folder;
    // Copied into an empty folder, because the built program has the module beside it and would
    // register that.
    const std::string alone = folder.File("vekstation");
    std::filesystem::copy_file(VEKSTATION, alone);
    ProgramProcess program({"vekstation"}, alone);
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(program.WaitExit(10000), 1);
    EXPECT_NE(
        program.Stderr().find("Nexolink control {4FDA0D3C-427C-44E5-AFF4-D2C577165AE8} cannot be created"),
        std::string::npos)
        << program.Stderr();
}

// A fresh settings folder: the program registers the module beside it, calls
// ZEM's group and runs until SIGTERM.
TEST(VekStationProcess, AFreshSettingsFolderStartsTheProgram) {
    vexo::test::ScopedRegistry registry;
    vexo::test::TempDir runtime;
    vexo::test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path()};
    nexolink::test::Peer zem;
    ASSERT_EQ(zem.ReadLine(), "ready");
    // ZEM has to be in the group before the program starts, as the program's call goes to the
    // members it finds there.
    zem.Command("join vekStationRemoteProcess");
    ProgramProcess program({"vekstation", "--minimized"});
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(zem.ReadLine(), "call") << program.Stderr();
    const std::string module = std::filesystem::path(VEKSTATION).parent_path() / "libnexolink.so";
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kReceiverClassId), module);
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kSenderClassId), module);
    // Running its message loop: it catches SIGTERM then, and ends in order.
    ASSERT_TRUE(program.WaitCatching(SIGTERM, 10000));
    // Before the handler is in place SIGTERM would simply kill the process and the status would be
    // 143, hence the wait for it above.
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.WaitExit(5000), 0) << program.Stderr();
}

TEST(VekStationProcess, ZemRunsTwoSeriesAndSigtermEndsInOrder) {
    vexo::test::ScopedRegistry registry;
    RegisteredNexolink nexolink;
    ASSERT_TRUE(nexolink.registered);
    // Three cycles per series: the expected three records and three START commands below follow
    // from this value.
    WriteSettings({{"ComPort", 3}, {"QmvDataCycles", 3}, {"QmvDataRepeatTime", 100}});
    auto press = std::make_unique<PressSimulator>(3, vexo::SystemClock());
    press->Answer(VEK_CMD_GET_ID, {Text("VT R51    ")});
    press->Answer(VEK_CMD_GET_SW_VERSION, {Text("V 1.23    ")});
    press->Answer(VEK_CMD_GET_QUALITY, {Bytes{0x60, 0x00}});
    press->Answer(VEK_CMD_GET_PAR, {Bytes{0, 0}});
    // Parameter 22 answers 0x04D2, which is 1234. The same two bytes come back in reverse order in
    // the records ZEM receives.
    press->Answer(VEK_CMD_GET_PAR, 22, {Bytes{0x04, 0xD2}});

    nexolink::test::Peer zem;
    ASSERT_EQ(zem.ReadLine(), "ready");
    zem.Command("join vekStationRemoteProcess");
    zem.Command("callback vekStationHostProcess");
    ProgramProcess program({"vekstation", "--minimized"});
    ASSERT_GT(program.pid(), 0);
    ASSERT_EQ(zem.ReadLine(), "call") << program.Stderr();
    ASSERT_EQ(zem.ReadLine(), "reply");

    // The press answers every START_1 and START with READY.
    size_t answered = 0;
    // Plays the press's part of a cycle: counts the start commands since `from` and sends one
    // READY if fewer have been answered. It sends at most one for each call, so it has to be
    // called again and again.
    auto play = [&](size_t from) {
        size_t starts = 0;
        // Works on a copy of the list, so its length does not change during the loop while further
        // commands come in.
        const auto commands = press->Commands();
        for (size_t i = from; i < commands.size(); ++i)
            if (commands[i].bytes[0] == VEK_CMD_START || commands[i].bytes[0] == VEK_CMD_START_1) ++starts;
        if (answered < starts) {
            press->SendMessage(VEK_CMD_READY);
            ++answered;
        }
    };
    auto series = [&](size_t from) {
        // play() counts the starts from `from` on, so the number of answers has to begin at zero
        // with each series as well.
        answered = 0;
        zem.Send("send 0 0 0");
        std::vector<std::string> data;
        // The result of the wait is not used: after a timeout the list returned is too short, and
        // the comparison at the caller shows what came. ReadLine already waits a little, so no
        // pause is needed between the looks.
        vexo::test::WaitUntil("three data lines and four answers",
                              [&] {
                                  play(from);
                                  const std::string line = zem.ReadLine(5);
                                  if (line.rfind("data", 0) == 0) data.push_back(line);
                                  // Four answers belong to three records: one START_1 and three
                                  // START, as the counts after the series confirm.
                                  return data.size() == 3 && answered == 4;
                              },
                              {.limit = std::chrono::seconds(20), .pause = std::chrono::microseconds(0)});
        // A while on: no fourth cycle comes.
        const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < quiet) {
            // The press goes on answering, so a surplus cycle could run to its end. Its record
            // would make the list longer than three and fail the comparison.
            play(from);
            const std::string line = zem.ReadLine(5);
            if (line.rfind("data", 0) == 0) data.push_back(line);
        }
        return data;
    };
    auto count = [&](uint8_t code, size_t from) {
        size_t n = 0;
        const auto commands = press->Commands();
        for (size_t i = from; i < commands.size(); ++i)
            if (commands[i].bytes[0] == code) ++n;
        return n;
    };
    // Twelve bytes in hexadecimal. The last four, d2040000, are 1234 with the low byte first, the
    // value the press gives for parameter 22.
    const std::string record = "data 0100000000000000d2040000";
    EXPECT_EQ(series(0), (std::vector<std::string>{record, record, record})) << program.Stderr();
    EXPECT_EQ(count(VEK_CMD_START_1, 0), 1u);
    EXPECT_EQ(count(VEK_CMD_START, 0), 3u);

    // Taken before the second series, so the counts below leave out the commands of the first.
    const size_t second = press->Commands().size();
    EXPECT_EQ(series(second), (std::vector<std::string>{record, record, record})) << program.Stderr();
    EXPECT_EQ(count(VEK_CMD_GET_ID, second), 2u);  // initialised anew
    EXPECT_EQ(count(VEK_CMD_START_1, second), 1u);
    EXPECT_EQ(count(VEK_CMD_START, second), 3u);

    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    std::vector<std::string> lines;
    EXPECT_EQ(program.WaitExit(2000,
                               [&] {
                                   // The peer's lines are collected while the program ends, since
                                   // "destroyed" may come before its exit as well as after it.
                                   const std::string line = zem.ReadLine(1);
                                   if (!line.empty()) lines.push_back(line);
                               }),
              0)
        << program.Stderr();
    // Looks on for up to 50 reads if the line has not come yet, and stops at once when it is
    // there.
    for (int i = 0; i < 50 && std::find(lines.begin(), lines.end(), "destroyed") == lines.end(); ++i) {
        const std::string line = zem.ReadLine(20);
        if (!line.empty()) lines.push_back(line);
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "destroyed"), lines.end());
    EXPECT_TRUE(TComportList::CanOpen(3));
}

}  // namespace
}  // namespace vek

namespace vek {
namespace {

// The raw command, VT5200 and crimp position sheets of the main window: the
// raw command page switches the status LEDs off before it sends.
TEST_F(MainFormTest, ServicePagesOpenFromTheTreeAndTheRawCommandResetsThePanel) {
    TfrmMain& f = Form();
    f.show();
    f.bbPressInit->click();
    ASSERT_EQ(prompt.count(), 0u) << prompt.last().text;
    ASSERT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetVekCmd);
    // Lights the LED first, so that the 0 found after sending shows that it was switched off and
    // not that it was dark all along.
    f.fraVekPanel->Model().ReadyOn();
    f.fraVekCmd->edCmd->setText("$3C");
    f.fraVekCmd->seResultSize->setValue(10);
    f.fraVekCmd->btSend->click();
    EXPECT_EQ(prompt.count(), 0u) << prompt.last().text;
    EXPECT_EQ(f.fraVekPanel->Model().ledVekReady.State(), 0);
    // The ten bytes are the identity "xxR51Axxxx": x is $78, and R51A is $52 $35 $31 $41. A new
    // line begins after eight bytes, and each byte is followed by a blank.
    EXPECT_EQ(f.fraVekCmd->memResult->toPlainText(), "$78 $78 $52 $35 $31 $41 $78 $78 \n$78 $78 ");

    auto click = [&](const char* text) {
        const auto items = f.FunctionTreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        f.FunctionTreeView->setCurrentItem(items[0]);
        emit f.FunctionTreeView->itemClicked(items[0], 0);
    };
    Bytes id(22, 0);
    // The byte at index 1 comes back as the 7 in "(7) VT5200"; the other bytes stay zero.
    id[1] = 7;
    // Both answers are laid down before the click, because opening the sheet reads them.
    press.Answer(VEK_CMD_GET_PAR, 193, {id});
    press.Answer(VEK_CMD_GET_PAR, 194, {Bytes(27, 0)});
    click("VT5200 Hw Info");
    EXPECT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetHwInfo);
    EXPECT_EQ(prompt.count(), 0u) << prompt.last().text;
    EXPECT_EQ(f.fraVt5200HwInfo->edPrintArt->text(), "(7) VT5200");
    click("Crimp Position");
    EXPECT_EQ(f.FunctionPageControl->currentWidget(), f.TabSheetCrimpPosition);
    EXPECT_EQ(f.fraCrimpPosition->CrimpPositionTrackBar->value(), 100);  // the press answers 0 µm
    Keep(f, "main_crimp_position.png");
    f.close();
}

}  // namespace
}  // namespace vek

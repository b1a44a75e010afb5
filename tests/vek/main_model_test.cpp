// The main window's model: the model table, the function tree and the enable
// rules, then press initialisation, the start buttons and ZEM's QMV series
// against the press simulator on "COM3". A mover thread runs the virtual
// clock, so the model's calls on the test thread (which wait for replies and
// for the controller) get their time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/settings.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/wait.h"
#include "tests/vek/press_link_fixture.h"
#include "vekstation/vek/MainModel.h"
#include "vekstation/vek/MyRegistry.h"
#include "vekstation/vek/QmvData.h"
#include "vekstation/vek/RcsControlModel.h"
#include "vekstation/vek/SetComPort.h"
#include "vekstation/vek/VekPanelModel.h"
#include "vekstation/vek/uVekController.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// Checks the window's model from its plain rules up to whole sessions: identity to press type,
// type to function tree, node to sheet, and which controls are enabled. The fixture further down
// then takes the same rules through PressInit and the series. There the test thread is the main
// thread and pumps posted calls and fires timers itself, the controller works on a thread of its
// own, and a third thread moves the virtual clock. Waits therefore go through PumpUntil, as a
// blocked test thread would hold up the controller's calls to the panel.
TEST(PressModelChoice, IdentityPicksTheFirstMatchingModel) {
    struct Case {
        const char* identity;
        int type;  // -1: none
        const char* className;
    };
    // The model name may stand anywhere in the identity, and case counts: "olvo0000" matches,
    // "OLVO0000" does not. The order of the model table decides, not the place in the text. "R41
    // R51A" gives type 3, and R51A has to be tried before R51, which it contains.
    const Case cases[] = {
        {"xxR51Axxxx", 3, "TvekR51A"},
        {"VT R51 1.0", 2, "TvekR51"},
        {"R52", 4, "TvekR52"},
        {"VT W315", 4, "TvekR52"},
        {"R62xx", 4, "TvekR52"},
        {"R42", 1, "TvekR42"},
        {"R41", 0, "TvekR41"},
        {"olvo0000", 5, "TvekOlvo0000"},
        {"r51", -1, nullptr},
        {"OLVO0000", -1, nullptr},
        {"", -1, nullptr},
        {"R4", -1, nullptr},
        {"R41 R51A", 3, "TvekR51A"},
        {"R42 W315", 4, "TvekR52"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        const auto type = PressTypeOfIdentity(c.identity);
        if (c.type < 0) {
            EXPECT_FALSE(type.has_value());
            continue;
        }
        ASSERT_TRUE(type.has_value());
        EXPECT_EQ(*type, c.type);
        auto press = NewPressOfType(*type);
        ASSERT_TRUE(press);
        EXPECT_STREQ(press->ClassName(), c.className);
    }
    // Types run from 0 to 5; the first number past them gives a null pointer and no exception.
    EXPECT_EQ(NewPressOfType(6), nullptr);
}

TEST(FunctionTree, NodesFollowThePressType) {
    const TTreeNode qmv{"QMV", {{"QMV Statistics", {}}}};
    // Builds the expected tree from the two things that vary: the crimp position node, present for
    // types 2 to 4, and the name of the hardware node. With a null name "Common" stays in the tree
    // without children.
    auto tree = [&](bool crimpPosition, const char* hwInfo) {
        TTreeNode parameter{"Parameter", {qmv, {"Motor", {}}}};
        if (crimpPosition) parameter.Children.push_back({"Crimp Position", {}});
        parameter.Children.push_back({"Accessory", {}});
        TTreeNode common{"Common", {}};
        if (hwInfo) common.Children.push_back({hwInfo, {}});
        parameter.Children.push_back(common);
        return std::vector<TTreeNode>{{"Vek Command", {}}, {"Functions", {{"Qmv Data", {}}, parameter}}};
    };
    EXPECT_EQ(BuildFunctionTree(0), tree(false, "VT4100 Hw Info"));
    EXPECT_EQ(BuildFunctionTree(1), tree(false, "VT5200 Hw Info"));
    EXPECT_EQ(BuildFunctionTree(2), tree(true, "VT5200 Hw Info"));
    EXPECT_EQ(BuildFunctionTree(3), tree(true, "VT5200 Hw Info"));
    EXPECT_EQ(BuildFunctionTree(4), tree(true, "VT5200 Hw Info"));
    EXPECT_EQ(BuildFunctionTree(5), tree(false, nullptr));
}

TEST(FunctionTree, NodesOpenTheirSheetsOthersNothing) {
    EXPECT_EQ(SheetOfNode("Vek Command"), TSheet::VekCmd);
    EXPECT_EQ(SheetOfNode("Qmv Data"), TSheet::QmvData);
    EXPECT_EQ(SheetOfNode("Motor"), TSheet::MotorParameter);
    EXPECT_EQ(SheetOfNode("QMV"), TSheet::QmvParameter);
    EXPECT_EQ(SheetOfNode("Accessory"), TSheet::AccessoryParameter);
    EXPECT_EQ(SheetOfNode("VT5200 Hw Info"), TSheet::HwInfo);
    EXPECT_EQ(SheetOfNode("Crimp Position"), TSheet::CrimpPosition);
    // Some of these are real nodes that merely have no sheet, such as "VT4100 Hw Info", although
    // its VT5200 counterpart has one. "motor" shows that the names are compared with their case.
    for (const char* other :
         {"VT4100 Hw Info", "QMV Statistics", "Functions", "Parameter", "Common", "", "motor"})
        EXPECT_EQ(SheetOfNode(other), std::nullopt) << other;
}

TEST(EnableRules, TerminalAndCrimpSetsNeedTheirPressFeature) {
    // The first argument switches everything: with false both features are given and still no
    // control is on.
    const TMainControls off = MainControlsFor(false, true, true);
    EXPECT_EQ(off, TMainControls{});
    // The second argument governs the terminal alone, the third both the extended start and the
    // crimp set.
    TMainControls on = MainControlsFor(true, false, true);
    EXPECT_TRUE(on.QmvCurves && on.FcReset && on.Start1 && on.Start && on.Start2 && on.Start7 &&
                on.NewReference && on.SupervisorLevel && on.UserInput && on.StartExtended && on.CrimpSet);
    EXPECT_FALSE(on.Terminal);
    on = MainControlsFor(true, true, false);
    EXPECT_TRUE(on.Terminal);
    EXPECT_FALSE(on.StartExtended || on.CrimpSet);
    EXPECT_TRUE(on.Start);
}

// Runs the clock at about twice real time: 1 ms every 500 us.
class ClockMover {
public:
    // Keeps a reference to the clock, which must outlive this object. The thread starts within the
    // constructor.
    explicit ClockMover(vexo::VirtualClock& clock)
        : thread_([this, &clock] {
              while (!stop_) {
                  clock.AdvanceMs(1);
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          }) {}
    // The join must come before the members and the clock go, since the loop uses both stop_ and
    // the clock.
    ~ClockMover() {
        stop_ = true;
        thread_.join();
    }

private:
    // Has to stay above thread_: members are initialised in the order of declaration, and the new
    // thread reads this flag at once.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const Bytes kQualityResult = {0x60, 0x00};

class MainModelTest : public PressLinkTest {
protected:
    MainModelTest() {
        // Contains R51A, so the tests that leave this answer alone get type 3.
        press.Answer(VEK_CMD_GET_ID, {ToBytes("xxR51Axxxx")});
        press.Answer(VEK_CMD_GET_SW_VERSION, {ToBytes("SW 2.10   ")});
        press.Answer(VEK_CMD_GET_QUALITY, {kQualityResult});
        press.Answer(VEK_CMD_GET_PAR, {Bytes{0, 0}});
        press.Answer(VEK_CMD_GET_PAR, 22, {Bytes{0x04, 0xD2}});  // FP 1234
        model.PortNumber = [this] { return port; };
        // Waits in virtual time and keeps pumping, so posted calls and timers run on during a
        // delay of the model.
        model.Delay = [this](uint32_t ms) {
            const uint64_t end = clock.NowMs() + ms;
            PumpUntil([&] { return clock.NowMs() >= end; });
        };
        model.OnChanged = [this] { ++changes; };
        // Takes the place of the link to ZEM: values a series would send are collected here.
        qmvData.SendValue = [this](int32_t v) { sent.push_back(v); };
    }
    // Closes the model while the panel, the timers and the dispatcher it works with are still
    // alive, then drops what the simulator has pending.
    ~MainModelTest() override {
        model.Close();
        press.ClearPending();
    }

    // Pumps the main thread's calls and timers until done() (real-time bound).
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
        // The virtual timers do not run callbacks by themselves; Fire does it here, on the test
        // thread, as the main thread would. The short sleep leaves time to the clock and
        // controller threads.
        return vexo::test::WaitUntil("the condition, the main thread's calls and timers run", done,
                                     {.limit = std::chrono::milliseconds(limitMs), .step = [&] {
                                          ui.Pump();
                                          timers.Fire();
                                          std::this_thread::sleep_for(std::chrono::microseconds(200));
                                      }});
    }
    // Turns an exception into its text. An empty string means that PressInit returned normally,
    // which includes the quiet ends without a press.
    std::string InitError() {
        try {
            model.PressInit();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::vector<Bytes> Sent() { return SentSince(press, mark); }
    // The controller's commands wait for the main thread's panel call.
    bool WaitSent(size_t count) {
        // The count is over the whole test, not since `mark`.
        return PumpUntil([&] { return press.Commands().size() >= count; }, 5000);
    }
    // Commands with the control byte, as the press saw them.
    std::vector<Bytes> Raw(size_t from = 0) {
        std::vector<Bytes> out;
        const auto all = press.Commands();
        for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].bytes);
        return out;
    }
    size_t Count(uint8_t code, size_t from = 0) {
        size_t n = 0;
        // The first byte of a command is its code; the control byte follows it.
        for (const Bytes& b : Raw(from))
            if (b[0] == code) ++n;
        return n;
    }
    // Plays the press: READY for every START_1 and START from `from` on.
    void AnswerStarts(size_t from, size_t* readies) {
        // Both kinds of start are counted together, because each is answered by one READY.
        const size_t starts = Count(VEK_CMD_START_1, from) + Count(VEK_CMD_START, from);
        // At most one READY per call, and none ahead of its start: with 3 starts seen and 2
        // answered one goes out, and the next call does nothing until a fourth start. The count
        // lives with the caller, so a test can begin a new one.
        if (*readies < starts) {
            press.SendMessage(VEK_CMD_READY);
            ++*readies;
        }
    }
    // ZEM's start of a long series, run until two cycles were sent.
    bool StartLongSeries() {
        // Long enough that the series is still running when the function returns after two values.
        qmvData.RepeatControl.SetCycles(1000);
        qmvData.RepeatControl.SetRepeatTime(100);
        model.StartQmvDataSeries();
        size_t readies = 0;
        return PumpUntil([&] {
            AnswerStarts(0, &readies);
            return sent.size() >= 2;
        });
    }
    std::vector<std::string> SeriesTrace() {
        std::vector<std::string> lines;
        for (const auto& line : trace.Lines()) {
            // Cuts off the prefix of a trace line, which ends in "], ", so that the texts compare
            // without it.
            const std::string text = line.substr(line.find("], ") + 3);
            // Keeps the steps of the start sequence and leaves out what else is traced meanwhile.
            if (text.rfind("StartQmvDataSeries", 0) == 0 || text.rfind("TfrmMain", 0) == 0 ||
                text == "TfraQmvData.Show done" || text == "TfraQmvData.StartSeries")
                lines.push_back(text);
        }
        return lines;
    }

    // Declared first and so destroyed last of these members: the clock still runs while the model
    // and its parts are taken down, and a wait during that time can end.
    ClockMover mover{clock};
    vexo::PumpedDispatcher ui;
    vexo::test::ScriptedPrompt prompt;
    vexo::VirtualTimerHost timers{clock};
    TMyRegistry settings{&prompt};
    TVekPanel panel;
    TRcsControl rcs{ui, timers};
    TfraQmvData qmvData{ui, timers, settings, &prompt, &trace};
    // Holds references to the members above, so it must stay below them; it is then built after
    // them and destroyed before them.
    TMainModel model{ui, panel, rcs, qmvData, &prompt, &trace};
    int32_t port = 3;
    int changes = 0;
    std::vector<int32_t> sent;
    size_t mark = 0;
};

TEST_F(MainModelTest, PressInitIdentifiesOpensAndBuildsTheTree) {
    model.PressInit();
    EXPECT_EQ(model.PressType(), 3);
    EXPECT_STREQ(model.Press()->ClassName(), "TvekR51A");
    EXPECT_EQ(model.Caption(), "vekStation  (3)");
    EXPECT_EQ(model.PressID(), "xxR51Axxxx");
    EXPECT_EQ(model.PressSW(), "SW 2.10   ");
    EXPECT_EQ(model.Tree(), BuildFunctionTree(3));
    EXPECT_EQ(model.Controls(), MainControlsFor(true, model.Press()->hasTerminalMode(), true));
    EXPECT_TRUE(rcs.Enabled());
    EXPECT_EQ(model.ActiveSheet(), TSheet::VekCmd);
    EXPECT_EQ(rcs.Controller(), model.Controller());
    EXPECT_EQ(model.Controller()->Press(), model.Press());
    // The last commands come from the controller thread and may follow after PressInit has
    // returned.
    ASSERT_TRUE(WaitSent(9));
    // Three commands on the temporary link that reads the identity, then six on the link that
    // stays. The low seven bits of the second byte are the complement of the code: 0x03 gives
    // 0x7C. Its top bit changes with each command and begins set on each link, which is why 0x3C
    // 0xC3 and 0xFE 0x81 follow each other with the bit set in both.
    const std::vector<Bytes> want = {{0xFE, 0x81}, {0x03, 0x7C}, {0x3C, 0xC3}, {0xFE, 0x81}, {0x03, 0x7C},
                                     {0x3C, 0xC3}, {0x03, 0x7C}, {0x3B, 0xC4}, {0x51, 0x2E}};
    EXPECT_EQ(Raw(), want);
    // The (1) marks the end of a successful initialisation; a failed one ends with (2).
    EXPECT_EQ(trace.Lines().back().substr(trace.Lines().back().find("], ") + 3), "TfrmMain.PressInit (1)");
}

TEST_F(MainModelTest, IdentityTableThroughTheInitialisation) {
    struct Case {
        const char* identity;
        int type;
    };
    // The same model is initialised again and again, so each pass also has to replace the press
    // and the controller of the one before. R41 stands last because the clicks below need its
    // tree.
    for (const Case& c : {Case{"VT W315   ", 4}, Case{"VT R62    ", 4}, Case{"VT R42    ", 1},
                          Case{"olvo0000  ", 5}, Case{"VT R41    ", 0}}) {
        SCOPED_TRACE(c.identity);
        press.Answer(VEK_CMD_GET_ID, {ToBytes(c.identity)});
        // The simulator has to switch to the parameters of an R41 before that type is opened, and
        // back for the others.
        press.UseR41Parameters(c.type == 0);
        ASSERT_EQ(InitError(), "");
        EXPECT_EQ(model.PressType(), c.type);
        EXPECT_EQ(model.Tree(), BuildFunctionTree(c.type));
        EXPECT_EQ(model.Controls().StartExtended, model.Press()->hasCrimpSets());
    }
    // R41: "VT4100 Hw Info" opens nothing.
    model.ShowSheet(TSheet::MotorParameter);
    model.FunctionTreeClick("VT4100 Hw Info");
    EXPECT_EQ(model.ActiveSheet(), TSheet::MotorParameter);
    model.FunctionTreeClick("Qmv Data");
    EXPECT_EQ(model.ActiveSheet(), TSheet::QmvData);
    EXPECT_EQ(qmvData.Controller, model.Controller());
}

TEST_F(MainModelTest, AnUnknownIdentityIsAnAssertionWithControlsDisabled) {
    // A good start first, so the second call has a press, a tree and controls to clear away.
    model.PressInit();
    press.Answer(VEK_CMD_GET_ID, {ToBytes("VT X99    ")});
    EXPECT_EQ(InitError(), "Assertion failed: unknown press identity \"VT X99    \" (main)");
    EXPECT_EQ(model.Press(), nullptr);
    EXPECT_EQ(model.Controller(), nullptr);
    EXPECT_EQ(model.PressType(), 3);  // kept
    // The identity is kept although no model matches it, so the window can still show what the
    // press answered.
    EXPECT_EQ(model.PressID(), "VT X99    ");
    EXPECT_EQ(model.Tree(), std::vector<TTreeNode>{});
    EXPECT_EQ(model.Controls(), TMainControls{});
    EXPECT_FALSE(rcs.Enabled());
    EXPECT_EQ(model.ActiveSheet(), TSheet::Idle);
    EXPECT_EQ(rcs.Controller(), nullptr);
}

TEST_F(MainModelTest, PortZeroOnlySetsTheCaption) {
    port = 0;
    EXPECT_EQ(InitError(), "");
    EXPECT_EQ(model.Caption(), "vekStation");
    EXPECT_EQ(model.Press(), nullptr);
    EXPECT_EQ(model.Controls(), TMainControls{});
    // Port 0 means none chosen: the model stops before any link is opened, without an error.
    EXPECT_TRUE(press.Commands().empty());
}

TEST_F(MainModelTest, ASilentPressLeavesTheCaptionWithThePortAndControlsDisabled) {
    press.SetSilent(true);
    EXPECT_EQ(InitError(), "vek: No Communication");
    // The caption is set before the press answers, so it names the port even after a failure.
    EXPECT_EQ(model.Caption(), "vekStation  (3)");
    EXPECT_EQ(model.Press(), nullptr);
    EXPECT_EQ(model.Controls(), TMainControls{});
    EXPECT_TRUE(TComportList::CanOpen(3));  // the temporary link was closed
}

TEST_F(MainModelTest, AFailureAfterTheControllerStartedFreesPressAndController) {
    // The software version is refused: the controller already runs then.
    press.Answer(VEK_CMD_GET_SW_VERSION, {{}, true});
    EXPECT_EQ(InitError(), "[TVekTransceiver.sendReceive] command not implemented! (SYN_ERROR)");
    EXPECT_EQ(model.Press(), nullptr);
    EXPECT_EQ(model.Controller(), nullptr);
    EXPECT_EQ(model.Controls(), TMainControls{});
    EXPECT_EQ(model.Caption(), "vekStation  (3)");
    // The port can be opened again, so the link was really closed and not just dropped from the
    // model.
    EXPECT_TRUE(TComportList::CanOpen(3));
    const std::string last = trace.Lines().back();
    EXPECT_EQ(last.substr(last.find("], ") + 3), "TfrmMain.PressInit (2)");
}

// The initialisation waits on the controller thread while the main thread
// serves its events; closing the window meanwhile ends it quietly.
TEST_F(MainModelTest, PressInitWaitsOnTheControllerAndACloseMeanwhileEndsItQuietly) {
    int waits = 0;
    bool controllerWaited = false;
    // Stands in for the model's own waiting. Each call marks a stretch in which the main thread
    // goes on serving events, and the flag keeps the state seen in the last one.
    model.WaitFor = [&](const std::function<bool()>& done) {
        ++waits;
        controllerWaited = model.Initialising() && model.Controller() != nullptr;
        EXPECT_TRUE(PumpUntil(done));
    };
    model.PressInit();
    EXPECT_EQ(waits, 2);  // the identity, then the model's open and software version
    EXPECT_TRUE(controllerWaited);
    EXPECT_FALSE(model.Initialising());
    EXPECT_EQ(model.PressSW(), "SW 2.10   ");
    ASSERT_NE(model.Press(), nullptr);

    // Without replies the wait cannot end by success, so what ends it is the Close inside it.
    press.SetSilent(true);
    model.WaitFor = [&](const std::function<bool()>& done) {
        model.Close();
        // Close must make the condition true by itself, otherwise the wait would go on for a model
        // that is already closed.
        EXPECT_TRUE(done());
    };
    EXPECT_EQ(InitError(), "");
    EXPECT_EQ(model.Press(), nullptr);
    EXPECT_EQ(model.Controller(), nullptr);
    EXPECT_FALSE(model.Initialising());
    EXPECT_EQ(model.Controls(), TMainControls{});
    EXPECT_TRUE(TComportList::CanOpen(3));
}

TEST_F(MainModelTest, StartButtonsAndF1) {
    model.PressInit();
    ASSERT_TRUE(WaitSent(9));
    // Leaves out the commands of the initialisation, so the counts below begin at the first
    // button.
    mark = press.Commands().size();
    // Start Ext. with crimp set 35.
    model.SetStartExtended(true);
    // 99 is cut to 35, the highest crimp set, which goes out as 0x23 below.
    model.SetCrimpSet(99);
    EXPECT_EQ(model.CrimpSet(), 35);
    auto sentOnce = [&](uint8_t code, size_t n) {
        return PumpUntil([&] { return Count(code, mark) == n; }, 5000);
    };
    model.btSTARTClick();
    ASSERT_TRUE(sentOnce(VEK_CMD_START_EXT, 1));
    for (const Bytes& b : Raw(mark))
        if (b[0] == VEK_CMD_START_EXT) {
            // The control byte covers the data as well: 0x1D + 0x23 = 0x40, and the low seven bits
            // of its complement are 0x3F. The top bit depends on how many commands went before, so
            // it is masked here and copied from the command in the next check.
            EXPECT_EQ(b[1] & 0x7F, 0x3F);
            EXPECT_EQ(b, (Bytes{0x1D, b[1], 0x23}));
        }
    // The press finishes the cycle (the quality is asked); the next start is plain.
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(sentOnce(VEK_CMD_GET_QUALITY, 1));
    model.SetStartExtended(false);
    model.btSTARTClick();
    ASSERT_TRUE(sentOnce(VEK_CMD_START, 1));
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(sentOnce(VEK_CMD_GET_QUALITY, 2));

    // Disabled: F1 does nothing.
    model.EnableControls(false);
    const size_t disabled = press.Commands().size();
    model.btSTARTClick();
    // 300 ms of virtual time give a start that was queued after all the chance to reach the press.
    const uint64_t end = clock.NowMs() + 300;
    PumpUntil([&] { return clock.NowMs() >= end; });
    EXPECT_EQ(Count(VEK_CMD_START, disabled) + Count(VEK_CMD_START_EXT, disabled), 0u);
}

TEST_F(MainModelTest, LevelBoxesSendOnAndOffAndDisablingSendsOff) {
    model.PressInit();
    ASSERT_TRUE(WaitSent(9));
    mark = press.Commands().size();
    model.SetSupervisorLevel(true);
    model.SetUserInput(true);
    model.btVekFcResetClick();
    model.EnableControls(false);
    EXPECT_FALSE(model.SupervisorLevel());
    EXPECT_FALSE(model.UserInput());
    model.EnableControls(false);  // unchecked already: nothing more
    std::vector<uint8_t> codes;
    // The order matters too: both levels on, the reset, then both off as the controls are
    // disabled. The second disabling adds no command.
    for (const Bytes& b : Sent()) codes.push_back(b[0]);
    EXPECT_EQ(codes,
              (std::vector<uint8_t>{VEK_CMD_SET_SUPERVISOR_LEVEL, VEK_CMD_ENABLE_USER_LEVEL, VEK_CMD_FC_RESET,
                                    VEK_CMD_SET_USER_LEVEL, VEK_CMD_DISABLE_USER_LEVEL}));
    // A refused command reaches the caller.
    press.Answer(VEK_CMD_SET_SUPERVISOR_LEVEL, {{}, true});
    EXPECT_THROW(model.SetSupervisorLevel(true), EVekError);
}

TEST_F(MainModelTest, ZemSeriesRunsInTheOrderOfTheStart) {
    qmvData.RepeatControl.SetCycles(3);
    qmvData.RepeatControl.SetRepeatTime(100);
    // No PressInit beforehand: the start does it itself, as the expected trace shows.
    model.StartQmvDataSeries();
    EXPECT_EQ(SeriesTrace(),
              (std::vector<std::string>{"StartQmvDataSeries call PressInit()", "TfrmMain.PressInit (1)",
                                        "StartQmvDataSeries PressInit() done",
                                        "StartQmvDataSeries RcsSra = on", "TfraQmvData.Show done",
                                        "StartQmvDataSeries StartSeries()", "TfraQmvData.StartSeries"}));
    // The QMV data page was bound but the raw command sheet stays in front.
    EXPECT_EQ(model.ActiveSheet(), TSheet::VekCmd);
    EXPECT_EQ(qmvData.Controller, model.Controller());
    EXPECT_TRUE(rcs.SraOn());
    size_t readies = 0;
    // Running is false before the READY of START_1 as well as after the end, so the beginning has
    // to be seen first. The second condition covers a series that has finished between two looks.
    ASSERT_TRUE(PumpUntil([&] {
        AnswerStarts(0, &readies);
        return qmvData.RepeatControl.Running() || sent.size() == 3;
    }));
    ASSERT_TRUE(PumpUntil([&] {
        AnswerStarts(0, &readies);
        return !qmvData.RepeatControl.Running();
    }));
    // The value sent for each cycle is parameter 22, 04 D2 = 1234, from the fixture.
    EXPECT_EQ(sent, (std::vector<int32_t>{1234, 1234, 1234}));
    EXPECT_EQ(Count(VEK_CMD_START_1), 1u);
    EXPECT_EQ(Count(VEK_CMD_START), 3u);
    // RCS_SRA_ON went out before START_1.
    const auto raw = Raw();
    // The size stands for not found. If the switch-on were missing, its index would stay at the
    // size and the comparison below would fail.
    size_t sraOn = raw.size(), start1 = raw.size();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i][0] == VEK_CMD_RCS_SRA_ON && sraOn == raw.size()) sraOn = i;
        if (raw[i][0] == VEK_CMD_START_1) start1 = i;
    }
    EXPECT_LT(sraOn, start1);
}

TEST_F(MainModelTest, PressInitDuringASeriesStopsItAndNothingReachesTheOldController) {
    ASSERT_TRUE(StartLongSeries());
    // Kept for comparing addresses; after PressInit this controller is gone and must not be used.
    TVekController* old = model.Controller();
    qmvData.RepeatControl.Ready = true;  // a tick now would queue a START
    model.PressInit();
    EXPECT_NE(model.Controller(), nullptr);
    EXPECT_FALSE(qmvData.RepeatControl.Running());
    EXPECT_EQ(qmvData.RepeatControl.State, 0);
    EXPECT_FALSE(timers.IsRunning(TfraRepeatControl::kTimerId));
    EXPECT_NE(qmvData.RepeatControl.Controller, old);
    EXPECT_EQ(qmvData.Controller, nullptr);  // bound anew by its next show
    EXPECT_FALSE(timers.IsRunning(TRcsControl::kTimRcsConfirmed));
    // Time passes: no START from a timer of the old series.
    const size_t at = press.Commands().size();
    // A second of virtual time is ten repeat times of 100 ms, enough for a timer left over to
    // fire.
    const uint64_t end = clock.NowMs() + 1000;
    PumpUntil([&] { return clock.NowMs() >= end; });
    EXPECT_EQ(Count(VEK_CMD_START, at), 0u);
    EXPECT_EQ(Count(VEK_CMD_START_1, at), 0u);
}

TEST_F(MainModelTest, ASecondZemStartBeginsTheSeriesAnew) {
    ASSERT_TRUE(StartLongSeries());
    // The second start: the press answers what is still pending, then anew.
    const size_t at = press.Commands().size();
    model.StartQmvDataSeries();
    // A count of its own, matching the commands from `at` on, so the starts of the first series
    // are not answered twice.
    size_t again = 0;
    const size_t before = sent.size();
    ASSERT_TRUE(PumpUntil([&] {
        AnswerStarts(at, &again);
        return sent.size() >= before + 2;
    }));
    EXPECT_EQ(Count(VEK_CMD_START_1, at), 1u);
    // Two identity requests, one on the temporary link and one on the final one: the second start
    // went through a full PressInit.
    EXPECT_EQ(Count(VEK_CMD_GET_ID, at), 2u);
    model.StopQmvDataSeries();
    EXPECT_FALSE(qmvData.RepeatControl.Running());
}

TEST_F(MainModelTest, CloseEndsControllerAndLinkAndFreesThePort) {
    model.PressInit();
    model.Close();
    EXPECT_EQ(model.Controller(), nullptr);
    EXPECT_EQ(model.Press(), nullptr);
    EXPECT_EQ(rcs.Controller(), nullptr);
    EXPECT_TRUE(TComportList::CanOpen(3));
    model.Close();  // twice is harmless
}

TEST_F(MainModelTest, IpcStateAndPanelReset) {
    model.ShowIpcState(true);
    EXPECT_EQ(model.IpcStatusText(), "IPC Connected");
    model.ShowIpcState(false);
    EXPECT_EQ(model.IpcStatusText(), "");
    // Lights the lamp first, so the 0 at the end comes from the reset.
    panel.ReadyOn();
    model.ResetPanel();
    EXPECT_EQ(panel.ledVekReady.State(), 0);
}

}  // namespace
}  // namespace vek

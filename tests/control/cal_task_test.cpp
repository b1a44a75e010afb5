// The ZEM7200 task machine on the real link: a project in a temp SQLite
// file, the device played by the CAL simulator's device model on a
// pseudo-terminal, the device timer on the virtual clock. What the device
// reads, in order, and what the machine leaves in the device, the view and
// the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "tests/control/context_fixture.h"
#include "tests/support/cal_device_sim.h"
#include "tests/support/control/task_heartbeat.h"
#include "tests/support/scripted_prompt.h"
#include "zem/base/date_time.h"
#include "zem/devices/control/cal/cal_device_data.h"

namespace zem::test {
namespace {

using vexo::test::CalDeviceModel;
using vexo::test::CalDeviceSimulator;

// Saturday 19 December 2026 at the time.
SystemTime PcTime(int hour, int minute, int second) {
    SystemTime t;
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 19;
    // Sunday is 0, so Saturday is 6, the same number the device's date word carries in its weekday
    // bits.
    t.wDayOfWeek = 6;
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    return t;
}
// The device's clock words, written from their layout: BCD hours in bits
// 16-21, minutes 8-14, seconds 0-6; years since 1970 in 16-23, weekday
// 13-15, month 8-12, day 0-5.
uint32_t TimeWord(int h, int m, int s) {
    // Two decimal digits become two hex digits: 34 gives 3 x 16 + 4 = 0x34.
    const auto bcd = [](int n) { return static_cast<uint32_t>(n / 10 * 16 + n % 10); };
    // 12:34:56 becomes 0x123456. Differences between such words are not seconds, because 0x59 is
    // followed by 0x100.
    return bcd(h) << 16 | bcd(m) << 8 | bcd(s);
}
// 2026 is 56 years after 1970, written 0x56. Together the fields give 0x56D219 = 5689881, the
// number the clock test expects on the line for command 90 index 0.
constexpr uint32_t kDate19122026 = 0x56u << 16 | 6u << 13 | 0x12u << 8 | 0x19u;

// Start() builds the station and opens the link, Tick() and QuietTick() drive the machine,
// Deliver() pushes packages unasked. Tests set model_ before Start() and change the running device
// through sim_.UpdateModel(). What the device read is found in Lines(), the path of the machine in
// states_.
class CalTaskTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        SetLocalTimeOverride(PcTime(12, 34, 56));
        view_.linkHost = &heartbeat_;
        // The device's clock agrees with the PC's, so no question about the time comes up unless a
        // test sets them apart.
        model_.Date = kDate19122026;
        model_.Time = TimeWord(12, 34, 56);
    }
    // The heartbeat was given the context's raw pointer and has to stop before the context goes.
    // The context goes before the simulator, so the link is closed while its port is still there.
    // The time override outlives the fixture and is taken back here.
    void TearDown() override {
        heartbeat_.Stop();
        context_.reset();
        sim_.Stop();
        SetLocalTimeOverride(std::nullopt);
        ContextTest::TearDown();
    }

    // A station with the ZEM7200 on the simulator's port (and a device 2
    // of the kind, reached through it), its link open, the machine in state 0.
    void Start(int32_t secondKind = 0) {
        // Start() may run several times in one test, once per case. The old machine and context
        // are dropped first, and pointers taken from them are no longer valid afterwards.
        heartbeat_.Stop();
        context_.reset();
        sim_.UseModel(model_);
        // The record and the view are emptied, so line indexes and message counts begin at zero in
        // each case. prompt_ is not reset; tests count its prompts from a mark.
        sim_.ClearRecord();
        view_.Clear();
        CDataObject* row = ZemRow(kDeviceZem7200, "", sim_.PortName());
        // -1 stands for no second device in the project.
        int32_t second = -1;
        if (secondKind) {
            CDataObject* behind = NewDevice(secondKind);
            CDataRecord* b = behind->GetRecord();
            // The serial settings of the device behind. The bypass test expects these very numbers
            // on the line: 19200, 8, 0 and 0.
            b->SetIntValue("BYPASSUSE", 1, false);
            b->SetIntValue("BaudRate", 19200, false);
            b->SetIntValue("ByteSize", 8, false);
            b->SetIntValue("StopBits", 0, false);
            b->SetIntValue("Parity", 0, false);
            // Saved before its ID is read, since the project refers to the device by that ID.
            ASSERT_TRUE(behind->Save(false, true));
            second = behind->GetID();
        }
        project_ = ProjectWithIds(row->GetID(), second);
        session_ = AddSession(project_, 0);
        ASSERT_TRUE(session_->Save(true, true));
        Open(project_);
        ASSERT_NE(context_->GetFirstDevice(), nullptr);
        link_ = D1().GetLink();
        ASSERT_NE(link_, nullptr);
        link_->RequestConnect(0);
        // Connecting runs in the background and needs pumping. ConnectDone() only says that the
        // attempt has ended, so the result is checked separately.
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return link_->ConnectDone(); }));
        ASSERT_EQ(link_->ConnectResult(), 1);
        heartbeat_.Start(context_.get());
        // At -1 the second machine holds still and sends nothing between the lines of the first. A
        // test that needs it sets another state.
        if (CHardware* d2 = context_->GetSecondDevice()) d2->TaskState = -1;  // its machine holds
        D1().TaskState = 0;
        // Cleared after the state is set to 0, so that the recorded path begins with 0 and not
        // with what came before.
        states_.clear();
        NoteState();
    }
    CHardware& D1() { return *context_->GetFirstDevice(); }

    // One timer tick, then the answers it draws.
    void Tick() {
        // The condition is asked again while the answers come in, and notes the state each time,
        // so states passed within one tick are recorded too. A tick that asked nothing has nothing
        // to wait for.
        heartbeat_.Beat(timerClock_, [&] {
            NoteState();
            return !D1().Waiting;
        });
        NoteState();
    }
    // A tick on which the device answers nothing.
    void QuietTick() {
        // The condition is never met, so the beat lasts its full 20 ms. Tick() would wait here for
        // an answer that does not come.
        heartbeat_.Beat(
            timerClock_, [] { return false; }, std::chrono::milliseconds(20));
        NoteState();
    }
    // Does not tick at all when the machine is already in the state. To see it leave a state and
    // come back, wait for a state in between first. The limit ends the loop when the state is
    // never reached.
    bool TickUntilState(int32_t state, int limit = 30) {
        for (int i = 0; i < limit && D1().TaskState != state; ++i) Tick();
        return D1().TaskState == state;
    }
    // The model's package of the kind, pushed and processed line by line.
    void Deliver(int kind) {
        const std::vector<std::string> lines = sim_.ModelPackage(kind);
        // The count is taken before the first push, because lines may be processed while later
        // ones are still being pushed. One service per line is then waited for, so the whole
        // package is in when this returns.
        const size_t steps = heartbeat_.services.size();
        for (const std::string& line : lines) ASSERT_TRUE(sim_.Push(line));
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return heartbeat_.services.size() >= steps + lines.size(); }));
        NoteState();
    }
    // Only changes are written down, so a state held over many ticks appears once. Before a
    // context exists there is nothing to note.
    void NoteState() {
        if (!context_ || !context_->GetFirstDevice()) return;
        if (states_.empty() || states_.back() != D1().TaskState) states_.push_back(D1().TaskState);
    }
    // Tests keep Lines().size() as a mark and later read what was sent after it. A mark at or past
    // the end gives an empty list and never an iterator beyond it.
    std::vector<std::string> Lines(size_t from = 0) {
        std::vector<std::string> lines = sim_.HostLines();
        if (from >= lines.size()) return {};
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    }
    int Shown(int text) const { return view_.Count("ShowMessage " + std::to_string(text)); }

    vexo::VirtualClock timerClock_;
    // Takes the clock declared above it, so the order of these two members matters. The prompt and
    // its scope below are bound in the same way.
    TaskHeartbeat heartbeat_{timerClock_};
    CalDeviceSimulator sim_{7};
    CalDeviceModel model_;
    vexo::test::ScriptedPrompt prompt_{{}, vexo::IDCANCEL};
    vexo::test::ScopedPrompt promptScope_{prompt_};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    CDeviceLink* link_ = nullptr;
    std::vector<int32_t> states_;
};

// The fields of a press-definition line "S110I0=\"...\"\r".
size_t DefinitionFields(const std::string& line) {
    // The start is eight characters and the end two. With fewer than ten, the opening quote could
    // be taken for the closing one.
    if (line.rfind("S110I0=\"", 0) != 0 || line.size() < 10 || line.substr(line.size() - 2) != "\"\r")
        return 0;
    // Fields are one more than the separators. This holds because a ";" inside a text is replaced
    // before it is sent.
    return static_cast<size_t>(std::count(line.begin(), line.end(), ';')) + 1;
}

TEST_F(CalTaskTest, StartUpIdentifiesSendsThePressDefinitionAndPollsTheStatus) {
    Start();
    ASSERT_TRUE(TickUntilState(10));
    // States 301 and 302 lie between the identification and the press definition in 4; state 8
    // reads the state package that decides where the machine goes from there.
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 3, 301, 302, 4, 8, 10}));
    EXPECT_TRUE(D1().Identified);
    EXPECT_TRUE(D1().Operating);
    for (int i = 0; i < 3; ++i) Tick();
    const std::vector<std::string> lines = Lines();
    // Four questions for identity and scales, the press definition, the state package 245/20, then
    // one status poll for each of the three ticks.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ((std::vector<std::string>(lines.begin(), lines.begin() + 4)),
              (std::vector<std::string>{"G240I0\r", "G243I0\r", "G241I0\r", "G245I7\r"}));
    EXPECT_EQ(DefinitionFields(lines[4]), 10u) << lines[4];
    EXPECT_EQ(lines[5], "G245I20\r");
    for (size_t i = 6; i < 9; ++i) EXPECT_EQ(lines[i], "G245I2\r") << i;

    // Identity and the temperature scales of the 245/7 package reached the
    // device; the unit temperature (scale B x 1000 / scale A) the session.
    EXPECT_EQ(D1().CalData()->Info.ModelNumber(), 7200);
    EXPECT_EQ(D1().FirmwareBuild, 60);
    EXPECT_EQ(D1().CalData()->Info.SerialNumber(), "SN7");
    CDataObject* newest = context_->GetNewestSession();
    ASSERT_NE(newest, nullptr);
    vexo::Variant unitTemp = newest->GetRecord()->GetValue("UnitTemp");
    // The column's type is not relied on: the value is converted first, and 0 means success. Only
    // then may lVal be read.
    ASSERT_EQ(unitTemp.ChangeType(vexo::VT_I4), 0);
    EXPECT_EQ(unitTemp.lVal, 250);
    EXPECT_EQ(prompt_.count(), 0u);  // the clocks agree
}

TEST_F(CalTaskTest, IdentityByModelNumberAndFirmware) {
    const struct {
        int model, firmware;
        int32_t state;  // where the identification ends
        int text;       // shown on each pass (0: none)
        bool notFound;
    } cases[] = {
        {7300, 1060, 0, 10156, true},   // another model
        {0, 1060, 301, 0, false},       // model 0 passes whatever the window
        {7200, 2060, 0, 0, true},       // firmware major outside the window: silently searched on
        {7200, 1160, 3, 10015, false},  // minor 1 above revision 0
    };
    for (const auto& c : cases) {
        // Names the case by its numbers: model 7300 with firmware 1060 shows as 73001060.
        SCOPED_TRACE(c.model * 10000 + c.firmware);
        model_.Model = c.model;
        // The four digits are major, minor and a two-digit build: 1060 is major 1, minor 0, build
        // 60, while 1160 differs from it only in the minor.
        model_.Firmware = c.firmware;
        Start();
        ASSERT_TRUE(TickUntilState(2));
        // Stops at the first end reached. State 0 has to be caught here, since further ticks would
        // begin the search anew. The case that stays in 3 uses up its six ticks.
        for (int i = 0; i < 6 && D1().TaskState != 0 && D1().TaskState != 301; ++i) Tick();
        EXPECT_EQ(D1().TaskState, c.state);
        EXPECT_EQ(D1().NotFound, c.notFound);
        EXPECT_EQ(D1().Identified, c.state == 301);
        for (int text : {10156, 10015, 10016}) {
            // A text that belongs to another case must not appear, also when this case shows none.
            if (text != c.text) EXPECT_EQ(Shown(text), 0) << text;
        }
        if (c.text == 10015) {
            // Every pass asks again and tells again.
            const auto lines = Lines();
            // Counted and not fixed, because the number of passes depends on the tick at which the
            // machine got to state 3. One message per question is what has to hold.
            const auto asked = std::count(lines.begin(), lines.end(), "G243I0\r");
            EXPECT_GE(asked, 5);
            EXPECT_EQ(Shown(10015), asked);
        } else if (c.text) {
            EXPECT_EQ(Shown(c.text), 1);
        }
    }
}

TEST_F(CalTaskTest, SilentDeviceBreaksUpAfterThreeTimesTheRetryFactor) {
    // Silenced before Start(), so that not even the first question for the model number is
    // answered.
    sim_.Silence(240);
    Start();
    ASSERT_TRUE(TickUntilState(2));
    // Capturing starts in state 2, so the messages of the start-up are not among the lines counted
    // below.
    vexo::DebugCapture debug;
    int32_t lastCount = 0;
    for (int i = 0; i < 40 && D1().TaskState == 2; ++i) {
        QuietTick();
        // Read only while the machine is still in state 2, so it keeps the last count before the
        // break-up.
        if (D1().TaskState == 2) lastCount = D1().NetworkWaitCount;
    }
    ASSERT_EQ(D1().TaskState, 255);
    EXPECT_EQ(lastCount, 6);  // six time-outs retried, the seventh broke up
    EXPECT_TRUE(D1().NotFound);
    const auto lines = debug.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("G240I0 - Timeout - Retry") != std::string::npos;
                            }),
              6);
    EXPECT_TRUE(debug.Contains("CAL Task[255]:Parameter - G240I0 - Timeout - Breakup"));
    // The retries repeat the same question; the machine does not go on to the next one without an
    // answer.
    for (const std::string& line : Lines(1)) EXPECT_EQ(line, "G240I0\r");

    // State 255 lasts one tick. Its handler goes back to 0 to search again, and the device stays
    // marked as not found.
    QuietTick();
    EXPECT_EQ(D1().TaskState, 0);
    EXPECT_TRUE(debug.Contains("CAL TimedOut Handler!"));
    EXPECT_TRUE(D1().NotFound);
}

TEST_F(CalTaskTest, IncompleteStatePackageIsAskedAgainAtTheNextCall) {
    sim_.ShortPackages(20, 1);
    Start();
    ASSERT_TRUE(TickUntilState(8));
    // Being in state 8 does not mean that its question has been sent, so it ticks on until the
    // line appears. Lines() is not empty by then, which back() needs.
    for (int i = 0; i < 4 && Lines().back() != "G245I20\r"; ++i) Tick();
    ASSERT_EQ(Lines().back(), "G245I20\r");
    // The answer announced a line more than came: still state 8, nothing outstanding.
    ASSERT_TRUE(heartbeat_.PumpUntil([&] { return !D1().Waiting; }));
    EXPECT_EQ(D1().TaskState, 8);
    const size_t asked = Lines().size();
    Tick();
    // Reading from one before the mark takes in the first question, so the pair proves that
    // nothing else was sent between the two.
    EXPECT_EQ(Lines(asked - 1), (std::vector<std::string>{"G245I20\r", "G245I20\r"}));
    EXPECT_EQ(D1().TaskState, 10);
}

TEST_F(CalTaskTest, MeasuringModeWithoutMeasuringSetsTeachModeAndSendsTheDefinitionAgain) {
    model_.Mode = 3;
    Start();
    ASSERT_TRUE(TickUntilState(10));
    const auto lines = Lines();
    const auto first = std::find(lines.begin(), lines.end(), "G245I20\r");
    ASSERT_NE(first, lines.end());
    // Four lines are needed from here on, since first[1] to first[3] are read below.
    ASSERT_GE(lines.end() - first, 4);
    EXPECT_EQ(first[1], "S100I0=2\r");
    EXPECT_EQ(DefinitionFields(first[2]), 10u) << first[2];
    EXPECT_EQ(first[3], "G245I20\r");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return DefinitionFields(l) > 0; }),
              2);
    // State 9 sets the teach mode and leads back to 4, which sends the definition a second time.
    // The second state package then reports mode 2 and the machine comes to rest in 10.
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 3, 301, 302, 4, 8, 9, 4, 8, 10}));
}

TEST_F(CalTaskTest, SynchronisationModePollsTheDeviceUntilItLeavesTheMode) {
    model_.Mode = 6;
    view_.syncOpen = true;
    // Two different answers for the levels, so that the raw value checked below can only be that
    // of 164.
    sim_.SetValue(164, 0, "10500");
    sim_.SetValue(162, 0, "2400");
    Start();
    ASSERT_TRUE(TickUntilState(93));
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 3, 301, 302, 4, 8, 90, 91, 92, 93}));
    EXPECT_TRUE(D1().Operating);
    auto lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    // The mode is confirmed to the device first, then packages 30 and 17 are fetched; after that
    // the machine settles in 93.
    EXPECT_EQ((std::vector<std::string>(lines.end() - 3, lines.end())),
              (std::vector<std::string>{"S100I0=6\r", "G245I30\r", "G245I17\r"}));

    const size_t before = lines.size();
    std::vector<size_t> perTick;
    for (int i = 0; i < 6; ++i) {
        Tick();
        perTick.push_back(Lines().size());
    }
    // The mode is asked before each level, and 164 and 162 take turns. Six ticks give only five
    // lines.
    EXPECT_EQ(Lines(before),
              (std::vector<std::string>{"G100I0\r", "G164I0\r", "G100I0\r", "G162I0\r", "G100I0\r"}));
    // The fifth tick sends nothing. A test that counts lines by ticks has to allow for it.
    EXPECT_EQ(perTick[4], perTick[3]);  // the pause
    EXPECT_EQ(D1().TaskState, 93);
    EXPECT_EQ(D1().CalData()->ReadyLevel.Raw, 10500);

    // The device leaves mode 6: the next mode poll ends the synchronisation.
    sim_.UpdateModel([](CalDeviceModel& m) { m.Mode = 2; });
    for (int i = 0; i < 4 && D1().TaskState == 93; ++i) Tick();
    EXPECT_EQ(D1().TaskState, 8);
    // The mode poll is still the last line, so its answer alone ended the state, before anything
    // else was asked.
    EXPECT_EQ(Lines().back(), "G100I0\r");
}

TEST_F(CalTaskTest, FirmwareUpdateModePollsUntilTheDeviceLeavesIt) {
    model_.Mode = 7;
    view_.firmwareUpdate = true;
    // Gives the simulator values for the questions state 111 puts besides the mode.
    for (int command : {101, 162, 164}) sim_.SetValue(command, 0, "1");
    Start();
    ASSERT_TRUE(TickUntilState(111));
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 3, 301, 302, 4, 8, 110, 111}));
    // Unlike in the synchronisation, the device does not count as operating during an update.
    EXPECT_FALSE(D1().Operating);
    EXPECT_EQ(Lines().back(), "S100I0=7\r");
    const size_t before = Lines().size();
    for (int i = 0; i < 8; ++i) Tick();
    // The round is the mode, 101, then 164 or 162 in turn. Eight ticks give seven lines, so one of
    // them passes without a question.
    EXPECT_EQ(Lines(before), (std::vector<std::string>{"G100I0\r", "G101I0\r", "G164I0\r", "G100I0\r",
                                                       "G101I0\r", "G162I0\r", "G100I0\r"}));
    EXPECT_TRUE(view_.firmwareUpdate);
    sim_.UpdateModel([](CalDeviceModel& m) { m.Mode = 2; });
    for (int i = 0; i < 4 && D1().TaskState == 111; ++i) Tick();
    EXPECT_EQ(D1().TaskState, 8);
    // The flag is the view's own and was set by the test. The machine clears it on leaving the
    // mode, with a single call.
    EXPECT_FALSE(view_.firmwareUpdate);
    EXPECT_EQ(view_.Count("SetFirmwareUpdateRunning 0"), 1);
}

TEST_F(CalTaskTest, CalibrationRunsInModeFiveAndEndsWithTheDeviceReleased) {
    model_.Mode = 5;
    view_.calibrationOpen = true;
    Start();
    ASSERT_TRUE(TickUntilState(33));
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 3, 301, 302, 4, 8, 30, 31, 32, 33}));
    EXPECT_EQ(view_.Count("RequestCalibrationPageValues"), 1);
    EXPECT_TRUE(D1().Operating);
    // 8 is also the index of the last start line, S244I8=1, checked at the end of this test.
    EXPECT_EQ(D1().CalData()->CalibrationStep, 8);
    // Each measured package of the running calibration is a calibration row.
    D1().CalibrationRow = false;
    Tick();
    Tick();
    EXPECT_TRUE(D1().CalibrationRow);
    EXPECT_EQ(D1().CalData()->LastPackageKind, 1);
    EXPECT_EQ(D1().TaskState, 33);

    D1().StartCalibration(false);
    const size_t before = Lines().size();
    ASSERT_TRUE(TickUntilState(0, 6));
    std::vector<std::string> lines = Lines(before);
    // How many measured packages are still asked for before the end does not matter here; without
    // them the order of the two closing lines can be compared directly.
    lines.erase(std::remove(lines.begin(), lines.end(), "G245I1\r"), lines.end());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ((std::vector<std::string>(lines.begin(), lines.begin() + 2)),
              (std::vector<std::string>{"S244I0=1\r", "S101I0=99\r"}));
    // The start is checked last, from the whole record: after the first state package the mode is
    // set to 5 and read back, and only then is the calibration started.
    const auto all = Lines();
    const auto first = std::find(all.begin(), all.end(), "G245I20\r");
    ASSERT_GE(all.end() - first, 4);
    EXPECT_EQ((std::vector<std::string>(first + 1, first + 4)),
              (std::vector<std::string>{"S100I0=5\r", "G100I0\r", "S244I8=1\r"}));
}

TEST_F(CalTaskTest, ServiceReminderByTheCyclesLeft) {
    const struct {
        int cycles;
        int kind;           // 3 result, 5 teach result
        int firstRun;       // shown over two results
        int afterIdentify;  // shown in total after identifying again and two more
    } cases[] = {
        {1500, 3, 1, 1},  // once per program run
        {-3, 3, 1, 2},    // once after each identification
        {2500, 3, 0, 0},  // never
        {-3, 5, 0, 0},    // a teach result only at exactly 0
        {0, 5, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycles * 10 + c.kind);
        model_.CyclesLeft = c.cycles;
        // Stands for a new program run. The view keeps this mark over a new identification, which
        // is why 1500 cycles are reported once and not twice.
        view_.reminderShown = false;
        Start();
        ASSERT_TRUE(TickUntilState(10));
        Deliver(c.kind);
        // The second package is the same as the first and must not bring the reminder up again.
        Deliver(c.kind);
        EXPECT_EQ(D1().CalData()->Info.CyclesLeft(), c.cycles);
        EXPECT_EQ(Shown(10018), c.firstRun);
        // Goes back into the identification without a new connection. For -3 cycles with a result
        // this allows the reminder once more, so the total becomes 2.
        D1().TaskState = 3;  // identified again
        ASSERT_TRUE(TickUntilState(10));
        Deliver(c.kind);
        Deliver(c.kind);
        EXPECT_EQ(Shown(10018), c.afterIdentify);
    }
}

TEST_F(CalTaskTest, TeachCurvesOfAPartnerMoreThanTenBehindRestart) {
    Start(kDeviceTorva);
    CHardware& torva = *context_->GetSecondDevice();
    ASSERT_TRUE(TickUntilState(10));
    // -1 from Start() only holds the TORVA still. 999 makes it count as active, without steps of
    // its own that would disturb the curve counts.
    torva.TaskState = 999;  // active; its machine does nothing there
    const struct {
        int32_t lag;
        bool portSearch;
        int shown;  // text 10019 in total
        bool restarted;
        bool pending;  // the TORVA's restart mark afterwards
    } cases[] = {
        {10, false, 0, false, false},
        {11, false, 1, true, false},
        {11, true, 1, true, true},   // during a port search the first only marks it
        {11, true, 2, true, false},  // the second tells
    };
    // The cases build on one another, as Start() ran only once: the messages add up, and the
    // restart mark left by the third case is what makes the fourth one tell.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lag * 10 + c.portSearch);
        ASSERT_TRUE(TickUntilState(10));
        context_->PortSearch = c.portSearch;
        D1().CurveCount = 21;
        // With 21 curves on the ZEM7200, a lag of 10 leaves 11 and is still accepted; a lag of 11
        // leaves 10 and restarts.
        torva.CurveCount = 21 - c.lag;
        torva.TaskState = 999;
        Deliver(6);  // a teach curve
        // Switched off again before the next case brings the machine back to state 10.
        context_->PortSearch = false;
        EXPECT_EQ(Shown(10019), c.shown);
        EXPECT_EQ(D1().TaskState != 10, c.restarted) << D1().TaskState;
        // A restart begins the curve count anew, otherwise the 21 stays untouched.
        EXPECT_EQ(D1().CurveCount, c.restarted ? 0 : 21);
        EXPECT_EQ(torva.PartnerRestartPending, c.pending);
    }
}

TEST_F(CalTaskTest, ClockIsSetAfterTheUserAgrees) {
    const struct {
        SystemTime pc;
        const char* timeLine;
    } cases[] = {
        {PcTime(12, 34, 56), "S090I1=1193047\r"},
        {PcTime(12, 34, 59), "S090I1=1193216\r"},  // 12:35:00, not 0x12345A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeLine);
        SetLocalTimeOverride(c.pc);
        model_.Time = TimeWord(10, 0, 0);
        prompt_.Answer(vexo::IDOK);
        // The prompt object lives through both cases, so its count is compared with this mark and
        // not with zero.
        const size_t prompts = prompt_.count();
        Start();
        ASSERT_TRUE(TickUntilState(10));
        // The question comes some ticks after state 10 is reached, hence the short wait for it.
        for (int i = 0; i < 8 && prompt_.count() == prompts; ++i) Tick();
        ASSERT_EQ(prompt_.count(), prompts + 1);
        if (c.pc.wSecond == 56) {
            EXPECT_EQ(prompt_.last().text,
                      "ZEM Device date/time differs from PC date/time!\n\nZEM: 10:00:00 - 19/12/2026\n\n"
                      "PC date and time: 12:34:56 - 19/12/2026\n\nSynchronize ZEM clock with PC date/time?");
        }
        const size_t asked = Lines().size();
        // The machine is in state 10 here. Waiting for 8 first makes sure that it has left, sent
        // the clock and come back.
        ASSERT_TRUE(TickUntilState(8));
        ASSERT_TRUE(TickUntilState(10));
        const auto lines = Lines(asked);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "S090I0=5689881\r");
        // One second is added to the PC's time: 12:34:56 goes out as 0x123457 = 1193047. At second
        // 59 the carry has to reach the minutes, giving 0x123500 = 1193216.
        EXPECT_EQ(lines[1], c.timeLine);
        // The number begins after the seven characters "S090I1=", and stoul stops at the carriage
        // return.
        EXPECT_EQ(sim_.Model().Time, static_cast<uint32_t>(std::stoul(std::string(c.timeLine).substr(7))));
        for (int i = 0; i < 3; ++i) Tick();
        EXPECT_EQ(prompt_.count(), prompts + 1);  // asked once per device
    }
}

TEST_F(CalTaskTest, ClockDifferenceIsMeasuredInSeconds) {
    const struct {
        SystemTime pc;
        uint32_t deviceDate, deviceTime;
        bool asked;
    } cases[] = {
        {PcTime(12, 10, 0), kDate19122026, TimeWord(12, 9, 59), false},   // 1 s across ten minutes
        {PcTime(12, 1, 40), kDate19122026, TimeWord(12, 0, 0), false},    // 100 s
        {PcTime(12, 5, 0), kDate19122026, TimeWord(12, 0, 0), false},     // 300 s
        {PcTime(12, 5, 1), kDate19122026, TimeWord(12, 0, 0), true},      // 301 s
        {PcTime(0, 0, 30), kDate19122026, TimeWord(0, 9, 0), true},       // the device ahead
        {PcTime(12, 0, 0), kDate19122026 - 1, TimeWord(12, 0, 0), true},  // a day apart
    };
    // A plain difference of the clock words would fail the first two cases: 0x121000 - 0x120959 is
    // 1703 for one second, and 0x120140 - 0x120000 is 320 for a hundred. The limit is 300 s in
    // either direction, with 300 itself still accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceTime);
        SetLocalTimeOverride(c.pc);
        // A new object per case, since it remembers that it has asked.
        CCalDeviceData data;
        data.DeviceDate = c.deviceDate;
        data.DeviceTime = c.deviceTime;
        vexo::test::ScriptedPrompt prompt({vexo::IDOK});
        vexo::test::ScopedPrompt scope(prompt);
        EXPECT_EQ(data.ShowClockDifference(), c.asked);
        EXPECT_EQ(prompt.count(), c.asked ? 1u : 0u);
        // The clocks still differ, yet the second call neither asks nor returns true.
        EXPECT_FALSE(data.ShowClockDifference());  // shown once per device
        EXPECT_EQ(prompt.count(), c.asked ? 1u : 0u);
    }
    // Cancel keeps the device's clock.
    SetLocalTimeOverride(PcTime(12, 0, 0));
    CCalDeviceData data;
    data.DeviceDate = kDate19122026;
    vexo::test::ScriptedPrompt prompt({vexo::IDCANCEL});
    vexo::test::ScopedPrompt scope(prompt);
    // False has two meanings: nothing was asked, or the user declined. Only the prompt count tells
    // them apart.
    EXPECT_FALSE(data.ShowClockDifference());
    EXPECT_EQ(prompt.count(), 1u);
}

TEST_F(CalTaskTest, BypassCarriesTheSettingsOfTheDeviceBehind) {
    Start(kDeviceTorva);
    ASSERT_TRUE(TickUntilState(10));
    CDeviceLink* behind = context_->GetSecondDevice()->GetLink();
    ASSERT_NE(behind, nullptr);
    ASSERT_EQ(behind->ConnectionKind(), kLinkBypass);
    ASSERT_TRUE(link_->OpenBypass());
    // OpenBypass() itself moves the machine to 20; the lines follow with the ticks.
    EXPECT_EQ(D1().TaskState, 20);
    const size_t asked = Lines().size();
    ASSERT_TRUE(TickUntilState(10));
    EXPECT_EQ(states_.back(), 10);
    const auto lines = Lines(asked);
    ASSERT_GE(lines.size(), 5u);
    // Baud rate, byte size, stop bits and parity come from the row of the device behind, and 11 is
    // switched on last, when the settings are in place.
    EXPECT_EQ(
        (std::vector<std::string>(lines.begin(), lines.begin() + 5)),
        (std::vector<std::string>{"S012I0=19200\r", "S013I0=8\r", "S014I0=0\r", "S015I0=0\r", "S011I0=1\r"}));
    EXPECT_TRUE(behind->Accepted());
    EXPECT_TRUE(behind->Online());

    ASSERT_TRUE(link_->CloseBypass());
    const size_t closing = Lines().size();
    // State 28 can be passed within a tick, in which case the machine is found back in 10; both
    // are accepted here. What counts is the line sent first, checked below.
    ASSERT_TRUE(TickUntilState(28, 6) || D1().TaskState == 10);
    ASSERT_TRUE(TickUntilState(10));
    EXPECT_EQ(Lines(closing).front(), "S011I0=0\r");
    EXPECT_FALSE(behind->Accepted());
}

TEST_F(CalTaskTest, ExternalMonitorFollowsWhatTheZem7200Reports) {
    Start(kDeviceExternalCfm);
    CHardware& monitor = *context_->GetSecondDevice();
    ASSERT_EQ(monitor.Partner, &D1());
    ASSERT_TRUE(TickUntilState(10));
    // Start() left the monitor's machine at -1; 0 lets it run, and one tick takes it to 1.
    monitor.TaskState = 0;
    Tick();
    ASSERT_EQ(monitor.TaskState, 1);
    // The ZEM7200 reports a monitor beside it (140), ready for teach-in (103).
    const auto push = [&](const std::string& line) {
        // Unlike in Deliver() a single line is awaited, so one more service than before is enough.
        const size_t steps = heartbeat_.services.size();
        ASSERT_TRUE(sim_.Push(line));
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return heartbeat_.services.size() > steps; }));
    };
    push("P140I0=1\r");
    push("P103I0=2\r");
    for (int i = 0; i < 4 && monitor.TaskState != 3; ++i) Tick();
    EXPECT_EQ(monitor.TaskState, 3);
    EXPECT_EQ(monitor.DeviceMode, 2);

    // The ZEM7200 measures (mode 3 after a stored teach-in); the monitor
    // follows once 103 reports it measuring too.
    D1().CalData()->TeachStored = 1;
    sim_.UpdateModel([](CalDeviceModel& m) { m.Mode = 3; });
    for (int i = 0; i < 4 && !D1().Measuring; ++i) Tick();
    ASSERT_EQ(D1().Measuring, 1);
    // The selection counts as measuring only when both devices do. The ZEM7200 is ahead here, and
    // the monitor waits in 3 for its own report.
    EXPECT_EQ(context_->Selection().Measuring, 0);  // not before the monitor measures
    EXPECT_EQ(monitor.TaskState, 3);
    push("P103I0=3\r");
    for (int i = 0; i < 4 && monitor.TaskState != 4; ++i) Tick();
    EXPECT_EQ(monitor.TaskState, 4);
    EXPECT_EQ(monitor.Measuring, 1);
    for (int i = 0; i < 4 && !context_->Selection().Measuring; ++i) Tick();
    EXPECT_EQ(context_->Selection().Measuring, 1);

    // The press definition's step writes the unit temperature for both.
    D1().TaskState = 4;
    ASSERT_TRUE(TickUntilState(8, 4));
    CDataObject* newest = context_->GetNewestSession();
    vexo::Variant torva = newest->GetRecord()->GetValue("UnitTempTORVA");
    ASSERT_EQ(torva.ChangeType(vexo::VT_R8), 0);
    EXPECT_EQ(torva.dblVal, 250.0);

    // A new force factor of the monitor: its task moves the idle ZEM7200 on
    // to write the factor and apply it.
    ASSERT_TRUE(TickUntilState(10));
    // The factor goes out in thousandths, 1.5 as 1500 on command 143; 144 follows to apply it.
    D1().CalData()->Value143 = 1.5;
    monitor.TaskState = 10;
    const size_t asked = Lines().size();
    for (int i = 0; i < 8 && D1().TaskState != 8; ++i) Tick();
    EXPECT_EQ(D1().TaskState, 8);
    std::vector<std::string> lines = Lines(asked);
    // Status polls may still go out before the monitor's task moves the ZEM7200 on, and their
    // number is of no interest.
    lines.erase(std::remove(lines.begin(), lines.end(), "G245I2\r"), lines.end());  // the step before it
    EXPECT_EQ(lines, (std::vector<std::string>{"S143I0=1500\r", "S144I0=1\r"}));
    EXPECT_EQ((std::vector<int32_t>(states_.end() - 4, states_.end())),
              (std::vector<int32_t>{100, 101, 102, 8}));
}

// Runs without a fixture: the device has no context, link or row here, so this task must get by
// without them.
TEST(CalIdleTaskTest, Bb07TaskClearsTheChangeFlagsOnly) {
    CHardware bb07;
    bb07.DeviceType = kDeviceBb07;
    bb07.TaskState = 4;
    bb07.StateChanged = bb07.DataChanged = bb07.SessionChanged = true;
    bb07.LastCommand = 12;
    bb07.RunTask(0, 1);
    EXPECT_FALSE(bb07.StateChanged);
    EXPECT_FALSE(bb07.DataChanged);
    EXPECT_FALSE(bb07.SessionChanged);
    EXPECT_EQ(bb07.TaskState, 4);
    // Besides clearing the flags, the task takes over the last command, 12, as the last reply.
    EXPECT_EQ(bb07.LastReply, 12);
}

}  // namespace
}  // namespace zem::test

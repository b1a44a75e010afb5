// The calibration dialog against the CAL simulator on a pseudo-terminal:
// the real link and device object, the ZEM7200 task machine on its device
// timer and the dialog's timers on the same virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/service/calibration_dialog_fixture.h"
#include "tests/support/cal_device_sim.h"
#include "tests/support/control/task_heartbeat.h"

namespace zem::test {
namespace {

using vexo::test::CalDeviceModel;
using vexo::test::CalDeviceSimulator;

class CalibrationServiceTest : public CalibrationDialogTest {
protected:
    void SetUp() override {
        CalibrationDialogTest::SetUp();
        CalDeviceModel model;
        model.ModeAfterService = 2;
        model.MotorReturnReports = 2;
        sim_.UseModel(model);
        ConnectZem7200(sim_.PortName(), heartbeat_);
        if (HasFatalFailure()) return;
        // The switch-off's pause runs on a clock of its own (the link keeps the steady one).
        vexo::SetSystemClock(&pauseClock_);
    }
    void TearDown() override {
        model_.reset();
        vexo::SetSystemClock(nullptr);
        heartbeat_.Stop();
        context_.reset();
        sim_.Stop();
        CalibrationDialogTest::TearDown();
    }

    // 10 ms of the clock: the device timer when due, then the dialog's.
    void Step() {
        clock_.AdvanceMs(10);
        if (heartbeat_.Fire() > 0)
            heartbeat_.PumpUntil([&] { return !D1().Waiting; }, std::chrono::seconds(2));
        // A connect of the task's state 0 runs on the link's thread.
        if (CDeviceLink* link = D1().GetLink(); link->ConnectRequested() && !link->ConnectDone())
            heartbeat_.PumpUntil([&] { return link->ConnectDone(); }, std::chrono::seconds(2));
        Note();
        if (afterDeviceStep_) afterDeviceStep_();
        view_.calibrationOpen = model_ != nullptr && !ended_;
        view_.calibrationClosing = view_.calibrationOpen && model_->Leaving();
        timers_.Fire();
        if (!host_.ended.empty()) ended_ = true;
        Note();
    }
    void Note() {
        if (states_.empty() || states_.back() != D1().TaskState) states_.push_back(D1().TaskState);
    }
    bool StepUntil(const std::function<bool()>& done, int limitMs = 30000) {
        for (int t = 0; t < limitMs && !done(); t += 10) Step();
        return done();
    }
    // The host lines of the commands, in order.
    std::vector<std::string> LinesOf(std::initializer_list<int> commands) {
        std::vector<std::string> out;
        for (const auto& l : sim_.ParsedHostLines())
            if (std::find(commands.begin(), commands.end(), l.Command) != commands.end())
                out.push_back(l.Raw);
        return out;
    }
    // The device's host lines of the command reach the count (read by the
    // simulator's thread, waited for in bounded real time).
    bool Seen(int command, size_t count) {
        return heartbeat_.PumpUntil([&] { return LinesOf({command}).size() >= count; },
                                    std::chrono::milliseconds(50));
    }
    size_t IndexOf(const std::string& line, size_t from = 0) {
        const std::vector<std::string> lines = sim_.HostLines();
        const auto it = std::find(lines.begin() + std::min(from, lines.size()), lines.end(), line);
        return static_cast<size_t>(it - lines.begin());
    }

    TaskHeartbeat heartbeat_{clock_};
    CalDeviceSimulator sim_{7};
    vexo::VirtualClock pauseClock_;
    std::vector<int32_t> states_;
    bool ended_ = false;
    // Runs in each step between the device's step and the dialog's timers.
    std::function<void()> afterDeviceStep_;
};

TEST_F(CalibrationServiceTest, EntersTheServiceModeResetsThePeaksAndLeavesWithTheSwitchOff) {
    ASSERT_TRUE(StepUntil([&] { return D1().TaskState == 10; }));
    CALCalibrationModel& m = Model(false);
    m.OnInitDialog();
    ASSERT_TRUE(StepUntil([&] { return D1().TaskState == 33 && host_.enabled && !m.ChainRunning(); }));
    EXPECT_EQ(LinesOf({157, 42, 165}),
              (std::vector<std::string>{"S157I0=0\r", "S042I0=1\r", "S165I1=0\r", "S042I0=1\r"}));
    // The reset after the service mode is entered follows the task's entry.
    const size_t entered = IndexOf("S244I8=1\r");
    ASSERT_LT(entered, sim_.HostLines().size());
    EXPECT_LT(entered, IndexOf("S042I0=1\r", IndexOf("S165I1=0\r")));
    EXPECT_EQ(sim_.Model().Mode, 5);
    EXPECT_FALSE(host_.waitWindow);
    EXPECT_EQ(host_.log.front(), "wait Waiting for automatic mode change of ZEM7200");

    // The close box: the dialog stays until the task is back in state 10.
    states_.clear();
    m.OnClose();
    Step();
    Step();
    EXPECT_TRUE(host_.waitWindow);
    ASSERT_TRUE(StepUntil([&] { return !host_.ended.empty(); })) << ::testing::PrintToString(states_);
    EXPECT_EQ(host_.ended, (std::vector<int>{2}));
    EXPECT_NE(std::find(states_.begin(), states_.end(), 34), states_.end());
    EXPECT_NE(std::find(states_.begin(), states_.end(), 10), states_.end())
        << ::testing::PrintToString(states_) << ::testing::PrintToString(sim_.HostLines());
    ASSERT_TRUE(Seen(254, 2));
    const std::vector<std::string> off = LinesOf({254});
    EXPECT_EQ(off, (std::vector<std::string>{"S254I0=2\r", "S254I0=2\r"}));
    EXPECT_EQ(pauseClock_.SleptUs(), 100'000u);
    // Nothing of the leave step came before the task reached state 10.
    EXPECT_LT(IndexOf("S101I0=99\r"), IndexOf("S254I0=2\r"));
}

TEST_F(CalibrationServiceTest, SilentDeviceIsAskedAgainAfterTheHundredAndFirstPollAndReleasedAfterTenSends) {
    ASSERT_TRUE(StepUntil([&] { return D1().TaskState == 10; }));
    CALCalibrationModel& m = Model(false);
    m.OnInitDialog();
    ASSERT_TRUE(StepUntil([&] { return D1().TaskState == 33 && host_.enabled && !m.ChainRunning(); }));
    const size_t before = LinesOf({42}).size();
    sim_.Silence(42);
    m.OnControl(32, 0, 0);  // "Reset Peaks"
    ASSERT_TRUE(StepUntil([&] { return Seen(42, before + 1); }, 100));
    EXPECT_FALSE(host_.enabled);
    // 101 unanswered polls of 10 ms, then 100 ms to the next send.
    for (int i = 0; i < 105; ++i) Step();
    EXPECT_EQ(LinesOf({42}).size(), before + 1);
    ASSERT_TRUE(StepUntil([&] { return Seen(42, before + 2); }, 200));
    ASSERT_TRUE(StepUntil([&] { return !m.ChainRunning(); }, 20000));
    EXPECT_EQ(LinesOf({42}).size(), before + 10);
    EXPECT_TRUE(host_.enabled);
    EXPECT_TRUE(host_.ended.empty());
    EXPECT_EQ(D1().TaskState, 33);
}

// A close at each state of the service-mode entry, taken as soon as the
// task has reached it, and one more while the leave runs: one leave cycle
// follows, the entry is not run again.
TEST_F(CalibrationServiceTest, CloseDuringTheEntryRunsOneLeaveCycle) {
    for (const int32_t closeAt : {30, 31, 32, 33, 34, 35}) {
        SCOPED_TRACE(closeAt);
        ended_ = false;
        host_.ended.clear();
        model_.reset();
        ASSERT_TRUE(StepUntil([&] { return D1().TaskState == 10 && D1().Identified; }));
        CALCalibrationModel& m = Model(false);
        m.OnInitDialog();
        if (closeAt > 33) {
            ASSERT_TRUE(
                StepUntil([&] { return D1().TaskState == 33 && host_.enabled && !m.ChainRunning(); }));
            m.OnClose();
        }
        size_t from = 0;
        bool closed = false;
        afterDeviceStep_ = [&] {
            if (closed || D1().TaskState != closeAt) return;
            closed = true;
            from = sim_.HostLines().size();
            m.OnClose();
        };
        states_.clear();
        ASSERT_TRUE(StepUntil([&] { return !host_.ended.empty(); }))
            << ::testing::PrintToString(states_) << ::testing::PrintToString(sim_.HostLines());
        afterDeviceStep_ = nullptr;
        ASSERT_TRUE(closed) << ::testing::PrintToString(states_);
        EXPECT_EQ(host_.ended, (std::vector<int>{2}));
        // The switch-off's two lines, read by the simulator's thread.
        const auto after = [&] {
            const std::vector<std::string> all = sim_.HostLines();
            return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
        };
        heartbeat_.PumpUntil(
            [&] {
                const auto lines = after();
                return std::count(lines.begin(), lines.end(), "S254I0=2\r") >= 2;
            },
            std::chrono::seconds(2));
        for (int i = 0; i < 50; ++i) Step();  // nothing more goes out for the dialog
        const std::vector<std::string> lines = after();
        const auto count = [&](const char* line) { return std::count(lines.begin(), lines.end(), line); };
        const std::string seen = ::testing::PrintToString(lines);
        EXPECT_EQ(count("S100I0=5\r"), 0) << seen;  // no second entry
        EXPECT_EQ(count("S244I8=1\r"), 0) << seen;
        EXPECT_EQ(count("S042I0=1\r"), 0) << seen;  // no reset of an entered mode
        EXPECT_LE(count("S244I0=1\r"), 1) << seen;
        EXPECT_LE(count("S101I0=99\r"), 1) << seen;
        EXPECT_EQ(count("S254I0=2\r"), 2) << seen;
        EXPECT_FALSE(host_.waitWindow);
    }
}

// While a chain of requests runs the dialog takes no close: Escape and the
// close box do nothing; once the chain is through, the close leaves.
TEST_F(CalibrationServiceTest, CloseWhileAChainRunsDoesNothing) {
    ASSERT_TRUE(StepUntil([&] { return D1().TaskState == 10; }));
    CALCalibrationModel& m = Model(false);
    m.OnInitDialog();
    ASSERT_TRUE(StepUntil([&] { return D1().TaskState == 33 && host_.enabled && !m.ChainRunning(); }));
    sim_.Silence(42);
    m.OnControl(32, 0, 0);  // "Reset Peaks", never answered
    ASSERT_TRUE(StepUntil([&] { return m.ChainRunning() && !host_.enabled; }, 100));
    m.OnClose();
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(D1().TaskState, 33);
    EXPECT_FALSE(host_.waitWindow);
    EXPECT_TRUE(host_.ended.empty());
    ASSERT_TRUE(StepUntil([&] { return !m.ChainRunning(); }, 20000));
    m.OnClose();
    ASSERT_TRUE(StepUntil([&] { return !host_.ended.empty(); }));
}

}  // namespace
}  // namespace zem::test

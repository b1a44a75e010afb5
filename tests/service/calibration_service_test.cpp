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
        view_.calibrationOpen = model_ != nullptr && !ended_;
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
            if (std::find(commands.begin(), commands.end(), l.Command) != commands.end()) out.push_back(l.Raw);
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
    EXPECT_NE(std::find(states_.begin(), states_.end(), 10), states_.end()) << ::testing::PrintToString(states_) << ::testing::PrintToString(sim_.HostLines());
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

}  // namespace
}  // namespace zem::test

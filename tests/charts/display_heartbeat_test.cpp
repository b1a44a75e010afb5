// The display as the heartbeat of a station: a ZEM analyser on a
// pseudo-terminal entered as "COM7", a second device scripted, the timers
// on the virtual clock, and a prompt inside a task step whose event loop
// delivers the next tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/charts/display_fixture.h"
#include "tests/support/wait.h"
#include "tests/support/zem_simulator.h"
#include "zem/devices/comm/device_link.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::ZemFrame;

class HeartbeatTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (HasFatalFailure()) return;
        sim_ = std::make_unique<vexo::test::ZemSimulator>(7);
        ASSERT_EQ(sim_->PortName(), "COM7");
        project_ = ProjectWithIds(ZemRow(kDeviceZem7101, "a", sim_->PortName())->GetID(),
                                  ZemRow(kDeviceZem7103Lsa, "b")->GetID());
        Put(project_, "ComTimeOut", vexo::Variant(int32_t{0}));
        session_ = AddSession(project_, 0);
        Show(project_);
        ASSERT_NE(display_.Context(), nullptr);
        ASSERT_NE(D1().GetLink(), nullptr);
        CDeviceLink* link = D1().GetLink();
        link->RequestConnect(0);
        ASSERT_TRUE(PumpUntil([&] { return link->ConnectDone(); }));
        ASSERT_TRUE(link->Connected());
        D1().TaskState = 0;
        D2().TaskState = -1;
    }
    void TearDown() override {
        DropHooks();
        display_.CloseProject();
        if (sim_) sim_->Stop();
        DisplayTest::TearDown();
    }
    CHardware& D1() { return *display_.Context()->GetFirstDevice(); }
    CHardware& D2() { return *display_.Context()->GetSecondDevice(); }
    // Serial events until the condition holds (bounded real time).
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
        return vexo::test::WaitUntil(
            "the condition, the serial events pumped", done,
            {.limit = vexo::test::kSimulatorWait, .step = vexo::test::Pumping(viewHost_.links.dispatcher)});
    }
    // One device timer tick through the view's timer handler, then the replies it draws.
    void Tick() {
        timerClock_.AdvanceMs(250);
        viewHost_.timers.Fire();
        PumpUntil([&] { return !D1().Waiting; });
    }
    void AnswerStartUp(const char* version) {
        sim_->Answer('V', ZemFrame('a', 'V', std::string(version) + "\r"));
        sim_->Answer('O', ZemFrame('a', 'O', std::string(10, '0') + "\r"));
        sim_->Answer('K', ZemFrame('a', 'K', std::string(25, '0') + "\r"));
        sim_->Answer('A', ZemFrame('a', 'A', "420\r0000\r0025\r231\r000\r"));
    }
    void StartUp() {
        AnswerStartUp("110");
        for (int i = 0; i < 12 && D1().TaskState != 4; ++i) Tick();
        ASSERT_EQ(D1().TaskState, 4);
        Settle();
    }
    // Serial events until the line has been quiet for 50 ms (the answer to
    // the status request of the last step).
    void Settle() {
        vexo::PumpedDispatcher& d = viewHost_.links.dispatcher;
        vexo::test::WaitUntil(
            "50 ms without serial events",
            [&] { return !d.PumpOne() && !d.WaitForPending(std::chrono::milliseconds(50)); },
            {.limit = vexo::test::kSimulatorWait, .pause = std::chrono::microseconds(0)});
    }
    // A result telegram of the device's own accord, through the link.
    void Result() {
        D1().LastCommand = 0;
        ASSERT_TRUE(sim_->Send(ZemFrame('a', 'D', "123\r045\r000\r000\r000\r000\r321\r00042\r004\r")));
        ASSERT_TRUE(PumpUntil([&] { return D1().LastCommand == 'D'; }));
        Settle();
    }

    std::unique_ptr<vexo::test::ZemSimulator> sim_;
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

TEST_F(HeartbeatTest, TicksAndTelegramsRunTheDevicesAndRedrawWhatTheyChanged) {
    EXPECT_EQ(viewHost_.timers.Period(1001), 250u);
    EXPECT_EQ(viewHost_.timers.Period(1002), 1000u);
    EXPECT_TRUE(viewHost_.timers.IsRunning(1001));
    EXPECT_TRUE(viewHost_.timers.IsRunning(1002));
    EXPECT_EQ(display_.Context()->PollPeriodMs, 250);

    // The first tick connects and asks for the identification: a state change.
    AnswerStartUp("110");
    display_.updates.clear();
    Tick();
    EXPECT_EQ(display_.updates.front(), 576);
    StartUp();
    EXPECT_TRUE(D1().Identified);
    EXPECT_GE(sim_->Requests().size(), 4u);

    // A result while measuring: new data of device 1.
    display_.Context()->Selection().Measuring = 1;
    display_.updates.clear();
    Result();
    EXPECT_EQ(display_.updates, std::vector<int>{8500});
    EXPECT_EQ(viewHost_.links.services.back(), (ServiceRequest{0, 1, 1}));

    // A relay change and a result in one service: one full refresh.
    D1().RelayChanged = true;
    display_.updates.clear();
    Result();
    EXPECT_EQ(display_.updates, std::vector<int>{885});
    EXPECT_FALSE(D1().RelayChanged);

    // A scripted second device's result: its data alone.
    D2().TaskState = 4;
    D2().LastCommand = 'D';
    display_.updates.clear();
    display_.ServiceDevices(0, 1, 2);
    EXPECT_EQ(display_.updates, std::vector<int>{16692});

    // Mask 0 runs and redraws nothing.
    D2().DataChanged = true;
    display_.updates.clear();
    display_.ServiceDevices(0, 1, 0);
    EXPECT_TRUE(display_.updates.empty());
    EXPECT_TRUE(D2().DataChanged);
}

TEST_F(HeartbeatTest, ClosingSwitchesTheDevicesOffDeletesTheContextAndResets) {
    StartUp();
    display_.updates.clear();
    viewHost_.view.calls.clear();
    bool contextAtReset = true;
    display_.onUpdate = [&](int flags) {
        if (flags == 4096) contextAtReset = display_.Context() != nullptr;
    };
    display_.CloseProject();
    EXPECT_EQ(display_.updates, std::vector<int>{4096});
    EXPECT_FALSE(contextAtReset);
    EXPECT_EQ(display_.Context(), nullptr);
    EXPECT_EQ(display_.ProjectOpen(), 0);
    EXPECT_FALSE(display_.IsClosing());
    EXPECT_FALSE(viewHost_.timers.IsRunning(1001));
    EXPECT_FALSE(viewHost_.timers.IsRunning(1002));
    EXPECT_EQ(viewHost_.view.Count("RefreshDeviceCaptions"), 1);
    EXPECT_EQ(viewHost_.bar.Text(1199), "0/0");
}

TEST_F(HeartbeatTest, APromptInsideATaskStepRunsTheQueuedTickOnlyAfterTheStepReturned) {
    // A newer interface revision: the identify step shows a message, whose
    // modal loop delivers a result telegram of device 2 and the next tick.
    AnswerStartUp("120");
    bool tickRanInside = false;
    size_t updatesInside = 0;
    int prompts = 0;
    viewHost_.view.onMessage = [&](int32_t id) {
        if (id != 10015 || prompts++) return;
        const size_t before = display_.updates.size();
        display_.Context()->Selection().Measuring = 1;
        D2().TaskState = 4;
        D2().LastCommand = 'D';
        display_.ServiceDevices(0, 1, 2);
        timerClock_.AdvanceMs(250);
        viewHost_.timers.Fire();
        viewHost_.links.dispatcher.Pump();
        tickRanInside = D1().Waiting;  // the tick's step would have asked again
        updatesInside = display_.updates.size() - before;
    };
    for (int i = 0; i < 6 && !prompts; ++i) Tick();
    ASSERT_EQ(prompts, 1);
    EXPECT_FALSE(tickRanInside);
    EXPECT_EQ(updatesInside, 0u);
    // After the step, in their order: device 2's result brings its data,
    // the tick asks for the identification again.
    ASSERT_TRUE(PumpUntil([&] { return D1().Waiting || prompts > 1; }));
    EXPECT_EQ(std::count(display_.updates.begin(), display_.updates.end(), 16692), 1);
}

}  // namespace
}  // namespace zem::test

// The SLE task machine on a real link over a pseudo-terminal; the monitor's
// answers to the operation poll are chosen by the test, the other requests
// are answered by the SLE simulator's frames.
#include "zem/devices/control/sle/sle_task.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "tests/control/monitor_task_fixture.h"
#include "tests/support/sle_simulator.h"
#include "zem/stats/calculations.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::SleFrame;
using vexo::test::SleOperation;
using vexo::test::SleStatus;
using vexo::test::SleTeach;

constexpr uint8_t kAddress = 128;  // "MachineID" 1
constexpr uint32_t kStatusOk = 0x13000017;
constexpr uint32_t kStatusFault = 0x0900001C;  // error code 1

class SleTaskTest : public MonitorTaskFixture {
protected:
    void SetUp() override {
        MonitorTaskFixture::SetUp();
        sim_.SetResponder([this](const Bytes& r) { return Answer(r); });
    }
    void TearDown() override {
        MonitorTaskFixture::TearDown();
        sim_.Stop();
    }
    // The monitor: the teach curve and the parameters when asked, the
    // poll answered by the next frame the test gave, else by an "ok" status.
    std::vector<Bytes> Answer(const Bytes& r) {
        std::lock_guard<std::mutex> guard(mutex_);
        const std::string text(r.begin() + 1, r.end() - 1);
        if (silent_) return {};
        if (text == "RD2") return {SleTeach(kAddress, Bytes(230, 40), 7)};
        if (text == "TD4") return {SleFrame(kAddress, 't', std::string(22, '0'))};
        if (text != "SD3") return {};
        if (polls_.empty()) return {SleStatus(kAddress, kStatusOk)};
        Bytes next = polls_.front();
        polls_.pop_front();
        return {next};
    }
    void Poll(Bytes frame) {
        std::lock_guard<std::mutex> guard(mutex_);
        polls_.push_back(std::move(frame));
    }
    bool PollsTaken() {
        std::lock_guard<std::mutex> guard(mutex_);
        return polls_.empty();
    }
    void Silent(bool on) {
        std::lock_guard<std::mutex> guard(mutex_);
        silent_ = on;
    }
    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const Bytes& r : sim_.Requests()) out.emplace_back(r.begin() + 1, r.end() - 1);
        return out;
    }
    void Operate() {
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 3 && device_->Operating; }));
    }

    vexo::test::SleSimulator sim_{42, kAddress};
    std::mutex mutex_;
    std::deque<Bytes> polls_;
    bool silent_ = false;
};

TEST_F(SleTaskTest, StartUpTeachesAsksTheParametersAndPollsWithTheTeachModePromptOncePerReset) {
    Start(kDeviceSle, sim_, "1");
    Operate();
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(device_->Identified);
    EXPECT_EQ(device_->TeachCurveCount, 1);
    for (int i = 0; i < 4; ++i) Tick();
    const auto r = Requests();
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[0], "RD2");
    EXPECT_EQ(r[1], "TD4");
    for (size_t i = 2; i < r.size(); ++i) EXPECT_EQ(r[i], "SD3") << i;
    EXPECT_EQ(view_.Count("ShowMessage 10153"), 1);
    // A reset asks for the teach-in again, and shows the prompt once more.
    device_->ResetTask();
    EXPECT_EQ(device_->TaskState, 1);
    Operate();
    for (int i = 0; i < 4; ++i) Tick();
    EXPECT_EQ(view_.Count("ShowMessage 10153"), 2);
}

TEST_F(SleTaskTest, SilentMonitorInStateOneReachesStateZeroNineStepsAfterTheTimeOut) {
    Silent(true);
    Start(kDeviceSle, sim_, "1");
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 1 && device_->Waiting; }));
    int quiet = 0;
    while (!device_->TimedOut && quiet < 10) {
        QuietTick();
        ++quiet;
    }
    ASSERT_TRUE(device_->TimedOut);
    EXPECT_EQ(quiet, 3);  // the watchdog's limit in state 1: two quiet ticks
    EXPECT_EQ(device_->NetworkWaitCount, 1);
    for (int step = 1; step <= 8; ++step) {
        QuietTick();
        ASSERT_EQ(device_->TaskState, 1) << step;
    }
    QuietTick();
    EXPECT_EQ(device_->TaskState, 0);
    EXPECT_TRUE(device_->NotFound);
}

TEST_F(SleTaskTest, FaultStatusWhileTheRelayRunsStopsThePartnersRelayOncePerReply) {
    Start(kDeviceSle, sim_, "1", true);
    Operate();
    SessionSelection& sel = context_->Selection();
    const struct {
        bool relayOn;
        uint32_t code;
        int writes;  // relay writes the ZEM partner got for it
    } cases[] = {
        {true, kStatusFault, 1}, {false, kStatusFault, 0}, {true, kStatusOk, 0}, {true, kStatusFault, 1}};
    for (const auto& c : cases) {
        sel.RelayOn = c.relayOn;
        const int before = RelayWrites();
        Poll(SleStatus(kAddress, c.code));
        ASSERT_TRUE(TickUntil([&] { return PollsTaken(); }, 3));
        Tick();
        heartbeat_.PumpUntil([&] { return RelayWrites() > before; }, std::chrono::milliseconds(200));
        EXPECT_EQ(RelayWrites() - before, c.writes) << c.relayOn << " " << std::hex << c.code;
        EXPECT_EQ(sel.RelayOn, c.relayOn && c.writes == 0) << c.code;
    }
    EXPECT_EQ(device_->TaskState, 3);
}

TEST_F(SleTaskTest, CurveAfterTheTeachInResultStartsMeasuringWithAFullEvaluation) {
    Start(kDeviceSle, sim_, "1");
    AddCurves(session_, 2);
    Operate();
    EXPECT_EQ(device_->Measuring, 0);
    Poll(SleOperation(kAddress, Bytes(233, 30)));
    ASSERT_TRUE(TickUntil([&] { return device_->Measuring == 1; }, 4));
    // The first curve marks the result; Update(1, 0, 0) evaluated the session.
    EXPECT_EQ(device_->ResultReceived, 1);
    EXPECT_EQ(device_->GetCalculations()->GetEvaluatedCurveCount(), 2);
    EXPECT_TRUE(device_->Operating);
    EXPECT_EQ(device_->TaskState, 3);
}

TEST_F(SleTaskTest, SilentMonitorInOperationRestartsIntoStateOne) {
    Start(kDeviceSle, sim_, "1");
    Operate();
    Silent(true);
    for (int i = 0; i < 20 && device_->TaskState == 3; ++i) QuietTick();
    EXPECT_EQ(device_->TaskState, 1);
    Silent(false);
    Operate();
}

TEST_F(SleTaskTest, RestartAndSwitchOffForgetTheMonitorsFaultAndReference) {
    Start(kDeviceSle, sim_, "1");
    Operate();
    EXPECT_GT(SleTaskOf(*device_)->Reference, 0u);  // the largest teach sample
    EXPECT_EQ(SleTaskOf(*device_)->TeachValue, 7u);
    Poll(SleStatus(kAddress, kStatusFault));
    ASSERT_TRUE(TickUntil([&] { return SleTaskOf(*device_)->ErrorCode > 0; }, 4));
    EXPECT_TRUE(device_->IsInSetupMode());
    // The restart asks for the teach-in again on the open line: the old
    // fault and reference are gone before the monitor answers.
    device_->Restart(false);
    EXPECT_EQ(device_->TaskState, 1);
    EXPECT_TRUE(device_->Waiting);
    EXPECT_EQ(SleTaskOf(*device_)->ErrorCode, 0);
    EXPECT_EQ(SleTaskOf(*device_)->Reference, 0u);
    EXPECT_EQ(SleTaskOf(*device_)->TeachValue, 0u);
    EXPECT_FALSE(device_->IsInSetupMode());
    Operate();
    Poll(SleStatus(kAddress, kStatusFault));
    ASSERT_TRUE(TickUntil([&] { return SleTaskOf(*device_)->ErrorCode > 0; }, 4));
    device_->SwitchOff(false);
    EXPECT_EQ(device_->TaskState, -1);
    EXPECT_EQ(SleTaskOf(*device_)->ErrorCode, 0);
    EXPECT_EQ(SleTaskOf(*device_)->Reference, 0u);
    EXPECT_FALSE(device_->IsInSetupMode());
}

}  // namespace
}  // namespace zem::test

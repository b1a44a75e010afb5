// The cycle series and its warm-up against the press simulator: the page's
// hooks are played here as the QMV data page wires them (the ready hook
// posts PressReady(true) to the main thread, the result hook sets
// ResultSeen), the timer runs on the virtual timer host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/vek/controller_fixture.h"
#include "vekstation/vek/uFraRepeatControlWarmup.h"

namespace vek {
namespace {

using vexo::test::Bytes;

constexpr uint8_t kSetPar = 50;
const Bytes kQualityResult = {0x60, 0x00};    // quality state 3: a QMV result
const Bytes kQualityNoResult = {0x20, 0x00};  // state 1

template <class Control>
class SeriesTest : public ControllerTest {
protected:
    SeriesTest() {
        press.Answer(VEK_CMD_GET_QUALITY, {kQualityResult});
        controller->SetReadyHook([this](TVekController*) {
            ++readyHooks;
            ui.Post([this] { rc.PressReady(true); });
        });
        if constexpr (std::is_same_v<Control, TfraRepeatControlWarmup>)
            controller->SetResultHook([this](TVekController*) { rc.SetResultSeen(true); });
        rc.OnChanged = [this] {
            if (counters.empty() || counters.back() != rc.CounterText()) counters.push_back(rc.CounterText());
        };
        rc.SetOnCycle([this](TfraRepeatControl& sender) {
            EXPECT_EQ(&sender, &rc);
            ++cycles;
        });
        rc.Init(controller.get());
        rc.SetRepeatTime(100);
        rc.SetCycles(3);
        counters.clear();
    }
    ~SeriesTest() override { press.ClearPending(); }

    // A series with every READY `readyAfterMs` after its START; `quality[i]`
    // answers the quality query of the i-th START's READY (the last one for
    // the rest); a second more after the stop shows that nothing follows.
    bool RunSeries(uint64_t readyAfterMs, std::vector<Bytes> quality = {kQualityResult}) {
        return PlaySeries(
            readyAfterMs, [this] { return rc.Running(); },
            [&](size_t i) {
                if (i > 0) press.Answer(VEK_CMD_GET_QUALITY, {quality[std::min(i - 1, quality.size() - 1)]});
            },
            1000, &readiesAtStop);
    }
    // START_1 and START since the mark.
    std::vector<PressSimulator::Command> Starts() {
        std::vector<PressSimulator::Command> starts;
        for (const auto& c : Since())
            if (c.bytes[0] == VEK_CMD_START || c.bytes[0] == VEK_CMD_START_1) starts.push_back(c);
        return starts;
    }
    size_t NewReferences() {
        size_t n = 0;
        for (const auto& c : Since())
            if (c.bytes[0] == kSetPar && Bytes(c.bytes.begin() + 2, c.bytes.end()) == Bytes{20, 0, 1}) ++n;
        return n;
    }
    size_t Count(uint8_t code) {
        size_t n = 0;
        for (const auto& c : Starts()) n += c.bytes[0] == code;
        return n;
    }

    Control rc{timers};
    std::vector<std::string> counters;
    int cycles = 0;
    size_t readiesAtStop = 0;
    std::atomic<int> readyHooks{0};  // READYs the controller handled
};

using BaseRepeatControlTest = SeriesTest<TfraRepeatControl>;
using RepeatControlTest = SeriesTest<TfraRepeatControlWarmup>;

TEST_F(BaseRepeatControlTest, ThreeCyclesCountZeroToThreeWithOneStartEach) {
    for (uint64_t readyAfter : {20u, 200u}) {  // cycles shorter, and two repeat times longer
        SCOPED_TRACE(readyAfter);
        mark = press.Commands().size();
        counters.clear();
        cycles = 0;
        rc.btnControlClick();
        EXPECT_EQ(rc.State, 1);
        ASSERT_TRUE(RunSeries(readyAfter));
        EXPECT_EQ(readiesAtStop, 4u);  // stopped at the first tick after the third READY
        EXPECT_EQ(counters, (std::vector<std::string>{"0", "1", "2", "3"}));
        EXPECT_EQ(cycles, 3);
        EXPECT_EQ(Count(VEK_CMD_START_1), 1u);
        EXPECT_EQ(Count(VEK_CMD_START), 3u);
        EXPECT_EQ(NewReferences(), 1u);
        EXPECT_EQ(rc.State, 0);
        EXPECT_EQ(rc.ButtonText(), "Start");
        EXPECT_FALSE(timers.IsRunning(TfraRepeatControl::kTimerId));
    }
}

TEST_F(BaseRepeatControlTest, TicksWithoutAReadyQueueNothingAndStartInStateOneResetsAgain) {
    rc.btnControlClick();
    ASSERT_TRUE(RunUntil([&] { return Count(VEK_CMD_START_1) == 1; }));
    rc.btnControlClick();  // still state 1: not running, so Start again
    ASSERT_TRUE(RunUntil([&] { return Count(VEK_CMD_START_1) == 2; }));
    EXPECT_EQ(rc.State, 1);

    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(RunUntil([&] { return rc.Running(); }));
    EXPECT_EQ(rc.ButtonText(), "Stop");
    EXPECT_EQ(timers.Period(TfraRepeatControl::kTimerId), 100u);
    ASSERT_TRUE(RunUntil([&] { return Count(VEK_CMD_START) == 1; }));
    // Ten repeat times without a READY: no second START.
    const uint64_t end = NowMs() + 1000;
    ASSERT_TRUE(RunUntil([&] { return NowMs() >= end; }));
    EXPECT_EQ(Count(VEK_CMD_START), 1u);
    EXPECT_EQ(rc.Counter, 0);
    EXPECT_TRUE(rc.Running());

    rc.btnControlClick();  // Stop
    EXPECT_FALSE(rc.Running());
    EXPECT_EQ(rc.State, 0);
    const int handled = readyHooks;
    press.SendMessage(VEK_CMD_READY);  // a late READY in state 0 counts nothing
    ASSERT_TRUE(RunUntil([&] { return readyHooks > handled; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(rc.Counter, 0);
}

TEST_F(BaseRepeatControlTest, InitNeedsAControllerWithAPressAndKeepsStateAndCounter) {
    TfraRepeatControl other(timers, 2);
    EXPECT_THROW(other.Init(nullptr), EVekAssertion);
    rc.State = 2;
    rc.SetCounter(5);
    rc.Init(controller.get());
    EXPECT_EQ(rc.State, 2);
    EXPECT_EQ(rc.Counter, 5);
    EXPECT_FALSE(rc.Running());
    EXPECT_EQ(rc.ButtonText(), "Start");
    rc.SetRepeatTime(5);
    rc.SetCycles(2000000);
    EXPECT_EQ(rc.RepeatTime(), 100);
    EXPECT_EQ(rc.Cycles(), 50000);
}

TEST_F(RepeatControlTest, WarmUpCountsItsResultCyclesThenStartsAgainWithANewReference) {
    rc.SetWarmUpEnabled(true);
    rc.SetWarmUpCycles(2);
    rc.btnControlClick();
    EXPECT_TRUE(rc.WarmupActive);
    EXPECT_EQ(rc.WarmupRemaining, 2);
    ASSERT_TRUE(RunSeries(20));
    EXPECT_EQ(counters, (std::vector<std::string>{"0", "1", "2", "0", "1", "2", "3"}));
    EXPECT_EQ(Count(VEK_CMD_START_1), 1u);
    EXPECT_EQ(Count(VEK_CMD_START), 5u);
    EXPECT_EQ(NewReferences(), 2u);
    EXPECT_EQ(cycles, 5);  // the page sees the warm-up cycles too (and logs only after it)
    EXPECT_FALSE(rc.WarmupActive);
}

TEST_F(RepeatControlTest, EnableWithZeroCyclesRunsNoWarmUp) {
    rc.SetWarmUpEnabled(true);
    rc.SetWarmUpCycles(0);
    rc.btnControlClick();
    EXPECT_FALSE(rc.WarmupActive);
    ASSERT_TRUE(RunSeries(20));
    EXPECT_EQ(counters, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(Count(VEK_CMD_START), 3u);
    EXPECT_EQ(NewReferences(), 1u);
}

TEST_F(RepeatControlTest, AReadyWithoutAResultDoesNotCountTowardsTheWarmUp) {
    rc.SetWarmUpEnabled(true);
    rc.SetWarmUpCycles(2);
    rc.btnControlClick();
    ASSERT_TRUE(RunSeries(20, {kQualityNoResult, kQualityResult}));
    EXPECT_EQ(counters, (std::vector<std::string>{"0", "1", "2", "0", "1", "2", "3"}));
    EXPECT_EQ(Count(VEK_CMD_START), 6u);
    EXPECT_EQ(NewReferences(), 2u);
}

}  // namespace
}  // namespace vek

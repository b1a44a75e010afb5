/*
 * Checks a host that runs periodic callbacks under integer ids chosen by the caller. Ticks arrive
 * through the Qt event loop, so the tests pump events to let them fire. Starting an id that is
 * already running replaces it, and a callback may stop or restart its own timer or destroy the
 * host that is calling it.
 */
#include "platform/qt/timer_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/debug_sink.h"
#include "tests/platform_qt/qt_test_app.h"

namespace vexo::qt {
namespace {

using test::RunEventsFor;
using test::RunEventsUntil;

TEST(QtTimerHost, FiresUntilStoppedAndStartsAgain) {
    QtTimerHost host;
    int a = 0, b = 0;
    host.StartTimer(1, 2, [&] { ++a; });
    host.StartTimer(2, 3, [&] { ++b; });
    EXPECT_TRUE(host.IsRunning(1));
    EXPECT_FALSE(host.IsRunning(3));
    EXPECT_EQ(host.Period(2), 3u);
    ASSERT_TRUE(RunEventsUntil([&] { return a >= 3 && b >= 3; }));

    host.StopTimer(1);
    EXPECT_FALSE(host.IsRunning(1));
    EXPECT_EQ(host.Period(1), 0u);
    host.StopTimer(1);  // stopping twice is harmless
    // No events run between the stop and this snapshot, so a must not grow past it.
    const int stoppedAt = a, before = b;
    RunEventsFor(20);
    EXPECT_EQ(a, stoppedAt) << "stopped timer fired";
    EXPECT_GT(b, before) << "the other timer must keep running";

    host.StartTimer(1, 2, [&] { ++a; });
    EXPECT_TRUE(RunEventsUntil([&] { return a >= stoppedAt + 2; }));
}

TEST(QtTimerHost, StartingARunningIdReplacesPeriodAndCallback) {
    QtTimerHost host;
    int oldCalls = 0, newCalls = 0;
    host.StartTimer(7, 1000, [&] { ++oldCalls; });
    host.StartTimer(7, 2, [&] { ++newCalls; });
    EXPECT_EQ(host.Period(7), 2u);
    ASSERT_TRUE(RunEventsUntil([&] { return newCalls >= 3; }));
    EXPECT_EQ(oldCalls, 0);

    host.StartTimer(8, 0, [&] {});  // a zero period still gives a timer, not a busy loop
    EXPECT_EQ(host.Period(8), 1u);
}

TEST(QtTimerHost, CallbackMayStopOrRestartItsOwnTimer) {
    QtTimerHost host;
    int once = 0, restarts = 0, after = 0;
    host.StartTimer(1, 2, [&] {
        ++once;
        host.StopTimer(1);
    });
    host.StartTimer(2, 2, [&] {
        ++restarts;
        // Replaces the callback that is executing right now: restarts stays at 1, and later ticks,
        // every 3 ms, go to after.
        host.StartTimer(2, 3, [&] { ++after; });
    });
    ASSERT_TRUE(RunEventsUntil([&] { return after >= 2; }));
    RunEventsFor(10);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(host.IsRunning(1));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(host.Period(2), 3u);
}

TEST(QtTimerHost, HostMayBeDestroyedInsideACallbackAndSurvivesAThrow) {
    DebugCapture capture;
    auto host = std::make_unique<QtTimerHost>();
    int throws = 0;
    bool destroyed = false;
    host->StartTimer(5, 2, [&] {
        ++throws;
        throw std::runtime_error("tick failed");
    });
    // Two throws are needed: the second tick shows that the exception from the first was contained
    // and the timer kept running.
    ASSERT_TRUE(RunEventsUntil([&] { return throws >= 2; })) << "a throwing callback stopped the timer";
    EXPECT_TRUE(capture.Contains("tick failed"));

    host->StartTimer(6, 2, [&] {
        // Destroys the host, with timer 5 still active, while this callback runs. The next line
        // still uses a captured reference, so the callable has to stay alive until it returns.
        host.reset();
        destroyed = true;
    });
    ASSERT_TRUE(RunEventsUntil([&] { return destroyed; }));
    RunEventsFor(10);  // the released timers must not fire into the dead host
}

}  // namespace
}  // namespace vexo::qt

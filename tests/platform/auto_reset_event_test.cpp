// The auto-reset event: one signal lets one wait through; timed waits run on the clock.
#include "platform/auto_reset_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vexo {
namespace {

TEST(AutoResetEvent, OneSignalReleasesOneWait) {
    VirtualClock clock(false);
    AutoResetEvent event;
    EXPECT_FALSE(event.TryWait());
    event.Set();
    event.Set();  // signals do not add up
    EXPECT_TRUE(event.Wait(clock, 0));
    EXPECT_FALSE(event.TryWait());
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.TryWait());
    AutoResetEvent initially(true);
    EXPECT_TRUE(initially.TryWait());
}

TEST(AutoResetEvent, TimedWaitEndsOnTheVirtualClock) {
    VirtualClock clock(false);
    AutoResetEvent event;
    std::atomic<int> result{-1};
    const uint64_t deadline = clock.NowMs() + 600;
    std::thread waiter([&] { result = event.WaitUntil(clock, deadline) ? 1 : 0; });
    clock.AdvanceMs(599);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -1);  // real time alone does not end it
    clock.AdvanceMs(1);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    // The relative wait measures from its call.
    EXPECT_FALSE(event.Wait(clock, 0));
}

TEST(AutoResetEvent, SetWakesATimedWaitAtOnce) {
    VirtualClock clock(false);
    AutoResetEvent event;
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = event.Wait(clock, 9000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_FALSE(event.TryWait());  // the wait took the signal
    std::thread untimed([&] { event.Wait(); });
    event.Set();
    untimed.join();
}

}  // namespace
}  // namespace vexo

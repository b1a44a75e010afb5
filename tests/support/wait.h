// The one bounded wait of the tests: a condition that another thread, a
// process, a pseudo-terminal or a socket makes true, looked at until it holds
// or a bound of real time passes. Between two looks the wait runs a step of
// the caller's (pump a queue or an event loop, fire timers, move a virtual
// clock, wait for the next event) or else sleeps a moment. The bound is a
// harness limit for a loaded machine, never a time-out under test: those run
// on the virtual clock.
//
//     ASSERT_TRUE(WaitUntil("the connect", [&] { return link.ConnectDone(); }));
//     ASSERT_TRUE(WaitUntil("the reply", [&] { return seen; },
//                           {.limit = 20s, .step = Pumping(dispatcher)}));
//
// The result is true when the condition held; otherwise its message names
// what was awaited and how long, which ASSERT_TRUE/EXPECT_TRUE print.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace vexo {
class PumpedDispatcher;
}  // namespace vexo

namespace vexo::test {

// The bound of the tests' waits for threads, pseudo-terminals and sockets.
inline constexpr std::chrono::milliseconds kSimulatorWait{5000};

struct WaitOptions {
    // Real time after which the wait gives up (one last look follows).
    std::chrono::milliseconds limit = kSimulatorWait;
    // Run between two looks instead of the pause; it may block a little
    // itself (for the next event), never for long.
    std::function<void()> step{};
    // Slept between two looks when there is no step; zero yields.
    std::chrono::microseconds pause{1000};
};

// Looks at done() until it holds (at once, then after every step or pause),
// for at most options.limit of real time.
::testing::AssertionResult WaitUntil(std::string_view what, const std::function<bool()>& done,
                                     const WaitOptions& options = {});

// The step of a wait on a pumped dispatcher: runs one posted call, or waits
// up to `slice` for one to be posted.
std::function<void()> Pumping(PumpedDispatcher& dispatcher,
                              std::chrono::milliseconds slice = std::chrono::milliseconds(10));

}  // namespace vexo::test

/*
 * Polls a condition against a steady clock and gives the time between two looks to the caller's
 * step, a sleep or a yield. A miss comes back as a gtest failure with the time really waited.
 * Pumping builds such a step for calls that have to run on the waiting thread itself.
 */
#include "tests/support/wait.h"

#include <string>
#include <thread>

#include "platform/ui_dispatcher.h"

namespace vexo::test {

::testing::AssertionResult WaitUntil(std::string_view what, const std::function<bool()>& done,
                                     const WaitOptions& options) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + options.limit;
    for (;;) {
        if (done()) return ::testing::AssertionSuccess();
        if (Clock::now() > end) break;
        if (options.step)
            options.step();
        else if (options.pause.count() > 0)
            std::this_thread::sleep_for(options.pause);
        else
            std::this_thread::yield();
    }
    // This thread may have been held up between the last look and the clock check.
    if (done()) return ::testing::AssertionSuccess();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return ::testing::AssertionFailure() << "waited " << waited.count() << " ms (bound "
                                         << options.limit.count() << " ms) for " << std::string(what);
}

std::function<void()> Pumping(PumpedDispatcher& dispatcher, std::chrono::milliseconds slice) {
    // The step holds a reference, so the dispatcher must outlive it.
    return [&dispatcher, slice] {
        if (!dispatcher.PumpOne()) dispatcher.WaitForPending(slice);
    };
}

}  // namespace vexo::test

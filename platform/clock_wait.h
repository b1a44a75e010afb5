// Bounded waits for another thread, measured on an IClock. On the steady
// clock the condition variable sleeps for the whole time; on a virtual clock
// the wait is stepped in 1 ms sleeps of the clock, each after a real wait of
// up to 1 ms, so a thread that ends at once is seen at once and a virtual
// time-out passes only by the clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace vexo {

bool IsRealClock(IClock& clock);

// True when pred() held within timeoutMs of the clock; the lock is held
// whenever pred runs.
template <class Pred>
bool WaitOnClock(IClock& clock, std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint64_t timeoutMs, Pred pred) {
    if (pred()) return true;
    if (IsRealClock(clock)) return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
    const uint64_t start = clock.NowMs();
    while (!pred()) {
        if (clock.NowMs() - start >= timeoutMs) return false;
        if (cv.wait_for(lock, std::chrono::milliseconds(1), pred)) return true;
        lock.unlock();
        clock.SleepMs(1);
        lock.lock();
    }
    return true;
}

}  // namespace vexo

/*
 * Implements the event as one flag under a mutex: Set() raises it, and a successful wait lowers it
 * under the same lock, so two waiters can't take one signal. Signals don't add up; two Set() calls
 * before a wait let one through.
 */
#include "platform/auto_reset_event.h"

#include <algorithm>
#include <chrono>

namespace vexo {

namespace {
// How often a timed wait re-reads its clock (real time).
constexpr uint64_t kPollStepMs = 2;
}  // namespace

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool AutoResetEvent::TryWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!signalled_) return false;
    signalled_ = false;
    return true;
}

bool AutoResetEvent::Wait(IClock& clock, uint64_t timeoutMs) {
    return WaitUntil(clock, clock.NowMs() + timeoutMs);
}

bool AutoResetEvent::WaitUntil(IClock& clock, uint64_t deadlineMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Tested before the deadline, so a signal already set is taken even when the time is up.
        if (signalled_) {
            signalled_ = false;
            return true;
        }
        const uint64_t now = clock.NowMs();
        if (now >= deadlineMs) return false;
        // With 5 ms left and a clock in step with real time, the waits are 2, 2 and 1 ms.
        const uint64_t step = std::min(deadlineMs - now, kPollStepMs);
        cv_.wait_for(lock, std::chrono::milliseconds(step));
    }
}

void AutoResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

}  // namespace vexo

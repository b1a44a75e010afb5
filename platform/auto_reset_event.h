// Auto-reset event: Set() lets exactly one wait through (or the next one to
// come), and the wait takes the signal with it. The timed wait measures its
// limit on an IClock in short real poll steps, so a VirtualClock drives it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace vexo {

class AutoResetEvent {
public:
    explicit AutoResetEvent(bool signalled = false) : signalled_(signalled) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // Takes the signal when it is set; never waits.
    bool TryWait();
    // Waits until signalled or until `timeoutMs` of the clock's time have
    // passed since the call; true when the signal was taken.
    bool Wait(IClock& clock, uint64_t timeoutMs);
    // The same with an absolute deadline in the clock's milliseconds.
    bool WaitUntil(IClock& clock, uint64_t deadlineMs);
    // Waits without a limit.
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
};

}  // namespace vexo

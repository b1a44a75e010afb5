// Hands calls to the user-interface thread (window messages inside a process).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vexo {

class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;
    // Queues fn to run on the UI thread, after everything queued before it.
    virtual void Post(std::function<void()> fn) = 0;
};

// Queue that runs its calls when pumped (tests, console programs).
class PumpedDispatcher final : public IUiDispatcher {
public:
    void Post(std::function<void()> fn) override;
    // Runs queued calls, including those they queue, until the queue is empty
    // or maxCalls ran. Returns the number run.
    int Pump(int maxCalls = 1'000'000);
    bool PumpOne();
    size_t Pending();
    // Waits (real time, bounded) until a call is queued, for calls posted
    // by other threads. True when one is.
    bool WaitForPending(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace vexo

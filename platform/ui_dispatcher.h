// Hands calls to the user-interface thread (window messages inside a process).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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

// Brings calls made on other threads onto the UI thread for as long as its
// owner lives: a wrapped call posts the call to the dispatcher; once the
// relay is destroyed (on the UI thread), wrapped calls do nothing, and those
// already posted do not run.
class UiRelay {
public:
    explicit UiRelay(IUiDispatcher* ui);
    ~UiRelay();
    UiRelay(const UiRelay&) = delete;
    UiRelay& operator=(const UiRelay&) = delete;

    // A call for any thread that runs fn on the UI thread.
    std::function<void()> Wrap(std::function<void()> fn) const;

private:
    struct State {
        std::mutex mutex;
        IUiDispatcher* ui = nullptr;
    };
    std::shared_ptr<State> state_;
};

}  // namespace vexo

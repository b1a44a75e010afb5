/*
 * Carries calls from other threads to whichever thread pumps the queue. Post appends under the
 * mutex and wakes waiters, and pumping runs calls from the front. UiRelay adds a lifetime check
 * through a State shared with its wrapped calls: the destructor clears the ui pointer, which is
 * tested when posting and again just before running.
 */
#include "platform/ui_dispatcher.h"

namespace vexo {

void PumpedDispatcher::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    posted_.notify_all();
}

bool PumpedDispatcher::PumpOne() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return false;
        fn = std::move(queue_.front());
        queue_.pop_front();
    }
    // Runs with the mutex released, so the call may itself Post or pump.
    if (fn) fn();
    return true;
}

int PumpedDispatcher::Pump(int maxCalls) {
    int n = 0;
    while (n < maxCalls && PumpOne()) ++n;
    return n;
}

size_t PumpedDispatcher::Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

bool PumpedDispatcher::WaitForPending(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return posted_.wait_for(lock, limit, [&] { return !queue_.empty(); });
}

UiRelay::UiRelay(IUiDispatcher* ui) : state_(std::make_shared<State>()) { state_->ui = ui; }

UiRelay::~UiRelay() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ui = nullptr;
}

std::function<void()> UiRelay::Wrap(std::function<void()> fn) const {
    return [state = state_, fn = std::move(fn)] {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->ui) return;
        std::weak_ptr<State> weak = state;
        state->ui->Post([weak, fn] {
            const std::shared_ptr<State> s = weak.lock();
            bool alive = false;
            if (s) {
                // Held just for the test; fn runs unlocked and may invoke wrapped calls of the
                // same relay.
                std::lock_guard<std::mutex> lock(s->mutex);
                alive = s->ui != nullptr;
            }
            if (alive) fn();
        });
    };
}

}  // namespace vexo

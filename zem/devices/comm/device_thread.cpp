/*
 * Runs a link's blocking Connect on a worker thread so that the requesting thread does not wait
 * for it. A request stores its parameter and raises a flag; the worker connects, stores the
 * result, drops the request and raises the done flag for the caller to poll. Owner and worker
 * share one State block, whose mutex guards the quit, wake and ended flags and is released during
 * calls into the link.
 */
#include "zem/devices/comm/device_thread.h"

#include <chrono>
#include <system_error>

#include "platform/debug_sink.h"

namespace zem {

namespace {
// A request that finds the link connected is looked at again this often
// (the old thread timer ticked every millisecond).
constexpr auto kPendingRecheck = std::chrono::milliseconds(1);
}  // namespace

CDeviceThread::~CDeviceThread() { StopThread(); }

bool CDeviceThread::Start(IConnectingLink* link) {
    if (state_) return true;
    auto state = std::make_shared<State>();
    state->link = link;
    try {
        thread_ = std::thread(&CDeviceThread::Run, state);
    } catch (const std::system_error&) {
        return false;
    }
    // Kept only once the thread runs: after a failed start state_ stays null, so requests are
    // refused and ThreadStopped reports true.
    state_ = std::move(state);
    return true;
}

bool CDeviceThread::RequestConnect(uint8_t choosePort) {
    // One request at a time: a second one is refused and leaves the pending port choice unchanged.
    if (!state_ || state_->requested.load(std::memory_order_acquire)) return false;
    state_->done.store(false, std::memory_order_release);
    state_->parameter.store(choosePort, std::memory_order_release);
    {
        // Set under the mutex, or the worker could test the flag, miss the change and sleep
        // through the notify.
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->requested.store(true, std::memory_order_release);
    }
    state_->cv.notify_all();
    return true;
}

bool CDeviceThread::ConnectRequested() const {
    return state_ && state_->requested.load(std::memory_order_acquire);
}

bool CDeviceThread::ConnectDone() const { return state_ && state_->done.load(std::memory_order_acquire); }

int32_t CDeviceThread::ConnectResult() const {
    return state_ ? state_->result.load(std::memory_order_acquire) : 0;
}

void CDeviceThread::ClearConnectDone() {
    if (state_) state_->done.store(false, std::memory_order_release);
}

void CDeviceThread::Wake() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->wake = true;
    }
    state_->cv.notify_all();
}

bool CDeviceThread::ThreadStopped() const {
    return !state_ || state_->stopped.load(std::memory_order_acquire);
}

void CDeviceThread::StopThread() {
    if (!state_) return;
    State& s = *state_;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.quit = true;
        s.cv.notify_all();
        // A running Connect is not interrupted, so this blocks until it returns, tracing at each
        // timeout.
        while (!s.cv.wait_for(lock, std::chrono::milliseconds(kStopNoticeMs), [&] { return s.ended; }))
            vexo::DebugOutput("Device thread: waiting for a connect to return\n");
    }
    thread_.join();
    state_.reset();
}

void CDeviceThread::Run(std::shared_ptr<State> state) {
    State& s = *state;
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.quit) {
        IConnectingLink* link = s.link;
        if (link && s.requested.load(std::memory_order_acquire)) {
            lock.unlock();
            bool connected = link->IsConnected();
            if (!connected) {
                const int32_t result = link->Connect(s.parameter.load(std::memory_order_acquire));
                s.result.store(result, std::memory_order_release);
                s.requested.store(false, std::memory_order_release);
                // Raised after the result is stored, so a caller that sees done reads this
                // attempt's result.
                s.done.store(true, std::memory_order_release);
            }
            lock.lock();
            if (connected) {
                // Stays pending until the link is closed.
                s.cv.wait_for(lock, kPendingRecheck, [&] { return s.quit || s.wake; });
                s.wake = false;
            }
            continue;
        }
        // Releases the mutex while idle; a quit or request made beforehand is caught by the
        // predicate.
        s.cv.wait(lock, [&] { return s.quit || s.requested.load(std::memory_order_acquire); });
    }
    s.stopped.store(true, std::memory_order_release);
    s.ended = true;
    s.link = nullptr;
    lock.unlock();
    s.cv.notify_all();
}

}  // namespace zem

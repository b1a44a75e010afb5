/*
 * Supplies real time from the steady clock and hand-driven time for tests, and holds the pointer
 * that selects the program-wide clock. One mutex guards the virtual clock's state; a change that
 * can end a sleep is made under it and then signalled on the condition variable, where sleepers
 * and the destructor both wait. The selected clock is a borrowed pointer, so a replacement must
 * outlive its use.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vexo {

uint64_t SteadyClock::NowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyClock::SleepUs(uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

uint64_t VirtualClock::NowUs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return nowUs_;
}

void VirtualClock::SleepUs(uint64_t us) {
    std::unique_lock<std::mutex> lock(mutex_);
    sleptUs_ += us;
    if (autoAdvance_) {
        nowUs_ += us;
        cv_.notify_all();
        return;
    }
    if (released_) return;
    // With nowUs_ at 1,000,000 and us at 5,000 the deadline is 1,005,000, so two advances of 2,500
    // end the wait.
    const uint64_t deadline = nowUs_ + us;
    ++sleepers_;
    cv_.notify_all();
    // Bounded in real time too, so a forgotten Advance cannot hang a test run.
    cv_.wait_for(lock, std::chrono::seconds(30),
                 [&] { return released_ || autoAdvance_ || nowUs_ >= deadline; });
    --sleepers_;
    // The destructor waits for the count to reach zero, so a leaving sleeper has to signal it.
    cv_.notify_all();
}

VirtualClock::~VirtualClock() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return sleepers_ == 0; });
}

void VirtualClock::AdvanceUs(uint64_t us) {
    std::lock_guard<std::mutex> lock(mutex_);
    nowUs_ += us;
    cv_.notify_all();
}

void VirtualClock::SetAutoAdvance(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    autoAdvance_ = on;
    cv_.notify_all();
}

void VirtualClock::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
}

int VirtualClock::Sleepers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleepers_;
}

uint64_t VirtualClock::SleptUs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleptUs_;
}

namespace {
SteadyClock g_steady;
std::atomic<IClock*> g_clock{&g_steady};
}  // namespace

IClock& SystemClock() { return *g_clock.load(); }
void SetSystemClock(IClock* clock) { g_clock.store(clock ? clock : &g_steady); }

}  // namespace vexo

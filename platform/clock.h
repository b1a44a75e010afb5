// Time source for every wait and time-out. Programs use the steady clock;
// tests use VirtualClock so time-outs run without waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vexo {

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic time in microseconds and milliseconds.
    virtual uint64_t NowUs() = 0;
    uint64_t NowMs() { return NowUs() / 1000; }
    // Windows-style tick count (milliseconds, wraps at 2^32).
    uint32_t TickCount() { return static_cast<uint32_t>(NowMs()); }
    virtual void SleepUs(uint64_t us) = 0;
    void SleepMs(uint64_t ms) { SleepUs(ms * 1000); }
};

class SteadyClock final : public IClock {
public:
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;
};

// Clock whose time moves only when told. In auto-advance mode (the default) a
// sleep moves the time forward by its length and returns at once, which suits
// single-threaded retry loops. With auto-advance off, a sleeping thread blocks
// until another thread calls Advance() past its deadline (or Release()).
class VirtualClock final : public IClock {
public:
    explicit VirtualClock(bool autoAdvance = true) : autoAdvance_(autoAdvance) {}
    // Wakes its sleepers and waits until they have left: a worker thread (a
    // connection's idle watcher, a device loop) may still sleep on a test's
    // clock when the test ends.
    ~VirtualClock() override;
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;
    void AdvanceUs(uint64_t us);
    void AdvanceMs(uint64_t ms) { AdvanceUs(ms * 1000); }
    void SetAutoAdvance(bool on);
    // Wakes every sleeper for good (used when tearing a test down).
    void Release();
    // Number of threads currently sleeping on this clock.
    int Sleepers();
    // Total time slept through SleepUs (microseconds).
    uint64_t SleptUs();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t nowUs_ = 1'000'000;
    uint64_t sleptUs_ = 0;
    bool autoAdvance_;
    bool released_ = false;
    int sleepers_ = 0;
};

// The program-wide clock (steady unless replaced, e.g. by a test).
IClock& SystemClock();
void SetSystemClock(IClock* clock);  // null restores the steady clock

}  // namespace vexo

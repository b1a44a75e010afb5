// Periodic timers of windows (SetTimer/WM_TIMER, QTimer in the programs).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace vexo {

class IClock;

class ITimerHost {
public:
    virtual ~ITimerHost() = default;
    // Starts (or restarts) timer `id` with the period; fn runs on the UI thread.
    virtual void StartTimer(int id, uint32_t periodMs, std::function<void()> fn) = 0;
    virtual void StopTimer(int id) = 0;
    virtual bool IsRunning(int id) const = 0;
};

// Timer host driven by a virtual clock: Fire() runs every timer whose
// deadline has passed, in deadline order (tests).
class VirtualTimerHost final : public ITimerHost {
public:
    explicit VirtualTimerHost(IClock& clock) : clock_(clock) {}
    void StartTimer(int id, uint32_t periodMs, std::function<void()> fn) override;
    void StopTimer(int id) override;
    bool IsRunning(int id) const override;
    // Runs due timers; returns how many callbacks ran.
    int Fire();
    uint32_t Period(int id) const;

private:
    struct Timer {
        uint32_t periodMs;
        uint64_t dueMs;
        std::function<void()> fn;
    };
    IClock& clock_;
    std::map<int, Timer> timers_;
};

}  // namespace vexo

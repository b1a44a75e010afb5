// Window timers of the programs over QTimer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/timer_host.h"

class QTimer;

namespace vexo::qt {

// Use on the GUI thread. Starting a running id replaces its period and
// callback and restarts it; a callback may stop or restart its own timer.
// A timer that falls behind fires once, not once per missed period.
class QtTimerHost final : public ITimerHost {
public:
    QtTimerHost() = default;
    ~QtTimerHost() override;
    QtTimerHost(const QtTimerHost&) = delete;
    QtTimerHost& operator=(const QtTimerHost&) = delete;

    void StartTimer(int id, uint32_t periodMs, std::function<void()> fn) override;
    void StopTimer(int id) override;
    bool IsRunning(int id) const override;
    uint32_t Period(int id) const;  // 0 when not running

private:
    struct Timer {
        QTimer* timer;
        std::function<void()> fn;
    };
    void Fire(int id);
    void Release(QTimer* timer);

    std::map<int, Timer> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // the host may die in a callback
    std::vector<QTimer*> firing_;  // timers whose callback is on the stack (modal loops nest)
};

}  // namespace vexo::qt

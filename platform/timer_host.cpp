#include "platform/timer_host.h"

#include "platform/clock.h"

namespace vexo {

void VirtualTimerHost::StartTimer(int id, uint32_t periodMs, std::function<void()> fn) {
    if (periodMs == 0) periodMs = 1;
    timers_[id] = Timer{periodMs, clock_.NowMs() + periodMs, std::move(fn)};
}

void VirtualTimerHost::StopTimer(int id) { timers_.erase(id); }

bool VirtualTimerHost::IsRunning(int id) const { return timers_.count(id) != 0; }

uint32_t VirtualTimerHost::Period(int id) const {
    auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.periodMs;
}

int VirtualTimerHost::Fire() {
    // Like WM_TIMER: a timer that is late fires once, not once per missed period.
    int ran = 0;
    for (;;) {
        const uint64_t now = clock_.NowMs();
        int dueId = 0;
        uint64_t dueAt = 0;
        bool found = false;
        for (auto& [id, t] : timers_)
            if (t.dueMs <= now && (!found || t.dueMs < dueAt)) {
                found = true;
                dueId = id;
                dueAt = t.dueMs;
            }
        if (!found) return ran;
        auto& t = timers_[dueId];
        t.dueMs = now + t.periodMs;
        auto fn = t.fn;  // the callback may stop or restart its own timer
        ++ran;
        if (fn) fn();
    }
}

}  // namespace vexo

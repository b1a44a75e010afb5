/*
 * Keeps one QTimer per id and runs its callback when the timeout arrives. StartTimer creates or
 * reuses the timer, whose signal carries the id to Fire; StopTimer and the destructor hand it to
 * Release. firing_ and alive_ cover callbacks that stop their timer or destroy the host while Fire
 * is still on the stack.
 */
#include "platform/qt/timer_host.h"

#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>
#include <string>

#include "platform/debug_sink.h"

namespace vexo::qt {

QtTimerHost::~QtTimerHost() {
    *alive_ = false;
    for (auto& [id, t] : timers_) Release(t.timer);
}

void QtTimerHost::StartTimer(int id, uint32_t periodMs, std::function<void()> fn) {
    // A period of 0 becomes 1, and values above INT_MAX are cut because QTimer takes an int.
    const int period = static_cast<int>(std::clamp<uint32_t>(periodMs, 1, INT_MAX));
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        auto* timer = new QTimer;
        // Named after its id, so that a tracer or a test can tell the timers apart.
        timer->setObjectName(QStringLiteral("timer %1").arg(id));
        QObject::connect(timer, &QTimer::timeout, timer, [this, id] { Fire(id); });
        it = timers_.emplace(id, Timer{timer, nullptr}).first;
    }
    it->second.fn = std::move(fn);
    it->second.timer->start(period);
}

void QtTimerHost::StopTimer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    QTimer* timer = it->second.timer;
    timers_.erase(it);
    Release(timer);
}

bool QtTimerHost::IsRunning(int id) const { return timers_.count(id) != 0; }

uint32_t QtTimerHost::Period(int id) const {
    auto it = timers_.find(id);
    return it == timers_.end() ? 0 : static_cast<uint32_t>(it->second.timer->interval());
}

void QtTimerHost::Fire(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    auto fn = it->second.fn;  // the callback may replace or stop its own timer
    const std::shared_ptr<bool> alive = alive_;
    firing_.push_back(it->second.timer);
    // Exceptions end here, since Qt does not support them leaving a slot.
    try {
        if (fn) fn();
    } catch (const std::exception& e) {
        DebugPrintf("[timer %d] callback failed: %s", id, e.what());
    } catch (...) {
        DebugPrintf("[timer %d] callback failed", id);
    }
    // If the callback destroyed the host, firing_ is gone and only the local flag may be read.
    // Otherwise nested calls finish in reverse order, so the last entry is this one.
    if (*alive) firing_.pop_back();
}

void QtTimerHost::Release(QTimer* timer) {
    timer->stop();
    timer->disconnect();
    // A timer cannot be deleted from inside its own timeout signal.
    if (std::find(firing_.begin(), firing_.end(), timer) != firing_.end())
        timer->deleteLater();
    else
        delete timer;
}

}  // namespace vexo::qt

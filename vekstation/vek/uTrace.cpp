#include "vekstation/vek/uTrace.h"

#include <cstdio>

#include "platform/clock.h"

namespace vek {

TTrace::TTrace(vexo::IClock* clock) : clock_(clock) {}

void TTrace::Add(std::string_view message) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (static_cast<int>(lines_.size()) > kLimit) lines_.pop_front();
    vexo::IClock& clock = clock_ ? *clock_ : vexo::SystemClock();
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "[%9d], ", static_cast<int32_t>(clock.TickCount()));
    std::string line(stamp);
    line.append(message);
    lines_.push_back(std::move(line));
}

void TTrace::Clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    lines_.clear();
}

int TTrace::Count() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<int>(lines_.size());
}

std::string TTrace::GetLine(int index) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int>(lines_.size())) return {};
    return lines_[static_cast<size_t>(index)];
}

std::vector<std::string> TTrace::Lines() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

TTrace& GlobalTrace() {
    static TTrace trace;
    return trace;
}

}  // namespace vek

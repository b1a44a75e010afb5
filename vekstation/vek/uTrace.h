// Bounded, locked trace list shared by all threads: the global trace and the
// press trace of vekStation. Each line is the tick count as "[%9d]" (signed),
// ", " and the message. At most 201 lines are kept, the oldest go first.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {
class IClock;
}

namespace vek {

class TTrace {
public:
    // Stamps come from `clock` (the program clock when null).
    explicit TTrace(vexo::IClock* clock = nullptr);
    TTrace(const TTrace&) = delete;
    TTrace& operator=(const TTrace&) = delete;

    void Add(std::string_view message);
    void Clear();
    int Count() const;
    // 0-based, oldest first; empty for an index out of range.
    std::string GetLine(int index) const;
    // The trace's own lock, for a reader that walks the lines.
    void Lock() const { mutex_.lock(); }
    void Unlock() const { mutex_.unlock(); }
    // All lines, copied under the lock.
    std::vector<std::string> Lines() const;

    static constexpr int kLimit = 200;

private:
    vexo::IClock* clock_;
    mutable std::recursive_mutex mutex_;
    std::deque<std::string> lines_;
};

// The global trace of the program (controller, inter-process object, forms).
TTrace& GlobalTrace();

}  // namespace vek

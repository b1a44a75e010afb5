/*
 * Measures elapsed time by subtracting a clock reading taken at construction from a fresh one, and
 * keeps the UTC time of construction beside it.
 */
#include "zem/base/stopwatch.h"

namespace zem {

// startOfDay_ is computed from startTime_, so startTime_ must stay declared before it in the
// class.
CStopwatch::CStopwatch(vexo::IClock& clock)
    : clock_(&clock),
      frequency_(1'000'000),
      start_(static_cast<int64_t>(clock.NowUs())),
      startTime_(GetSystemTimeUtc()),
      startOfDay_(startTime_.wHour * 3600000LL + startTime_.wMinute * 60000LL + startTime_.wSecond * 1000LL +
                  startTime_.wMilliseconds),
      now_(start_) {}

int64_t CStopwatch::GetElapsedMs() {
    now_ = static_cast<int64_t>(clock_->NowUs());
    // Multiplying before dividing keeps the milliseconds: 1999 counts give 1.
    return (now_ - start_) * 1000 / frequency_;
}

void SleepMicroseconds(uint64_t microseconds) { vexo::SystemClock().SleepUs(microseconds); }

}  // namespace zem

// Elapsed milliseconds since construction, read from the program clock
// (microsecond counter), and the microsecond sleep.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "zem/base/date_time.h"

namespace zem {

class CStopwatch {
public:
    explicit CStopwatch(vexo::IClock& clock = vexo::SystemClock());

    // (now - start) * 1000 / frequency, truncated; never restarted.
    int64_t GetElapsedMs();

    int64_t GetFrequency() const { return frequency_; }
    const SystemTime& GetStartTime() const { return startTime_; }
    // Start time as milliseconds since midnight UTC.
    int64_t GetStartOfDayMs() const { return startOfDay_; }

private:
    vexo::IClock* clock_;
    int64_t frequency_;
    int64_t start_;
    SystemTime startTime_;
    int64_t startOfDay_;
    int64_t now_;
};

// Waits the given microseconds on the program clock.
void SleepMicroseconds(uint64_t microseconds);

}  // namespace zem

// The printf-style trace object. Tracing is inert: every call formats its text
// and discards it, so nothing needs locking.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zem/base/stopwatch.h"

namespace zem {

class CTraceLog {
public:
    CTraceLog();
    ~CTraceLog();
    CTraceLog(const CTraceLog&) = delete;
    CTraceLog& operator=(const CTraceLog&) = delete;

    // Formats into a 1024-byte buffer (longer texts are cut) and writes nothing.
    void TraceF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Trace(const char* text);
    // Hands the text to the debug window while it is open.
    void ToDebugWindow(const char* text);
    void WriteToFile(const char* text);
    // Counts calls and reports the milliseconds between the reset and the last
    // call to the debugger output.
    void TimeDelay(bool reset);

    static constexpr int kTraceBufferSize = 1024;

private:
    std::FILE* file_ = nullptr;
    int counter_ = 0;
    int64_t firstMark_ = 0;
    int64_t secondMark_ = 0;
    CStopwatch stopwatch_;
};

extern CTraceLog g_traceLog;

}  // namespace zem

/*
 * Formats trace texts into a buffer that is dropped, passes lines to the debug window while it is
 * open, and times spans with TimeDelay.
 */
#include "zem/base/trace_log.h"

#include <cstdarg>

#include "platform/debug_sink.h"
#include "zem/base/debug_window.h"

namespace zem {

CTraceLog g_traceLog;

CTraceLog::CTraceLog() : stopwatch_() {}

CTraceLog::~CTraceLog() {
    // file_ starts as null, which fclose must not be given.
    if (file_) std::fclose(file_);
}

void CTraceLog::TraceF(const char* format, ...) {
    if (!format) return;
    char buffer[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
}

int CTraceLog::Trace(const char* /*text*/) { return 0; }

void CTraceLog::ToDebugWindow(const char* text) {
    if (g_debugWindowOpen && text) DebugWindowAddLine(text);
}

void CTraceLog::WriteToFile(const char* /*text*/) {}

void CTraceLog::TimeDelay(bool reset) {
    // A reset puts both marks on one reading and prints 0. Later calls move the second mark alone,
    // so delays run from the reset, not from the previous call.
    if (reset) {
        counter_ = 0;
        firstMark_ = secondMark_ = stopwatch_.GetElapsedMs();
    } else {
        ++counter_;
        secondMark_ = stopwatch_.GetElapsedMs();
    }
    char buffer[500];
    std::snprintf(buffer, sizeof buffer, "Time Delay (%5d): %10d\n", counter_,
                  static_cast<int32_t>(secondMark_ - firstMark_));
    vexo::DebugOutput(buffer);
}

}  // namespace zem

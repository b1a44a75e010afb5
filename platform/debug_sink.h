// The one debug sink for debugger output and trace lines: silent by default,
// stderr when ZEM_DEBUG=1, captured in tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

void DebugOutput(std::string_view text);
// printf-style convenience.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Captures every line written to the sink while it lives (tests).
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::vector<std::string> Lines() const;
    std::string Text() const;
    bool Contains(std::string_view fragment) const;
    void Clear();

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace vexo

/*
 * Hands each piece of debug text to the live captures and, when enabled, to stderr. One mutex
 * guards both the list of captures and the lines inside them, so a capture can be read while other
 * threads write. A capture is on the list from its construction to its destruction, and it stores
 * one entry for each output call.
 */
#include "platform/debug_sink.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vexo {

struct DebugCapture::Impl {
    std::vector<std::string> lines;
};

namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

std::vector<DebugCapture::Impl*>& Captures() {
    static std::vector<DebugCapture::Impl*> c;
    return c;
}

bool ToStderr() {
    // Read once, at the first output; a later change of the variable has no effect.
    static const bool on = [] {
        const char* v = std::getenv("ZEM_DEBUG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

}  // namespace

void DebugOutput(std::string_view text) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    for (auto* c : Captures()) c->lines.emplace_back(text);
    if (ToStderr()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        // Only stderr gets the missing line end. Captures keep the text as passed, so Text() can
        // run entries together.
        if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    }
}

void DebugPrintf(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had: 3000 characters are cut to the
    // 2047 that fit before the terminator.
    DebugOutput(std::string_view(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1)));
}

DebugCapture::DebugCapture() : impl_(new Impl) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Captures().push_back(impl_);
}

DebugCapture::~DebugCapture() {
    {
        // Taken off the list under the lock before the delete below, so no writer can reach a
        // freed Impl.
        std::lock_guard<std::mutex> lock(SinkMutex());
        auto& c = Captures();
        for (auto it = c.begin(); it != c.end(); ++it)
            if (*it == impl_) {
                c.erase(it);
                break;
            }
    }
    delete impl_;
}

std::vector<std::string> DebugCapture::Lines() const {
    std::lock_guard<std::mutex> lock(SinkMutex());
    return impl_->lines;
}

std::string DebugCapture::Text() const {
    std::lock_guard<std::mutex> lock(SinkMutex());
    std::string all;
    for (auto& l : impl_->lines) all += l;
    return all;
}

bool DebugCapture::Contains(std::string_view fragment) const {
    std::lock_guard<std::mutex> lock(SinkMutex());
    // Entries are searched one by one, so a fragment split over two output calls is not found.
    for (auto& l : impl_->lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

void DebugCapture::Clear() {
    std::lock_guard<std::mutex> lock(SinkMutex());
    impl_->lines.clear();
}

}  // namespace vexo

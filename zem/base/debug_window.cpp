/*
 * Sends text lines through a global, non-owning pointer to the one open window, which a slot
 * creates and owns. Open sets pointer and flag together, and closing clears the pointer before the
 * window is deleted, so later lines are dropped.
 */
#include "zem/base/debug_window.h"

namespace zem {

bool g_debugWindowOpen = false;

namespace {
IDebugWindow* g_openWindow = nullptr;
}  // namespace

void CDebugLines::AddLine(const std::string& text) {
    lines_.push_back(text);
    selection_ = static_cast<int>(lines_.size()) - 1;
}

void CDebugLines::OnClear() {
    lines_.clear();
    selection_ = -1;
}

CDebugWindowSlot::CDebugWindowSlot(Factory factory) : factory_(std::move(factory)) {}

CDebugWindowSlot::~CDebugWindowSlot() {
    // A slot without a window must not run Shutdown, which would clear the flag set by another
    // slot.
    if (window_) Shutdown();
}

bool CDebugWindowSlot::Open() {
    if (g_debugWindowOpen || window_ || !factory_) return false;
    window_ = factory_();
    if (!window_) return false;
    g_openWindow = window_.get();
    g_debugWindowOpen = true;
    return true;
}

void CDebugWindowSlot::OnOk() {
    g_debugWindowOpen = false;
    if (g_openWindow == window_.get()) g_openWindow = nullptr;
    window_.reset();
}

void CDebugWindowSlot::Shutdown() {
    if (g_debugWindowOpen) {
        if (g_openWindow == window_.get()) g_openWindow = nullptr;
        window_.reset();
    }
    g_debugWindowOpen = false;
}

void DebugWindowAddLine(const char* text) {
    if (g_debugWindowOpen && g_openWindow && text) g_openWindow->AddLine(text);
}

}  // namespace zem

/*
 * Ties one bus endpoint to its owner's lifetime; DestroyWindow may run repeatedly, since an empty
 * window_ ends it early.
 */
#include "nexolink/ipcbase.h"

namespace nexolink {

CUtilWindowBase::~CUtilWindowBase() {
    DestroyWindow();
    *alive_ = false;
}

bool CUtilWindowBase::Create(char prefix) {
    window_ = Bus::Instance().OpenEndpoint(prefix, this, &folder_);
    created_ = !window_.empty();
    return created_;
}

void CUtilWindowBase::DestroyWindow() {
    created_ = false;
    if (window_.empty()) return;
    Bus::Instance().CloseEndpoint(window_);
    window_.clear();
}

}  // namespace nexolink

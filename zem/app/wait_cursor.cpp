/*
 * Shows a wait cursor for the lifetime of a CWaitCursor object, or does nothing when no
 * IWaitCursor is registered.
 */
#include "zem/app/wait_cursor.h"

namespace zem {

namespace {
IWaitCursor* g_waitCursor = nullptr;
}

void SetWaitCursor(IWaitCursor* cursor) { g_waitCursor = cursor; }
IWaitCursor* CurrentWaitCursor() { return g_waitCursor; }

// The pointer is kept so that the destructor ends the wait on the same object, even after
// SetWaitCursor has named another.
CWaitCursor::CWaitCursor() : cursor_(g_waitCursor) {
    if (cursor_) cursor_->BeginWaitCursor();
}

CWaitCursor::~CWaitCursor() {
    if (cursor_) cursor_->EndWaitCursor();
}

}  // namespace zem

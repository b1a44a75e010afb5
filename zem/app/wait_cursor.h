// The wait cursor of the program: begun and ended in pairs around work that
// blocks the UI thread. The program installs its cursor (Qt override cursor),
// tests a counting one; without one the pairs do nothing.
#pragma once

namespace zem {

class IWaitCursor {
public:
    virtual ~IWaitCursor() = default;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// Not owned; null removes it.
void SetWaitCursor(IWaitCursor* cursor);
IWaitCursor* CurrentWaitCursor();

// One begin and end pair for its scope, on the cursor installed when it was made.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    IWaitCursor* cursor_;
};

}  // namespace zem

// UI dispatcher of the programs: queued calls onto the Qt main thread.
#pragma once

#include <mutex>

#include "platform/ui_dispatcher.h"

class QObject;

namespace vexo::qt {

// Post() may be called from any thread; the calls run on the GUI thread, one
// per event, in the order they were posted. Calls still queued when the
// dispatcher is destroyed are dropped. Destroy it on the GUI thread.
class QtUiDispatcher final : public IUiDispatcher {
public:
    QtUiDispatcher();
    ~QtUiDispatcher() override;
    QtUiDispatcher(const QtUiDispatcher&) = delete;
    QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

    void Post(std::function<void()> fn) override;

private:
    std::mutex mutex_;
    QObject* context_;  // lives in the GUI thread; owned
};

}  // namespace vexo::qt

/*
 * Carries closures from any thread to the GUI thread by queueing them on a context object that
 * lives there. One mutex covers posting and teardown, so a post either reaches a live context or
 * finds a null pointer and is dropped.
 */
#include "platform/qt/ui_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <string>

#include "platform/debug_sink.h"

namespace vexo::qt {

QtUiDispatcher::QtUiDispatcher() : context_(new QObject) {
    // Without an application object the context stays in the constructing thread, whose event loop
    // then delivers the calls.
    if (QCoreApplication* app = QCoreApplication::instance(); app && context_->thread() != app->thread())
        context_->moveToThread(app->thread());
}

QtUiDispatcher::~QtUiDispatcher() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Deleting the context removes the calls still posted to it.
    if (context_->thread() == QThread::currentThread())
        delete context_;
    else
        context_->deleteLater();
    context_ = nullptr;
}

void QtUiDispatcher::Post(std::function<void()> fn) {
    if (!fn) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return;
    // Queued calls to one object are delivered in posting order.
    QMetaObject::invokeMethod(
        context_,
        [fn = std::move(fn)] {
            // Qt does not support exceptions passing through its event loop, so they end here.
            try {
                fn();
            } catch (const std::exception& e) {
                DebugOutput(std::string("[dispatcher] call failed: ") + e.what());
            } catch (...) {
                DebugOutput("[dispatcher] call failed");
            }
        },
        Qt::QueuedConnection);
}

}  // namespace vexo::qt

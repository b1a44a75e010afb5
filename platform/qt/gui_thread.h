// Runs a call on the thread of the application object, waiting for it.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>
#include <utility>

namespace vexo::qt {

// Widgets may only be touched on the GUI thread. A caller on another thread
// blocks until the GUI thread has run `f` (like a SendMessage to a window),
// so the GUI thread must not be waiting on that caller meanwhile.
template <class F>
auto RunOnGuiThread(F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            app, [&f] { f(); }, Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            app, [&f, &result] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

}  // namespace vexo::qt

// The window-system half of the edit-end hook: one adapter for every list.
// It sees the events of the program after they were handled (through the
// application object) and the focus changes, and feeds them to CMsgHook.
#pragma once

#include <QObject>
#include <QSet>

#include "platform/qt/application.h"
#include "zem/ui/msg_hook.h"

class QWidget;

namespace zem::qt {

// Windows are known to the hook by their QObject address.
inline HookWindow HookId(const QObject* object) { return object; }
inline QObject* FromHookId(HookWindow window) {
    return const_cast<QObject*>(static_cast<const QObject*>(window));
}

class QtMsgHookPlatform final : public QObject, public IMsgHookPlatform, public vexo::qt::INotifyObserver {
public:
    // The one adapter, made CMsgHook's platform on first use.
    static QtMsgHookPlatform& Instance();

    bool IsInstalled() const { return installed_; }

    // IMsgHookPlatform
    void Install() override;
    void Remove() override;
    HookWindow Parent(HookWindow window) const override;
    bool IsDroppedDown(HookWindow window) const override;
    void Watch(HookWindow window) override;

    // INotifyObserver
    void EventHandled(QObject* receiver, QEvent* event) override;

private:
    QtMsgHookPlatform() = default;
    void OnFocusChanged(QWidget* old, QWidget* now);

    bool installed_ = false;
    QMetaObject::Connection focusConnection_;
    QSet<QObject*> watched_;
};

}  // namespace zem::qt

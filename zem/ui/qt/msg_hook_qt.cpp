/*
 * Feeds CMsgHook with key, mouse, drop-down and focus events of the program, and answers its
 * questions about parents and open drop-downs. Install hooks the adapter to the application object
 * and to Qt's focus signal, and Remove undoes both. Windows travel as QObject addresses, so Watch
 * reports a destroyed object before its address can be used again.
 */
#include "zem/ui/qt/msg_hook_qt.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace zem::qt {
namespace {

// The control whose drop-down part (a combo list, a calendar) is this popup
// window: popups other than menus belong to their parent widget.
QWidget* DropDownOwner(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->windowType() != Qt::Popup || qobject_cast<QMenu*>(widget)) return nullptr;
    return widget->parentWidget();
}

}  // namespace

QtMsgHookPlatform& QtMsgHookPlatform::Instance() {
    // The initializer of a local static runs once, so SetPlatform is called on the first use only.
    static QtMsgHookPlatform* platform = [] {
        auto* p = new QtMsgHookPlatform;  // lives as long as the program
        CMsgHook::SetPlatform(p);
        return p;
    }();
    return *platform;
}

void QtMsgHookPlatform::Install() {
    // A second Install changes nothing, so the observer is not added twice and one Remove is
    // enough.
    if (installed_) return;
    installed_ = true;
    if (auto* app = vexo::qt::Application::Instance()) app->AddNotifyObserver(this);
    if (qApp)
        focusConnection_ =
            connect(qApp, &QApplication::focusChanged, this, &QtMsgHookPlatform::OnFocusChanged);
}

void QtMsgHookPlatform::Remove() {
    if (!installed_) return;
    installed_ = false;
    if (auto* app = vexo::qt::Application::Instance()) app->RemoveNotifyObserver(this);
    disconnect(focusConnection_);
}

HookWindow QtMsgHookPlatform::Parent(HookWindow window) const {
    QObject* object = FromHookId(window);
    return object ? HookId(object->parent()) : nullptr;
}

bool QtMsgHookPlatform::IsDroppedDown(HookWindow window) const {
    QObject* object = FromHookId(window);
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo->view() && combo->view()->isVisible();
    if (auto* picker = qobject_cast<QDateTimeEdit*>(object))
        return picker->calendarPopup() && picker->calendarWidget() && picker->calendarWidget()->isVisible();
    return false;
}

void QtMsgHookPlatform::Watch(HookWindow window) {
    QObject* object = FromHookId(window);
    if (!object || watched_.contains(object)) return;
    watched_.insert(object);
    // At this point the object is half destroyed, so its address serves only as a key. Taking it
    // out of the set lets a later object at the same address be watched.
    connect(object, &QObject::destroyed, this, [this, object] {
        watched_.remove(object);
        CMsgHook::OnDestroy(HookId(object));
    });
}

void QtMsgHookPlatform::EventHandled(QObject* receiver, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The main Return key and the keypad Enter are two keys in Qt but count as one here.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                CMsgHook::OnKeyDown(HookId(receiver), kVkReturn);
            if (key == Qt::Key_Escape) CMsgHook::OnKeyDown(HookId(receiver), kVkEscape);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // Qt also delivers mouse events to the window object behind a widget; only the
            // widget's delivery counts.
            if (receiver->isWidgetType()) CMsgHook::OnOutsideInput(HookId(receiver));
            break;
        case QEvent::Show:
        case QEvent::Hide:
            // DropDownOwner gives null for a menu, so an opening menu falls through to the next
            // test and counts as outside input.
            if (QWidget* owner = DropDownOwner(receiver))
                CMsgHook::OnDropDown(HookId(owner), event->type() == QEvent::Show);
            else if (event->type() == QEvent::Show && qobject_cast<QMenu*>(receiver))
                CMsgHook::OnOutsideInput(HookId(receiver));
            break;
        default:
            break;
    }
}

void QtMsgHookPlatform::OnFocusChanged(QWidget* old, QWidget* now) {
    // The old widget is null when focus enters the program from outside, and then nothing has lost
    // it.
    if (old) CMsgHook::OnFocusChange(HookId(old), HookId(now));
}

}  // namespace zem::qt

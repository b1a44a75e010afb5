/*
 * Stores integer ids as a property on Qt objects and searches a widget tree for one.
 * FindByControlId starts the recursion with an empty visited set, and Find reads ids through
 * ControlId.
 */
#include "platform/qt/control_id.h"

#include <QAction>
#include <QSet>
#include <QVariant>
#include <QWidget>

namespace vexo::qt {

void SetControlId(QObject* object, int id) {
    if (!object) return;
    object->setProperty(kControlIdProperty, id == 0 ? QVariant() : QVariant(id));
}

int ControlId(const QObject* object) {
    if (!object) return 0;
    bool ok = false;
    const int id = object->property(kControlIdProperty).toInt(&ok);
    return ok ? id : 0;
}

namespace {

QObject* Find(QObject* object, int id, QSet<QObject*>& seen) {
    // An action can be reached both as a child and through a widget's action list; the set keeps
    // it from being searched twice.
    if (seen.contains(object)) return nullptr;
    seen.insert(object);
    if (ControlId(object) == id) return object;
    for (QObject* child : object->children())
        if (QObject* hit = Find(child, id, seen)) return hit;
    // Actions added to a widget need not be its children (shared menu commands).
    if (auto* widget = qobject_cast<QWidget*>(object))
        for (QAction* action : widget->actions())
            if (QObject* hit = Find(action, id, seen)) return hit;
    return nullptr;
}

}  // namespace

QObject* FindByControlId(QWidget* root, int id) {
    if (!root || id == 0) return nullptr;
    QSet<QObject*> seen;
    return Find(root, id, seen);
}

}  // namespace vexo::qt

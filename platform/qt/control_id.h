// Windows control and menu ids kept on widgets and actions, so that texts
// can be looked up and translated by id.
#pragma once

class QObject;
class QWidget;

namespace vexo::qt {

// Name of the int property that holds the id.
inline constexpr char kControlIdProperty[] = "ctrlId";

// Id 0 removes the property. A null object is ignored.
void SetControlId(QObject* object, int id);
// 0 when the object has no id (or is null).
int ControlId(const QObject* object);
// First object with the id in `root` and below it (child objects and the
// actions added to widgets, such as menu items), root first, depth first.
// Null when none or for id 0.
QObject* FindByControlId(QWidget* root, int id);

}  // namespace vexo::qt

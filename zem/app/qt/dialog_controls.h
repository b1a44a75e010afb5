// Small helpers of the dialog views that place their controls by hand:
// the template's font and controls placed by id in pixels or dialog units.
#pragma once

#include <QFont>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include "platform/qt/control_id.h"
#include "zem/ui/qt/lang_dialog.h"

namespace zem::qt {

// The template's font, which the dialog units are measured in.
inline void UseDialogFont(QWidget* dialog) { dialog->setFont(DialogFont()); }

// The widget with the control id (none for 0) at the geometry.
template <class W>
W* PlaceControl(W* widget, int id, const QRect& geometry) {
    vexo::qt::SetControlId(widget, id);
    widget->setGeometry(geometry);
    return widget;
}

// A push button that does not take Enter as the dialog's default.
inline QPushButton* DialogButton(QWidget* parent, int id, const char* text, const QRect& geometry) {
    auto* button = PlaceControl(new QPushButton(text, parent), id, geometry);
    button->setAutoDefault(false);
    return button;
}

}  // namespace zem::qt

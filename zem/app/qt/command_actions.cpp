/*
 * Ties the frame's actions and buttons to the view's command flags in both directions. A
 * recomputation in the view calls Refresh, which binds new controls and copies the flags onto
 * them; a click goes through Run, which recomputes the flags before and after the command.
 */
#include "zem/app/qt/command_actions.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/control_id.h"
#include "zem/app/command_states.h"
#include "zem/app/command_table.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/zem_view.h"

namespace zem::qt {

CCommandActions::CCommandActions(CMainFrame& frame, CZEMView& view)
    : QObject(&frame), frame_(frame), view_(view) {
    // Set before the first UpdateCommandStates below, so that this recomputation already reaches
    // Refresh and binds the existing controls.
    view_.SetCommandStatesListener([this] { Refresh(); });
    // A menu about to open shows the states of that moment.
    for (QMenu* menu : frame_.menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this] { view_.UpdateCommandStates(); });
    view_.UpdateCommandStates();
}

CCommandActions::~CCommandActions() { view_.SetCommandStatesListener(nullptr); }

void CCommandActions::Bind(QObject* control, int id) {
    // Refresh calls Bind on every pass; without this check a control would be connected again each
    // time and one click would run its command repeatedly.
    if (!bound_.insert(control).second) return;
    // A later control may get the address of a destroyed one, and a stale entry would keep it from
    // being connected.
    connect(control, &QObject::destroyed, this, [this, control] { bound_.erase(control); });
    if (!IsViewCommand(id)) return;
    if (auto* action = qobject_cast<QAction*>(control))
        connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::clicked, this, [this, id] { Run(id); });
}

void CCommandActions::Run(int id) {
    // The state may have changed since the action was last refreshed.
    view_.UpdateCommandStates();
    const CommandUi ui = view_.CommandItem(id);
    if (!ui.shown || !ui.enabled) return;
    view_.OnCommand(id);
    view_.UpdateCommandStates();
}

void CCommandActions::Refresh() {
    for (QAction* action : frame_.findChildren<QAction*>()) {
        const int id = vexo::qt::ControlId(action);
        if (id <= 0 || action->menu()) continue;
        Bind(action, id);
        const CommandUi ui = view_.CommandItem(id);
        action->setVisible(ui.shown);
        action->setEnabled(ui.shown && ui.enabled);
        if (ui.checkable) {
            action->setCheckable(true);
            // setChecked emits toggled but not triggered, so showing a state here does not run the
            // command.
            action->setChecked(ui.checked);
        }
    }
    // The buttons of the device state bar (commands of the view) and of the motor bar (flag 34).
    for (QAbstractButton* button : frame_.findChildren<QAbstractButton*>()) {
        const int id = vexo::qt::ControlId(button);
        const bool state = IsStateBarCommand(id);
        // Motor bar buttons are only enabled or disabled here; they are not bound to Run.
        if (!state && !IsMotorBarControl(id)) continue;
        if (state) Bind(button, id);
        button->setEnabled(view_.CommandItem(id).enabled);
    }
}

}  // namespace zem::qt

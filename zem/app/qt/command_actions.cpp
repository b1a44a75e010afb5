#include "zem/app/qt/command_actions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/control_id.h"
#include "zem/app/command_states.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/zem_view.h"

namespace zem::qt {

CCommandActions::CCommandActions(CMainFrame& frame, CZEMView& view) : QObject(&frame), frame_(frame), view_(view) {
    view_.SetCommandStatesListener([this] { Refresh(); });
    // A menu about to open shows the states of that moment.
    for (QMenu* menu : frame_.menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this] { view_.UpdateCommandStates(); });
    view_.UpdateCommandStates();
}

CCommandActions::~CCommandActions() { view_.SetCommandStatesListener(nullptr); }

void CCommandActions::Bind(QAction* action, int id) {
    if (!bound_.insert(action).second) return;
    connect(action, &QObject::destroyed, this, [this, action] { bound_.erase(action); });
    if (IsViewCommand(id)) connect(action, &QAction::triggered, this, [this, id] { Run(id); });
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
            action->setChecked(ui.checked);
        }
    }
}

}  // namespace zem::qt

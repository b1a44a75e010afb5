// The main frame's command actions bound to the main view: a triggered
// action of a view command runs CZEMView::OnCommand, and only while the
// command is enabled at that moment (the flags are computed again first);
// every action's visible, enabled and checked state follows the view's
// flags and menu rules, refreshed after each recomputation and before a
// menu opens. Actions added to the menu later (the service items) are
// bound at the next refresh. The buttons of the device state bar run their
// commands the same way; they and the motor bar's buttons are enabled by
// the flags of their commands.
#pragma once

#include <QObject>
#include <set>

class QAction;

namespace zem {
class CZEMView;
}

namespace zem::qt {

class CMainFrame;

class CCommandActions final : public QObject {
public:
    // Both outlive the binding; the view's command-state listener is set
    // here and cleared again by the destructor.
    CCommandActions(CMainFrame& frame, CZEMView& view);
    ~CCommandActions() override;

    // Every action of the frame to its command's state.
    void Refresh();

private:
    void Bind(QObject* control, int id);
    void Run(int id);

    CMainFrame& frame_;
    CZEMView& view_;
    std::set<QObject*> bound_;
};

}  // namespace zem::qt

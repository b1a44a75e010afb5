// What the application object needs of the main view: showing a project,
// the view's display, closing the shown project, the command states and the
// device synchronisation command. The view registers itself with the
// application when it exists; before that the application has none.
#pragma once

namespace zem {

class CDataObject;
class CDisplay;

class IAppView {
public:
    virtual ~IAppView() = default;
    // Shows the project (a PROJECTS row) with the session (a SESSIONS row or
    // null) of the root row in use.
    virtual void ShowProject(CDataObject* project, CDataObject* session, CDataObject* rootRow) = 0;
    // The view's display; null while it has none.
    virtual CDisplay* Display() = 0;
    // True while the display holds a shown project (its session context).
    virtual bool IsProjectShown() = 0;
    // The project-close command: saves what is pending and lets go of the devices.
    virtual void CloseProject() = 0;
    // Recomputes the enable states of the commands.
    virtual void UpdateCommandStates() = 0;
    // The sync-device command (import of projects and sessions from a device).
    virtual void OnSyncDevice() = 0;
    // The value formats of the shown devices after a change of units.
    virtual void RebuildValueFormats() = 0;
};

}  // namespace zem

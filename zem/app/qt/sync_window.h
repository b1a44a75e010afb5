// The device synchronisation window as the view holds it: the Qt dialog
// over the PROJECTS list and the ZEM7200, shown modeless. When its close
// sequence has ended it runs the view's sync-device command (posted, out
// of its timer call); the view then deletes it through Destroy.
#pragma once

class QWidget;

namespace vexo {
class IUiDispatcher;
}

namespace zem {

class CHardware;
class DBChildren;
class IAppView;
class ISyncWindow;

// Made, sourced and shown; owned by the caller until Destroy.
ISyncWindow* CreateSyncWindow(DBChildren* projects, CHardware* device, IAppView* view,
                              vexo::IUiDispatcher* dispatcher, QWidget* parent);

}  // namespace zem

// What the application object needs of the main window while it starts the
// program and switches databases. The program's frame implements it over
// CMainFrame; tests record the calls.
#pragma once

#include <memory>
#include <string>

#include "zem/ui/menu_translation.h"

namespace zem {

class IAppFrame {
public:
    virtual ~IAppFrame() = default;
    // Creates the main frame (menu 552, hidden); false ends the start-up.
    virtual bool CreateMainFrame() = 0;
    // The dialog bars' controls; the motor bar starts hidden.
    virtual void InitBars() = 0;
    // The menu and the main bar translated, the tree image lists made and
    // the menu items with placeholders collected into the application's list.
    virtual void TranslateFrame() = 0;
    virtual void ShowMainWindow() = 0;
    // The normal close of the main window.
    virtual void CloseMainWindow() = 0;
    // Shows or hides the motor bar (with a delayed layout).
    virtual void ShowMotorBar(bool show) = 0;
    // The print dialog over the application's printer, landscape; true when accepted.
    virtual bool PrintSetup() = 0;
    // The main window's caption, as the display sets it (the shown project and session).
    virtual void SetMainWindowTitle(const std::string& /*title*/) {}
    // The collected menu items texted anew (their placeholders changed).
    virtual void RetranslateMenuEntries() {}
    // The main window's menu bar; null when there is none.
    virtual std::unique_ptr<IMenuModel> MainMenu() { return nullptr; }
};

}  // namespace zem

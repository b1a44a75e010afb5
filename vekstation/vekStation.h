// The program block of vekStation: its windows, the link to ZEM, the start
// (normal at the top left, or minimised without taking the focus) and the
// orderly end on closing the main window, SIGTERM or SIGINT.
#pragma once

#include <memory>
#include <string>

#include "platform/qt/timer_host.h"
#include "vekstation/vek/MyRegistry.h"

class QWidget;

namespace vexo {
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TInterprocessCom;
class TdlgSetComPort;
class TfrmMain;
class TfrmTraceView;

// "--minimized" among the arguments (others are ignored).
bool MinimizedArgument(int argc, char** argv);
// Shows the main window: minimised without activating it, or normally.
void ShowMainWindow(QWidget& window, bool minimized);

class TVekStationProgram {
public:
    // Creates the settings object and the forms (none shown). The dispatcher
    // and the prompt outlive the program.
    TVekStationProgram(vexo::IUiDispatcher& ui, vexo::IUserPrompt& prompt);
    // End(), then the forms.
    ~TVekStationProgram();

    // Registers the control module of the program folder where its class
    // entries are missing or name another file, creates the link to ZEM and
    // shows the main window; 0. When a control cannot be created: the error
    // box, no window, and 1.
    int Start(bool minimized);
    // The orderly end: ZEM's calls are cut off, the main form frees its
    // controller and press, then the link to ZEM goes (ZEM sees it gone).
    void End();

    TfrmMain& Main() { return *main_; }
    TInterprocessCom* Ipc() { return ipc_.get(); }

private:
    vexo::IUiDispatcher& ui_;
    vexo::IUserPrompt& prompt_;
    TMyRegistry settings_;
    vexo::qt::QtTimerHost timers_;
    std::unique_ptr<TdlgSetComPort> portDialog_;
    std::unique_ptr<QWidget> info_;
    std::unique_ptr<TfrmTraceView> trace_;
    std::unique_ptr<QWidget> curves_;
    std::unique_ptr<TfrmMain> main_;
    std::unique_ptr<TInterprocessCom> ipc_;
};

// The whole program: application object, program, signals, message loop.
int RunVekStation(int argc, char** argv);

}  // namespace vek

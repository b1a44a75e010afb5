// Terminal window: a plain serial terminal to a press in its terminal mode.
// While shown it holds the press's port open with its own serial component:
// typed characters go out one by one as Windows-1252 bytes, received text is
// shown in the view. Hiding sends ESC to the press and expects an ACK back;
// 100 ms later the port is closed, after "No Response from vek Device" when
// none came. A script pane (editor and tool bar) can be shown below the view.
#pragma once

#include <QDialog>
#include <QPrinter>
#include <string>

#include "vekstation/vek/uPruComport.h"

class QAction;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace vexo {
class IFileChooser;
class ITimerHost;
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TfrmTerminal : public QDialog {
    Q_OBJECT
public:
    // The component's posted calls run through `dispatcher`; its receive
    // timer and Timer1 are timers of `timers`. All four must outlive the window.
    TfrmTerminal(vexo::IUiDispatcher& dispatcher, vexo::ITimerHost& timers, vexo::IUserPrompt& prompt,
                 vexo::IFileChooser& files, QWidget* parent = nullptr);
    ~TfrmTerminal() override;

    // The press's port number, for the next showing.
    void SetPort(int port);
    int PortNumber() const { return port_; }
    // Opens or closes the port when its state differs.
    void SetConnected(bool connected);
    bool Connected() const { return connected_; }
    bool Acknowledged() const { return acknowledged_; }
    const std::string& FileName() const { return fileName_; }
    // The printer that "P&rint Setup..." and "&Print" use.
    QPrinter& Printer() { return printer_; }

    // Menu items and the script tool bar's handlers.
    void FileNewItemClick();
    void FileOpenItemClick();
    void FileSaveItemClick();
    void FileSaveAsItemClick();
    void FilePrintItemClick();
    void FilePrintSetupItemClick();
    void FileExitItemClick();
    void ScriptOnClick();
    void tbScriptResetClick();
    void ToolButton1Click();

    static constexpr int kTimer1 = 2;  // the component's receive timer is 1

    TPruComPort CommCtrl;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QPlainTextEdit* reTerminal = nullptr;
    QToolBar* tbScript = nullptr;
    QAction* tbOpenFile = nullptr;
    QAction* tbSaveScriptfile = nullptr;
    QAction* tbScriptReset = nullptr;
    QAction* tbScriptSingleStep = nullptr;
    QAction* tbScriptRun = nullptr;
    QPlainTextEdit* reScript = nullptr;
    QStatusBar* StatusLine = nullptr;
    QAction* FileNewItem = nullptr;
    QAction* FileOpenItem = nullptr;
    QAction* FileSaveItem = nullptr;
    QAction* FileSaveAsItem = nullptr;
    QAction* FilePrintItem = nullptr;
    QAction* FilePrintSetupItem = nullptr;
    QAction* FileExitItem = nullptr;
    QAction* ScriptOn = nullptr;
    QAction* HelpAboutItem = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormHide();
    bool reTerminalKeyPress(const QString& text);
    void CommCtrlDataAvailable(TPruComPort* sender);
    void Timer1Timer();
    void ShowError(const std::string& text);

    vexo::ITimerHost& timers_;
    vexo::IUserPrompt& prompt_;
    vexo::IFileChooser& files_;
    QPrinter printer_;
    bool connected_ = false;
    int scriptLine_ = 0;
    std::string fileName_;
    int port_ = 0;
    bool acknowledged_ = false;
    bool localEcho_ = true;
};

}  // namespace vek

/*
 * Runs the program from start to end: it sets up the application, the program objects and the
 * window adapters, lets CZEMApp start, enters the event loop and takes everything down again.
 * CZEMApp drives the main window through QtAppFrame, and creating that window fires a callback
 * which builds MainView. SIGTERM and SIGINT arrive through a pipe as ordinary events, end open
 * modal dialogs and then close the main window. The result is 1 when InitInstance fails, otherwise
 * the loop's result, or 0 if the loop was not entered.
 */
#include "zem/app/qt/run_zem.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/debug_sink.h"
#include "platform/program_folder.h"
#include "platform/qt/application.h"
#include "platform/qt/timer_host.h"
#include "platform/qt/ui_dispatcher.h"
#include "zem/app/app_frame.h"
#include "zem/app/program_objects.h"
#include "zem/app/qt/calibration_window.h"
#include "zem/app/qt/command_actions.h"
#include "zem/app/qt/command_windows.h"
#include "zem/app/qt/dialog_bars_qt.h"
#include "zem/app/qt/language_change_host.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/app/qt/splash_window.h"
#include "zem/app/qt/wait_cursor_qt.h"
#include "zem/app/qt/zem_view_widget.h"
#include "zem/app/zem_view.h"
#include "zem/charts/qt/report_printer.h"
#include "zem/charts/report_output.h"
#include "zem/ui/command_ids.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/message_dialog.h"
#include "zem/ui/qt/picture_decoder.h"
#include "zem/ui/qt/qt_translation.h"
#include "zem/ui/qt/tree_image_lists.h"

namespace zem {

namespace {

// Read end, then write end; -1 means that there is no pipe, which the teardown tests. It is global
// because a signal handler receives no context.
int g_signalPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions, and write is one. The pipe does not block:
// if it is full the byte is lost, but the unread ones already wake the notifier.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The main window as the application object drives it.
class QtAppFrame final : public IAppFrame {
public:
    explicit QtAppFrame(CZEMApp& app) : app_(app) {}

    bool CreateMainFrame() override {
        frame_ = std::make_unique<qt::CMainFrame>();
        // RunZem's callback builds the main view here, when the frame is complete but the
        // application's own commands are not yet connected.
        if (onCreated_) onCreated_(frame_.get());
        Connect(kCmdProjectNew, [this] { app_.OnProjectNew(); });
        Connect(kCmdProjectOpen, [this] { app_.OnProjectOpen(); });
        Connect(kCmdViewExternalDatabase, [this] { app_.OnViewExternalDatabase(); });
        Connect(kCmdCloseExternalDatabase, [this] { app_.OnCloseExternalDatabase(); });
        Connect(kCmdPrintSetup, [this] { app_.OnFilePrintSetup(); });
        Connect(kCmdAbout, [this] { app_.OnAppAbout(); });
        return true;
    }
    void InitBars() override {
        bars_ = std::make_unique<qt::CQtDialogBars>(frame_.get(), &app_);
        // The application holds a plain pointer to the bars, which Destroy clears before they go.
        app_.m_dialogBars = bars_.get();
        bars_->InitControls();
    }
    void TranslateFrame() override {
        qt::QtMenuModel menu(frame_->menuBar());
        g_languageStore.TranslateMenu(&menu, 0);
        qt::QtWindowModel bar(frame_->CurveBar());
        g_languageStore.TranslateChildren(&bar);
        qt::CreateTreeImageLists();
        // RetranslateMenuEntries works from the entries collected here, so a later change of
        // language depends on this call having run.
        g_languageStore.CollectMenuEntries(&menu, app_.m_menuTextEntries, nullptr, 0);
    }
    void RetranslateMenuEntries() override {
        if (!frame_) return;
        qt::QtMenuModel menu(frame_->menuBar());
        g_languageStore.RetranslateMenuEntries(&menu, app_.m_menuTextEntries);
    }
    void ShowMainWindow() override {
        if (frame_) frame_->show();
    }
    void CloseMainWindow() override {
        // Set even when there is no frame, so that RunZem does not enter the event loop after a
        // close during the start-up. A close by the user leaves the flag alone and is noticed by
        // the window no longer being visible.
        closed_ = true;
        if (frame_) frame_->close();
    }
    void SetMainWindowTitle(const std::string& title) override {
        if (frame_) frame_->setWindowTitle(QString::fromUtf8(title.c_str()));
    }
    void ShowMotorBar(bool show) override {
        if (frame_ && frame_->MotorBar()) frame_->MotorBar()->setVisible(show);
    }
    bool PrintSetup() override {
        return qt::RunPrintSetupDialog(printer_, frame_.get(), !QPrinterInfo::availablePrinters().isEmpty(),
                                       vexo::ProgramFolder() + "/" + kPrintDocumentName + ".pdf");
    }

    std::unique_ptr<IMenuModel> MainMenu() override {
        if (!frame_) return nullptr;
        return std::make_unique<qt::QtMenuModel>(frame_->menuBar());
    }

    qt::CMainFrame* Frame() const { return frame_.get(); }
    // The printer that the print setup chooses; the report print-out goes to it.
    QPrinter& Printer() { return printer_; }
    void OnCreated(std::function<void(QWidget*)> callback) { onCreated_ = std::move(callback); }
    bool Closed() const { return closed_; }
    void Destroy() {
        // The pointer is cleared only if it still names these bars. The bars then go before the
        // frame they were built on.
        if (app_.m_dialogBars == bars_.get()) app_.m_dialogBars = nullptr;
        bars_.reset();
        frame_.reset();
    }

private:
    template <typename F>
    void Connect(int id, F handler) {
        // A command id without an action is skipped. The connection has no receiver object and
        // lasts as long as the action; the handlers use this object, which owns the frame and so
        // outlives it.
        if (QAction* action = frame_->Action(id)) QObject::connect(action, &QAction::triggered, handler);
    }

    CZEMApp& app_;
    std::unique_ptr<qt::CMainFrame> frame_;
    std::unique_ptr<qt::CQtDialogBars> bars_;
    QPrinter printer_;
    std::function<void(QWidget*)> onCreated_;
    bool closed_ = false;
};

// The main view in the child frame's area, made with the main window and
// gone before it: its timers, its dispatcher, its chart windows beside the
// main window and the frame's command actions bound to it.
struct MainView {
    MainView(CZEMApp& app, qt::CMainFrame& frame)
        : windows(&frame),
          widget(new qt::CZEMViewWidget),
          view(&app, &timers, &dispatcher, widget, qt::MessageWindowFactory(&frame)),
          language(frame, view, g_languageStore) {
        widget->SetView(&view);
        view.SetLanguageChangeHost(&language);
        // 32128 on a ZEM7200: its calibration and service dialog.
        view.SetCalibrationWindowFactory([window = &frame](CDisplay& display, CHardware& device) {
            return CreateCalibrationWindow(display, device, window);
        });
        view.SetWindowFactory(&windows);
        // From here on the view area is the widget's parent and deletes it.
        frame.ViewArea()->SetView(widget);
        frame.SetFrameView(&view);
        // The view starts with the area's present size; later changes reach it through the view
        // area's resize event.
        view.OnCreate(frame.ViewArea()->width(), frame.ViewArea()->height());
        actions = std::make_unique<qt::CCommandActions>(frame, view);
        const ProgramObjects* objects = CurrentProgramObjects();
        qt::BindCommandWindows(view, &frame, &dispatcher, objects ? objects->plotCaptions.get() : nullptr);
    }
    ~MainView() {
        // The language host is declared after the view and so destroyed before it, which is why
        // the view has to let go of it first. The widget belongs to the view area and outlives
        // this struct, so its pointer to the view is cleared as well.
        view.SetLanguageChangeHost(nullptr);
        actions.reset();
        widget->SetView(nullptr);
    }
    // Members are built in this order and destroyed in reverse. The timers, dispatcher and widget
    // must stay above the view, which takes pointers to them in its constructor.
    vexo::qt::QtTimerHost timers;
    vexo::qt::QtUiDispatcher dispatcher;
    qt::CViewWindowFactory windows;
    qt::CZEMViewWidget* widget;  // owned by the view area
    CZEMView view;
    qt::CFrameLanguageHost language;
    std::unique_ptr<qt::CCommandActions> actions;
    std::unique_ptr<qt::QtReportPrinter> printer;
};

std::function<void()>& StartHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void SetRunZemStartHook(std::function<void()> hook) { StartHook() = std::move(hook); }

int RunZem(int argc, char** argv) {
    // QApplication keeps a reference to argc for its whole life, so the count is held in static
    // storage.
    static int s_argc;
    s_argc = argc;
    auto application = vexo::qt::CreateApplication(s_argc, argv);
    qt::QtWaitCursor waitCursor;
    SetWaitCursor(&waitCursor);

    // SIGTERM and SIGINT reach the UI thread through a pipe.
    struct sigaction oldTerm {
    }, oldInt{};
    std::unique_ptr<QSocketNotifier> notifier;
    bool quitAsked = false;
    // O_NONBLOCK keeps the handler from hanging and lets the read loop end on an empty pipe;
    // O_CLOEXEC keeps both ends out of programs started with exec. SA_RESTART below resumes many
    // interrupted system calls instead of failing them.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &oldTerm);
        ::sigaction(SIGINT, &action, &oldInt);
        // A signal that arrives before the notifier exists is not lost, as its byte waits in the
        // pipe.
        notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    } else {
        vexo::DebugOutput("zem: no signal pipe, SIGTERM ends the program at once\n");
    }

    ProgramObjects& objects = StartProgramObjects();
    InitGdiPlus();
    qt::InstallPictureDecoder();
    CZEMApp& app = *objects.app;
    qt::InstallConversionProgressSplash();
    auto splash = std::make_unique<qt::CSplashWindow>();
    QtAppFrame frame(app);
    qt::RegisterDialogViews();
    qt::CQtDialogHost dialogHost;
    SetDialogHost(&dialogHost);
    std::unique_ptr<MainView> mainView;
    // Only stored here and run from CreateMainFrame. The dialog host gets its parent first, so a
    // dialog opened while the view is built already belongs to the window.
    frame.OnCreated([&](QWidget* window) {
        dialogHost.SetParent(window);
        mainView = std::make_unique<MainView>(app, *static_cast<qt::CMainFrame*>(window));
        mainView->printer = std::make_unique<qt::QtReportPrinter>(frame.Printer());
        mainView->view.SetReportPrinter(mainView->printer.get());
    });
    app.m_splash = splash.get();
    app.m_frame = &frame;
    app.m_fileChooser = &application->FileChooser();

    // The main window's own close (the view's shutdown), once every modal run
    // that the signal ended has returned: a shutdown inside a dialog's loop
    // would take the project from under the code that opened the dialog.
    bool inMainLoop = false;
    // Declared apart from its assignment so that the lambda can pass itself to the timer.
    std::function<void()> closeWhenUnwound;
    closeWhenUnwound = [&] {
        if (!inMainLoop) return;  // during the start-up the end follows InitInstance
        // The main loop alone is level 1, and a dialog run inside it makes 2. While the level is
        // higher, the check is repeated every 20 ms until the dialog's caller has returned.
        if (QThread::currentThread()->loopLevel() > 1) {
            QTimer::singleShot(20, closeWhenUnwound);
            return;
        }
        if (frame.Frame() && frame.Frame()->isVisible()) frame.Frame()->close();
    };

    if (notifier) {
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
            char buffer[16];
            // Empties the pipe, so several signals in a row count as one request.
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            quitAsked = true;
            // A save dialog ended now keeps the measured curves for the end's commit.
            if (mainView) mainView->view.EndBySignal();
            // A modal dialog (the projects dialog of the start-up) ends as cancelled.
            for (int i = 0; i < 16; ++i) {
                // Each pass takes the modal widget now active, so nested dialogs end from the
                // innermost outwards. The limit of 16 keeps a dialog that opens another on cancel
                // from holding the loop forever.
                auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!modal) break;
                modal->reject();
                modal->hide();
            }
            // The main window's own close: the view's shutdown, then the end of the loop.
            closeWhenUnwound();
        });
    }

    // The hook runs with the application wired up but before InitInstance, so there is no main
    // window yet.
    if (StartHook()) StartHook()();
    int result = 0;
    // Dialogs of the start-up run their own loops, so a signal may already have been handled by
    // now. closeWhenUnwound did nothing then because inMainLoop was false, and quitAsked carries
    // the request to this point.
    if (!app.InitInstance()) {
        result = 1;
    } else if (!frame.Closed() && frame.Frame() && frame.Frame()->isVisible()) {
        if (quitAsked) {
            // A signal during the start-up: the same orderly end.
            frame.Frame()->close();
        } else {
            inMainLoop = true;
            result = application->exec();
            inMainLoop = false;
        }
    }

    // The main view goes first because it refers to the frame. The application's pointers to
    // objects of this function are cleared before those are destroyed, and the program objects
    // stop only after the frame, which holds a reference to the application.
    mainView.reset();
    SetDialogHost(nullptr);
    app.m_frame = nullptr;
    app.m_splash = nullptr;
    app.m_fileChooser = nullptr;
    frame.Destroy();
    splash.reset();
    StopProgramObjects();
    ShutdownGdiPlus();
    // The notifier goes before its descriptor is closed, and the old handlers return before the
    // pipe closes, so that OnSignal cannot write to a closed descriptor.
    notifier.reset();
    if (g_signalPipe[0] >= 0) {
        ::sigaction(SIGTERM, &oldTerm, nullptr);
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    SetWaitCursor(nullptr);
    return result;
}

}  // namespace zem

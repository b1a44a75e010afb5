/*
 * Builds the forms, ties them to the ZEM link, runs the message loop and takes everything down
 * again. RunVekStation sets up the application object and the prompt, then constructs the program
 * and starts it; the loop runs only if the start returned 0. Calls from the link reach the main
 * form's model, and measured values go back through the form's SendValue. Both directions use raw
 * pointers, so End has to cut them before the link or the form is freed.
 */
#include "vekstation/vekStation.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "nexolink/host/module_registration.h"
#include "platform/program_folder.h"
#include "platform/qt/application.h"
#include "platform/qt/user_prompt.h"
#include "platform/settings.h"
#include "platform/user_prompt.h"
#include "vekstation/Info.h"
#include "vekstation/MainForm.h"
#include "vekstation/QmvCurves.h"
#include "vekstation/TraceView.h"
#include "vekstation/dlgSetComPort.h"
#include "vekstation/vek/uInterProcessCom.h"
#include "vekstation/vek/uTrace.h"

namespace vek {

bool MinimizedArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--minimized") == 0) return true;
    return false;
}

void ShowMainWindow(QWidget& window, bool minimized) {
    if (minimized) {
        // Set before show(), so that they already hold when the window first appears.
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.setWindowState(Qt::WindowMinimized);
    } else {
        window.move(0, 0);
    }
    window.show();
}

TVekStationProgram::TVekStationProgram(vexo::IUiDispatcher& ui, vexo::IUserPrompt& prompt)
    : ui_(ui), prompt_(prompt), settings_(&prompt) {
    GlobalTrace();
    portDialog_ = std::make_unique<TdlgSetComPort>(settings_);
    main_ = std::make_unique<TfrmMain>(*portDialog_, settings_, ui_, timers_, &prompt_);
    info_ = std::make_unique<TfrmInfo>();
    trace_ = std::make_unique<TfrmTraceView>();
    TfrmMain* main = main_.get();
    // The curves window gets a function instead of a press pointer, so each call yields the press
    // the model holds at that moment.
    auto curves = std::make_unique<TfrmQmvCurves>([main] { return main->Model().Press(); }, &prompt_);
    // Set before the move, because curves_ knows the window only as a QWidget.
    curves->CentreOn = main;
    curves_ = std::move(curves);
    main_->InfoWindow = info_.get();
    main_->TraceWindow = trace_.get();
    main_->QmvCurvesWindow = curves_.get();
}

TVekStationProgram::~TVekStationProgram() {
    End();
    // The main form goes first, while the windows, settings and timers it was given still exist.
    main_.reset();
}

int TVekStationProgram::Start(bool minimized) {
    // A settings folder that others can change is not used; the user learns why.
    if (const std::string message = vexo::SettingsProblemMessage("vekStation"); !message.empty())
        prompt_.MessageBox(message, "Error", vexo::MB_OK | vexo::MB_ICONERROR);
    // Where zem never ran, nobody has registered the control module yet.
    nexolink::RegisterModuleOfFolder(vexo::ProgramFolder());
    try {
        ipc_ = std::make_unique<TInterprocessCom>(ui_, &prompt_);
    } catch (const EIpcCreateFailed& e) {
        // Leaves before any window is shown; the value returned becomes the exit status.
        return ReportCreateFailure(e, &prompt_);
    }
    TfrmMain* main = main_.get();
    ipc_->OnStartSeries = [main] { main->Model().StartQmvDataSeries(); };
    ipc_->OnStopSeries = [main] { main->Model().StopQmvDataSeries(); };
    ipc_->OnConnectedChanged = [main](bool on) { main->Model().ShowIpcState(on); };
    // The handler above hears of later changes only, so the present state is passed on once here.
    main->Model().ShowIpcState(ipc_->Connected());
    TInterprocessCom* ipc = ipc_.get();
    main->QmvData().SendValue = [ipc](int32_t value) { ipc->SendValue(value); };
    ShowMainWindow(*main_, minimized);
    return 0;
}

// Runs twice in a normal run: after the message loop and again from the destructor. The second
// time ipc_ is already null, but the model's Close() is called again.
void TVekStationProgram::End() {
    if (ipc_) {
        ipc_->OnStartSeries = nullptr;
        ipc_->OnStopSeries = nullptr;
        ipc_->OnConnectedChanged = nullptr;
    }
    if (main_) {
        // This function holds a raw pointer to the link, so it is dropped before ipc_ is reset.
        main_->QmvData().SendValue = nullptr;
        main_->Model().Close();
    }
    ipc_.reset();
}

namespace {

int gSignalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions. write() is one, so the handler just
// passes a byte on and the window is closed later from the message loop. A failed write on a full
// pipe loses nothing, since unread bytes already wait there.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// The program-wide prompt: every box's text also goes to standard error;
// on the offscreen platform, where nobody can answer, the box is not shown
// and its default answer is taken.
class TProgramPrompt final : public vexo::IUserPrompt {
public:
    explicit TProgramPrompt(vexo::IUserPrompt& boxes) : boxes_(boxes) {}
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        if (QGuiApplication::platformName() == "offscreen")
            return vexo::qt::AnswerFor(QMessageBox::NoButton, vexo::qt::MessageBoxLayoutFor(flags));
        return boxes_.MessageBox(text, caption, flags);
    }

private:
    vexo::IUserPrompt& boxes_;
};

}  // namespace

int RunVekStation(int argc, char** argv) {
    auto app = vexo::qt::CreateApplication(argc, argv);
    TProgramPrompt prompt(app->Prompt());
    vexo::SetUserPrompt(&prompt);
    int status = 0;
    {
        // The inner block destroys the program while the prompt is still registered and alive.
        TVekStationProgram program(app->Dispatcher(), prompt);
        status = program.Start(MinimizedArgument(argc, argv));
        if (status == 0) {
            // SIGTERM and SIGINT close the main window: the orderly end.
            std::unique_ptr<QSocketNotifier> notifier;
            // Non-blocking, so that the read loop below ends once the pipe is empty and the
            // handler cannot hang on a full one. The handlers are installed only if the pipe
            // exists; otherwise the signals keep their former action.
            if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
                notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
                TfrmMain* main = &program.Main();
                QObject::connect(notifier.get(), &QSocketNotifier::activated, main, [main] {
                    char buffer[16];
                    while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
                    }
                    main->close();
                });
                struct sigaction sa {};
                sa.sa_handler = OnSignal;
                sigemptyset(&sa.sa_mask);
                sa.sa_flags = SA_RESTART;
                ::sigaction(SIGTERM, &sa, nullptr);
                ::sigaction(SIGINT, &sa, nullptr);
            }
            status = app->exec();
            program.End();
        }
    }
    vexo::SetUserPrompt(nullptr);
    return status;
}

}  // namespace vek

// The press controller: a thread of its own that carries out the control
// commands of the user interface (the start variants and the software RCS
// switch) on the press, and turns the press's messages into status lights,
// error boxes and calls of the function pages' hooks.
//
// Threads:
// - The press link's listener runs the press event handlers. They only post
//   their status light to the main thread and push the event; they never
//   wait, so the listener keeps reading replies while the main thread itself
//   waits for one (a page button, FC_RESET).
// - The controller thread pops one message per pass and sleeps 10 ms on the
//   program clock after every pass. It runs the start and ready hooks itself
//   and hands the panel calls, the result hook, the error box and the error
//   hook to the main thread through the dispatcher, waiting for each; it
//   never holds the press's command lock while it waits. A hook that runs on
//   the controller thread must not wait for the main thread while it holds
//   the press's command lock either.
// - The main thread and any other thread queue commands. The main thread
//   also hands the controller press work that waits for the press (the
//   press initialisation's exchanges) and keeps serving its own events
//   until that work has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vekstation/vek/QMsg.h"

namespace vexo {
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TVekController;
class TVekPanel;
class TvekFunctionsPress;

// Control commands (TMsg::Type).
enum TVekControlCmd : uint8_t {
    kCmdVekStart = 0,
    kCmdVekStartExt = 1,
    kCmdVekStart1 = 2,
    kCmdVekStart2 = 3,
    kCmdVekStart7 = 4,
    kCmdRcsSraOn = 5,
    kCmdRcsSraOff = 6,
};

// Press events (TMsg::Event).
enum TVekControlEvent : uint8_t {
    kEvtError = 0,
    kEvtWarning = 1,
    kEvtReady = 2,
    kEvtQuality1 = 3,
    kEvtQuality2 = 4,
    kEvtQuality3 = 5,
};

// Press work handed to the controller thread, and its end.
class TVekJob {
public:
    explicit TVekJob(std::function<void()> work) : work_(std::move(work)) {}
    // Any thread: the work has run (or was dropped with its controller).
    bool Done() const;
    // Blocks until Done().
    void Wait();
    // After Done(): rethrows what the work threw; a dropped job throws a
    // runtime_error.
    void Rethrow() const;

private:
    friend class TVekController;
    void Run();
    void Drop();
    void Finish(std::exception_ptr error);

    std::function<void()> work_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::exception_ptr error_;
};

// A page hook, called with the controller as its sender.
using TControllerHook = std::function<void(TVekController* sender)>;

class TVekController {
public:
    // The thread starts at once with an empty queue. The panel (may be null)
    // and the dispatcher are not owned and must outlive the controller; the
    // prompt shows the error boxes (the program-wide one when null).
    TVekController(TVekPanel* panel, vexo::IUiDispatcher& ui, vexo::IUserPrompt* prompt = nullptr);
    // Stops the loop and waits for it (at most one handling and one sleep);
    // a main-thread call it is waiting for is given up. Unhooks the press,
    // which must still exist.
    ~TVekController();
    TVekController(const TVekController&) = delete;
    TVekController& operator=(const TVekController&) = delete;

    // Stores the press (not owned) and sets its ERROR, WARNING, READY,
    // QUALITY_1..3 and TRIGGER_1..2 handlers; those of a press set before
    // are cleared.
    void SetPress(TvekFunctionsPress* press);
    TvekFunctionsPress* Press() const { return press_.load(); }

    // Any thread: one trace line to the global trace and one queued command.
    void cmdVekStart();
    void cmdVekStartExt(uint16_t crimpSet);
    void cmdVekStart1();
    void cmdVekStart2();
    void cmdVekStart7();
    void cmdRcsSraOn();
    void cmdRcsSraOff();

    // Any thread: queues the work to run on the controller thread between two
    // messages. When it has run, an empty call is posted to the main thread,
    // so that a main thread waiting for events sees the end at once.
    std::shared_ptr<TVekJob> Queue(std::function<void()> work);

    // Registering replaces the hook of that kind; an empty one removes it.
    void SetReadyHook(TControllerHook hook);
    void SetStartHook(TControllerHook hook);
    void SetResultHook(TControllerHook hook);
    void SetErrorHook(TControllerHook hook);

    // Main thread: a modal error box with the error text and an OK button;
    // ShowErrorAndNotify then calls the error hook.
    void ShowError();
    void ShowErrorAndNotify();

    std::string ErrorText() const;
    bool StartPending() const { return startPending_.load(); }
    // Messages waiting in the queue.
    size_t Queued() const;

private:
    struct Shared;
    struct MainCall;
    enum class HookKind { Ready, Start, Result, Error };

    void Push(const TMsg& msg, const char* traceText);
    void Execute();
    void Handle(const TMsg& msg);
    void HandleCommand(const TMsg& msg);
    void HandleEvent(const TMsg& msg);
    // Shows the error text and calls the error hook on the main thread;
    // false when the controller is stopping.
    bool Fail(const std::string& text);
    // Runs fn on the main thread and waits for it; rethrows what fn threw.
    void OnMain(std::function<void()> fn);
    TvekFunctionsPress& RequirePress();
    TControllerHook Hook(HookKind kind) const;
    void SetHook(HookKind kind, TControllerHook hook);
    void Unhook(TvekFunctionsPress* press);

    std::shared_ptr<Shared> shared_;
    vexo::IUiDispatcher& ui_;
    vexo::IUserPrompt* prompt_;
    std::atomic<TvekFunctionsPress*> press_{nullptr};
    std::atomic<bool> startPending_{false};

    mutable std::mutex mutex_;  // error text, hooks, the call waited for
    std::string errorText_;
    TControllerHook readyHook_, startHook_, resultHook_, errorHook_;
    std::shared_ptr<MainCall> waiting_;
    bool stopping_ = false;

    std::thread thread_;
};

}  // namespace vek

#include "vekstation/vek/uVekController.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/clock.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vek/VekPanelModel.h"
#include "vekstation/vek/uTrace.h"

namespace vek {

namespace {

constexpr uint64_t kIdleMs = 10;

// Thrown inside the loop when the controller is destroyed while it waits
// for the main thread.
struct Stopped {};

// The press events the controller handles: the panel call posted to the main
// thread and the event queued (none where the table has none).
struct EventRoute {
    VekEvent event;
    void (TVekPanel::*light)();
    int queued;
};
constexpr EventRoute kRoutes[] = {
    {VekEvent::OnError, &TVekPanel::ErrorOn, kEvtError},
    {VekEvent::OnWarning, &TVekPanel::WarningOn, kEvtWarning},
    {VekEvent::OnReady, nullptr, kEvtReady},
    {VekEvent::OnQuality1, &TVekPanel::PassOn, kEvtQuality1},
    {VekEvent::OnQuality2, &TVekPanel::BadOn, kEvtQuality2},
    {VekEvent::OnQuality3, &TVekPanel::StopOn, kEvtQuality3},
    {VekEvent::OnTrigger1, &TVekPanel::Trig1On, -1},
    {VekEvent::OnTrigger2, &TVekPanel::Trig2On, -1},
};

}  // namespace

// What the press event handlers reach. They may still run on the listener
// after the controller is gone; then they only fill a queue nobody reads,
// and their panel calls find `alive` false on the main thread.
struct TVekController::Shared {
    TMsgQueue queue;
    TVekPanel* panel = nullptr;
    vexo::IUiDispatcher* ui = nullptr;
    std::atomic<bool> alive{true};
};

// One call handed to the main thread.
struct TVekController::MainCall {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool cancelled = false;
    std::exception_ptr error;
};

// ---------------------------------------------------------------- jobs

bool TVekJob::Done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void TVekJob::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
}

void TVekJob::Rethrow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_) std::rethrow_exception(error_);
}

void TVekJob::Finish(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::move(error);
    done_ = true;
    cv_.notify_all();
}

void TVekJob::Run() {
    std::exception_ptr error;
    try {
        if (work_) work_();
    } catch (...) {
        error = std::current_exception();
    }
    work_ = nullptr;
    Finish(std::move(error));
}

void TVekJob::Drop() {
    work_ = nullptr;
    Finish(std::make_exception_ptr(std::runtime_error("press controller stopped")));
}

// ---------------------------------------------------------------- controller

TVekController::TVekController(TVekPanel* panel, vexo::IUiDispatcher& ui, vexo::IUserPrompt* prompt)
    : shared_(std::make_shared<Shared>()), ui_(ui), prompt_(prompt) {
    shared_->panel = panel;
    shared_->ui = &ui;
    thread_ = std::thread(&TVekController::Execute, this);
}

TVekController::~TVekController() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (waiting_) {
            std::lock_guard<std::mutex> callLock(waiting_->mutex);
            waiting_->cancelled = true;
            waiting_->cv.notify_all();
        }
    }
    if (thread_.joinable()) thread_.join();
    Unhook(press_.exchange(nullptr));
    shared_->alive = false;
    // Work that never ran ends as dropped; its waiter is woken.
    bool dropped = false;
    while (const std::optional<TMsg> msg = shared_->queue.Pop())
        if (msg->Job) {
            msg->Job->Drop();
            dropped = true;
        }
    if (dropped) ui_.Post([] {});
}

void TVekController::Unhook(TvekFunctionsPress* press) {
    if (!press) return;
    for (const EventRoute& route : kRoutes) press->SetEvent(route.event, {});
}

void TVekController::SetPress(TvekFunctionsPress* press) {
    Unhook(press_.exchange(press));
    if (!press) return;
    for (const EventRoute& route : kRoutes) {
        std::weak_ptr<Shared> weak = shared_;
        press->SetEvent(route.event, [weak, route](void*) {
            const std::shared_ptr<Shared> s = weak.lock();
            if (!s) return;
            // The light is posted before the event is queued, so it shows
            // before any main-thread call the controller makes for the event.
            if (route.light && s->panel) {
                s->ui->Post([s, light = route.light] {
                    if (s->alive) (s->panel->*light)();
                });
            }
            if (route.queued >= 0) s->queue.Push(TMsg::PressEvent(static_cast<uint8_t>(route.queued)));
        });
    }
}

// ---------------------------------------------------------------- commands

void TVekController::Push(const TMsg& msg, const char* traceText) {
    GlobalTrace().Add(traceText);
    shared_->queue.Push(msg);
}

void TVekController::cmdVekStart() { Push(TMsg::Command(kCmdVekStart), " TVekController.cmdVekStart"); }
void TVekController::cmdVekStartExt(uint16_t crimpSet) {
    Push(TMsg::Command(kCmdVekStartExt, crimpSet), " TVekController.cmdVekStartExt");
}
void TVekController::cmdVekStart1() { Push(TMsg::Command(kCmdVekStart1), " TVekController.cmdVekStart1"); }
void TVekController::cmdVekStart2() { Push(TMsg::Command(kCmdVekStart2), " TVekController.cmdVekStart2"); }
void TVekController::cmdVekStart7() { Push(TMsg::Command(kCmdVekStart7), " TVekController.cmdVekStart7"); }
void TVekController::cmdRcsSraOn() { Push(TMsg::Command(kCmdRcsSraOn), " TVekController.cmdRcsSraOn"); }
void TVekController::cmdRcsSraOff() { Push(TMsg::Command(kCmdRcsSraOff), " TVekController.cmdRcsSraOff"); }

std::shared_ptr<TVekJob> TVekController::Queue(std::function<void()> work) {
    auto job = std::make_shared<TVekJob>(std::move(work));
    shared_->queue.Push(TMsg::Work(job));
    return job;
}

size_t TVekController::Queued() const { return shared_->queue.Count(); }

// ---------------------------------------------------------------- hooks, errors

void TVekController::SetHook(HookKind kind, TControllerHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (kind) {
        case HookKind::Ready:
            readyHook_ = std::move(hook);
            break;
        case HookKind::Start:
            startHook_ = std::move(hook);
            break;
        case HookKind::Result:
            resultHook_ = std::move(hook);
            break;
        case HookKind::Error:
            errorHook_ = std::move(hook);
            break;
    }
}

TControllerHook TVekController::Hook(HookKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (kind) {
        case HookKind::Ready:
            return readyHook_;
        case HookKind::Start:
            return startHook_;
        case HookKind::Result:
            return resultHook_;
        case HookKind::Error:
            return errorHook_;
    }
    return {};
}

void TVekController::SetReadyHook(TControllerHook hook) { SetHook(HookKind::Ready, std::move(hook)); }
void TVekController::SetStartHook(TControllerHook hook) { SetHook(HookKind::Start, std::move(hook)); }
void TVekController::SetResultHook(TControllerHook hook) { SetHook(HookKind::Result, std::move(hook)); }
void TVekController::SetErrorHook(TControllerHook hook) { SetHook(HookKind::Error, std::move(hook)); }

std::string TVekController::ErrorText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errorText_;
}

void TVekController::ShowError() {
    vexo::IUserPrompt& prompt = prompt_ ? *prompt_ : vexo::UserPrompt();
    prompt.MessageBox(ErrorText(), "Error", vexo::MB_OK | vexo::MB_ICONERROR);
}

void TVekController::ShowErrorAndNotify() {
    ShowError();
    if (const TControllerHook hook = Hook(HookKind::Error)) hook(this);
}

// ---------------------------------------------------------------- thread

void TVekController::OnMain(std::function<void()> fn) {
    auto call = std::make_shared<MainCall>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) throw Stopped{};
        waiting_ = call;
    }
    ui_.Post([call, fn = std::move(fn)] {
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            if (call->cancelled) return;
        }
        try {
            fn();
        } catch (...) {
            call->error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(call->mutex);
        call->done = true;
        call->cv.notify_all();
    });
    bool done;
    {
        std::unique_lock<std::mutex> lock(call->mutex);
        call->cv.wait(lock, [&] { return call->done || call->cancelled; });
        done = call->done;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.reset();
    }
    if (!done) throw Stopped{};
    if (call->error) std::rethrow_exception(call->error);
}

TvekFunctionsPress& TVekController::RequirePress() {
    TvekFunctionsPress* press = press_.load();
    if (!press) throw EVekAssertion("Assertion failed: no press set", "uVekController");
    return *press;
}

void TVekController::Execute() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
        }
        if (const std::optional<TMsg> msg = shared_->queue.Pop()) {
            try {
                Handle(*msg);
            } catch (const Stopped&) {
                break;
            } catch (const std::exception& e) {
                if (!Fail(e.what())) break;
            } catch (...) {
                if (!Fail("unknown exception")) break;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
        }
        vexo::SystemClock().SleepMs(kIdleMs);
    }
}

bool TVekController::Fail(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errorText_ = text;
    }
    try {
        OnMain([this] { ShowErrorAndNotify(); });
    } catch (const Stopped&) {
        return false;
    } catch (const std::exception& e) {
        GlobalTrace().Add(std::string(" TVekController error hook: ") + e.what());
    } catch (...) {
        GlobalTrace().Add(" TVekController error hook: unknown exception");
    }
    return true;
}

void TVekController::Handle(const TMsg& msg) {
    if (msg.kind == TMsg::Kind::Work) {
        if (msg.Job) {
            msg.Job->Run();
            ui_.Post([] {});
        }
    } else if (msg.kind == TMsg::Kind::ControlCmd)
        HandleCommand(msg);
    else
        HandleEvent(msg);
}

void TVekController::HandleCommand(const TMsg& msg) {
    const std::shared_ptr<Shared> s = shared_;
    OnMain([s] {
        if (s->panel) s->panel->AllOff();
    });
    TvekFunctionsPress& press = RequirePress();
    auto startHook = [this] {
        if (const TControllerHook hook = Hook(HookKind::Start)) hook(this);
    };
    switch (msg.Type) {
        case kCmdVekStart:
            startHook();
            startPending_ = true;
            press.start();
            break;
        case kCmdVekStartExt:
            startHook();
            startPending_ = true;
            press.startExt(msg.Value);
            break;
        case kCmdVekStart1:
            startPending_ = false;
            GlobalTrace().Add("CmdStart1");
            press.start1();
            break;
        case kCmdVekStart2:
            startPending_ = false;
            press.start2();
            break;
        case kCmdVekStart7:
            startPending_ = false;
            press.start7();
            break;
        case kCmdRcsSraOn:
            press.rcsSra(true);
            break;
        case kCmdRcsSraOff:
            press.rcsSra(false);
            break;
        default:
            break;
    }
}

void TVekController::HandleEvent(const TMsg& msg) {
    if (msg.Event == kEvtReady) {
        TvekFunctionsPress& press = RequirePress();
        if (startPending_.exchange(false) && press.getQualityState() == 3) {
            OnMain([this] {
                if (const TControllerHook hook = Hook(HookKind::Result)) hook(this);
            });
        }
        const std::shared_ptr<Shared> s = shared_;
        OnMain([s] {
            if (s->panel) s->panel->ReadyOn();
        });
        if (const TControllerHook hook = Hook(HookKind::Ready)) hook(this);
    } else if (msg.Event == kEvtError) {
        TvekFunctionsPress& press = RequirePress();
        int number;
        try {
            number = press.getError();
        } catch (const std::exception&) {
            number = -1;
        }
        std::string text;
        if (number < 0)
            text = "Press: invalid error number";
        else if (press.ErrorInfo)
            text = "Press: " + press.ErrorInfo->getText(number);
        else
            text = "Press: " + FormatInt("ErrorNr: %d", number);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            errorText_ = text;
        }
        OnMain([this] { ShowErrorAndNotify(); });
    }
    // Warnings and quality results: their light was posted by the handler.
}

}  // namespace vek

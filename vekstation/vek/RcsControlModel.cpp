/*
 * Turns RCS signals from the press into LED states and drives SRA either from the check box or as
 * a timed pulse after a confirmation. Press handlers post to the main thread, where the LEDs, box
 * and timers are changed. Init must run before commands can go out; after Unbind the state still
 * changes, but no command is sent. SetSraOn and SetChecked call each other, and the equality test
 * in SetChecked ends that loop.
 */
#include "vekstation/vek/RcsControlModel.h"

#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

TRcsControl::TRcsControl(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers)
    : ui_(ui), timers_(timers), self_(std::make_shared<TRcsControl*>(this)) {}

TRcsControl::~TRcsControl() {
    // Posts still queued find no page; handlers left on the press post
    // nothing that reaches it.
    *self_ = nullptr;
    // The timer callbacks capture this, so neither timer may stay running once the object is gone.
    timers_.StopTimer(kTimRcsConfirmed);
    timers_.StopTimer(kTimRcsConfirmedPulse);
}

void TRcsControl::Changed() {
    if (OnChanged) OnChanged();
}

void TRcsControl::Init(TVekController* controller) {
    if (!controller) throw EVekAssertion("Assertion failed: no controller", "RcsControl");
    controller_ = controller;
    timers_.StopTimer(kTimRcsConfirmed);
    SetChecked(false);
    ledSRA.SetState(0);
    ledSRB.SetState(0);
    ledRcsConfirmed.SetState(0);
    LedRcsConfirmedPulse.SetState(0);
    LedRcsConfirmedPulse.SetOnColor(clYellow);
    if (TvekFunctionsPress* press = controller->Press()) {
        const std::weak_ptr<TRcsControl*> weak = self_;
        vexo::IUiDispatcher* ui = &ui_;
        // Wraps a plain function into a handler that only queues it. The handler captures the weak
        // pointer and the dispatcher, not this, and the page is looked up when the post runs, so a
        // late event finds either a live page or nothing.
        auto post = [weak, ui](void (*fn)(TRcsControl&)) {
            return [weak, ui, fn](void*) {
                ui->Post([weak, fn] {
                    if (const auto self = weak.lock(); self && *self) fn(**self);
                });
            };
        };
        press->SetEvent(VekEvent::OnSrbClosed, post([](TRcsControl& p) { p.ledSRB.SetState(1); }));
        press->SetEvent(VekEvent::OnSrbOpened, post([](TRcsControl& p) { p.ledSRB.SetState(0); }));
        press->SetEvent(VekEvent::OnSraClosed, post([](TRcsControl& p) { p.ledSRA.SetState(1); }));
        press->SetEvent(VekEvent::OnSraOpened, post([](TRcsControl& p) { p.ledSRA.SetState(0); }));
        press->SetEvent(VekEvent::OnRcsConfirmed, post([](TRcsControl& p) { p.RcsConfirmed(); }));
    }
    // Queues SRA off even if the box was already unchecked, a case in which SetChecked(false)
    // above returned without sending anything.
    SetSraOn(false);
}

void TRcsControl::Unbind() {
    timers_.StopTimer(kTimRcsConfirmed);
    timers_.StopTimer(kTimRcsConfirmedPulse);
    controller_ = nullptr;
}

void TRcsControl::EnableControl(bool enable) {
    timers_.StopTimer(kTimRcsConfirmed);
    if (enabled_ == enable) return;
    enabled_ = enable;
    Changed();
}

void TRcsControl::SetSraOn(bool on) {
    sraOn_ = on;
    if (controller_) {
        if (on)
            controller_->cmdRcsSraOn();
        else
            controller_->cmdRcsSraOff();
    }
    // With the box unchecked, SetSraOn(true) queues SRA on, then SetChecked(true) leads back here
    // and queues it a second time; that inner call finds the box already checked and stops. If the
    // box already matches, the command is queued once.
    SetChecked(on);
    ledSRA.SetState(on ? 1 : 0);
}

void TRcsControl::SetChecked(bool checked) {
    if (checked_ == checked) return;
    // Must be stored before ckSraOnClick runs, since that reads checked_ and the nested SetChecked
    // relies on it to return early.
    checked_ = checked;
    Changed();
    ckSraOnClick();
}

void TRcsControl::ckSraOnClick() { SetSraOn(checked_); }

void TRcsControl::RcsConfirmed() {
    if (!checked_) {
        ledSRA.SetState(1);
        if (controller_) controller_->cmdRcsSraOn();
    }
    // Each confirmation restarts this timer, but not the pulse timer. With confirmations at 0 and
    // 500 ms, the pulse LED goes off at about 800 ms and the confirmed LED at about 1300 ms.
    timers_.StopTimer(kTimRcsConfirmed);
    timers_.StartTimer(kTimRcsConfirmed, kTimerMs, [this] { timRcsConfirmedTimer(); });
    ledRcsConfirmed.SetState(1);
    // A running pulse timer keeps its time.
    if (!timers_.IsRunning(kTimRcsConfirmedPulse))
        timers_.StartTimer(kTimRcsConfirmedPulse, kTimerMs, [this] { timRcsConfirmedPulseTimer(); });
    LedRcsConfirmedPulse.SetState(1);
}

void TRcsControl::timRcsConfirmedTimer() {
    // If the operator checked the box during the pulse, SRA is now held on and must not be
    // switched off here.
    if (!checked_) {
        ledSRA.SetState(0);
        if (controller_) controller_->cmdRcsSraOff();
    }
    timers_.StopTimer(kTimRcsConfirmed);
    ledRcsConfirmed.SetState(0);
}

void TRcsControl::timRcsConfirmedPulseTimer() {
    LedRcsConfirmedPulse.SetState(0);
    // RcsConfirmed starts this timer only when it is not running, so it is stopped here to let the
    // next confirmation begin a new pulse.
    timers_.StopTimer(kTimRcsConfirmedPulse);
}

}  // namespace vek

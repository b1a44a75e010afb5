/*
 * Runs a series of press cycles as a small state machine. The button queues a reset, the READY
 * that follows moves State from 1 to 2 and queues the first START, and from then on PressReady
 * counts while TimerTimer queues the next START. Ready links the two: PressReady sets it and the
 * tick clears it, so one READY leads to at most one START.
 */
#include "vekstation/vek/uFraRepeatControl.h"

#include <algorithm>

#include "platform/timer_host.h"
#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vek/uFraVekBase.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

TfraRepeatControl::TfraRepeatControl(vexo::ITimerHost& timers, int timerId)
    : timers_(timers), timerId_(timerId) {}

// The timer callback captures this, so the timer must not outlive the object.
TfraRepeatControl::~TfraRepeatControl() { timers_.StopTimer(timerId_); }

void TfraRepeatControl::Init(TVekController* controller) {
    Press = &RequireControllerPress(controller, "uFraRepeatControl");
    Controller = controller;
    Ready = false;
    running_ = false;
    buttonText_ = "Start";
    timers_.StopTimer(timerId_);
    Changed();
}

void TfraRepeatControl::Start() {
    State = 1;
    Ready = false;
    if (Controller) Controller->cmdVekStart1();
}

void TfraRepeatControl::Stop() {
    State = 0;
    running_ = false;
    timers_.StopTimer(timerId_);
    buttonText_ = "Start";
    Changed();
}

void TfraRepeatControl::Unbind() {
    Stop();
    Controller = nullptr;
    Press = nullptr;
}

void TfraRepeatControl::SetCounter(int32_t n) {
    Counter = n;
    counterText_ = std::to_string(n);
    Changed();
}

void TfraRepeatControl::PressReady(bool ok) {
    Ready = ok;
    // This READY answers the reset and not a cycle, so it sets up the series and is not counted.
    if (State == 1) {
        State = 2;
        NewReference();
        running_ = true;
        buttonText_ = "Stop";
        timers_.StartTimer(timerId_, static_cast<uint32_t>(repeatTime_), [this] { TimerTimer(); });
        SetCounter(0);
        // The START queued here consumes this READY: a tick before the
        // first cycle's READY must not queue a second one.
        Ready = false;
        QueueStart();
    } else if (State == 2 && ok) {
        SetCounter(Counter + 1);
        CallOnCycle();
    }
}

void TfraRepeatControl::btnControlClick() {
    if (running_)
        Stop();
    else
        Start();
}

void TfraRepeatControl::TimerTimer() {
    // Tested before Ready, so the READY of the last cycle queues no further START: with 3 cycles,
    // the tick that finds Counter at 3 stops the series.
    if (cycles_ <= Counter) {
        Stop();
    } else if (Ready) {
        Ready = false;
        QueueStart();
    }
}

void TfraRepeatControl::SetRepeatTime(int32_t ms) {
    // A running timer keeps its old interval; the new one is used when the next series starts the
    // timer.
    repeatTime_ = std::clamp(ms, kRepeatTimeMin, kRepeatTimeMax);
    Changed();
}

void TfraRepeatControl::SetCycles(int32_t n) {
    // CyclesMax is virtual, so a derived control can raise the upper bound.
    cycles_ = std::clamp(n, kCyclesMin, CyclesMax());
    Changed();
}

void TfraRepeatControl::QueueStart() {
    if (Controller) Controller->cmdVekStart();
}

void TfraRepeatControl::NewReference() {
    if (Press) Press->newReference(1);
}

void TfraRepeatControl::CallOnCycle() {
    if (onCycle_) onCycle_(*this);
}

void TfraRepeatControl::Changed() {
    if (OnChanged) OnChanged();
}

}  // namespace vek

// A cycle series: the press reset (START_1), a new QMV reference, then one
// START per timer tick whenever the press has reported ready since the last
// START, until the counter reaches the number of cycles.
//
// Everything here lives on the main thread: the embedding page's ready hook
// reads on the controller thread and posts PressReady(true); the timer runs
// on the main thread's timer host; START_1 and START go through the
// controller's queue, the new reference through the press's command lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vexo {
class ITimerHost;
}

namespace vek {

class TVekController;
class TvekFunctionsPress;

class TfraRepeatControl {
public:
    static constexpr int kTimerId = 1;
    static constexpr int32_t kRepeatTimeMin = 100, kRepeatTimeMax = 50000;
    static constexpr int32_t kCyclesMin = 1;

    // The timer host is not owned and outlives the control.
    explicit TfraRepeatControl(vexo::ITimerHost& timers, int timerId = kTimerId);
    virtual ~TfraRepeatControl();
    TfraRepeatControl(const TfraRepeatControl&) = delete;
    TfraRepeatControl& operator=(const TfraRepeatControl&) = delete;

    // Stores the controller and its press (EVekAssertion without either);
    // Ready and Running false, button "Start", timer off. State and Counter
    // stay as they were.
    virtual void Init(TVekController* controller);
    // State 1, Ready false, START_1 queued.
    void Start();
    // State 0, not running, timer off, button "Start".
    void Stop();
    // Stop, and the controller and press forgotten (before they are freed).
    void Unbind();
    void PressError() { Stop(); }
    bool Running() const { return running_; }
    void SetCounter(int32_t n);
    void SetOnCycle(std::function<void(TfraRepeatControl&)> handler) { onCycle_ = std::move(handler); }

    // The page's READY (ok true) or the timer's consumption of one (false).
    virtual void PressReady(bool ok);
    virtual void btnControlClick();
    virtual void TimerTimer();

    // The spin edits, clamped to their bounds.
    void SetRepeatTime(int32_t ms);
    void SetCycles(int32_t n);
    int32_t RepeatTime() const { return repeatTime_; }
    int32_t Cycles() const { return cycles_; }
    virtual int32_t CyclesMax() const { return 50000; }

    const std::string& CounterText() const { return counterText_; }
    const std::string& ButtonText() const { return buttonText_; }

    TVekController* Controller = nullptr;
    TvekFunctionsPress* Press = nullptr;
    bool Ready = false;
    uint8_t State = 0;  // 0 idle, 1 press reset queued, 2 running
    int32_t Counter = 0;

    // Runs after the counter, the button or the bounds changed (the frame).
    std::function<void()> OnChanged;

protected:
    void QueueStart();
    void NewReference();
    void CallOnCycle();
    void Changed();

    vexo::ITimerHost& timers_;
    const int timerId_;

private:
    bool running_ = false;
    int32_t repeatTime_ = 800;
    int32_t cycles_ = 1000;
    std::string counterText_ = "0";
    std::string buttonText_ = "Start";
    std::function<void(TfraRepeatControl&)> onCycle_;
};

}  // namespace vek

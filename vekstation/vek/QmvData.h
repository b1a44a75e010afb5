// The function page "Qmv Data": after every READY the nine QMV results are
// read and shown; cycle series with warm-up; the results of counted cycles
// are logged into the results sheet and their peak force goes to ZEM.
//
// Threads: the ready hook (GetData) and the start hook run on the
// controller thread; GetData reads the DSP rows and the results there and
// posts them to the main thread, where they are shown and the repeat control
// is told of the READY (so its cycle handler, AutoGet, logs and sends on the
// main thread too). The result and error hooks, the buttons and Show run on
// the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "vekstation/vek/QmvDataPanel.h"
#include "vekstation/vek/uFraRepeatControlWarmup.h"
#include "vekstation/vek/uFraVekBase.h"
#include "vekstation/vek/uQmvResults.h"
#include "vekstation/vek/ufraUkz.h"
#include "vekstation/vek/ufrai2t.h"

namespace vexo {
class ITimerHost;
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TMyRegistry;
class TTrace;

class TfraQmvData : public TFrameVekBase {
public:
    // The main form's PressType of an R42 (the one press with DSP rows here).
    static constexpr int kPressTypeR42 = 1;

    // Reads the four series settings that exist into the repeat control.
    // None of the objects is owned; all outlive the page. The hooks stay
    // registered (nothing removes them), so a controller the page was shown
    // with must be destroyed before the page; posts still pending then are
    // dropped.
    TfraQmvData(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers, const TMyRegistry& settings,
                vexo::IUserPrompt* prompt = nullptr, TTrace* trace = nullptr);
    ~TfraQmvData() override;

    // Binds the page, registers its four hooks, initialises the repeat
    // control, clears ResultValid; the DSP rows are shown and switched on
    // for an R42 (SetPressType), hidden and off otherwise.
    void Show(TVekController* controller) override;
    // Stops the series and forgets the controller and press.
    void Unbind() override;
    void SetPressType(int pressType) { pressType_ = pressType; }

    // Hooks.
    void GetData(TVekController* sender);      // ready hook, controller thread
    void ResultReady(TVekController* sender);  // result hook, main thread
    void BeforeStart(TVekController* sender);  // start hook, controller thread
    void PressError(TVekController* sender);   // error hook, main thread

    // Main thread.
    void CycleCounted(TfraRepeatControl& sender) { AutoGet(false); }
    // Logs and sends the last results when forced or when "Auto" is on, a
    // result is valid and no warm-up runs; only while "Qmv Results" is on.
    void AutoGet(bool force);
    void btGetClick() { AutoGet(true); }
    void StartSeries();
    void StopSeries();
    // The series button: writes the four settings, then starts or stops.
    void btnControlClick();
    // The panel's "Reset": asks "Confirm Reset?" (Yes/No).
    void ResetClick();

    bool DspRowsVisible() const { return dspVisible_; }
    // The DSP rows, under the lock their reads on the controller thread take.
    void WithDspRows(const std::function<void(TfraUkz&, TfraI2t&)>& fn);

    TQmvResults Results;  // main thread: the values read at the last READY
    std::atomic<bool> ResultValid{false};
    bool Auto = true;  // "Auto"
    TfraRepeatControlWarmup RepeatControl;
    TfraQmvDataPanel Panel;
    // TInterprocessCom::SendValue of the program (may be empty).
    std::function<void(int32_t)> SendValue;
    // Runs on the main thread after new results were shown (the view).
    std::function<void()> OnChanged;

private:
    TTrace& Trace() const;

    vexo::IUiDispatcher& ui_;
    const TMyRegistry& settings_;
    vexo::IUserPrompt* prompt_;
    TTrace* trace_;
    int pressType_ = 0;
    bool dspVisible_ = false;
    std::mutex dspMutex_;
    TfraUkz ukz_;
    TfraI2t i2t_;
    TQmvResults read_;                    // controller thread: what GetData reads into
    std::shared_ptr<TfraQmvData*> self_;  // what posted calls reach
};

}  // namespace vek

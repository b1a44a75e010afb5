// The RCS page without a screen: the LEDs of the press's RCS signals, the
// operator's switch that holds SRA on, and the SRA pulse that answers an RCS
// confirmation while SRA is not held on.
//
// The press events arrive on the link's listener thread and only post; the
// LEDs, the check box and the two 800 ms timers live on the main thread.
#pragma once

#include <functional>
#include <memory>

#include "vekstation/vek/VekPanelModel.h"

namespace vexo {
class ITimerHost;
class IUiDispatcher;
}  // namespace vexo

namespace vek {

class TVekController;

class TRcsControl {
public:
    // Ids of the two timers in the host (the page's own host).
    static constexpr int kTimRcsConfirmed = 1;
    static constexpr int kTimRcsConfirmedPulse = 2;
    static constexpr uint32_t kTimerMs = 800;

    // Neither is owned; both outlive the page.
    TRcsControl(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers);
    ~TRcsControl();
    TRcsControl(const TRcsControl&) = delete;
    TRcsControl& operator=(const TRcsControl&) = delete;

    // Stores the controller (an assertion error when null), stops the
    // confirmation timer, unchecks the box, switches the LEDs off, makes the
    // pulse LED yellow, hooks the SRA, SRB and RCS confirmation events of the
    // controller's press, and ends with SetSraOn(false).
    void Init(TVekController* controller);
    // Stops both timers and forgets the controller (before it is freed);
    // the next Init binds the page anew.
    void Unbind();
    // Stops the confirmation timer; enables or disables the check box.
    void EnableControl(bool enable);
    // Stores the state, queues SRA on or off, checks or unchecks the box
    // (whose toggled handler queues the same command again) and sets ledSRA.
    void SetSraOn(bool on);

    // The check box: a change of its state runs ckSraOnClick, as a click does.
    void SetChecked(bool checked);
    void ckSraOnClick();

    // The press's RCS confirmation (on the main thread).
    void RcsConfirmed();
    void timRcsConfirmedTimer();
    void timRcsConfirmedPulseTimer();

    TVekController* Controller() const { return controller_; }
    bool SraOn() const { return sraOn_; }
    bool Checked() const { return checked_; }
    bool Enabled() const { return enabled_; }

    TLed ledSRA;
    TLed ledSRB;
    TLed ledRcsConfirmed;
    TLed LedRcsConfirmedPulse;

    // Runs when the box's checked or enabled state changed (the widget).
    std::function<void()> OnChanged;

private:
    void Changed();

    vexo::IUiDispatcher& ui_;
    vexo::ITimerHost& timers_;
    TVekController* controller_ = nullptr;
    bool sraOn_ = false;
    bool checked_ = false;
    bool enabled_ = false;                // disabled until the main form enables it
    std::shared_ptr<TRcsControl*> self_;  // what the press handlers' posts reach
};

}  // namespace vek

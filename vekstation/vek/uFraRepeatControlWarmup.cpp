/*
 * Puts a warm-up phase in front of the base series. While WarmupActive is set, ticks count results
 * down and queue the STARTs themselves; when the countdown ends, later ticks go to the base class,
 * which compares the counter with the number of cycles.
 */
#include "vekstation/vek/uFraRepeatControlWarmup.h"

#include <algorithm>

namespace vek {

void TfraRepeatControlWarmup::Init(TVekController* controller) {
    TfraRepeatControl::Init(controller);
    ResultSeen = false;
    WarmupActive = false;
}

void TfraRepeatControlWarmup::PressReady(bool ok) {
    Ready = ok;
    if (State == 1) {
        TfraRepeatControl::PressReady(ok);
    } else if (State == 2 && ResultSeen) {
        SetCounter(Counter + 1);
        CallOnCycle();
    }
}

void TfraRepeatControlWarmup::TimerTimer() {
    if (!WarmupActive) {
        TfraRepeatControl::TimerTimer();
        return;
    }
    if (ResultSeen) {
        // Cleared so that one result counts down once. It also makes the PressReady(false) below
        // merely reset Ready, without raising the counter.
        ResultSeen = false;
        if (--WarmupRemaining <= 0) {
            WarmupActive = false;
            NewReference();
            SetCounter(0);
        }
    }
    if (Ready) {
        PressReady(false);
        QueueStart();
    }
}

void TfraRepeatControlWarmup::btnControlClick() {
    TfraRepeatControl::btnControlClick();
    if (warmUpEnabled_ && warmUpCycles_ > 0) {
        WarmupActive = true;
        WarmupRemaining = warmUpCycles_;
    } else {
        WarmupActive = false;
    }
}

void TfraRepeatControlWarmup::SetWarmUpEnabled(bool on) {
    warmUpEnabled_ = on;
    Changed();
}

void TfraRepeatControlWarmup::SetWarmUpCycles(int32_t n) {
    // Zero is allowed and means no warm-up, even when it is enabled, because btnControlClick asks
    // for more than 0.
    warmUpCycles_ = std::clamp(n, 0, kWarmUpMax);
    Changed();
}

}  // namespace vek

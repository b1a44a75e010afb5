// The cycle series with warm-up: before the counted series, the given
// number of cycles that produced a QMV result are run and shown on the
// counter but not counted; then a new reference is taught and the counter
// starts again at 0.
#pragma once

#include "vekstation/vek/uFraRepeatControl.h"

namespace vek {

class TfraRepeatControlWarmup : public TfraRepeatControl {
public:
    static constexpr int32_t kWarmUpMax = 100;

    using TfraRepeatControl::TfraRepeatControl;

    void Init(TVekController* controller) override;
    void PressReady(bool ok) override;
    void TimerTimer() override;
    void btnControlClick() override;
    int32_t CyclesMax() const override { return 1000000; }

    // The page's result hook: a QMV result of the last cycle.
    void SetResultSeen(bool seen) { ResultSeen = seen; }
    // "Enable": seWarmUpCycles is enabled while it is checked.
    void SetWarmUpEnabled(bool on);
    bool WarmUpEnabled() const { return warmUpEnabled_; }
    void SetWarmUpCycles(int32_t n);
    int32_t WarmUpCycles() const { return warmUpCycles_; }

    int32_t WarmupRemaining = 0;
    bool ResultSeen = false;
    bool WarmupActive = false;

private:
    bool warmUpEnabled_ = false;
    int32_t warmUpCycles_ = 10;
};

}  // namespace vek

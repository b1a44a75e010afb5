// The function page "QMV Parameter": QMV analysis and drift compensation on
// and off, the QMV parameters as rows, a new reference, the crimp set
// number, and the QMV results of the last crimp on request or after every
// crimp.
//
// Threads: PressReady (the ready hook) runs on the controller thread; it
// reads the results there and posts them to the main thread. Everything
// else runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "vekstation/vek/uFraVekBase.h"
#include "vekstation/vek/uQmvResults.h"

namespace vexo {
class IUiDispatcher;
}

namespace vek {

class TfraQmvParameter : public TParameterPage {
public:
    // The ready hook stays registered (nothing removes it), so a controller
    // the page was shown with must be destroyed before the page; posts
    // still pending then are dropped.
    explicit TfraQmvParameter(vexo::IUiDispatcher& ui);
    ~TfraQmvParameter() override;

    // Binds the page, registers PressReady as the ready hook, enables the
    // crimp set number when the press has crimp sets (else 0 and
    // disabled), then ReadParameters.
    void Show(TVekController* controller) override;
    // "Get Par": the two switches (a switch the press turns writes the
    // value read back, as a click on it does), the crimp position, the
    // predicted peak force and crimp set number, then the nine rows.
    void ReadParameters() override;
    // "Set Par": the nine rows, the crimp position, the predicted peak
    // force and the crimp set number (the last three when the press has
    // them).
    void WriteParameters();

    // "QMV On" and "DriftComp. On" turned: writes 1 or 0 when the state
    // changes.
    void SetQmvOnChecked(bool on);
    void SetDriftOnChecked(bool on);
    // "New Reference" with NewReference (0, 1 or 2).
    void NewReferenceClick();
    void SetCrimpSetClick();
    void GetCrimpSetClick();
    // "Get Results": all nine results read into Results, then OnResults.
    void ReadResults();
    // At every READY (controller thread): the results when "Activate Log"
    // is on.
    void PressReady(TVekController* sender) override;

    bool QmvOnChecked = false, DriftOnChecked = false;
    // The two rows a press may lack; the nine others are Rows.
    TParameterRow CrimpPos{PressValue::CrimpPosition};
    TParameterRow PrePeakForce{PressValue::PredictedPeakForce};
    bool CrimpPosEnabled = true, PrePeakForceEnabled = true;
    // An absent row shows 0 and empty range edits.
    bool CrimpPosRangeShown = false, PrePeakForceRangeShown = false;
    int32_t NewReference = 1;
    int16_t CrimpSet = 0;
    int32_t CrimpSetMin = 0, CrimpSetMax = 35;
    bool CrimpSetEnabled = true;
    std::atomic<bool> ActivateLog{true};

    TQmvResults Results;  // main thread
    // Main thread, after Results were read (the view shows them).
    std::function<void()> OnResults;

private:
    TQmvResults read_;  // controller thread
    vexo::IUiDispatcher& ui_;
    std::shared_ptr<TfraQmvParameter*> self_;
};

}  // namespace vek

/*
 * Moves QMV settings between the page's fields and the press, and fetches crimp results along two
 * paths. ReadResults fills Results directly and calls OnResults, while PressReady reads into its
 * own buffer and posts a copy that becomes Results later. Settings go through RequirePress, so the
 * page has to be bound by Show before they are read or written.
 */
#include "vekstation/vek/QmvParameter.h"

#include "platform/ui_dispatcher.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

namespace {
// Both result paths call this before reading, so that the read covers all nine results whatever
// was enabled earlier.
void EnableAllResults(TQmvResults& r) {
    r.SetFPEnabled(true);
    r.SetRS1Enabled(true);
    r.SetRS2Enabled(true);
    r.SetRS3Enabled(true);
    r.SetRSOEnabled(true);
    r.SetRU1Enabled(true);
    r.SetRU2Enabled(true);
    r.SetRU3Enabled(true);
    r.SetRUOEnabled(true);
}
}  // namespace

TfraQmvParameter::TfraQmvParameter(vexo::IUiDispatcher& ui)
    : TParameterPage({PressValue::Blo, PressValue::TeachLimit, PressValue::StopLimit, PressValue::DriftLimit,
                      PressValue::W1, PressValue::W2, PressValue::S1, PressValue::S2, PressValue::S3}),
      ui_(ui),
      self_(std::make_shared<TfraQmvParameter*>(this)) {}

// Clears the shared pointer that queued posts check, so a post that runs later does not touch the
// destroyed page.
TfraQmvParameter::~TfraQmvParameter() { *self_ = nullptr; }

void TfraQmvParameter::Show(TVekController* controller) {
    TFrameVekBase::Show(controller);
    controller->SetReadyHook([this](TVekController* sender) { PressReady(sender); });
    if (Press->hasCrimpSets()) {
        CrimpSetEnabled = true;
    } else {
        CrimpSet = 0;
        CrimpSetEnabled = false;
    }
    ReadParameters();
}

void TfraQmvParameter::ReadParameters() {
    TvekFunctionsPress& press = RequirePress();
    SetQmvOnChecked(press.getQmvOn() > 0);
    SetDriftOnChecked(press.getDriftCompensation() > 0);

    CrimpPosEnabled = press.hasCrimpPosition();
    CrimpPosRangeShown = CrimpPosEnabled;
    if (CrimpPosEnabled) {
        CrimpPos.Read(press);
    } else {
        CrimpPos.Value = 0;
    }

    PrePeakForceEnabled = press.hasCrimpSets();
    PrePeakForceRangeShown = PrePeakForceEnabled;
    if (PrePeakForceEnabled) {
        PrePeakForce.Read(press);
        CrimpSet = press.getCrimpSet();
        TParameterRange range;
        press.getCrimpSetRange(range);
        // An all-zero range bounds nothing (as in a parameter row).
        if (range.Min != 0 || range.Max != 0) {
            CrimpSetMin = range.Min;
            CrimpSetMax = range.Max;
        }
    } else {
        PrePeakForce.Value = 0;
    }

    TParameterPage::ReadParameters();
}

void TfraQmvParameter::WriteParameters() {
    TvekFunctionsPress& press = RequirePress();
    SetParameters();
    if (press.hasCrimpPosition()) CrimpPos.Write(press);
    if (press.hasCrimpSets()) {
        PrePeakForce.Write(press);
        press.setCrimpSet(CrimpSet);
    }
}

void TfraQmvParameter::SetQmvOnChecked(bool on) {
    // Only a change reaches the press. With the box off, a press that reports 1 gets 1 written
    // back, while one that reports 0 gets no write.
    if (on == QmvOnChecked) return;
    QmvOnChecked = on;
    RequirePress().setQmvOn(on ? 1 : 0);
}

void TfraQmvParameter::SetDriftOnChecked(bool on) {
    if (on == DriftOnChecked) return;
    DriftOnChecked = on;
    RequirePress().setDriftCompensation(on ? 1 : 0);
}

void TfraQmvParameter::NewReferenceClick() { RequirePress().newReference(NewReference); }

void TfraQmvParameter::SetCrimpSetClick() { RequirePress().setCrimpSet(CrimpSet); }

void TfraQmvParameter::GetCrimpSetClick() { CrimpSet = RequirePress().getCrimpSet(); }

void TfraQmvParameter::ReadResults() {
    EnableAllResults(Results);
    Results.ReadFromPress(Press);
    if (OnResults) OnResults();
}

void TfraQmvParameter::PressReady(TVekController* sender) {
    TParameterPage::PressReady(sender);
    if (!ActivateLog) return;
    EnableAllResults(read_);
    // read_ belongs to this thread alone, so reading into it cannot disturb Results while the main
    // thread shows them.
    read_.ReadFromPress(Press);
    std::weak_ptr<TfraQmvParameter*> self = self_;
    // The lambda takes its own copy of the results, because the next READY may overwrite read_
    // before this post has run. It holds only a weak pointer, so a waiting post does not keep the
    // page's state alive.
    ui_.Post([self, results = read_] {
        auto p = self.lock();
        if (!p || !*p) return;
        TfraQmvParameter& page = **p;
        page.Results = results;
        if (page.OnResults) page.OnResults();
    });
}

}  // namespace vek

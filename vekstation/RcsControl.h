// The RCS page "RCS": the operator's switch RCS_SRA_ON and the LEDs of SRA,
// SRB and the RCS confirmation with its pulse, over TRcsControl.
#pragma once

#include <QWidget>
#include <memory>

#include "vekstation/vek/RcsControlModel.h"

class QCheckBox;
class QGroupBox;

namespace vexo {
class ITimerHost;
class IUiDispatcher;
}  // namespace vexo

namespace vek {

class TfraLed;

class TfraRcsControl : public QWidget {
    Q_OBJECT
public:
    // The timers run on `timers` or, without one, on a QTimer host of its own.
    TfraRcsControl(vexo::IUiDispatcher& ui, QWidget* parent = nullptr, vexo::ITimerHost* timers = nullptr);
    ~TfraRcsControl() override;

    TRcsControl& Model() { return *model_; }
    void Init(TVekController* controller) { model_->Init(controller); }
    void EnableControl(bool enable) { model_->EnableControl(enable); }
    void SetSraOn(bool on) { model_->SetSraOn(on); }

    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* ckSraOn = nullptr;
    TfraLed* ledSRA = nullptr;
    TfraLed* ledSRB = nullptr;
    TfraLed* ledRcsConfirmed = nullptr;
    TfraLed* LedRcsConfirmedPulse = nullptr;

private:
    void ShowModel();

    std::unique_ptr<vexo::ITimerHost> ownTimers_;
    std::unique_ptr<TRcsControl> model_;
};

}  // namespace vek

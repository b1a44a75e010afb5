// The status panel "vek Feedback": eight LEDs with their labels, showing
// what the press reported last (Ready, Error, Warning; Trig 1, Trig 2;
// Pass, Bad, Stop).
#pragma once

#include <QWidget>
#include <memory>

#include "vekstation/vek/VekPanelModel.h"

class QGroupBox;

namespace vek {

class TfraLed;

class TfraVekPanel : public QWidget {
    Q_OBJECT
public:
    // Shows `model` (not owned) or, without one, a panel model of its own.
    explicit TfraVekPanel(QWidget* parent = nullptr, TVekPanel* model = nullptr);
    ~TfraVekPanel() override;

    TVekPanel& Model() { return *model_; }
    void AllOff() { model_->AllOff(); }

    QGroupBox* GroupBox1 = nullptr;
    TfraLed* ledVekReady = nullptr;
    TfraLed* ledVekError = nullptr;
    TfraLed* LedVekWarning = nullptr;
    TfraLed* ledVekTrig1 = nullptr;
    TfraLed* ledVekTrig2 = nullptr;
    TfraLed* ledVekPass = nullptr;
    TfraLed* ledVekBad = nullptr;
    TfraLed* ledVekStop = nullptr;

private:
    std::unique_ptr<TVekPanel> own_;
    TVekPanel* model_;
};

}  // namespace vek

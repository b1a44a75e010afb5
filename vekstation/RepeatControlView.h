// The cycle series frame over TfraRepeatControl (or its warm-up kind, which
// adds "WarmUp Cycles" and "Enable").
#pragma once

#include <QWidget>

#include "vekstation/vek/uFraRepeatControlWarmup.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vek {

class TRepeatControlView : public QWidget {
    Q_OBJECT
public:
    // The model (not owned) outlives the view.
    explicit TRepeatControlView(TfraRepeatControl& model, QWidget* parent = nullptr);
    ~TRepeatControlView() override;
    void ShowModel();

    QGroupBox* GroupBox = nullptr;
    QSpinBox* seRepeatTime = nullptr;
    QSpinBox* seCycles = nullptr;
    QLineEdit* edCounter = nullptr;
    QPushButton* btnControl = nullptr;
    QSpinBox* seWarmUpCycles = nullptr;  // warm-up kind only
    QCheckBox* cbWarmUpEnable = nullptr;

private:
    TfraRepeatControl& model_;
    TfraRepeatControlWarmup* warmup_;
};

}  // namespace vek

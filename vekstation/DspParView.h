// A DSP row (286x24): the check box with the value's name, the value, the
// smallest and largest value since "Reset".
#pragma once

#include <QWidget>

#include "vekstation/vek/ufraDspPar.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vek {

class TDspParView : public QWidget {
    Q_OBJECT
public:
    // The row's model (not owned) gives the caption and hint.
    explicit TDspParView(TfraDspPar& model, QWidget* parent = nullptr);
    void SetActive(bool on);
    // Reads and shows the value while active (press exceptions pass).
    void Update(TvekFunctionsPress& press);
    void ShowModel();

    TfraDspPar& Model() { return model_; }
    QCheckBox* cbEnabled = nullptr;
    QLineEdit *edValue = nullptr, *edMinValue = nullptr, *edMaxValue = nullptr;
    QPushButton* btReset = nullptr;

private:
    TfraDspPar& model_;
};

}  // namespace vek

// A DSP row (286x24): the check box with the value's name, the value, the
// smallest and largest value since "Reset".
#pragma once

#include <QWidget>
#include <functional>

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
    // When set, the check box and "Reset" go here instead of to the model
    // (a row whose reads run on another thread, shown through a copy).
    std::function<void(bool on)> OnActiveClicked;
    std::function<void()> OnResetClicked;
    QCheckBox* cbEnabled = nullptr;
    QLineEdit *edValue = nullptr, *edMinValue = nullptr, *edMaxValue = nullptr;
    QPushButton* btReset = nullptr;

private:
    TfraDspPar& model_;
};

}  // namespace vek

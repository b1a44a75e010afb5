// The function page "QMV Parameter" over TfraQmvParameter: the two switches,
// the parameter rows, "New Reference", the crimp set number, "Set Par" and
// "Get Par", and the QMV results with "Activate Log" and "Get Results".
#pragma once

#include <QWidget>

#include "vekstation/vek/QmvParameter.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vexo {
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TParameterRowView;
class TfraQmvResultPanel;

class TfraQmvParameterView : public QWidget {
    Q_OBJECT
public:
    // `ui` reaches the main thread from the ready hook; the prompt shows
    // press errors (the program-wide one when null).
    explicit TfraQmvParameterView(vexo::IUiDispatcher& ui, vexo::IUserPrompt* prompt = nullptr,
                                  QWidget* parent = nullptr);
    ~TfraQmvParameterView() override;

    // Binds the page and reads it; a failure is shown in an error box and
    // what was read before it stays shown.
    void Show(TVekController* controller);
    void Hide() { model_.Hide(); }
    // Shows every value of the model.
    void ShowModel();

    TfraQmvParameter& Model() { return model_; }
    QCheckBox* ckQmvOnOff = nullptr;
    QCheckBox* ckDriftOnOff = nullptr;
    TParameterRowView *rowCrimpPos = nullptr, *rowPrePeakForce = nullptr;
    std::vector<TParameterRowView*> Rows;  // BLO .. S3
    QSpinBox* seNewReference = nullptr;
    QPushButton* btQmvNewReference = nullptr;
    QSpinBox* seQmvCrimpSet = nullptr;
    QPushButton* btSetCrimpSetNr = nullptr;
    QPushButton* btGetCrimpSetNr = nullptr;
    QPushButton* btSetQmvParameter = nullptr;
    QPushButton* btGetPar = nullptr;
    TfraQmvResultPanel* fraQmvResultPanel1 = nullptr;
    QCheckBox* cbQmvActivateLog = nullptr;
    QPushButton* btQmvGetResults = nullptr;

private:
    template <class Fn>
    bool Run(Fn&& fn);

    TfraQmvParameter model_;
    vexo::IUserPrompt* prompt_;
};

}  // namespace vek

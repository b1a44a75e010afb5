// The parameter row (a spin edit with the value and the read-only edits
// "Default", "Min" and "Max") and the motor and accessory parameter pages
// built of such rows over their models.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "vekstation/vek/AccessoryParameter.h"
#include "vekstation/vek/MotorParameter.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vexo {
class IUserPrompt;
}

namespace vek {

class TParameterRowView : public QWidget {
    Q_OBJECT
public:
    // A row of `row` (not owned); `readOnly` shows the value in a read-only
    // edit instead of a spin edit (the current position).
    TParameterRowView(TParameterRow& row, const char* name, const char* caption, int step, QWidget* parent,
                      bool readOnly = false);
    // The value, then the bounds of the press's range (every 16-bit value
    // when the range is all zero) and the three range texts.
    void ShowRow();

    TParameterRow& Row() { return row_; }
    QLabel* Label = nullptr;
    QSpinBox* seValue = nullptr;   // null for a read-only row
    QLineEdit* edValue = nullptr;  // the read-only row's value
    QLineEdit *edDefault = nullptr, *edMin = nullptr, *edMax = nullptr;

private:
    TParameterRow& row_;
};

// A page of parameter rows with "Get Par" and "Set Par".
class TParameterPageView : public QWidget {
    Q_OBJECT
public:
    // Binds the page and reads its rows; a failure is shown in an error box.
    void Show(TVekController* controller);
    // "Get Par", "Set Par".
    void GetPar();
    void SetPar();
    // Shows every row of the model.
    virtual void ShowModel();

    TParameterPage& Page() { return page_; }
    std::vector<TParameterRowView*> Rows;
    QPushButton* btGetPar = nullptr;
    QPushButton* btSetPar = nullptr;

protected:
    TParameterPageView(TParameterPage& page, const char* heading, vexo::IUserPrompt* prompt, QWidget* parent);
    // A row of the model's parameter at (x, y).
    TParameterRowView* AddRow(PressValue parameter, const char* name, const char* caption, int step, int x,
                              int y);
    void AddColumnHeadings(int x, int y);

    TParameterPage& page_;
    vexo::IUserPrompt* prompt_;
};

class TMotorParameterView : public TParameterPageView {
    Q_OBJECT
public:
    // The prompt shows press errors (the program-wide one when null).
    explicit TMotorParameterView(vexo::IUserPrompt* prompt = nullptr, QWidget* parent = nullptr);
    void ShowModel() override;
    // "MR0".
    void MR0();

    TfraMotorParameter& Model() { return model_; }
    TParameterRowView* CurrentPosition = nullptr;
    QLineEdit* edMR0 = nullptr;
    QPushButton* btMR0 = nullptr;

private:
    TfraMotorParameter model_;
};

class TAccessoryParameterView : public TParameterPageView {
    Q_OBJECT
public:
    explicit TAccessoryParameterView(vexo::IUserPrompt* prompt = nullptr, QWidget* parent = nullptr);
    TfraAccessoryParameter& Model() { return model_; }
    // "Chopper" and "Airfeeder" head their groups and do nothing.
    QPushButton* btChopper = nullptr;
    QPushButton* btAirfeeder = nullptr;

private:
    TfraAccessoryParameter model_;
};

}  // namespace vek

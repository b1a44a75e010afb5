/*
 * Shows one DSP value row and passes its clicks on. A click goes to the callback if one is set,
 * otherwise straight to the model; SetActive and Update work on the model in both cases. ShowModel
 * then copies the model's state and texts into the widgets.
 */
#include "vekstation/DspParView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "vekstation/QmvResultPanel.h"

namespace vek {

TDspParView::TDspParView(TfraDspPar& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("fraDspPar");
    setFixedSize(286, 24);
    setToolTip(model.Hint());
    cbEnabled = new QCheckBox(model.Caption(), this);
    cbEnabled->setObjectName("cbEnabled");
    cbEnabled->setGeometry(0, 3, 70, 17);
    edValue = NewValueEdit(this, "edValue", QRect(72, 1, 50, 21));
    edMinValue = NewValueEdit(this, "edMinValue", QRect(126, 1, 50, 21));
    edMaxValue = NewValueEdit(this, "edMaxValue", QRect(180, 1, 50, 21));
    btReset = new QPushButton("Reset", this);
    btReset->setObjectName("btReset");
    btReset->setGeometry(236, 0, 50, 23);
    connect(cbEnabled, &QCheckBox::clicked, this, [this](bool on) {
        if (OnActiveClicked)
            OnActiveClicked(on);
        else
            model_.SetActive(on);
    });
    // The callback is looked up at click time, so it can be set after construction. The row is
    // redrawn on either path.
    connect(btReset, &QPushButton::clicked, this, [this] {
        if (OnResetClicked)
            OnResetClicked();
        else
            model_.ResetMinMax();
        ShowModel();
    });
    ShowModel();
}

void TDspParView::SetActive(bool on) {
    model_.SetActive(on);
    ShowModel();
}

void TDspParView::Update(TvekFunctionsPress& press) {
    model_.Update(press);
    ShowModel();
}

void TDspParView::ShowModel() {
    // Keeps setChecked from sending signals, so a redraw does not look like a change made by the
    // user.
    const QSignalBlocker block(cbEnabled);
    cbEnabled->setChecked(model_.Active);
    edValue->setText(QString::fromStdString(model_.ValueText));
    edMinValue->setText(QString::fromStdString(model_.MinText));
    edMaxValue->setText(QString::fromStdString(model_.MaxText));
}

}  // namespace vek

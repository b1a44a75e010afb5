/*
 * Builds the cycle series frame and keeps it in step with a repeat control model it does not own.
 * Edits go to the model's setters, and its OnChanged hook calls ShowModel, which writes values,
 * counter and button text back with signals blocked. The warm-up widgets exist only when the model
 * is of the warm-up kind.
 */
#include "vekstation/RepeatControlView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "vekstation/QmvResultPanel.h"

namespace vek {

// The cast yields null for a plain model. warmup_ then serves as the switch for the height, the
// title and the extra widgets, whose pointers stay null.
TRepeatControlView::TRepeatControlView(TfraRepeatControl& model, QWidget* parent)
    : QWidget(parent), model_(model), warmup_(dynamic_cast<TfraRepeatControlWarmup*>(&model)) {
    setObjectName("fraRepeatControl");
    const int height = warmup_ ? 125 : 100;
    setFixedSize(270, height);
    GroupBox = new QGroupBox(warmup_ ? "Cycle Series" : "", this);
    GroupBox->setGeometry(0, 0, 270, height);
    auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(text, GroupBox);
        l->setGeometry(x, y, 100, 17);
    };
    auto spin = [this](const char* name, int min, int max, int y) {
        auto* s = new QSpinBox(GroupBox);
        s->setObjectName(name);
        s->setRange(min, max);
        s->setSingleStep(10);
        s->setGeometry(110, y, 80, 21);
        return s;
    };
    label("Repeat Time", 8, 20);
    label("[ms]", 196, 20);
    seRepeatTime =
        spin("seRepeatTime", TfraRepeatControl::kRepeatTimeMin, TfraRepeatControl::kRepeatTimeMax, 18);
    label("Cycles", 8, 45);
    // The upper limit is read from the model once, here; ShowModel does not adjust it later.
    seCycles = spin("seCycles", TfraRepeatControl::kCyclesMin, model.CyclesMax(), 43);
    edCounter = NewValueEdit(GroupBox, "edCounter", QRect(110, 70, 80, 21));
    btnControl = new QPushButton(GroupBox);
    btnControl->setObjectName("btnControl");
    btnControl->setGeometry(196, 68, 66, 25);
    // Connected after the ranges are set, because setRange can move a value, and that would
    // overwrite the model's setting before it was ever shown.
    connect(seRepeatTime, &QSpinBox::valueChanged, this, [this](int v) { model_.SetRepeatTime(v); });
    connect(seCycles, &QSpinBox::valueChanged, this, [this](int v) { model_.SetCycles(v); });
    // This is the default link; the data page removes it and puts its own handler in its place.
    connect(btnControl, &QPushButton::clicked, this, [this] { model_.btnControlClick(); });
    if (warmup_) {
        label("WarmUp Cycles", 8, 97);
        seWarmUpCycles = spin("seWarmUpCycles", 0, TfraRepeatControlWarmup::kWarmUpMax, 95);
        seWarmUpCycles->setSingleStep(1);
        cbWarmUpEnable = new QCheckBox("Enable", GroupBox);
        cbWarmUpEnable->setObjectName("cbWarmUpEnable");
        cbWarmUpEnable->setGeometry(196, 97, 66, 17);
        connect(seWarmUpCycles, &QSpinBox::valueChanged, this,
                [this](int v) { warmup_->SetWarmUpCycles(v); });
        connect(cbWarmUpEnable, &QCheckBox::clicked, this,
                [this](bool on) { warmup_->SetWarmUpEnabled(on); });
    }
    model_.OnChanged = [this] { ShowModel(); };
    ShowModel();
}

TRepeatControlView::~TRepeatControlView() { model_.OnChanged = nullptr; }

void TRepeatControlView::ShowModel() {
    const QSignalBlocker b1(seRepeatTime), b2(seCycles);
    seRepeatTime->setValue(model_.RepeatTime());
    seCycles->setValue(model_.Cycles());
    edCounter->setText(QString::fromStdString(model_.CounterText()));
    btnControl->setText(QString::fromStdString(model_.ButtonText()));
    if (warmup_) {
        // The cycles stay visible but locked while warm-up is off, so the number is still there
        // when it is enabled again.
        const QSignalBlocker b3(seWarmUpCycles), b4(cbWarmUpEnable);
        seWarmUpCycles->setValue(warmup_->WarmUpCycles());
        seWarmUpCycles->setEnabled(warmup_->WarmUpEnabled());
        cbWarmUpEnable->setChecked(warmup_->WarmUpEnabled());
    }
}

}  // namespace vek

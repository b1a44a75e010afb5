/*
 * Builds the RCS box with one switch and four LEDs over a model it owns. The switch calls
 * SetChecked, and the model's OnChanged hook brings its state back through ShowModel. The LED
 * frames are tied directly to the model's LED objects, so ShowModel leaves them out, and the model
 * must outlive the frames.
 */
#include "vekstation/RcsControl.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include "platform/qt/timer_host.h"
#include "vekstation/Led.h"

namespace vek {

TfraRcsControl::TfraRcsControl(vexo::IUiDispatcher& ui, QWidget* parent, vexo::ITimerHost* timers)
    : QWidget(parent) {
    if (!timers) {
        // ownTimers_ is declared before model_, so it is destroyed after it and the model has its
        // timers to the end.
        ownTimers_ = std::make_unique<vexo::qt::QtTimerHost>();
        timers = ownTimers_.get();
    }
    model_ = std::make_unique<TRcsControl>(ui, *timers);
    setObjectName("fraRcsControl");
    setFixedSize(185, 105);
    GroupBox1 = new QGroupBox("RCS", this);
    QFont bold("Tahoma");
    bold.setBold(true);
    GroupBox1->setFont(bold);
    GroupBox1->setGeometry(0, 0, 185, 105);
    QFont plain("Tahoma", 8);
    plain.setBold(false);

    ckSraOn = new QCheckBox("RCS_SRA_ON", GroupBox1);
    ckSraOn->setObjectName("ckSraOn");
    ckSraOn->setFont(plain);
    ckSraOn->setToolTip("Set SW RCS");
    ckSraOn->setGeometry(8, 18, 120, 17);

    auto place = [&](TLed& led, const char* name, const char* caption, int row) {
        auto* frame = new TfraLed(GroupBox1, &led);
        frame->setObjectName(name);
        const int y = 40 + row * 20;
        frame->setGeometry(8, y, 17, 17);
        auto* label = new QLabel(caption, GroupBox1);
        label->setFont(plain);
        label->setGeometry(28, y, 110, 17);
        return frame;
    };
    ledSRA = place(model_->ledSRA, "ledSRA", "RCS_SRA", 0);
    ledSRB = place(model_->ledSRB, "ledSRB", "RCS_SRB", 1);
    ledRcsConfirmed = place(model_->ledRcsConfirmed, "ledRcsConfirmed", "RCS_CONFIRMED", 2);
    LedRcsConfirmedPulse = new TfraLed(GroupBox1, &model_->LedRcsConfirmedPulse);
    LedRcsConfirmedPulse->setObjectName("LedRcsConfirmedPulse");
    LedRcsConfirmedPulse->setToolTip("RCS Confirmed Signal");
    LedRcsConfirmedPulse->setGeometry(140, 80, 17, 17);

    // Like the form's check box, a change by code runs the click handler too.
    connect(ckSraOn, &QCheckBox::toggled, this, [this](bool checked) { model_->SetChecked(checked); });
    model_->OnChanged = [this] { ShowModel(); };
    ShowModel();
}

TfraRcsControl::~TfraRcsControl() {
    // The hook goes first because ShowModel writes to the check box deleted next. Left to the
    // QWidget destructor, the frames would be deleted after model_ and its LEDs.
    model_->OnChanged = nullptr;
    delete GroupBox1;  // the LED frames let go of the model first
}

void TfraRcsControl::ShowModel() {
    // The switch is linked by toggled, so an unblocked setChecked would come back to the model as
    // a new switching command.
    const QSignalBlocker block(ckSraOn);
    ckSraOn->setChecked(model_->Checked());
    ckSraOn->setEnabled(model_->Enabled());
}

}  // namespace vek

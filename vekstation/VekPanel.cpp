/*
 * Lays out eight captioned LED frames in a group box, each bound to one LED of the panel model.
 * The model is the caller's or, if none is given, one created and owned here; everything after
 * that choice works through model_ alone.
 */
#include "vekstation/VekPanel.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>

#include "vekstation/Led.h"

namespace vek {

TfraVekPanel::TfraVekPanel(QWidget* parent, TVekPanel* model) : QWidget(parent) {
    if (!model) {
        own_ = std::make_unique<TVekPanel>();
        model = own_.get();
    }
    model_ = model;
    setObjectName("fraVekPanel");
    setFixedSize(223, 87);
    GroupBox1 = new QGroupBox("vek Feedback", this);
    QFont bold("Tahoma");
    bold.setBold(true);
    GroupBox1->setFont(bold);
    GroupBox1->setGeometry(0, 0, 223, 87);

    // The captions get their own font, as they would otherwise inherit the bold one of the group
    // box.
    QFont plain("Tahoma", 8);
    plain.setBold(false);
    auto place = [&](TLed& led, const char* name, const char* caption, int column, int row) {
        auto* frame = new TfraLed(GroupBox1, &led);
        frame->setObjectName(name);
        // Columns are 72 pixels apart, rows 21: "Trig 2" in column 1, row 1 has its LED at (80,
        // 41) and its caption at x = 100.
        const int x = 8 + column * 72;
        const int y = 20 + row * 21;
        frame->setGeometry(x, y, 17, 17);
        auto* label = new QLabel(caption, GroupBox1);
        label->setFont(plain);
        label->setGeometry(x + 20, y, 52, 17);
        return frame;
    };
    ledVekReady = place(model_->ledVekReady, "ledVekReady", "Ready", 0, 0);
    ledVekError = place(model_->ledVekError, "ledVekError", "Error", 0, 1);
    LedVekWarning = place(model_->LedVekWarning, "LedVekWarning", "Warning", 0, 2);
    ledVekTrig1 = place(model_->ledVekTrig1, "ledVekTrig1", "Trig 1", 1, 0);
    ledVekTrig2 = place(model_->ledVekTrig2, "ledVekTrig2", "Trig 2", 1, 1);
    ledVekPass = place(model_->ledVekPass, "ledVekPass", "Pass", 2, 0);
    ledVekBad = place(model_->ledVekBad, "ledVekBad", "Bad", 2, 1);
    ledVekStop = place(model_->ledVekStop, "ledVekStop", "Stop", 2, 2);
}

// The LED frames let go of their models before an own model goes.
TfraVekPanel::~TfraVekPanel() { delete GroupBox1; }

}  // namespace vek

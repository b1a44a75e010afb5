/*
 * Offers the model's port entries in a combo box and hands the choice back on OK. The box is
 * filled once, in the constructor, and its row numbers are the model's entry indexes.
 */
#include "vekstation/dlgSetComPort.h"

#include <QComboBox>
#include <QFrame>
#include <QPushButton>

namespace vek {

TdlgSetComPort::TdlgSetComPort(const TMyRegistry& registry, QWidget* parent)
    : QDialog(parent), model_(registry) {
    setObjectName("dlgSetComPort");
    setWindowTitle("Set ComPort");
    setFixedSize(250, 110);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::StyledPanel);
    bevel->setGeometry(8, 8, 234, 56);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(24, 24, 200, 24);
    for (const std::string& entry : model_.Entries()) ComboBox1->addItem(QString::fromStdString(entry));
    ComboBox1->setCurrentIndex(model_.Selected());
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    OKBtn->setGeometry(80, 74, 75, 25);
    CancelBtn = new QPushButton("Abbrechen", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(164, 74, 78, 25);
    // Select must come before OK, which takes no argument and so works on the model's selection.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        model_.Select(ComboBox1->currentIndex());
        model_.OK();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // Puts the box back to the model's selection, so a dropped choice is not displayed next
        // time.
        ComboBox1->setCurrentIndex(model_.Selected());
        reject();
    });
}

}  // namespace vek

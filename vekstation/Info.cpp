/*
 * Builds the modal info dialog in code and fills its three labels from the version block. The
 * constructor creates the widgets first and calls FormCreate last, because that writes to the
 * labels.
 */
#include "vekstation/Info.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "vekstation/uScreen.h"

namespace vek {

namespace {

// The name serves as object name and as first text, so a label reads "lblVersion" until FormCreate
// replaces it.
QLabel* MakeLabel(QWidget* parent, const char* name, int points, Qt::GlobalColor colour) {
    auto* label = new QLabel(name, parent);
    label->setObjectName(name);
    label->setFont(QFont("Tahoma", points));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

// CustomizeWindowHint switches off the default title bar buttons and WindowTitleHint brings back
// only the title, so the dialog is left through OK or the Esc key.
TfrmInfo::TfrmInfo(QWidget* parent, const std::optional<TVersionStrings>& block)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmInfo");
    setWindowTitle("Info");
    lblProductName = MakeLabel(this, "lblProductName", 11, Qt::blue);
    lblVersion = MakeLabel(this, "lblVersion", 9, Qt::black);
    lblCompanyName = MakeLabel(this, "lblCompanyName", 9, Qt::black);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 12);
    layout->addWidget(lblProductName);
    layout->addWidget(lblVersion);
    layout->addWidget(lblCompanyName);
    layout->addSpacing(12);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate(block);
}

// InfoLabels receives the optional as it is and decides the texts when there is no block.
void TfrmInfo::FormCreate(const std::optional<TVersionStrings>& block) {
    ScaleToScreen(this);
    const TInfoLabels labels = InfoLabels(block);
    lblProductName->setText(QString::fromStdString(labels.ProductName));
    lblVersion->setText(QString::fromStdString(labels.Version));
    lblCompanyName->setText(QString::fromStdString(labels.CompanyName));
}

}  // namespace vek

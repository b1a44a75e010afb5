/*
 * Shows the print layout choice as a modal dialog over a CPrintStyle model. The constructor builds
 * the controls, and OnInitDialog fills them from the model each time the dialog opens, so
 * SetOptions has to come before that. Clicks go to the model first, and the check box and list
 * then follow its state.
 */
#include "zem/charts/qt/print_style_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "platform/qt/control_id.h"

namespace zem::qt {

CPrintStyleDialog::CPrintStyleDialog(const CPlotCaptions& captions, QWidget* parent)
    : CLangDialog(CPrintStyle::kDialogId, parent), captions_(captions) {
    setWindowTitle("Print-Layout");
    setFixedSize(DialogUnits(0, 0, 202, 73).size());
    setFont(DialogFont());  // the template's font, which the dialog units are measured in

    label_ = new QLabel("Select Style:", this);
    vexo::qt::SetControlId(label_, CPrintStyle::kStyleLabelId);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 41 units wide in the template; the label may use the room up to the
    // list, as the system font here runs wider than the template's.
    label_->setGeometry(DialogUnits(14, 20, 46, 8));

    list_ = new QComboBox(this);
    vexo::qt::SetControlId(list_, CPrintStyle::kLayoutListId);
    list_->setGeometry(DialogUnits(61, 19, 114, 12));

    printAll_ = new QCheckBox("Print all", this);
    vexo::qt::SetControlId(printAll_, CPrintStyle::kPrintAllId);
    printAll_->setGeometry(DialogUnits(61, 36, 113, 10));
    // Uses clicked, which setChecked does not emit, so OnPrintAll can write the box without
    // calling itself.
    connect(printAll_, &QCheckBox::clicked, this, [this] { OnPrintAll(); });

    ok_ = new QPushButton("OK", this);
    vexo::qt::SetControlId(ok_, 1);
    ok_->setGeometry(DialogUnits(43, 52, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });

    cancel_ = new QPushButton("Cancel", this);
    vexo::qt::SetControlId(cancel_, 2);
    cancel_->setGeometry(DialogUnits(109, 52, 50, 14));
    // An auto-default button becomes the default when it gets the focus, and Enter would then
    // cancel.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancelButton(); });
}

bool CPrintStyleDialog::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // Keeps a second run from listing the names twice.
    list_->clear();
    for (const std::string& name : CPrintStyle::LayoutNames(captions_))
        list_->addItem(QString::fromStdString(name));
    list_->setCurrentIndex(model_.OnInitDialog());
    printAll_->setChecked(false);
    printAll_->setEnabled(model_.PrintAllAllowed());
    list_->setEnabled(model_.ListEnabled());
    return true;
}

void CPrintStyleDialog::OnOK() {
    model_.OnOK(list_->currentIndex());
    // The base version is named explicitly: the overridden accept() calls OnOK and would recurse
    // without end.
    QDialog::accept();
}

void CPrintStyleDialog::OnCancelButton() {
    model_.OnCancel();
    QDialog::reject();
}

void CPrintStyleDialog::OnPrintAll() {
    model_.OnPrintAll();
    // Qt has already flipped the box on the click; the model's flag decides what it finally shows.
    printAll_->setChecked(model_.PrintAll() == 1);
    list_->setEnabled(model_.ListEnabled());
}

}  // namespace zem::qt

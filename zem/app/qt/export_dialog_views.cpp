/*
 * Connects the export dialog and its progress window to their models. Each view enters itself in
 * its model's m_window on construction and withdraws on destruction, so the model can call back
 * while the view lives. The dialog passes clicks and selection changes to CExport, which can ask
 * it for a progress window; that window then reads its numbers and text from CExportState at each
 * Refresh.
 */
#include "zem/app/qt/export_dialog_views.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/qt/control_id.h"
#include "platform/user_prompt.h"
#include "zem/app/qt/dialog_controls.h"
#include "zem/ui/qt/object_tree_view.h"

namespace zem::qt {

// ---- CExportStateView ----

CExportStateView::CExportStateView(CExportState& model, QWidget* parent)
    : CLangDialog(CExportState::kTemplateId, parent), model_(model) {
    setWindowTitle("Export");
    setModal(false);
    UseDialogFont(this);
    const QRect text = DialogUnits(7, 7, 186, 18);
    const QRect bar = DialogUnits(7, 30, 186, 12);
    setFixedSize(DialogUnits(0, 0, 200, 50).size());
    text_ = PlaceControl(new QLabel(this), CExportState::kTextId, text);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar_ = PlaceControl(new QProgressBar(this), CExportState::kProgressId, bar);
    bar_->setTextVisible(false);
    model_.m_window = this;
}

CExportStateView::~CExportStateView() {
    // Cleared only if it still points here, so that a window registered later is not lost.
    if (model_.m_window == this) model_.m_window = nullptr;
}

bool CExportStateView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    Refresh();
    return true;
}

void CExportStateView::Refresh() {
    // The range is set first because the progress bar ignores a value outside its current range.
    bar_->setRange(0, model_.BarMaximum());
    bar_->setValue(model_.BarValue());
    text_->setText(QString::fromStdString(model_.m_text));
    // repaint() draws at once, where update() would wait for the event loop. A hidden window is
    // left alone.
    if (isVisible()) repaint();
}

// ---- CExportView ----

CExportView::CExportView(CExport& model, QWidget* parent)
    : CLangDialog(CExport::kTemplateId, parent), model_(model) {
    setWindowTitle("Export");
    UseDialogFont(this);
    setFixedSize(DialogUnits(0, 0, 230, 236).size());

    PlaceControl(new QLabel("Select Projects/Sessions to export:", this), CExport::kPromptId,
                 DialogUnits(7, 7, 216, 8));
    tree_ = PlaceControl(new CObjectTreeView(this), CExport::kTreeId, DialogUnits(7, 18, 216, 172));
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_->setRootIsDecorated(true);
    excel_ = PlaceControl(new QCheckBox("Export to excel database", this), CExport::kExcelId,
                          DialogUnits(7, 196, 216, 10));

    QPushButton* exportButton = DialogButton(this, CExport::kExportId, "Export", DialogUnits(7, 214, 50, 14));
    exportButton->setDefault(true);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        // When OnExport returns false the dialog stays open.
        if (model_.OnExport()) done(vexo::IDOK);
    });
    QPushButton* deselect =
        DialogButton(this, CExport::kDeselectAllId, "Deselect All", DialogUnits(90, 214, 50, 14));
    connect(deselect, &QPushButton::clicked, this, [this] { model_.OnDeselectAll(); });
    QPushButton* cancel = DialogButton(this, CExport::kCancelId, "Cancel", DialogUnits(173, 214, 50, 14));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { model_.OnSelectionChanged(); });

    // The tree must be handed over before OnInitDialog runs the model's own initialisation.
    model_.m_tree = &tree_->Tree();
    model_.m_window = this;
}

CExportView::~CExportView() {
    if (model_.m_window == this) model_.m_window = nullptr;
    model_.m_tree = nullptr;
}

bool CExportView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    model_.OnInitDialog();
    // Read after the model's OnInitDialog, so the check box shows whatever that call has set.
    excel_->setChecked(model_.m_exportType != 0);
    excel_->setEnabled(model_.m_excelEnabled);
    return true;
}

// The caller owns the returned window, although it is also a Qt child of this dialog. It is
// painted here so that it appears before the copying starts.
std::unique_ptr<CExportState::IWindow> CExportView::CreateProgressWindow(CExportState& state) {
    auto window = std::make_unique<CExportStateView>(state, this);
    window->show();
    window->repaint();
    return window;
}

std::unique_ptr<QDialog> MakeExportView(CDialogModel& model, QWidget* parent) {
    return std::make_unique<CExportView>(static_cast<CExport&>(model), parent);
}

}  // namespace zem::qt

#include "zem/app/qt/export_dialog_views.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/qt/control_id.h"
#include "platform/user_prompt.h"
#include "zem/ui/qt/object_tree_view.h"

namespace zem::qt {
namespace {

// The template's 8-point font, which the dialog units are measured in.
void UseDialogFont(QWidget* dialog) {
    QFont font = dialog->font();
    font.setPointSize(8);
    dialog->setFont(font);
}

template <class W>
W* Control(int id, W* widget, const QRect& geometry) {
    vexo::qt::SetControlId(widget, id);
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* Button(QWidget* parent, int id, const char* text, const QRect& geometry) {
    auto* button = Control(id, new QPushButton(text, parent), geometry);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---- CExportStateView ----

CExportStateView::CExportStateView(CExportState& model, QWidget* parent)
    : CLangDialog(CExportState::kTemplateId, parent), model_(model) {
    setWindowTitle("Export");
    setModal(false);
    UseDialogFont(this);
    const QRect text = DialogUnits(7, 7, 186, 18);
    const QRect bar = DialogUnits(7, 30, 186, 12);
    setFixedSize(DialogUnits(0, 0, 200, 50).size());
    text_ = Control(CExportState::kTextId, new QLabel(this), text);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar_ = Control(CExportState::kProgressId, new QProgressBar(this), bar);
    bar_->setTextVisible(false);
    model_.m_window = this;
}

CExportStateView::~CExportStateView() {
    if (model_.m_window == this) model_.m_window = nullptr;
}

bool CExportStateView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    Refresh();
    return true;
}

void CExportStateView::Refresh() {
    bar_->setRange(0, model_.BarMaximum());
    bar_->setValue(model_.BarValue());
    text_->setText(QString::fromStdString(model_.m_text));
    if (isVisible()) repaint();
}

// ---- CExportView ----

CExportView::CExportView(CExport& model, QWidget* parent)
    : CLangDialog(CExport::kTemplateId, parent), model_(model) {
    setWindowTitle("Export");
    UseDialogFont(this);
    setFixedSize(DialogUnits(0, 0, 230, 236).size());

    Control(CExport::kPromptId, new QLabel("Select Projects/Sessions to export:", this), DialogUnits(7, 7, 216, 8));
    tree_ = Control(CExport::kTreeId, new CObjectTreeView(this), DialogUnits(7, 18, 216, 172));
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_->setRootIsDecorated(true);
    excel_ = Control(CExport::kExcelId, new QCheckBox("Export to excel database", this), DialogUnits(7, 196, 216, 10));

    QPushButton* exportButton = Button(this, CExport::kExportId, "Export", DialogUnits(7, 214, 50, 14));
    exportButton->setDefault(true);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (model_.OnExport()) done(vexo::IDOK);
    });
    QPushButton* deselect = Button(this, CExport::kDeselectAllId, "Deselect All", DialogUnits(90, 214, 50, 14));
    connect(deselect, &QPushButton::clicked, this, [this] { model_.OnDeselectAll(); });
    QPushButton* cancel = Button(this, CExport::kCancelId, "Cancel", DialogUnits(173, 214, 50, 14));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { model_.OnSelectionChanged(); });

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
    excel_->setChecked(model_.m_exportType != 0);
    excel_->setEnabled(model_.m_excelEnabled);
    return true;
}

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

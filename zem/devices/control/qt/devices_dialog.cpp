/*
 * Shows the device rows as a tree and edits them through a list model. The tree's current node is
 * passed to the model, and New, Setup and Delete ask the model to act; a true answer leads to
 * Refill, which rebuilds the tree and sets the selection again. For New and Setup the model gets a
 * callback that runs the settings for one row and reports whether they were accepted.
 */
#include "zem/devices/control/qt/devices_dialog.h"

#include <QFont>
#include <QGroupBox>
#include <QPushButton>

#include "platform/qt/control_id.h"
#include "zem/devices/control/qt/device_dialog.h"
#include "zem/model/data_object.h"
#include "zem/ui/qt/object_tree_view.h"

namespace zem::qt {

namespace {
using M = CDeviceListModel;

// Auto-default is off so that a focused button does not take Enter away from the default one, Ok.
QPushButton* Button(QWidget* parent, int id, const char* text, QRect units) {
    auto* button = new QPushButton(text, parent);
    vexo::qt::SetControlId(button, id);
    button->setGeometry(units);
    button->setAutoDefault(false);
    return button;
}
}  // namespace

CDevicesDialog::CDevicesDialog(QWidget* parent) : CLangDialog(M::kDialogId, parent) {
    setWindowTitle("Device list");
    setFixedSize(DialogUnits(0, 0, 260, 200).size());
    setFont(DialogFont());  // the template's font, which the dialog units are measured in

    auto* group = new QGroupBox("Devices:", this);
    vexo::qt::SetControlId(group, M::kIdGroup);
    group->setGeometry(DialogUnits(7, 7, 186, 186));
    tree_ = new CObjectTreeView(this);
    vexo::qt::SetControlId(tree_, M::kIdTree);
    tree_->setGeometry(DialogUnits(13, 19, 174, 168));

    ok_ = Button(this, M::kIdOk, "Ok", DialogUnits(203, 7, 50, 14));
    ok_->setDefault(true);
    new_ = Button(this, M::kIdNew, "New", DialogUnits(203, 30, 50, 14));
    setup_ = Button(this, M::kIdSetup, "Setup", DialogUnits(203, 48, 50, 14));
    delete_ = Button(this, M::kIdDelete, "Delete", DialogUnits(203, 66, 50, 14));

    connect(ok_, &QPushButton::clicked, this, [this] { QDialog::accept(); });
    connect(new_, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(setup_, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // With no current item the model is given null, so it does not keep a node the tree has
        // left.
        model_.SelectNode(item ? tree_->Node(CObjectTreeView::IdOf(item)) : nullptr);
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { OnSetup(); });
}

bool CDevicesDialog::OnInitDialog() {
    CLangDialog::OnInitDialog();
    Refill(nullptr);
    // The states are asked for after Refill, which has by then given the model its selected node.
    new_->setEnabled(model_.IsEnabled(M::kIdNew));
    delete_->setEnabled(model_.IsEnabled(M::kIdDelete));
    setup_->setEnabled(model_.IsEnabled(M::kIdSetup));
    return true;
}

void CDevicesDialog::Refill(CDataObject* select) {
    DBChildren* list = model_.GetDevicesNode();
    tree_->DeleteAll();
    if (!list) return;
    tree_->Tree().Init(list, false, true, true);
    tree_->Tree().Fill();
    tree_->Tree().SelectObject(select ? select : list, 0);
    // The model is told directly as well, so its selection does not depend on the tree emitting a
    // change.
    model_.SelectNode(select ? select : list);
    tree_->viewport()->update();
}

// A runner that was set replaces the dialog completely and gets just the row and the flag, not the
// ports or the external database setting. Otherwise the answer comes from IsAccepted, not from the
// return code of DoModal.
bool CDevicesDialog::RunSettings(CDataObject* row, bool newDevice) {
    if (run_) return run_(row, newDevice);
    CDeviceDialog dialog(this);
    dialog.SetPorts(ports_);
    dialog.SetExternalDatabase(external_);
    dialog.SetDevice(row, model_.GetDevicesNode(), newDevice, 0, true);
    dialog.DoModal();
    return dialog.IsAccepted();
}

void CDevicesDialog::OnNew() {
    if (model_.New([this](CDataObject* row, bool isNew) { return RunSettings(row, isNew); }))
        Refill(model_.GetSelected());
}

void CDevicesDialog::OnSetup() {
    if (model_.Setup([this](CDataObject* row, bool isNew) { return RunSettings(row, isNew); }))
        Refill(model_.GetSelected());
}

void CDevicesDialog::OnDelete() {
    // The deleted row can no longer be selected, so the selection goes back to the list itself.
    if (model_.Delete()) Refill(nullptr);
}

}  // namespace zem::qt

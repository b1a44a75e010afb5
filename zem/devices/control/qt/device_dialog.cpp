/*
 * Builds a fixed-layout settings form and keeps it in step with a model that holds the data.
 * Opening the form loads the model and paints it; from then on the handlers let the model decide
 * and call Show to repaint values and enabled states from it. Except for the device choice, they
 * first call Collect, so that typed text is in the model before the repaint replaces it. Ok and
 * Cancel also go through the model before the dialog closes.
 */
#include "zem/devices/control/qt/device_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/qt/control_id.h"

namespace zem::qt {

namespace {
using M = CDeviceSettingsModel;

// Id 0 leaves the widget without a control id, as for the unit text beside the spring rate.
// Returning the widget lets one expression create, place and store it.
template <class W>
W* Place(W* widget, int id, QRect units) {
    if (id) vexo::qt::SetControlId(widget, id);
    widget->setGeometry(units);
    return widget;
}

// A limit of 0 keeps Qt's own maximum length, as for the description and the spring rate.
QLineEdit* Edit(QWidget* parent, int id, QRect units, int limit) {
    auto* edit = Place(new QLineEdit(parent), id, units);
    if (limit > 0) edit->setMaxLength(limit);
    return edit;
}

// Signals are blocked because clear, addItem and setCurrentIndex can all emit currentIndexChanged;
// for the kind and device boxes that would call their handlers, which call Show and so land here
// again. Entries keep the order of the model's list, so a box index is also a model index; -1
// leaves nothing selected.
void Fill(QComboBox* box, const std::vector<ChoiceEntry>& entries, int selected) {
    const QSignalBlocker block(box);
    box->clear();
    for (const ChoiceEntry& e : entries) box->addItem(QString::fromStdString(e.text), e.value);
    box->setCurrentIndex(selected);
}

// Unchanged text is left alone because setText would move the cursor to the end and drop the undo
// history on every repaint.
void SetText(QLineEdit* edit, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (edit->text() != t) edit->setText(t);
}
}  // namespace

CDeviceDialog::CDeviceDialog(QWidget* parent) : CLangDialog(M::kDialogId, parent) {
    setWindowTitle("Device");
    setFixedSize(DialogUnits(0, 0, 330, 250).size());
    setFont(DialogFont());  // the template's font, which the dialog units are measured in
    auto label = [this](int id, const char* text, QRect r) { Place(new QLabel(text, this), id, r); };

    device_ = Place(new QComboBox(this), M::kIdDevice, DialogUnits(7, 7, 316, 12));
    label(1231, "Name:", DialogUnits(7, 26, 60, 8));
    name_ = Edit(this, M::kIdName, DialogUnits(70, 24, 253, 12), M::kNameLimit);
    label(1300, "Serial number:", DialogUnits(7, 42, 60, 8));
    serialNumber_ = Edit(this, M::kIdSerialNumber, DialogUnits(70, 40, 253, 12), M::kSerialLimit);
    label(1776, "Device-Type:", DialogUnits(7, 58, 60, 8));
    kind_ = Place(new QComboBox(this), M::kIdKind, DialogUnits(70, 56, 253, 12));
    label(1230, "Description:", DialogUnits(7, 74, 60, 8));
    description_ = Edit(this, M::kIdDescription, DialogUnits(70, 72, 253, 12), 0);

    Place(new QGroupBox("Settings:", this), 1258, DialogUnits(7, 88, 155, 76));
    label(1316, "Spring Rate:", DialogUnits(14, 102, 60, 8));
    springRate_ = Edit(this, M::kIdSpringRate, DialogUnits(76, 100, 50, 12), 0);
    Place(new QLabel("N/\xC2\xB5m", this), 0, DialogUnits(130, 102, 28, 8));
    label(1140, "Channel:", DialogUnits(14, 118, 60, 8));
    channel_ = Place(new QComboBox(this), M::kIdChannel, DialogUnits(76, 116, 80, 12));
    label(1195, "Machine ID:", DialogUnits(14, 134, 60, 8));
    machineId_ = Edit(this, M::kIdMachineId, DialogUnits(76, 132, 30, 12), M::kMachineIdLimit);
    label(1777, "Nexoconnect:", DialogUnits(14, 150, 60, 8));
    remoteApp_ = Edit(this, M::kIdRemoteApp, DialogUnits(76, 148, 80, 12), M::kRemoteAppLimit);

    useSerial_ = Place(new QCheckBox("connection via serial link", this), M::kIdUseSerial,
                       DialogUnits(170, 90, 153, 10));
    useCal_ =
        Place(new QCheckBox("connection via CAL device", this), M::kIdUseCal, DialogUnits(170, 102, 153, 10));
    Place(new QGroupBox("Serial connection", this), M::kIdSerialGroup, DialogUnits(168, 114, 155, 46));
    label(1149, "Com Port:", DialogUnits(175, 128, 60, 8));
    comPort_ = Place(new QComboBox(this), M::kIdComPort, DialogUnits(237, 126, 80, 12));
    label(1131, "Bits per Second:", DialogUnits(175, 144, 60, 8));
    baud_ = Place(new QComboBox(this), M::kIdBaudRate, DialogUnits(237, 142, 80, 12));

    useNetwork_ = Place(new QCheckBox("use network connection", this), M::kIdUseNetwork,
                        DialogUnits(170, 166, 153, 10));
    Place(new QGroupBox("Network connection:", this), M::kIdNetworkGroup, DialogUnits(168, 178, 155, 46));
    label(1782, "IP Address:", DialogUnits(175, 192, 60, 8));
    ip_ = Edit(this, M::kIdIpAddress, DialogUnits(237, 190, 80, 12), M::kUrlLimit);
    label(1780, "Port:", DialogUnits(175, 208, 60, 8));
    tcpPort_ = Edit(this, M::kIdTcpPort, DialogUnits(237, 206, 40, 12), M::kTcpPortLimit);

    ok_ = Place(new QPushButton("Ok", this), M::kIdOk, DialogUnits(212, 230, 50, 14));
    ok_->setDefault(true);
    cancel_ = Place(new QPushButton("Cancel", this), M::kIdCancel, DialogUnits(273, 230, 50, 14));
    // Without this, Cancel would become the default button when it gets the focus, and Enter would
    // press it instead of Ok.
    cancel_->setAutoDefault(false);

    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { OnKindChanged(); });
    connect(device_, &QComboBox::currentIndexChanged, this, [this] { OnDeviceChanged(); });
    // The check boxes use clicked, which setChecked does not emit, so Show can set them without
    // calling these handlers again.
    connect(useSerial_, &QCheckBox::clicked, this, [this] { OnUseSerial(); });
    connect(useCal_, &QCheckBox::clicked, this, [this] { OnUseSerialOverCal(); });
    connect(useNetwork_, &QCheckBox::clicked, this, [this] { OnUseNetwork(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancelButton(); });
}

// The controls are loaded before Show because Show reads the model's choice lists and indexes.
bool CDeviceDialog::OnInitDialog() {
    CLangDialog::OnInitDialog();
    model_.LoadControls();
    Show();
    return true;
}

// Takes over what the user typed or picked. The kind, the device and the three link boxes are not
// read here; their handlers pass those changes to the model.
void CDeviceDialog::Collect() {
    model_.name = name_->text().toStdString();
    model_.serialNumber = serialNumber_->text().toStdString();
    model_.machineId = machineId_->text().toStdString();
    model_.remoteAppName = remoteApp_->text().toStdString();
    model_.tcpUrl = ip_->text().toStdString();
    model_.tcpPort = tcpPort_->text().toStdString();
    bool ok = false;
    // The C locale makes the decimal sign a point whatever the system language is, matching the
    // way Show writes the value. Text that is no number, such as an empty field, leaves the
    // model's last rate in place, while "40.5" sets 40.5.
    const double rate = QLocale::c().toDouble(springRate_->text(), &ok);
    if (ok) model_.springRate = rate;
    model_.baudIndex = baud_->currentIndex();
    model_.channelIndex = channel_->currentIndex();
    model_.comIndex = comPort_->currentIndex();
}

// Repaints everything from the model, including the choice lists, so a handler need not know which
// controls its change affects.
void CDeviceDialog::Show() {
    Fill(kind_, model_.Kinds(), model_.kindIndex);
    Fill(device_, model_.Devices(), model_.deviceIndex);
    Fill(baud_, model_.Bauds(), model_.baudIndex);
    Fill(channel_, model_.Channels(), model_.channelIndex);
    Fill(comPort_, model_.ComPorts(), model_.comIndex);
    SetText(name_, model_.name);
    SetText(serialNumber_, model_.serialNumber);
    SetText(description_, model_.description);
    SetText(machineId_, model_.machineId);
    SetText(remoteApp_, model_.remoteAppName);
    SetText(ip_, model_.tcpUrl);
    SetText(tcpPort_, model_.tcpPort);
    // Ten significant digits without trailing zeros: 40.0 is shown as "40".
    SetText(springRate_, QLocale::c().toString(model_.springRate, 'g', 10).toStdString());
    // A click has already toggled its box by now; setting all three from the model makes the
    // model's choice the one that is shown.
    useSerial_->setChecked(model_.serial);
    useCal_->setChecked(model_.bypass);
    useNetwork_->setChecked(model_.network);
    // Cancel is not in this list, so the model cannot disable it. An id without a widget is
    // skipped.
    for (int id : {M::kIdDevice, M::kIdName, M::kIdSerialNumber, M::kIdKind, M::kIdDescription,
                   M::kIdSpringRate, M::kIdChannel, M::kIdMachineId, M::kIdRemoteApp, M::kIdUseSerial,
                   M::kIdUseCal, M::kIdComPort, M::kIdBaudRate, M::kIdUseNetwork, M::kIdIpAddress,
                   M::kIdTcpPort, M::kIdSerialGroup, M::kIdNetworkGroup, M::kIdOk})
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(model_.IsEnabled(id));
}

void CDeviceDialog::OnKindChanged() {
    Collect();
    model_.SelectKind(kind_->currentIndex());
    Show();
}

// Works without Collect: text typed for the device shown before is not handed to the model, and
// Show replaces it with the model's values.
void CDeviceDialog::OnDeviceChanged() {
    model_.SelectDevice(device_->currentIndex());
    Show();
}

// The state of the box is not passed on; the model settles which link is in use, and Show displays
// the result.
void CDeviceDialog::OnUseSerial() {
    Collect();
    model_.UseSerial();
    Show();
}

void CDeviceDialog::OnUseSerialOverCal() {
    Collect();
    model_.UseSerialOverCal();
    Show();
}

void CDeviceDialog::OnUseNetwork() {
    Collect();
    model_.UseNetwork();
    Show();
}

// A false answer from the model keeps the dialog open. The base class accept is named explicitly
// because this class's accept calls OnOK and would recurse without end.
void CDeviceDialog::OnOK() {
    Collect();
    if (!model_.Ok()) return;
    QDialog::accept();
}

// The Escape key and the window's close button arrive here too, through reject. Calling the base
// class version avoids the same recursion as in OnOK.
void CDeviceDialog::OnCancelButton() {
    model_.Cancel();
    QDialog::reject();
}

}  // namespace zem::qt

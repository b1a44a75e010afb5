// The device settings dialog (131) over its model: name, serial number,
// kind, link and serial settings of one DEVICES row.
#pragma once

#include <optional>

#include "zem/devices/control/device_settings_model.h"
#include "zem/ui/qt/lang_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zem::qt {

// The values, the row and the outcome live in the model; this class holds only widgets and
// forwards to it. The widgets are children of the dialog, so Qt deletes them with it.
class CDeviceDialog : public CLangDialog {
public:
    explicit CDeviceDialog(QWidget* parent = nullptr);

    // Inputs before DoModal.
    void SetDevice(CDataObject* row, DBChildren* list, bool newDevice, int listMode, bool selectorLocked) {
        model_.SetDevice(row, list, newDevice, listMode, selectorLocked);
    }
    void SetPorts(IPresentPorts* ports) { model_.SetPorts(ports); }
    void SetExternalDatabase(bool external) { model_.SetExternalDatabase(external); }
    void SetStationDevice1Kind(std::optional<int32_t> kind) { model_.SetStationDevice1Kind(kind); }

    // Blocks until the dialog is closed. The getters below can still be asked afterwards, as the
    // model lives as long as the dialog object.
    int DoModal() { return exec(); }
    bool IsAccepted() const { return model_.IsAccepted(); }
    bool IsConnectionChanged() const { return model_.IsConnectionChanged(); }
    CDataObject* GetRow() const { return model_.GetRow(); }
    const CDeviceSettingsModel& Model() const { return model_; }

    void OnKindChanged();
    void OnDeviceChanged();
    void OnUseSerial();
    void OnUseSerialOverCal();
    void OnUseNetwork();
    virtual void OnOK();
    virtual void OnCancelButton();
    // Routes Qt's own way of accepting through OnOK, so the model can still refuse.
    void accept() override { OnOK(); }
    // Does the same for closing by Escape or the window frame, so the model hears of the cancel.
    void reject() override { OnCancelButton(); }

protected:
    bool OnInitDialog() override;

private:
    // Controls into the model, and the model shown again.
    void Collect();
    void Show();

    CDeviceSettingsModel model_;
    // These pointers have no value until the constructor body sets them.
    QComboBox *device_, *kind_, *channel_, *comPort_, *baud_;
    QLineEdit *name_, *serialNumber_, *description_, *springRate_, *machineId_, *remoteApp_, *ip_, *tcpPort_;
    QCheckBox *useSerial_, *useCal_, *useNetwork_;
    QPushButton *ok_, *cancel_;
};

}  // namespace zem::qt

// The device list dialog (130): the DEVICES rows in a tree with New, Setup
// and Delete over its model.
#pragma once

#include <functional>
#include <optional>

#include "zem/devices/control/device_list_model.h"
#include "zem/ui/qt/lang_dialog.h"

class QPushButton;

namespace zem {
class IPresentPorts;
}

namespace zem::qt {

class CObjectTreeView;

class CDevicesDialog : public CLangDialog {
public:
    explicit CDevicesDialog(QWidget* parent = nullptr);

    void SetDevicesNode(DBChildren* list) { model_.SetDevicesNode(list); }
    void SetExternalDatabase(bool external) {
        external_ = external;
        model_.SetExternalDatabase(external);
    }
    void SetPorts(IPresentPorts* ports) { ports_ = ports; }
    // The settings dialog run for New and Setup; by default a modal CDeviceDialog.
    void SetSettingsRunner(CDeviceListModel::RunSettings run) { run_ = std::move(run); }

    int DoModal() { return exec(); }
    CDeviceListModel& Model() { return model_; }
    CObjectTreeView* Tree() const { return tree_; }

    void OnNew();
    void OnSetup();
    void OnDelete();

protected:
    bool OnInitDialog() override;

private:
    bool RunSettings(CDataObject* row, bool newDevice);
    // Binds and fills the tree again and selects the node (the list when null).
    void Refill(CDataObject* select);

    CDeviceListModel model_;
    CDeviceListModel::RunSettings run_;
    IPresentPorts* ports_ = nullptr;
    bool external_ = false;
    CObjectTreeView* tree_;
    QPushButton *ok_, *new_, *setup_, *delete_;
};

}  // namespace zem::qt

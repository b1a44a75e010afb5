// The device list of the project database: which DEVICES row is selected,
// which buttons act, and what New, Setup and Delete do to the rows. The view
// shows the tree and runs the settings dialog through the callback.
#pragma once

#include <cstdint>
#include <functional>

namespace zem {

class CDataObject;
class DBChildren;

class CDeviceListModel {
public:
    enum : int {
        kDialogId = 130,
        kIdGroup = 1774,
        kIdTree = 1252,
        kIdOk = 1,
        kIdNew = 17,
        kIdSetup = 21,
        kIdDelete = 13,
    };
    // Runs the settings dialog for the row (new device or not); true when accepted.
    using RunSettings = std::function<bool(CDataObject* row, bool newDevice)>;

    void SetDevicesNode(DBChildren* list) {
        list_ = list;
        selected_ = nullptr;
    }
    DBChildren* GetDevicesNode() const { return list_; }
    // Set by the shell while another project database is viewed.
    void SetExternalDatabase(bool external) { external_ = external; }

    // The DEVICES row at or above the node; null when the node is not inside one.
    void SelectNode(CDataObject* node);
    CDataObject* GetSelected() const { return selected_; }

    bool IsEnabled(int controlId) const;

    // Each returns true when the rows changed and the tree must be filled again.
    bool New(const RunSettings& run);
    bool Setup(const RunSettings& run);
    bool Delete();

private:
    DBChildren* list_ = nullptr;
    CDataObject* selected_ = nullptr;
    bool external_ = false;
};

}  // namespace zem

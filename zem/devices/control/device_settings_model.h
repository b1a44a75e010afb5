// One DEVICES row as the device settings dialog edits it: the kind, device,
// baud, channel and COM-port lists, the edit texts and connection states,
// which controls the chosen kind enables, the checks of OK and the row write.
// The view copies its controls into the members before every handler and
// shows them again after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zem {

class CComPortList;
class CDataObject;
class DBChildren;

// A COM port as the dialog lists it.
struct PresentPort {
    int number = 0;
    bool inUse = false;
    bool hanging = false;
};

// The ports that are present now, in table order, and the baud table.
class IPresentPorts {
public:
    virtual ~IPresentPorts() = default;
    virtual std::vector<PresentPort> PresentPorts() = 0;
    // Texts and values of the baud table.
    virtual std::vector<std::pair<std::string, int32_t>> BaudRates() = 0;
};

// The program's COM-port list.
class ComPortListPorts final : public IPresentPorts {
public:
    explicit ComPortListPorts(CComPortList& list) : list_(list) {}
    std::vector<PresentPort> PresentPorts() override;
    std::vector<std::pair<std::string, int32_t>> BaudRates() override;

private:
    CComPortList& list_;
};

struct ChoiceEntry {
    std::string text;
    int32_t value = 0;  // kind, row ID, baud rate, channel or port number
    int32_t kind = 0;   // device selector: the row's kind
};

class CDeviceSettingsModel {
public:
    enum : int {
        kDialogId = 131,
        kIdDevice = 1771,
        kIdName = 1200,
        kIdSerialNumber = 1301,
        kIdKind = 1770,
        kIdDescription = 1162,
        kIdSpringRate = 1315,
        kIdChannel = 1136,
        kIdMachineId = 1194,
        kIdRemoteApp = 1778,
        kIdUseSerial = 1785,
        kIdUseCal = 1803,
        kIdComPort = 1184,
        kIdBaudRate = 1135,
        kIdUseNetwork = 1786,
        kIdIpAddress = 1783,
        kIdTcpPort = 1779,
        kIdSerialGroup = 1781,
        kIdNetworkGroup = 1784,
        kIdOk = 1,
        kIdCancel = 2,
    };
    // Edit limits in characters (code points).
    static constexpr size_t kNameLimit = 50, kSerialLimit = 50, kMachineIdLimit = 2, kRemoteAppLimit = 250,
                            kUrlLimit = 15, kTcpPortLimit = 5;

    // ---- inputs set by the shell ----
    void SetPorts(IPresentPorts* ports) { ports_ = ports; }
    void SetExternalDatabase(bool external) { external_ = external; }
    // The kind of the station's device 1; nothing when there is none.
    void SetStationDevice1Kind(std::optional<int32_t> kind) { device1Kind_ = kind; }

    // listMode: 0 all devices, 1 device 1 of a station, 2 device 2 (with "no device").
    void SetDevice(CDataObject* row, DBChildren* list, bool newDevice, int listMode, bool selectorLocked);
    // Fills the lists and the members from the row (the dialog's start).
    void LoadControls();

    // ---- handlers ----
    void SelectKind(int index);
    void SelectDevice(int index);
    void UseSerial();
    void UseNetwork();
    void UseSerialOverCal();
    // False when a check refused the input (a message was shown) and the
    // dialog stays open; true when accepted.
    bool Ok();
    void Cancel() { accepted_ = false; }

    bool IsEnabled(int controlId) const;

    // ---- lists and their selected entries (-1 none) ----
    const std::vector<ChoiceEntry>& Kinds() const { return kinds_; }
    const std::vector<ChoiceEntry>& Devices() const { return devices_; }
    const std::vector<ChoiceEntry>& Bauds() const { return bauds_; }
    const std::vector<ChoiceEntry>& Channels() const { return channels_; }
    const std::vector<ChoiceEntry>& ComPorts() const { return comPorts_; }
    int kindIndex = -1, deviceIndex = -1, baudIndex = -1, channelIndex = -1, comIndex = -1;

    // ---- edit texts and connection states ----
    std::string name, serialNumber, description, machineId, remoteAppName, tcpUrl, tcpPort;
    double springRate = 40.0;
    bool serial = false, network = false, bypass = false;

    // ---- results ----
    bool IsAccepted() const { return accepted_; }
    bool IsConnectionChanged() const { return connectionChanged_; }
    CDataObject* GetRow() const { return row_; }
    int32_t SelectedKind() const;

private:
    // chosen: the user picked the kind (a new row then takes its defaults).
    void OnKindChanged(bool chosen);
    void LoadDeviceSettings();
    void FillDeviceSelector();
    void FillComPorts();
    void ConnectionClicked();

    CDataObject* row_ = nullptr;
    DBChildren* list_ = nullptr;
    bool newDevice_ = false;
    int listMode_ = 0;
    bool selectorLocked_ = false;
    bool accepted_ = false;
    bool connectionChanged_ = false;
    IPresentPorts* ports_ = nullptr;
    bool external_ = false;
    std::optional<int32_t> device1Kind_;
    std::vector<ChoiceEntry> kinds_, devices_, bauds_, channels_, comPorts_;
};

}  // namespace zem

// The device settings: controls enabled by kind, the COM-port list with the
// row's own port, the checks of OK and the row it writes.
#include "tests/control/device_dialogs_fixture.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

using M = CDeviceSettingsModel;

class DeviceSettingsTest : public DeviceDialogsTest {
protected:
    void Open(CDataObject* row, int listMode = 0, bool newDevice = false) {
        model_.SetPorts(&ports_);
        model_.SetDevice(row, List("DEVICES"), newDevice, listMode, listMode == 0);
        model_.LoadControls();
    }
    std::vector<std::string> PortTexts() const {
        std::vector<std::string> texts;
        for (const ChoiceEntry& e : model_.ComPorts()) texts.push_back(e.text);
        return texts;
    }
    CDataObject* Device(int32_t kind, const std::string& name = "Dev") {
        CDataObject* row = NewDevice(kind);
        row->GetRecord()->SetString("Name", name, false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    M model_;
};

TEST_F(DeviceSettingsTest, ControlsFollowTheKind) {
    const int kindControls[] = {M::kIdBaudRate, M::kIdMachineId, M::kIdChannel, M::kIdRemoteApp, M::kIdComPort};
    const struct {
        int32_t kind;
        std::vector<bool> enabled;  // in the order of kindControls
    } cases[] = {
        {kDeviceTorva, {true, true, true, false, true}},
        {kDeviceRz58, {true, true, true, false, true}},
        {kDeviceZem7101, {false, false, false, false, true}},
        {kDeviceQmv, {false, false, false, true, true}},
    };
    for (const auto& c : cases) {
        CDataObject* row = Device(c.kind);
        Open(row);
        ASSERT_EQ(model_.SelectedKind(), c.kind);
        for (size_t i = 0; i < std::size(kindControls); ++i)
            EXPECT_EQ(model_.IsEnabled(kindControls[i]), c.enabled[i]) << c.kind << " control " << kindControls[i];
        EXPECT_FALSE(model_.IsEnabled(M::kIdSpringRate)) << c.kind;
        EXPECT_FALSE(model_.IsEnabled(M::kIdDescription));
        EXPECT_FALSE(model_.IsEnabled(M::kIdKind));
        EXPECT_FALSE(model_.IsEnabled(M::kIdDevice));
        EXPECT_TRUE(model_.IsEnabled(M::kIdOk));
    }
    // No kind of the table offers the spring rate.
    for (DeviceType kind : DeviceTypeTable().ListedKinds(false)) {
        for (size_t i = 0; i < model_.Kinds().size(); ++i)
            if (model_.Kinds()[i].value == kind) model_.SelectKind(static_cast<int>(i));
        EXPECT_FALSE(model_.IsEnabled(M::kIdSpringRate)) << kind;
    }
    model_.SetExternalDatabase(true);
    EXPECT_FALSE(model_.IsEnabled(M::kIdOk));
}

TEST_F(DeviceSettingsTest, KindWithoutNetworkSwitchesToTheSerialLink) {
    int32_t withNet = -1, noNetwork = -1;
    for (DeviceType kind : DeviceTypeTable().ListedKinds(false)) {
        const DeviceTypeEntry* e = DeviceTypeTable().Entry(kind);
        if (e->Network && e->Serial && withNet < 0) withNet = kind;
        if (!e->Network && noNetwork < 0) noNetwork = kind;
    }
    ASSERT_GE(withNet, 0);
    ASSERT_GE(noNetwork, 0);
    CDataObject* row = Device(withNet);
    row->GetRecord()->SetIntValue("TCPIPUSE", 1, false);
    ASSERT_TRUE(row->Save(false, true));
    Open(row, 0, true);
    ASSERT_TRUE(model_.network);
    EXPECT_TRUE(model_.IsEnabled(M::kIdIpAddress));
    EXPECT_FALSE(model_.IsEnabled(M::kIdSerialGroup));
    for (size_t i = 0; i < model_.Kinds().size(); ++i)
        if (model_.Kinds()[i].value == noNetwork) model_.SelectKind(static_cast<int>(i));
    EXPECT_FALSE(model_.network);
    EXPECT_TRUE(model_.serial);
    EXPECT_FALSE(model_.IsEnabled(M::kIdIpAddress));
    EXPECT_FALSE(model_.IsEnabled(M::kIdUseNetwork));
}

TEST_F(DeviceSettingsTest, ComListKeepsTheRowsOwnPort) {
    ports_.ports = {{3, false, false}, {4, true, false}, {5, false, true}};
    CDataObject* row = Device(kDeviceTorva);
    SetPort(row, "COM3");
    Open(row);
    EXPECT_EQ(PortTexts(), (std::vector<std::string>{"(none)", "COM 3", "COM 4 (not Ready)", "COM 5 (not Connected)"}));
    EXPECT_EQ(model_.comIndex, 1);

    // The own port keeps no suffix even while in use (the device holds it).
    ports_.ports = {{3, true, false}};
    Open(row);
    EXPECT_EQ(PortTexts(), (std::vector<std::string>{"(none)", "COM 3"}));

    // An unplugged adapter: the port is listed and OK keeps it.
    ports_.ports = {{3, false, false}, {12, false, false}};
    SetPort(row, "COM9");
    Open(row);
    EXPECT_EQ(PortTexts(), (std::vector<std::string>{"(none)", "COM 3", "COM 9 (not Connected)", "COM 12"}));
    EXPECT_EQ(model_.comIndex, 2);
    model_.name = "Renamed";
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(Column(row, "Port"), "COM9");
    EXPECT_EQ(Column(row, "Name"), "Renamed");

    M none;
    model_ = none;
    Open(row);
    model_.comIndex = 0;
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(Column(row, "Port"), "COM0");
}

TEST_F(DeviceSettingsTest, OkRefusesBadInput) {
    CDataObject* other = NewDevice(kDeviceTorva, "SN-1");
    (void)other;
    CDataObject* row = Device(kDeviceTorva, "Mine");
    Open(row);

    model_.name.clear();
    EXPECT_FALSE(model_.Ok());
    EXPECT_EQ(prompt_.last().text, "Please enter a name!");
    EXPECT_EQ(prompt_.last().caption, "Error");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_ICONINFORMATION);
    EXPECT_FALSE(model_.IsAccepted());

    model_.name = "Mine";
    model_.serialNumber = "SN-1";
    EXPECT_FALSE(model_.Ok());
    EXPECT_EQ(prompt_.last().text, "A device alreay exists with the specified serial number!");
    EXPECT_EQ(prompt_.last().caption, "Error");

    model_.serialNumber = "SN-2";
    for (const char* port : {"70000", "", "12a", "-1", "1e3"}) {
        const size_t shown = prompt_.count();
        model_.tcpPort = port;
        EXPECT_FALSE(model_.Ok()) << port;
        EXPECT_EQ(prompt_.count(), shown + 1) << port;
    }
    EXPECT_EQ(Column(row, "SerialNumber"), "");  // nothing written yet

    model_.tcpPort = "65535";
    model_.machineId = "ABCDEF";
    ASSERT_TRUE(model_.Ok());
    EXPECT_TRUE(model_.IsAccepted());
    EXPECT_FALSE(model_.IsConnectionChanged());
    EXPECT_EQ(Column(row, "TCPIPPORT"), "65535");
    EXPECT_EQ(Column(row, "MachineID"), "AB");
    EXPECT_EQ(Column(row, "SerialNumber"), "SN-2");

    // Limits count characters, not bytes.
    model_.name = std::string(49, 'y') + "\xC3\xBC\xC3\xBC";
    model_.machineId = "\xC3\xBC\xC3\xA4\xC3\xB6";
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(model_.name, std::string(49, 'y') + "\xC3\xBC");
    EXPECT_EQ(model_.machineId, "\xC3\xBC\xC3\xA4");
}

TEST_F(DeviceSettingsTest, ConnectionFlipIsReported) {
    CDataObject* row = Device(kDeviceZem7200);
    Open(row);
    ASSERT_TRUE(model_.serial);
    model_.UseNetwork();
    EXPECT_TRUE(model_.network);
    EXPECT_FALSE(model_.serial);
    ASSERT_TRUE(model_.Ok());
    EXPECT_TRUE(model_.IsConnectionChanged());
    EXPECT_EQ(Column(row, "TCPIPUSE"), "1");
    EXPECT_EQ(Column(row, "BYPASSUSE"), "0");
}

TEST_F(DeviceSettingsTest, StoredValuesOutsideTheListsStay) {
    CDataObject* row = Device(kDeviceTorva);
    row->GetRecord()->SetIntValue("BaudRate", 12345, false);
    row->GetRecord()->SetIntValue("Channel", 11, false);
    ASSERT_TRUE(row->Save(false, true));
    Open(row);
    EXPECT_EQ(model_.baudIndex, -1);
    EXPECT_EQ(model_.channelIndex, -1);
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(Column(row, "BaudRate"), "12345");
    EXPECT_EQ(Column(row, "Channel"), "11");
}

TEST_F(DeviceSettingsTest, StationDevice2OffersNoDeviceFirst) {
    CDataObject* analyser = Device(kDeviceZem7200, "Analyser");
    CDataObject* torva = Device(kDeviceTorva, "Monitor");
    model_.SetStationDevice1Kind(kDeviceZem7200);
    model_.SetPorts(&ports_);
    model_.SetDevice(torva, List("DEVICES"), false, 2, false);
    model_.LoadControls();
    ASSERT_FALSE(model_.Devices().empty());
    EXPECT_EQ(model_.Devices()[0].text, "[no device]");
    for (const ChoiceEntry& e : model_.Devices()) EXPECT_NE(e.value, analyser->GetID());
    EXPECT_EQ(model_.Devices()[model_.deviceIndex].value, torva->GetID());
    EXPECT_TRUE(model_.IsEnabled(M::kIdDevice));
    // A TORVA behind a ZEM7200 may use its serial line.
    EXPECT_EQ(model_.IsEnabled(M::kIdUseCal), DeviceTypeTable().Entry(kDeviceTorva)->Bypass);

    model_.SelectDevice(0);
    EXPECT_EQ(model_.GetRow(), nullptr);
    EXPECT_TRUE(model_.Ok());
    EXPECT_TRUE(model_.IsAccepted());
    EXPECT_EQ(model_.GetRow(), nullptr);
    EXPECT_EQ(prompt_.count(), 0u);

    // Device 1 of a station: press analysers only.
    M first;
    first.SetDevice(analyser, List("DEVICES"), false, 1, false);
    first.LoadControls();
    ASSERT_EQ(first.Devices().size(), 1u);
    EXPECT_EQ(first.Devices()[0].value, analyser->GetID());
}

}  // namespace
}  // namespace zem::test

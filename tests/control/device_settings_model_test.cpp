// The device settings: controls enabled by kind, the COM-port list with the
// row's own port, the checks of OK and the row it writes.
#include "tests/control/context_fixture.h"
#include "tests/control/device_dialogs_fixture.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

using M = CDeviceSettingsModel;

// The Open with arguments hides the Open of the base fixture inside this class. SetUp and Reopen
// still call the base version, which opens the database and not the dialog.
class DeviceSettingsTest : public DeviceDialogsTest {
protected:
    // The row and its lists must be set before LoadControls, which fills the choices from them.
    // Mode 0 is the plain device dialog, and modes 1 and 2 choose the first or second device of a
    // station.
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
    // The name is needed because OK refuses an empty one. It is saved here, so the model starts
    // from a stored row.
    CDataObject* Device(int32_t kind, const std::string& name = "Dev") {
        CDataObject* row = NewDevice(kind);
        row->GetRecord()->SetString("Name", name, false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    // Shared by every Open within a test, so a test that must start clean assigns a fresh model.
    M model_;
};

// For an existing device only the controls that its kind uses are enabled, and the kind itself
// cannot be changed.
TEST_F(DeviceSettingsTest, ControlsFollowTheKind) {
    const int kindControls[] = {M::kIdBaudRate, M::kIdMachineId, M::kIdChannel, M::kIdRemoteApp,
                                M::kIdComPort};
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
        // Checked first, so that a wrong kind is not mistaken for wrong controls.
        ASSERT_EQ(model_.SelectedKind(), c.kind);
        for (size_t i = 0; i < std::size(kindControls); ++i)
            EXPECT_EQ(model_.IsEnabled(kindControls[i]), c.enabled[i])
                << c.kind << " control " << kindControls[i];
        EXPECT_FALSE(model_.IsEnabled(M::kIdSpringRate)) << c.kind;
        EXPECT_FALSE(model_.IsEnabled(M::kIdDescription));
        EXPECT_FALSE(model_.IsEnabled(M::kIdKind));
        EXPECT_FALSE(model_.IsEnabled(M::kIdDevice));
        EXPECT_TRUE(model_.IsEnabled(M::kIdOk));
    }
    // No kind of the table offers the spring rate.
    for (DeviceType kind : DeviceTypeTable().ListedKinds(false)) {
        // The model is still open on the last row of the cases. Each kind is looked up by value,
        // because SelectKind wants its position.
        for (size_t i = 0; i < model_.Kinds().size(); ++i)
            if (model_.Kinds()[i].value == kind) model_.SelectKind(static_cast<int>(i));
        EXPECT_FALSE(model_.IsEnabled(M::kIdSpringRate)) << kind;
    }
    // OK would write to the database, so it is off for an external one.
    model_.SetExternalDatabase(true);
    EXPECT_FALSE(model_.IsEnabled(M::kIdOk));
}

// The two kinds are picked by their flags in the type table and not by number, so the test stays
// valid when the table changes. A kind without network must not keep a network link chosen for the
// kind before it.
TEST_F(DeviceSettingsTest, KindWithoutNetworkSwitchesToTheSerialLink) {
    int32_t withNet = -1, noNetwork = -1;
    for (DeviceType kind : DeviceTypeTable().ListedKinds(false)) {
        const DeviceTypeEntry* e = DeviceTypeTable().Entry(kind);
        if (e->Network && e->Serial && withNet < 0) withNet = kind;
        if (!e->Network && noNetwork < 0) noNetwork = kind;
    }
    // Still -1 if the table has no such kind. The test then stops here and does not run with an
    // invalid one.
    ASSERT_GE(withNet, 0);
    ASSERT_GE(noNetwork, 0);
    CDataObject* row = Device(withNet);
    // Stored before opening, so the model starts on the network link and the switch below has
    // something to undo.
    row->GetRecord()->SetIntValue("TCPIPUSE", 1, false);
    ASSERT_TRUE(row->Save(false, true));
    // Opened as a new device, since the kind can be changed only there.
    Open(row, 0, true);
    ASSERT_TRUE(model_.network);
    EXPECT_TRUE(model_.IsEnabled(M::kIdIpAddress));
    EXPECT_FALSE(model_.IsEnabled(M::kIdSerialGroup));
    for (size_t i = 0; i < model_.Kinds().size(); ++i)
        if (model_.Kinds()[i].value == noNetwork) model_.SelectKind(static_cast<int>(i));
    // The link changes together with the kind, without a call to UseSerial or the like, and the
    // network controls go off with it.
    EXPECT_FALSE(model_.network);
    EXPECT_TRUE(model_.serial);
    EXPECT_FALSE(model_.IsEnabled(M::kIdIpAddress));
    EXPECT_FALSE(model_.IsEnabled(M::kIdUseNetwork));
}

TEST_F(DeviceSettingsTest, ComListKeepsTheRowsOwnPort) {
    // The first flag gives "(not Ready)" and the second "(not Connected)". Ports with neither flag
    // are shown without a suffix.
    ports_.ports = {{3, false, false}, {4, true, false}, {5, false, true}};
    CDataObject* row = Device(kDeviceTorva);
    SetPort(row, "COM3");
    Open(row);
    EXPECT_EQ(PortTexts(),
              (std::vector<std::string>{"(none)", "COM 3", "COM 4 (not Ready)", "COM 5 (not Connected)"}));
    // Position 0 is "(none)", so the first port has position 1.
    EXPECT_EQ(model_.comIndex, 1);

    // The own port keeps no suffix even while in use (the device holds it).
    ports_.ports = {{3, true, false}};
    Open(row);
    EXPECT_EQ(PortTexts(), (std::vector<std::string>{"(none)", "COM 3"}));

    // An unplugged adapter: the port is listed and OK keeps it.
    ports_.ports = {{3, false, false}, {12, false, false}};
    // COM9 is not among the present ports 3 and 12. It is added for this row, in numeric order
    // between them, which makes it entry 2. Without that entry, a mere rename would lose the port.
    SetPort(row, "COM9");
    Open(row);
    EXPECT_EQ(PortTexts(), (std::vector<std::string>{"(none)", "COM 3", "COM 9 (not Connected)", "COM 12"}));
    EXPECT_EQ(model_.comIndex, 2);
    model_.name = "Renamed";
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(Column(row, "Port"), "COM9");
    EXPECT_EQ(Column(row, "Name"), "Renamed");

    // A fresh model, so that nothing carries over from the rename.
    M none;
    model_ = none;
    Open(row);
    // Choosing "(none)" is stored as COM0 and not as an empty text, so code that reads the column
    // has to know both forms.
    model_.comIndex = 0;
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(Column(row, "Port"), "COM0");
}

// OK checks the name, the serial number and the TCP port. Each input is corrected before the next
// is broken, so every refusal has one cause, and no refusal may write anything.
TEST_F(DeviceSettingsTest, OkRefusesBadInput) {
    // Holds the serial number that the edited row will try to take.
    CDataObject* other = NewDevice(kDeviceTorva, "SN-1");
    (void)other;
    CDataObject* row = Device(kDeviceTorva, "Mine");
    Open(row);

    model_.name.clear();
    EXPECT_FALSE(model_.Ok());
    EXPECT_EQ(prompt_.last().text, "Please enter a name!");
    EXPECT_EQ(prompt_.last().caption, "Error");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_ICONINFORMATION);
    // A refused OK must not count as accepted, or the caller would take the old row for an edited
    // one.
    EXPECT_FALSE(model_.IsAccepted());

    model_.name = "Mine";
    model_.serialNumber = "SN-1";
    EXPECT_FALSE(model_.Ok());
    EXPECT_EQ(prompt_.last().text, "A device alreay exists with the specified serial number!");
    EXPECT_EQ(prompt_.last().caption, "Error");

    model_.serialNumber = "SN-2";
    // Too large for a port, empty, followed by a letter, negative, and in exponent form. A lenient
    // conversion would read 12a as 12 and 1e3 as 1 or 1000, so the whole text has to be a plain
    // number.
    for (const char* port : {"70000", "", "12a", "-1", "1e3"}) {
        const size_t shown = prompt_.count();
        model_.tcpPort = port;
        EXPECT_FALSE(model_.Ok()) << port;
        EXPECT_EQ(prompt_.count(), shown + 1) << port;
    }
    EXPECT_EQ(Column(row, "SerialNumber"), "");  // nothing written yet

    // The highest number that is allowed.
    model_.tcpPort = "65535";
    // Too long a text is cut without a message: of these six characters two are stored.
    model_.machineId = "ABCDEF";
    ASSERT_TRUE(model_.Ok());
    EXPECT_TRUE(model_.IsAccepted());
    // Only a change between serial and network counts, not a new port number.
    EXPECT_FALSE(model_.IsConnectionChanged());
    EXPECT_EQ(Column(row, "TCPIPPORT"), "65535");
    EXPECT_EQ(Column(row, "MachineID"), "AB");
    EXPECT_EQ(Column(row, "SerialNumber"), "SN-2");

    // Limits count characters, not bytes.
    model_.name = std::string(49, 'y') + "\xC3\xBC\xC3\xBC";
    // Three characters of two bytes each, cut to two characters, which are four bytes.
    model_.machineId = "\xC3\xBC\xC3\xA4\xC3\xB6";
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(model_.name, std::string(49, 'y') + "\xC3\xBC");
    EXPECT_EQ(model_.machineId, "\xC3\xBC\xC3\xA4");
}

// Serial and network exclude each other, so choosing one clears the other. The change is reported
// after OK, so the caller can tell that the device is now reached another way.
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

// Values without an entry in the lists give the position -1. OK must then leave the column alone,
// or opening and closing the dialog would alter a setting the user never touched.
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

// A station may run without a second device, so its list starts with an entry for none. The first
// device always needs a row, so its list has no such entry.
TEST_F(DeviceSettingsTest, StationDevice2OffersNoDeviceFirst) {
    CDataObject* analyser = Device(kDeviceZem7200, "Analyser");
    CDataObject* torva = Device(kDeviceTorva, "Monitor");
    // Given before the lists are loaded, because what the second device may do depends on the kind
    // of the first.
    model_.SetStationDevice1Kind(kDeviceZem7200);
    model_.SetPorts(&ports_);
    model_.SetDevice(torva, List("DEVICES"), false, 2, false);
    model_.LoadControls();
    ASSERT_FALSE(model_.Devices().empty());
    EXPECT_EQ(model_.Devices()[0].text, "[no device]");
    // A press analyser cannot be the second device, so its row must not be offered here.
    for (const ChoiceEntry& e : model_.Devices()) EXPECT_NE(e.value, analyser->GetID());
    EXPECT_EQ(model_.Devices()[model_.deviceIndex].value, torva->GetID());
    EXPECT_TRUE(model_.IsEnabled(M::kIdDevice));
    // A TORVA behind a ZEM7200 may use its serial line.
    EXPECT_EQ(model_.IsEnabled(M::kIdUseCal), DeviceTypeTable().Entry(kDeviceTorva)->Bypass);

    // The entry for no device leaves the model without a row. OK then has nothing to check or
    // write and accepts without a message, even though there is no name.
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
    // A single entry proves two things: the monitor is left out, and there is no "[no device]" in
    // front.
    ASSERT_EQ(first.Devices().size(), 1u);
    EXPECT_EQ(first.Devices()[0].value, analyser->GetID());
}

// Every kind of the table, offered or not: the row's own kind is shown and
// kept through a rename; a kind without a device shows "(no device)" and OK
// stays off.
TEST_F(DeviceSettingsTest, RenameKeepsTheKindAndDescriptionOfEveryKind) {
    // Runs from one below to one above the kinds 0 to 17 of the defaults test, so both ends cover
    // a number that is no kind.
    for (int32_t kind = -1; kind <= 18; ++kind) {
        CDataObject* row = List("DEVICES")->AddNew();
        ASSERT_NE(row, nullptr);
        DeviceSetDefaults(row, kind, true);
        row->GetRecord()->SetString("Name", "Dev " + std::to_string(kind), false);
        ASSERT_TRUE(row->Save(false, true));
        // Read from the file before the dialog opens, so that the last check can tell whether OK
        // or a refused OK changed it.
        const std::string storedDescription = Column(row, "Description");
        M model;
        model.SetPorts(&ports_);
        model.SetDevice(row, List("DEVICES"), false, 0, true);
        model.LoadControls();
        ASSERT_GE(model.kindIndex, 0) << kind;
        const ChoiceEntry& shown = model.Kinds()[model.kindIndex];
        const DeviceTypeEntry* entry = DeviceTypeTable().Entry(kind);
        // Hidden kinds and numbers without an entry are treated like "no device": the dialog
        // cannot show them as a choice.
        const bool known = entry && kind != kDeviceNone && !entry->Hidden;
        model.name = "Renamed " + std::to_string(kind);
        if (known) {
            EXPECT_EQ(shown.value, kind);
            EXPECT_EQ(shown.text, entry->Name) << kind;
            EXPECT_EQ(model.description, entry->BracketName) << kind;
            EXPECT_TRUE(model.IsEnabled(M::kIdOk)) << kind;
            ASSERT_TRUE(model.Ok()) << kind;
            EXPECT_EQ(Column(row, "Name"), model.name);
        } else {
            EXPECT_EQ(shown.value, kDeviceNone) << kind;
            EXPECT_EQ(shown.text, "(no device)") << kind;
            EXPECT_FALSE(model.IsEnabled(M::kIdOk)) << kind;
            // OK refuses even when it is called directly with its button off, so the new name is
            // not stored.
            EXPECT_FALSE(model.Ok()) << kind;
            EXPECT_EQ(Column(row, "Name"), "Dev " + std::to_string(kind));
        }
        // The list shows "(no device)" for an unknown number, but the row keeps the number. Merely
        // opening such a device must not change its kind.
        EXPECT_EQ(Column(row, "DeviceType"), std::to_string(kind));
        EXPECT_EQ(Column(row, "Description"), storedDescription) << kind;
    }
}

// A new device opens on "(no device)": nothing is written until the user
// chooses a kind, OK waits for one, and only the offered kinds are offered.
TEST_F(DeviceSettingsTest, NewDeviceWaitsForTheUsersKind) {
    CDataObject* row = List("DEVICES")->AddNew();
    ASSERT_NE(row, nullptr);
    // quote() turns NULL into the word NULL and puts texts in quotes. Without it, one NULL column
    // would make the whole joined text NULL, and a NULL could not be told from an empty text.
    const std::string before = Stored()
                                   .Text(
                                       "SELECT quote(DeviceType) || quote(Port) || quote(Description) || "
                                       "quote(Enable) FROM DEVICES" +
                                       Where(row))
                                   .value_or("<none>");
    Open(row, 0, true);
    ASSERT_GE(model_.kindIndex, 0);
    EXPECT_EQ(model_.Kinds()[model_.kindIndex].text, "(no device)");
    EXPECT_FALSE(model_.IsEnabled(M::kIdOk));
    EXPECT_EQ(Stored()
                  .Text("SELECT quote(DeviceType) || quote(Port) || quote(Description) || quote(Enable) "
                        "FROM DEVICES" +
                        Where(row))
                  .value_or("<none>"),
              before);
    std::vector<int32_t> offered;
    for (const ChoiceEntry& e : model_.Kinds()) offered.push_back(e.value);
    // The order is compared too: "(no device)" comes first, followed by the kinds in the order of
    // the table.
    std::vector<int32_t> listed{kDeviceNone};
    for (DeviceType kind : DeviceTypeTable().ListedKinds(false)) listed.push_back(kind);
    EXPECT_EQ(offered, listed);

    for (size_t i = 0; i < model_.Kinds().size(); ++i)
        if (model_.Kinds()[i].value == kDeviceRz58) model_.SelectKind(static_cast<int>(i));
    // Already stored before OK. A cancelled dialog therefore relies on the device list to delete
    // the row, as choosing a kind cannot be undone here.
    EXPECT_EQ(Column(row, "DeviceType"), std::to_string(kDeviceRz58));  // the kind's defaults, saved
    EXPECT_TRUE(model_.IsEnabled(M::kIdOk));
    model_.name = "RZ 1";
    ASSERT_TRUE(model_.Ok());
    EXPECT_EQ(Column(row, "Description"), DeviceTypeTable().Entry(kDeviceRz58)->BracketName);
}

// A row the database refuses to store: the dialog stays open and says so.
TEST_F(DeviceSettingsTest, OkThatCannotStoreTheRowSaysSo) {
    CDataObject* row = Device(kDeviceTorva, "Mine");
    Open(row);
    // The trigger makes every later update fail, while reading still works. It is created after
    // the row, because the helper itself saves with an update.
    Stored().Exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON DEVICES BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    model_.name = "Other";
    EXPECT_FALSE(model_.Ok());
    // The caller must not go on as if the row had been stored.
    EXPECT_FALSE(model_.IsAccepted());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Could not access database.");
    EXPECT_EQ(prompt_.last().caption, "Error");
    // The aborted update left the old name in the file, although the record in memory may hold the
    // new one.
    EXPECT_EQ(Column(row, "Name"), "Mine");
}

// The station (ZEM7101, UVO) on a project file: device 2 edited through the
// station's setup and the file opened again by a second context.
class DeviceSettingsStationTest : public ContextTest {
protected:
    CDataObject* KindRow(int32_t kind) {
        CDataObject* row = List("DEVICES")->AddNew();
        EXPECT_TRUE(DeviceSetDefaults(row, kind, true));
        // Set after the defaults, which would switch the device on again.
        row->GetRecord()->SetIntValue("Enable", 0, false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    FakePresentPorts ports_;
};

// The kind of the monitor is known but not among those offered. The rename must neither drop it
// from the list nor change its kind, or the project would open without its second device.
TEST_F(DeviceSettingsStationTest, MonitorOfAnUnofferedKindStaysDeviceTwoAfterARename) {
    CDataObject* analyser = KindRow(kDeviceZem7101);
    CDataObject* monitor = KindRow(kDeviceUvo);
    // Only the ID is kept, because reopening the tree destroys the row objects.
    const int32_t projectId = ProjectWithIds(analyser->GetID(), monitor->GetID())->GetID();
    CSessionContext& before = Open(List("PROJECTS")->GetItemByID(projectId));
    ASSERT_NE(before.GetSecondDevice(), nullptr);
    ASSERT_EQ(before.GetSecondDevice()->DeviceType, kDeviceUvo);

    CDeviceSettingsModel model;
    model.SetPorts(&ports_);
    model.SetStationDevice1Kind(kDeviceZem7101);
    model.SetDevice(monitor, List("DEVICES"), false, 2, false);
    model.LoadControls();
    ASSERT_GE(model.deviceIndex, 0);
    // The row's own device is in the list although its kind is not offered. Without an entry,
    // nothing would be selected and OK could detach the device.
    EXPECT_EQ(model.Devices()[model.deviceIndex].value, monitor->GetID());
    EXPECT_EQ(model.SelectedKind(), kDeviceUvo);
    model.name = "Line 3 UVO";
    ASSERT_TRUE(model.Ok());
    ASSERT_TRUE(model.IsAccepted());

    // The context goes first, because its devices point to rows of the tree that Reopen destroys.
    context_.reset();
    Reopen();
    CDataObject* project = List("PROJECTS")->GetItemByID(projectId);
    ASSERT_NE(project, nullptr);
    CSessionContext& after = Open(project);
    ASSERT_NE(after.GetFirstDevice(), nullptr);
    ASSERT_NE(after.GetSecondDevice(), nullptr);
    // Read by a new context from a new tree, so the kind comes from the file and not from the
    // objects used before.
    EXPECT_EQ(after.GetSecondDevice()->DeviceType, kDeviceUvo);
    CDataObject* stored = after.GetSecondDevice()->GetDeviceRow();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetRecord()->GetString("Name"), "Line 3 UVO");
    // The text of the kind written by the defaults is still there, so the dialog did not replace
    // it when only the name changed.
    EXPECT_EQ(stored->GetRecord()->GetString("Description"), "[RWT UVO]");
}

}  // namespace
}  // namespace zem::test

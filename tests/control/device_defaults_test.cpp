// Settings of new device records per kind, the ports they take from the
// COM-port list, and the default devices of a database.
#include "tests/control/defaults_fixture.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

// Values a row holds before the defaults, so that columns a kind leaves alone show.
void FillWithOtherValues(CDataObject* device) {
    // Each value differs from what the tests below expect a kind to write, so the stored column
    // shows whether the defaults touched it. A Channel of 10, for example, becomes 1 only if it
    // was written.
    CDataRecord* r = device->GetRecord();
    r->SetString("Name", "my name", false);
    r->SetString("Description", "my description", false);
    r->SetString("Port", "COM99", false);
    r->SetValue("BaudRate", Variant(uint32_t{1234}), false);
    r->SetIntValue("ByteSize", 5, false);
    r->SetValue("fParity", Variant(uint32_t{7}), false);
    r->SetIntValue("Parity", 3, false);
    r->SetIntValue("StopBits", 2, false);
    r->SetString("DeviceID", "z", false);
    r->SetString("MachineID", "xy", false);
    r->SetIntValue("Channel", 10, false);
    r->SetString("RemoteAppName", "other group", false);
    r->SetValue("SpringRate", Variant(9.5), false);
    r->SetIntValue("TCPIPPORT", 502, false);
    r->SetString("TCPIPURL", "127.0.0.2", false);
    r->SetValue("TCPIPUSE", Variant::Bool(true), false);
    r->SetValue("BYPASSUSE", Variant::Bool(true), false);
    r->SetValue("Enable", Variant::Bool(false), false);
    r->SetIntValue("Status", 3, false);
    r->SetValue("ForceFactor", Variant(2.5), false);
    // Saved before the defaults run, because the tests compare what is in the file and read it
    // over a second connection. A failed assertion here ends only this helper, not the test that
    // called it.
    ASSERT_TRUE(device->Save(false, true));
}

// Which answer of the port source ends up in the Port column. With ports 4 and 6 free, kFirst
// expects COM4, kSecond expects COM6 and kKept expects the COM99 written beforehand.
enum PortTaken { kKept, kFirst, kSecond };

// The settings of each kind; null texts and zero numbers: the value stays.
struct KindSettings {
    // Passed to DeviceSetDefaults and expected back in DeviceType, also for numbers that are no
    // kind.
    int32_t type;
    PortTaken port;
    // Also decides whether the kind is checked as a serial one: if non-zero, 8 data bits, fParity
    // 0, stop bits 0 and the parity of this row are expected.
    uint32_t baudRate;
    // Compared only when baudRate is set, so 0 is a real expectation there. Type 11 must turn the
    // old 3 into 0 and type 12 into 2, while type 3 keeps the 3.
    int parity;
    const char* deviceId;
    const char* machineId;
    // Zero means the old 10 stays, so a kind that writes channel 0 could not be described by this
    // table.
    int channel;
    const char* remoteAppName;
    double springRate;
};

// The port and the line settings are independent: type 3 takes the second port but leaves the baud
// rate alone. The last two rows are numbers without a kind, which still get the common settings.
// The test of a new database looks up its expectations here by type, so a changed row affects both
// tests.
const KindSettings kKindSettings[] = {
    {0, kKept, 0, 0, nullptr, nullptr, 0, nullptr, 0},
    {1, kFirst, 57600, 0, "a", nullptr, 0, nullptr, 40.0},
    {2, kSecond, 38400, 0, nullptr, "01", 1, nullptr, 0},
    {3, kSecond, 0, 0, nullptr, nullptr, 0, "vekStationRemoteProcess", 0},
    {4, kFirst, 57600, 0, "a", nullptr, 0, nullptr, 40.0},
    {5, kFirst, 57600, 0, "a", nullptr, 0, nullptr, 40.0},
    {6, kKept, 0, 0, nullptr, nullptr, 0, nullptr, 0},
    {7, kFirst, 57600, 0, "a", nullptr, 0, nullptr, 40.0},
    {8, kFirst, 57600, 0, "a", nullptr, 0, nullptr, 40.0},
    {9, kFirst, 57600, 0, "a", nullptr, 0, nullptr, 40.0},
    {10, kSecond, 38400, 0, nullptr, "1", 0, nullptr, 0},
    {11, kSecond, 9600, 0, nullptr, "1", 0, nullptr, 0},
    {12, kSecond, 9600, 2, nullptr, "4", 0, nullptr, 0},
    {13, kSecond, 38400, 0, nullptr, "01", 1, nullptr, 0},
    {14, kFirst, 115200, 0, nullptr, nullptr, 0, nullptr, 40.0},
    {15, kKept, 0, 0, nullptr, nullptr, 0, nullptr, 0},
    {16, kKept, 0, 0, nullptr, nullptr, 0, nullptr, 0},
    {17, kSecond, 115200, 0, nullptr, "1", 1, nullptr, 0},
    {99, kKept, 0, 0, nullptr, nullptr, 0, nullptr, 0},
    {-1, kKept, 0, 0, nullptr, nullptr, 0, nullptr, 0},
};

using DeviceDefaultsTest = DefaultsTest;

// Every row of the table gets a device of its own, so nothing written for one kind can hide a
// column that the next kind fails to write.
TEST_F(DeviceDefaultsTest, EachKindGetsItsSerialNetworkAndDeviceSettings) {
    // Two ports are needed to tell the first answer from the second, and neither may be 99, the
    // number that marks an untouched Port.
    FakePorts ports({4, 6});
    // Declared after the fake so that it is destroyed first and clears the global source while the
    // fake still exists.
    ScopedPorts scope(&ports);
    for (const KindSettings& k : kKindSettings) {
        SCOPED_TRACE("type " + std::to_string(k.type));
        CDataObject* device = NewDevice(kDeviceNone);
        FillWithOtherValues(device);
        ASSERT_TRUE(DeviceSetDefaults(device, k.type, false));

        // Reads through the raw connection, so a value changed only in the record in memory and
        // never saved fails the test.
        auto number = [&](const char* column) {
            return Stored().Number(std::string("SELECT ") + column + " FROM DEVICES" + Where(device));
        };
        auto text = [&](const char* column) {
            return Stored().Text(std::string("SELECT ") + column + " FROM DEVICES" + Where(device));
        };
        // Only kKept falls through to the old text. A kind that takes a port must replace COM99.
        const char* port = k.port == kFirst ? "COM4" : k.port == kSecond ? "COM6" : "COM99";
        EXPECT_EQ(text("Port"), port);
        // One flag for the whole group: the serial columns are expected to be written together or
        // not at all.
        const bool serial = k.baudRate != 0;
        EXPECT_EQ(number("BaudRate"), serial ? k.baudRate : 1234);
        EXPECT_EQ(number("ByteSize"), serial ? 8 : 5);
        EXPECT_EQ(number("fParity"), serial ? 0 : 7);
        EXPECT_EQ(number("Parity"), serial ? k.parity : 3);
        EXPECT_EQ(number("StopBits"), serial ? 0 : 2);
        EXPECT_EQ(text("DeviceID"), k.deviceId ? k.deviceId : "z");
        EXPECT_EQ(text("MachineID"), k.machineId ? k.machineId : "xy");
        EXPECT_EQ(number("Channel"), k.channel ? k.channel : 10);
        EXPECT_EQ(text("RemoteAppName"), k.remoteAppName ? k.remoteAppName : "other group");
        EXPECT_EQ(number("SpringRate"), k.springRate ? k.springRate : 9.5);

        // Every kind: no network, no bypass, enabled, status 0, force factor 1.
        EXPECT_EQ(number("TCPIPPORT"), 0);
        EXPECT_EQ(text("TCPIPURL"), "0.0.0.0");
        EXPECT_EQ(number("TCPIPUSE"), 0);
        EXPECT_EQ(number("BYPASSUSE"), 0);
        // Holds for 99 and -1 too: an unknown number is stored as given and not replaced by "no
        // device".
        EXPECT_EQ(number("DeviceType"), k.type);
        EXPECT_EQ(number("Enable"), 1);
        EXPECT_EQ(number("Status"), 0);
        EXPECT_EQ(number("ForceFactor"), 1.0);
        // Without names the dialog's texts stay.
        EXPECT_EQ(text("Name"), "my name");
        EXPECT_EQ(text("Description"), "my description");
    }
}

// With the last argument true the texts are written for any type, so a kind without texts clears
// the old ones. If such kinds were skipped, "my name" would still be there in the last two cases.
TEST_F(DeviceDefaultsTest, WithNamesTheKindsNameAndBracketNameAreWritten) {
    const struct {
        int32_t type;
        const char* name;
        const char* description;
    } cases[] = {
        {kDeviceZem710x, "ZEM710x", "[VEXO ZEM710x]"},
        {kDeviceTorva, "TORVA", "[KALDRONET TORVA]"},
        {kDeviceZem7103Lsa, "ZEM7103 with integrated LSA", "[VEXO ZEM7103 (LSA)]"},
        {kDeviceHidden, "", ""},  // a kind without texts
        {42, "", ""},             // no such kind
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDataObject* device = NewDevice(kDeviceNone);
        FillWithOtherValues(device);
        ASSERT_TRUE(DeviceSetDefaults(device, c.type, true));
        EXPECT_EQ(Stored().Text("SELECT Name FROM DEVICES" + Where(device)), c.name);
        EXPECT_EQ(Stored().Text("SELECT Description FROM DEVICES" + Where(device)), c.description);
    }
}

// The fake notes the position it is handed. The first question passes 0 and gets port 3 at rank 1,
// the second passes 1 and gets port 5 at rank 2. Port 8 is never reached.
TEST_F(DeviceDefaultsTest, PortsComeFromTwoQuestionsWithOneRunningPosition) {
    FakePorts ports({3, 5, 8});
    ScopedPorts scope(&ports);
    CDataObject* analyser = NewDevice(kDeviceNone);
    CDataObject* monitor = NewDevice(kDeviceNone);
    ASSERT_TRUE(DeviceSetDefaults(analyser, kDeviceZem7101, true));
    // Both questions are asked although this kind uses only the first answer.
    EXPECT_EQ(ports.asked, (std::vector<int>{0, 1}));
    ASSERT_TRUE(DeviceSetDefaults(monitor, kDeviceTorva, true));
    EXPECT_EQ(ports.asked, (std::vector<int>{0, 1, 0, 1}));  // every call starts anew
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES" + Where(analyser)), "COM3");
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES" + Where(monitor)), "COM5");

    // Not reserved: the next device of a kind gets the same port.
    CDataObject* secondAnalyser = NewDevice(kDeviceNone);
    // A different kind that also takes the first port. COM3 is already stored for the first
    // analyser, but the search looks only at the source and not at the rows.
    ASSERT_TRUE(DeviceSetDefaults(secondAnalyser, kDeviceZem7200, true));
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES" + Where(secondAnalyser)), "COM3");
}

// With one port free the first question gets rank 1, and the second, asked from position 1, finds
// nothing. Kinds that take the second port then store an empty text and do not fall back to the
// first.
TEST_F(DeviceDefaultsTest, OneFreePortGoesToTheAnalyserAndTheMonitorGetsNone) {
    FakePorts ports({2});
    ScopedPorts scope(&ports);
    // Asks the source anew for each device, which is why kinds 9 and 14 can both end up with COM2.
    CreateDefaultDevices(RootRow());
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES WHERE DeviceType=9"), "COM2");
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES WHERE DeviceType=14"), "COM2");
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES WHERE DeviceType=2"), "");
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES WHERE DeviceType=17"), "");
}

// No source is installed here. The Port column is still written: the old COM99 becomes empty, so a
// device does not keep a port that was not found for it.
TEST_F(DeviceDefaultsTest, WithoutAPortSourceNoDeviceGetsAPort) {
    CDataObject* device = NewDevice(kDeviceNone);
    FillWithOtherValues(device);
    ASSERT_TRUE(DeviceSetDefaults(device, kDeviceZem710x, true));
    EXPECT_EQ(Stored().Text("SELECT Port FROM DEVICES" + Where(device)), "");
}

TEST_F(DeviceDefaultsTest, NewDatabaseGetsOneDeviceOfEachOfferedKind) {
    // The kinds offered in the device dialog, other than "(no device)".
    const std::vector<int64_t> offered = {1, 2, 3, 4, 5, 7, 8, 9, 13, 14, 15, 16, 17};
    FakePorts ports({1, 2});
    ScopedPorts scope(&ports);
    CreateDefaultDevices(RootRow());
    EXPECT_EQ(Stored().Ints("SELECT DeviceType FROM DEVICES ORDER BY ID"), offered);
    // This column links a device to its root row. DISTINCT yields a single value only if all the
    // new rows carry the same parent.
    EXPECT_EQ(Stored().Ints("SELECT DISTINCT ZEM7101 FROM DEVICES"),
              std::vector<int64_t>{RootRow()->GetID()});

    for (int64_t type : offered) {
        SCOPED_TRACE("type " + std::to_string(type));
        const std::string where = " FROM DEVICES WHERE DeviceType=" + std::to_string(type);
        const DeviceTypeEntry* entry = DeviceTypeTable().Entry(static_cast<int32_t>(type));
        EXPECT_EQ(Stored().Text("SELECT Name" + where), TextOrEmpty(entry->Name));
        EXPECT_EQ(Stored().Text("SELECT Description" + where), TextOrEmpty(entry->BracketName));
        EXPECT_EQ(Stored().Number("SELECT Enable" + where), 1);
        EXPECT_EQ(Stored().Text("SELECT TCPIPURL" + where), "0.0.0.0");
        // Finds the expected settings by type. These rows were not filled beforehand, so a kind
        // that takes no port shows an empty text here and not COM99.
        for (const KindSettings& k : kKindSettings) {
            if (k.type != type) continue;
            EXPECT_EQ(Stored().Text("SELECT Port" + where), k.port == kFirst    ? "COM1"
                                                            : k.port == kSecond ? "COM2"
                                                                                : "");
            // Checked only where the table gives a value, because for other kinds the column holds
            // whatever a new row starts with.
            if (k.baudRate) {
                EXPECT_EQ(Stored().Number("SELECT BaudRate" + where), k.baudRate);
            }
            if (k.machineId) {
                EXPECT_EQ(Stored().Text("SELECT MachineID" + where), k.machineId);
            }
        }
    }
}

// Presence is judged per kind from the rows in the database, so repeated calls add nothing. The
// IDs are compared and not just the count, which would miss rows that were deleted and made again.
TEST_F(DeviceDefaultsTest, DefaultDevicesAreAddedOnlyWhereAKindHasNone) {
    CreateDefaultDevices(RootRow());
    const std::vector<int64_t> first = Stored().Ints("SELECT ID FROM DEVICES ORDER BY ID");
    CreateDefaultDevices(RootRow());
    EXPECT_EQ(Stored().Ints("SELECT ID FROM DEVICES ORDER BY ID"), first);

    // A deleted default device comes back at the next opening; a user's device
    // of another kind counts only for its own kind.
    Stored().Exec("DELETE FROM DEVICES WHERE DeviceType=2");
    // Kind 10 is not among the default kinds, so the changed row remains as an extra device and
    // kind 13 counts as absent.
    Stored().Exec("UPDATE DEVICES SET DeviceType=10 WHERE DeviceType=13");
    // The two statements went past the tree, so it is built again to read the rows as they are
    // now.
    Reopen();
    CreateDefaultDevices(RootRow());
    EXPECT_EQ(Stored().Ints("SELECT count(*) FROM DEVICES WHERE DeviceType=2"), std::vector<int64_t>{1});
    EXPECT_EQ(Stored().Ints("SELECT count(*) FROM DEVICES WHERE DeviceType=13"), std::vector<int64_t>{1});
    // From 13 devices one was deleted, leaving 12, and kinds 2 and 13 were added, which gives 14.
    EXPECT_EQ(Stored().Ints("SELECT count(*) FROM DEVICES"),
              std::vector<int64_t>{static_cast<int64_t>(first.size()) + 1});
    // One more opening finds every default kind present, so the count must stay at 14.
    Reopen();
    CreateDefaultDevices(RootRow());
    EXPECT_EQ(Stored().Ints("SELECT count(*) FROM DEVICES"),
              std::vector<int64_t>{static_cast<int64_t>(first.size()) + 1});
}

// The list starts empty because the default devices are made only by an explicit call, so the
// single row is the one added here.
TEST_F(DeviceDefaultsTest, AddDefaultDeviceInsertsOneRowWithNames) {
    DBChildren* devices = List("DEVICES");
    ASSERT_TRUE(AddDefaultDevice(devices, kDeviceRz58));
    EXPECT_EQ(devices->GetCount(), 1);
    // Entries are numbered from 1, and an ID above 0 shows that the row was really inserted.
    EXPECT_GT(devices->GetEntry(1).id, 0);
    EXPECT_EQ(Stored().Text("SELECT Name FROM DEVICES"), "RZ58");
    EXPECT_EQ(Stored().Number("SELECT Channel FROM DEVICES"), 1);
}

// Rows and lists of the wrong type are refused before anything is written. The two counts prove
// it: no device was made, and the refused call on the project list left no extra project behind.
TEST_F(DeviceDefaultsTest, WrongRowsAndFailedSavesAreReported) {
    CDataObject* project = NewProject();
    EXPECT_FALSE(DeviceSetDefaults(nullptr, kDeviceTorva, true));
    EXPECT_FALSE(DeviceSetDefaults(project, kDeviceTorva, true));
    EXPECT_FALSE(AddDefaultDevice(nullptr, kDeviceTorva));
    EXPECT_FALSE(AddDefaultDevice(List("PROJECTS"), kDeviceTorva));
    CreateDefaultDevices(project);
    CreateDefaultDevices(nullptr);
    EXPECT_EQ(Stored().Number("SELECT count(*) FROM DEVICES"), 0);
    EXPECT_EQ(Stored().Number("SELECT count(*) FROM PROJECTS"), 1);

    CDataObject* device = NewDevice(kDeviceNone);
    // The row object stays in memory while its table is gone, so the defaults can be set but not
    // saved, and that failure must reach the caller.
    Stored().Exec("DROP TABLE DEVICES");
    EXPECT_FALSE(DeviceSetDefaults(device, kDeviceTorva, true));
}

}  // namespace
}  // namespace zem::test

/*
 * Checks the table of device kinds against a second copy of its contents, kept in kExpected. The
 * first test walks that copy and compares each row with the entry the table returns for the same
 * kind; FlagNames and SetFlags bring the flags of both sides into one form for this. The other
 * tests ask questions whose answers follow from the kind: the sorted kind list, the kinds that get
 * a default device, the field set slot, family membership and the result for numbers outside the
 * table. The tests change nothing in the table, so they can run in any order.
 */
#include "zem/devices/control/device_type_table.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zem {
namespace {

// Expected rows, written out as the device documentation lists them. A null
// text means the kind has no text at all; "" is the empty text.
struct ExpectedRow {
    // Both the stored kind number and the index into Rows(); the first test compares the two
    // addresses.
    int kind;
    // Sort key of the kind list, independent of the kind number: kind 9 has 1 and so comes before
    // kind 1, which has 2. Kinds 0 and 6 share the value 0.
    int order;
    const char* name;
    const char* bracketName;
    const char* shortTag;
    // The revision is 1 for exactly the six kinds that IsZemFamily accepts; kinds 14 and 16 have a
    // firmware window too, but revision 0.
    int fwMin, fwMax, revision;
    // Filled for kinds 14 and 16, both 7101 to 7200, and 0 in the other rows.
    int modelMin, modelMax;
    const char* forceCaption;
    const char* heightCaption;
    // False for kinds 6, 10, 11 and 12, which must then be absent from the kind list and from the
    // default devices.
    bool listed;
    const char* longName;
    const char* flags;  // names of the set flags, space separated
};

// The rows run from kind 0 to 17 without a gap. A kind added to the table needs a row here as
// well, or the size check of the first test fails.
const ExpectedRow kExpected[] = {
    {0, 0, "(no device)", "[no device]", "N/A", 0, 0, 0, 0, 0, "no device", "no device", true, "[no device]",
     ""},
    {1, 2, "ZEM7101", "[VEXO ZEM7101]", "ZEM7101", 1, 1, 1, 0, 0, "f ZEM7101", "h ZEM7101", true,
     "Press Analyser ZEM7101", "PressAnalyser Serial Network"},
    {2, 6, "TORVA", "[KALDRONET TORVA]", "TORVA", 0, 0, 0, 0, 0, "f TORVA", "", true,
     "Crimp Force Monitor TORVA", "Serial Network Bypass BaudRate MachineId Channel"},
    {3, 10, "QMV", "[VARIX QMV over VEK]", "QMV", 0, 0, 0, 0, 0, "f QMV", "", true,
     "Crimp Force Analyser QMV", "RemoteApp AreaUnit"},
    {4, 8, "ZEM7103 with integrated LSA", "[VEXO ZEM7103 (LSA)]", "ZEM(LSA)", 3, 3, 1, 0, 0,
     "f ZEM7103 with LSA", "h ZEM7103 with LSA", true, "ZEM7103 with integrated LSA",
     "Serial Network Bypass"},
    {5, 9, "LSA", "[Load Signal Adapter]", "LSA", 4, 4, 1, 0, 0, "f LSA", "h LSA", true,
     "Load Signal Adapter", "Serial Network Bypass"},
    {6, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, false, nullptr, "Hidden"},
    {7, 3, "ZEM7102", "[VEXO ZEM7102]", "ZEM7102", 2, 2, 1, 0, 0, "f ZEM7102", "h ZEM7102", true,
     "Press Analyser ZEM7102", "PressAnalyser Serial Network"},
    {8, 4, "ZEM7103", "[VEXO ZEM7103]", "ZEM7103", 2, 2, 1, 0, 0, "f ZEM7103", "h ZEM7103", true,
     "Press Analyser ZEM7103", "PressAnalyser Serial Network"},
    {9, 1, "ZEM710x", "[VEXO ZEM710x]", "ZEM710x", 1, 2, 1, 0, 0, "f ZEM710x", "h ZEM710x", true,
     "Press Analyser ZEM710x", "PressAnalyser Serial Network"},
    {10, 11, "RWT UVO", "[RWT UVO]", "UVO 05", 0, 0, 0, 0, 0, "f UVO", "", false,
     "RWT Crimp Force Monitor UVO", "Serial Network Bypass BaudRate MachineId"},
    {11, 12, "SLE Carline", "[Carline]", "CARLINE", 0, 0, 0, 0, 0, "f Carline", "", false,
     "SLE Crimp Force Monitor Carline", "Serial Network Bypass BaudRate MachineId AreaUnit"},
    {12, 13, "BB07", "[BB07]", "BB07", 0, 0, 0, 0, 0, "area BB07", "", false, "Engberts BB07",
     "Serial Network Bypass MachineId AreaUnit"},
    {13, 14, "RZ58", "[MORVEL RZ58]", "RZ58", 0, 0, 0, 0, 0, "f RZ58", "", true, "Crimp Force Monitor RZ58",
     "Serial Network Bypass BaudRate MachineId Channel"},
    {14, 5, "ZEM7200", "[VEXO ZEM7200]", "ZEM7200", 1, 1, 0, 7101, 7200, "f ZEM7200", "h ZEM7200", true,
     "Press Analyser ZEM7200", "PressAnalyser Serial Network BypassHost MotorBar"},
    {15, 15, "Schleuniger PressCOM", "[S-PressCOM]", "S-PC", 0, 0, 0, 0, 0, "f S-PressCOM", "", true,
     "Schleuniger Crimp Force Monitor PressCOM", "Network NoUnit AngleCurve"},
    {16, 16, "ZEM7200 CFM", "[external CFM]", "ZEM-CFM", 1, 1, 0, 7101, 7200, "f CFM (ZEM7200)", "", true,
     "external CFM via ZEM7200", "HostedCfm"},
    {17, 17, "CFM-Vantix", "[VEXO CFM-Vantix]", "CFM-Vantix", 0, 0, 0, 0, 0, "f CFM-Vantix", "", true,
     "Crimp Force Monitor CFM-Vantix", "Serial Network Bypass BaudRate MachineId Channel"},
};

// Splits at white space into a set, so the order of the words in a row does not matter and ""
// gives the empty set. A misspelt word makes the comparison fail, because SetFlags cannot produce
// it.
std::set<std::string> FlagNames(const char* list) {
    std::set<std::string> names;
    std::istringstream in(list);
    for (std::string word; in >> word;) names.insert(word);
    return names;
}

// Collects the names of the flags that are true. The pairs are written by hand, so a new flag
// member has to be added here before the comparison can see it.
std::set<std::string> SetFlags(const DeviceTypeEntry& e) {
    const std::pair<const char*, bool> flags[] = {
        {"PressAnalyser", e.PressAnalyser}, {"Hidden", e.Hidden},         {"Serial", e.Serial},
        {"RemoteApp", e.RemoteApp},         {"Network", e.Network},       {"Bypass", e.Bypass},
        {"HostedCfm", e.HostedCfm},         {"BypassHost", e.BypassHost}, {"MotorBar", e.MotorBar},
        {"BaudRate", e.BaudRate},           {"MachineId", e.MachineId},   {"Channel", e.Channel},
        {"AreaUnit", e.AreaUnit},           {"NoUnit", e.NoUnit},         {"AngleCurve", e.AngleCurve},
    };
    std::set<std::string> names;
    for (const auto& [name, set] : flags) {
        if (set) names.insert(name);
    }
    return names;
}

// Null and empty are different texts here.
void ExpectText(const char* field, const char* actual, const char* expected) {
    // Adds the field to the trace of the caller, so a failure names both the kind and the text.
    SCOPED_TRACE(field);
    if (expected == nullptr) {
        EXPECT_EQ(actual, nullptr);
    } else {
        // ASSERT returns from this helper alone; the caller goes on with the next field of the
        // row.
        ASSERT_NE(actual, nullptr);
        EXPECT_STREQ(actual, expected);
    }
}

TEST(DeviceTypeTable, EveryRowHoldsItsKindsTextsWindowsAndFlags) {
    const CDeviceTypeTable& table = DeviceTypeTable();
    // Stops the test on a different count, since the loop below would then leave kinds unchecked
    // or ask for rows that are not there.
    ASSERT_EQ(std::size(kExpected), static_cast<size_t>(CDeviceTypeTable::kCount));
    for (const ExpectedRow& x : kExpected) {
        SCOPED_TRACE("kind " + std::to_string(x.kind));
        const DeviceTypeEntry* e = table.Entry(x.kind);
        ASSERT_NE(e, nullptr);
        // Compares addresses, not contents: Entry has to hand out the element of Rows() itself.
        EXPECT_EQ(e, &table.Rows()[x.kind]);
        EXPECT_EQ(e->Order, x.order);
        ExpectText("Name", e->Name, x.name);
        ExpectText("BracketName", e->BracketName, x.bracketName);
        ExpectText("ShortTag", e->ShortTag, x.shortTag);
        ExpectText("ForceCaption", e->ForceCaption, x.forceCaption);
        ExpectText("HeightCaption", e->HeightCaption, x.heightCaption);
        ExpectText("LongName", e->LongName, x.longName);
        EXPECT_EQ(e->FirmwareMin, x.fwMin);
        EXPECT_EQ(e->FirmwareMax, x.fwMax);
        EXPECT_EQ(e->InterfaceRevision, x.revision);
        EXPECT_EQ(e->ModelMin, x.modelMin);
        EXPECT_EQ(e->ModelMax, x.modelMax);
        EXPECT_EQ(e->Listed, x.listed);
        EXPECT_EQ(SetFlags(*e), FlagNames(x.flags));
    }
}

// The expected names are the listed rows sorted by Order. No kind has the value 7, and 11 to 13
// belong to unlisted kinds, so the list steps from TORVA (6) to the LSA variant (8) and from QMV
// (10) to RZ58 (14).
TEST(DeviceTypeTable, KindListFollowsOrderAndLeavesOutUnlistedKinds) {
    const CDeviceTypeTable& table = DeviceTypeTable();
    const std::vector<std::string> expected = {"ZEM710x",
                                               "ZEM7101",
                                               "ZEM7102",
                                               "ZEM7103",
                                               "ZEM7200",
                                               "TORVA",
                                               "ZEM7103 with integrated LSA",
                                               "LSA",
                                               "QMV",
                                               "RZ58",
                                               "Schleuniger PressCOM",
                                               "ZEM7200 CFM",
                                               "CFM-Vantix"};
    auto names = [&](bool withNoDevice) {
        std::vector<std::string> out;
        // Needs a row and a name for each kind returned. Kind 6, the one without a name, is
        // unlisted and so does not get here.
        for (DeviceType k : table.ListedKinds(withNoDevice)) out.push_back(table.Entry(k)->Name);
        return out;
    };
    EXPECT_EQ(names(false), expected);
    // The row for no device has Order 0 and therefore leads the list when it is asked for.
    std::vector<std::string> withNone = {"(no device)"};
    withNone.insert(withNone.end(), expected.begin(), expected.end());
    EXPECT_EQ(names(true), withNone);
}

TEST(DeviceTypeTable, DefaultDevicesForListedVisibleKindsOnly) {
    const std::vector<DeviceType> expected = {
        kDeviceZem7101, kDeviceTorva,       kDeviceQmv,     kDeviceZem7103Lsa, kDeviceLsa,
        kDeviceZem7102, kDeviceZem7103,     kDeviceZem710x, kDeviceRz58,       kDeviceZem7200,
        kDeviceSlpc,    kDeviceExternalCfm, kDeviceCfmVela};
    // The vectors are compared with their order. It differs from the kind list, which begins with
    // ZEM710x, while this one begins with ZEM7101.
    EXPECT_EQ(DeviceTypeTable().DefaultDeviceKinds(), expected);
}

TEST(DeviceTypeTable, FieldSetSlotPerKind) {
    // Kinds 4 and 5 are ZEM devices but store their values under the device-2 names.
    const int expected[] = {0, 1, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 1, 2, 2, 2};
    // Slot 1 goes to kinds 1, 7, 8, 9 and 14, slot 0 to no device, and slot 2 to the rest, the
    // hidden kind 6 included.
    for (int k = 0; k < CDeviceTypeTable::kCount; ++k) {
        EXPECT_EQ(DeviceTypeTable().FieldSetSlot(k), expected[k]) << "kind " << k;
    }
    // A number just below or just above the table gets the slot of no device instead of reading
    // outside the rows.
    EXPECT_EQ(DeviceTypeTable().FieldSetSlot(-1), 0);
    EXPECT_EQ(DeviceTypeTable().FieldSetSlot(18), 0);
}

TEST(DeviceTypeTable, StoredKindOutsideTheTableHasNoRow) {
    // -1 and 18 are the nearest numbers outside 0 to 17; the two extremes catch a range check that
    // looks at one side or overflows.
    for (int k : {-1, 18, 99, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(DeviceTypeTable().Entry(k), nullptr) << "kind " << k;
    }
}

TEST(DeviceTypeTable, ZemFamilyKinds) {
    std::vector<int> zem;
    // Runs one past the table at both ends, so -1 and 18 are asked as well and must be refused.
    // Kinds 14 and 16 stay out although their names contain ZEM7200.
    for (int k = -1; k <= CDeviceTypeTable::kCount; ++k) {
        if (IsZemFamily(k)) zem.push_back(k);
    }
    EXPECT_EQ(zem, (std::vector<int>{1, 4, 5, 7, 8, 9}));
}

}  // namespace
}  // namespace zem

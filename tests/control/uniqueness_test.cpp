// The checks that keep "PressID" unique among projects and "SerialNumber"
// among devices of one kind.
#include "tests/control/defaults_fixture.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

using UniquenessTest = DefaultsTest;

// Projects whose ids differ by a single byte sit side by side, so a lookup that folded case,
// trimmed blanks or replaced accents would return the wrong pointer.
TEST_F(UniquenessTest, ProjectsAreFoundByTheirPressIdByteForByte) {
    CDataObject* a = NewProject("P-1");
    CDataObject* b = NewProject("p-1");
    CDataObject* empty = NewProject();
    // Its pointer is not kept: the lookup of "P-1" must return a, the earlier of the two rows.
    NewProject("P-1");  // a later duplicate
    CDataObject* umlaut = NewProject("Presse \xC3\xBC");
    DBChildren* projects = List("PROJECTS");

    // The two nullptr cases are near misses: "Presse u" lacks the two UTF-8 bytes of the umlaut,
    // and "P-1 " has a trailing blank.
    const struct {
        const char* text;
        CDataObject* expected;
    } cases[] = {
        {"P-1", a},        {"p-1", b}, {"", empty}, {"Presse \xC3\xBC", umlaut}, {"Presse u", nullptr},
        {"P-1 ", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(FindProjectByPressID(projects, c.text), c.expected) << c.text;
    EXPECT_EQ(FindProjectByPressID(nullptr, "P-1"), nullptr);
}

TEST_F(UniquenessTest, RowsAreReadFromTheDatabaseOnFirstAccess) {
    NewProject("A");
    // Only the number is kept across Reopen, so the row found later is compared by its id and not
    // by pointer.
    const int32_t id = NewProject("B")->GetID();
    Reopen();
    DBChildren* projects = List("PROJECTS");
    // Position 2 is project B. It has no object yet, so the search below has to create it from the
    // database to read its id.
    EXPECT_FALSE(projects->IsItemCreated(2));
    CDataObject* found = FindProjectByPressID(projects, "B");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetID(), id);
    // With no project of its own to leave out, every row counts, and A is reported as used.
    EXPECT_TRUE(IsPressIDUsedByOtherProject(projects, nullptr, "A"));
}

TEST_F(UniquenessTest, PressIdOfANewProjectIsCheckedAgainstTheOthers) {
    CDataObject* existing = NewProject("PRESS-1");
    CDataObject* fresh = NewProject();
    DBChildren* projects = List("PROJECTS");

    EXPECT_TRUE(IsPressIDUsedByOtherProject(projects, fresh, "PRESS-1"));
    EXPECT_FALSE(IsPressIDUsedByOtherProject(projects, fresh, "PRESS-2"));
    // A project that holds the id itself does not collide with itself.
    EXPECT_FALSE(IsPressIDUsedByOtherProject(projects, existing, "PRESS-1"));
    EXPECT_FALSE(IsPressIDUsedByOtherProject(projects, existing, "press-1"));
    // The empty id of the new project collides only with other empty ids.
    EXPECT_FALSE(IsPressIDUsedByOtherProject(projects, fresh, ""));
    // fresh still has an empty id here, so existing would share it.
    EXPECT_TRUE(IsPressIDUsedByOtherProject(projects, existing, ""));

    // From here on fresh holds "PRESS-2", which turns the answer for that id from free to used.
    fresh->GetRecord()->SetString("PressID", "PRESS-2", false);
    ASSERT_TRUE(fresh->Save(false, true));
    EXPECT_TRUE(IsPressIDUsedByOtherProject(projects, existing, "PRESS-2"));
    EXPECT_FALSE(IsPressIDUsedByOtherProject(nullptr, existing, "PRESS-2"));
}

TEST_F(UniquenessTest, SerialNumberCollidesOnlyWithinOneKind) {
    CDataObject* torva = NewDevice(kDeviceTorva, "SN-100");
    CDataObject* zem = NewDevice(kDeviceZem710x, "SN-100");
    // This TORVA without a number gives the empty case below something to match. Unlike an empty
    // PressID, an empty serial number must still count as free.
    CDataObject* unnamed = NewDevice(kDeviceTorva);
    CDataObject* newTorva = NewDevice(kDeviceTorva);
    DBChildren* devices = List("DEVICES");

    const struct {
        const char* what;
        CDataObject* device;
        const char* text;
        bool used;
    } cases[] = {
        {"same kind, same number", newTorva, "SN-100", true},
        {"other kind has it", zem, "SN-100", false},
        {"its own number", torva, "SN-100", false},
        {"case differs", newTorva, "sn-100", false},
        {"empty never collides", newTorva, "", false},
        {"free number", newTorva, "SN-101", false},
        {"no device", nullptr, "SN-100", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSerialNumberUsed(devices, c.device, c.text), c.used) << c.what;

    // The kind counted is that of the given row: changed to TORVA, the ZEM's number collides.
    zem->GetRecord()->SetIntValue("DeviceType", kDeviceTorva, false);
    // The changed kind is not saved, so the check has to read it from the row in memory. torva
    // then holds the same number within the same kind.
    EXPECT_TRUE(IsSerialNumberUsed(devices, zem, "SN-100"));
    EXPECT_FALSE(IsSerialNumberUsed(nullptr, newTorva, "SN-100"));
    (void)unnamed;
}

TEST_F(UniquenessTest, TextsOfRowsAndOfNone) {
    CDataObject* project = NewProject("PX 9");
    CDataObject* device = NewDevice(kDeviceRz58, "0042");
    EXPECT_EQ(GetPressIDText(project), "PX 9");
    EXPECT_EQ(GetSerialNumberText(device), "0042");
    EXPECT_EQ(GetPressIDText(nullptr), "");
    EXPECT_EQ(GetSerialNumberText(nullptr), "");
    // A missing column gives the same empty text as a null row.
    EXPECT_EQ(GetPressIDText(device), "");  // a row without the column
}

}  // namespace
}  // namespace zem::test

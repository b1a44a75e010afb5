// The device list: deleting only devices no project uses, New and its Cancel.
#include "zem/devices/control/device_list_model.h"

#include "tests/control/device_dialogs_fixture.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

using DeviceListTest = DeviceDialogsTest;

// A project can refer to a device in either column, so the query has to test both. With only the
// first one, a device used as the second of a project would count as free and could be deleted.
TEST_F(DeviceListTest, InUseQueryNamesBothDeviceColumns) {
    EXPECT_EQ(
        CDataObject::DeviceInUseSql(5),
        "SELECT Count(*) as COUNT_NUM FROM [PROJECTS] WHERE [HardwareDevice1] = 5 OR [HardwareDevice2] = 5");
}

// One device sits in each of the two columns, so the loop shows that either reference is enough to
// block the deletion.
TEST_F(DeviceListTest, DeviceThatAProjectUsesStays) {
    CDataObject* used1 = NewDevice(kDeviceZem710x);
    CDataObject* used2 = NewDevice(kDeviceTorva);
    CDataObject* project = NewProject();
    project->GetRecord()->SetIntValue("HardwareDevice1", used1->GetID(), false);
    project->GetRecord()->SetIntValue("HardwareDevice2", used2->GetID(), false);
    ASSERT_TRUE(project->Save(false, true));
    const int64_t before = DeviceCount();

    CDeviceListModel model;
    model.SetDevicesNode(List("DEVICES"));
    for (CDataObject* device : {used1, used2}) {
        // Taken anew for each device, so that every refusal must show exactly one message of its
        // own.
        const size_t shown = prompt_.count();
        model.SelectNode(device);
        // Without a selection Delete would also return false, so this makes sure the refusal comes
        // from the project.
        ASSERT_EQ(model.GetSelected(), device);
        EXPECT_FALSE(model.Delete());
        ASSERT_EQ(prompt_.count(), shown + 1);
        EXPECT_EQ(prompt_.last().text,
                  "The device cannot be deleted if it has any projects associated with!");
        EXPECT_EQ(prompt_.last().caption, "Notify");
        EXPECT_EQ(prompt_.last().flags, vexo::MB_ICONERROR);
    }
    EXPECT_EQ(DeviceCount(), before);
}

// If the query fails, nobody knows whether a project uses the device, so it is treated as used.
// Deleting it could leave a project pointing to a row that is gone.
TEST_F(DeviceListTest, FailedInUseQueryRefusesTheDeletion) {
    CDataObject* device = NewDevice(kDeviceTorva);
    // The query names PROJECTS, so renaming the table makes it fail while the devices stay
    // readable.
    Stored().Exec("ALTER TABLE PROJECTS RENAME TO PROJECTS_OLD");
    CDeviceListModel model;
    model.SetDevicesNode(List("DEVICES"));
    model.SelectNode(device);
    // With a Yes waiting, a model that went on to the question would delete the row. The single
    // message shows that the question was not reached.
    prompt_.Answer(vexo::IDYES);
    EXPECT_FALSE(model.Delete());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "The device cannot be deleted if it has any projects associated with!");
    EXPECT_EQ(Stored().Int("SELECT Count(*) FROM DEVICES" + Where(device)), 1);
}

TEST_F(DeviceListTest, UnusedDeviceIsDeletedAfterYes) {
    CDataObject* device = NewDevice(kDeviceTorva);
    // Built while the row still exists, because it is needed again after the deletion.
    const std::string where = Where(device);
    CDeviceListModel model;
    model.SetDevicesNode(List("DEVICES"));
    model.SelectNode(device);
    // No leaves both the row and the selection in place: the second Delete below works without
    // selecting again.
    prompt_.Answer(vexo::IDNO);
    EXPECT_FALSE(model.Delete());
    EXPECT_EQ(prompt_.last().text, "Do you really want to delete?");
    EXPECT_EQ(prompt_.last().caption, "Notify");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_YESNO | vexo::MB_ICONERROR);
    EXPECT_EQ(Stored().Int("SELECT Count(*) FROM DEVICES" + where), 1);

    prompt_.Answer(vexo::IDYES);
    EXPECT_TRUE(model.Delete());
    // The selection is cleared along with the row, so the model holds no pointer to a deleted
    // device.
    EXPECT_EQ(model.GetSelected(), nullptr);
    EXPECT_EQ(Stored().Int("SELECT Count(*) FROM DEVICES" + where), 0);
}

TEST_F(DeviceListTest, SelectionAndButtons) {
    CDataObject* device = NewDevice(kDeviceTorva);
    CDeviceListModel model;
    model.SetDevicesNode(List("DEVICES"));
    // The list node itself can be clicked too, but it is not a device and so counts as no
    // selection.
    model.SelectNode(List("DEVICES"));
    EXPECT_EQ(model.GetSelected(), nullptr);
    bool ran = false;
    // The callback would set the flag and return true, so the two checks together show that it was
    // not called.
    EXPECT_FALSE(model.Setup([&](CDataObject*, bool) { return ran = true; }));
    EXPECT_FALSE(ran);
    // Without a device the deletion ends quietly, with neither a question nor an error message.
    EXPECT_FALSE(model.Delete());
    EXPECT_EQ(prompt_.count(), 0u);

    model.SelectNode(device);
    // True only if the callback receives the selected row and is told that it is not a new one.
    // Setup passes this result on.
    EXPECT_TRUE(model.Setup([&](CDataObject* row, bool isNew) { return ran = row == device && !isNew; }));

    // With an external database no rows may be added or removed, but the settings can still be
    // opened.
    model.SetExternalDatabase(true);
    EXPECT_FALSE(model.IsEnabled(CDeviceListModel::kIdNew));
    EXPECT_FALSE(model.IsEnabled(CDeviceListModel::kIdDelete));
    EXPECT_TRUE(model.IsEnabled(CDeviceListModel::kIdSetup));
}

// New inserts the row first and then hands it to the callback, whose false stands for Cancel. New
// then has to delete the row again, or each cancelled dialog would leave a device behind.
TEST_F(DeviceListTest, NewThenCancelLeavesNoRow) {
    NewDevice(kDeviceTorva);
    const int64_t before = DeviceCount();
    CDeviceListModel model;
    model.SetDevicesNode(List("DEVICES"));
    CDataObject* offered = nullptr;
    EXPECT_FALSE(model.New([&](CDataObject* row, bool isNew) {
        EXPECT_TRUE(isNew);
        // Counted over the other connection while the dialog is open, so the row is already in the
        // file at this point.
        EXPECT_EQ(DeviceCount(), before + 1);  // inserted at once
        offered = row;
        return false;
    }));
    EXPECT_NE(offered, nullptr);
    EXPECT_EQ(model.GetSelected(), nullptr);
    EXPECT_EQ(DeviceCount(), before);
}

// The callback plays the dialog: it loads a settings model with the new row, chooses a kind and
// returns the result of OK, which New takes as the decision to keep the row.
TEST_F(DeviceListTest, NewTorvaWithOkKeepsTheDefaults) {
    CDeviceListModel model;
    model.SetDevicesNode(List("DEVICES"));
    FakePresentPorts ports;
    CDataObject* created = nullptr;
    EXPECT_TRUE(model.New([&](CDataObject* row, bool isNew) {
        CDeviceSettingsModel settings;
        settings.SetPorts(&ports);
        settings.SetDevice(row, List("DEVICES"), isNew, 0, true);
        settings.LoadControls();
        EXPECT_TRUE(settings.IsEnabled(CDeviceSettingsModel::kIdKind));
        // SelectKind takes a position in the list and not the number of the kind, so the position
        // is searched for first.
        for (size_t i = 0; i < settings.Kinds().size(); ++i)
            if (settings.Kinds()[i].value == kDeviceTorva) settings.SelectKind(static_cast<int>(i));
        settings.name = "Torva 1";
        created = row;
        return settings.Ok();
    }));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(model.GetSelected(), created);
    const DeviceTypeEntry* torva = DeviceTypeTable().Entry(kDeviceTorva);
    EXPECT_EQ(Column(created, "DeviceType"), std::to_string(kDeviceTorva));
    EXPECT_EQ(Column(created, "Description"), torva->BracketName);
    EXPECT_EQ(Column(created, "Name"), "Torva 1");
    // The first number may have one or two digits, the others have fixed widths, and the whole
    // text has to match.
    EXPECT_TRUE(std::regex_match(Column(created, "CreateDate"),
                                 std::regex(R"(\d{1,2}-\d{2}-\d{4} \d{2}:\d{2}:\d{2})")))
        << Column(created, "CreateDate");

    EXPECT_EQ(Column(created, "SpringRate"), "40.0");  // a rate below 1 is taken as 40
    // The kind's defaults, as a fresh row of the kind gets them.
    CDataObject* reference = List("DEVICES")->AddNew();
    // Name and SpringRate are not in the list below, because the dialog gives them values of its
    // own. The other columns must come out as the defaults alone would write them.
    ASSERT_TRUE(DeviceSetDefaults(reference, kDeviceTorva, false));
    for (const char* column : {"MachineID", "Channel", "BaudRate", "TCPIPURL", "TCPIPPORT", "RemoteAppName",
                               "ForceFactor", "Enable", "ByteSize", "Parity", "StopBits"})
        EXPECT_EQ(Column(created, column), Column(reference, column)) << column;
}

}  // namespace
}  // namespace zem::test

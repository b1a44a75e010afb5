// The device list and device settings dialogs offscreen, over a real project
// database and a fake COM-port list.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/control/device_dialogs_fixture.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/qt/device_dialog.h"
#include "zem/devices/control/qt/devices_dialog.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/object_tree_view.h"

namespace zem::qt {
namespace {

// Joins the shared dialog fixture, with its fake ports, prompts and database, to real Qt widgets.
// Controls are reached by numeric id through Item, and rows are prepared through Named, so each
// test drives a dialog by clicks and then reads the stored columns.
class DeviceDialogsQtTest : public zem::test::DeviceDialogsTest {
protected:
    // The base part comes first because the language table is loaded from its dir_. Language 1 is
    // chosen before a dialog is built, since the tests compare English captions such as "Name:".
    // If loading fails, the ASSERT returns before the language is set.
    void SetUp() override {
        DeviceDialogsTest::SetUp();
        ASSERT_TRUE(g_languageStore.Load(dir_.path().c_str()));  // the built-in table
        g_languageStore.SetLanguage(1);
    }
    // Writes straight into the record and then saves, so the row is in the database before a
    // dialog opens it. With a null port the Port value stays as NewDevice left it. A failed save
    // is reported, but the row is still returned.
    CDataObject* Named(int32_t kind, const char* name, const char* port = nullptr) {
        CDataObject* row = NewDevice(kind);
        row->GetRecord()->SetString("Name", name, false);
        if (port) row->GetRecord()->SetString("Port", port, false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    // An unknown id and a widget of another class both end as null here, and the failure prints
    // the id to tell which control was meant.
    template <class W>
    static W* Item(CLangDialog& dialog, int id) {
        W* widget = qobject_cast<W*>(dialog.GetDlgItem(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    // The picture is for looking at only: nothing compares it, and the check covers just the
    // rendering and writing. TempDir() ends with a separator, so the bare file name can be
    // appended.
    static void Save(QWidget& window, const char* file) {
        EXPECT_TRUE(window.grab().save(QString::fromStdString(::testing::TempDir() + file)));
    }
};

TEST_F(DeviceDialogsQtTest, SettingsDialogShowsItsControlsById) {
    // Two ports are on offer. The flag set for port 4 is what turns its entry into "COM 4 (not
    // Ready)".
    ports_.ports = {{3, false, false}, {4, true, false}};
    CDataObject* row = Named(kDeviceTorva, "Press 7", "COM3");
    CDeviceDialog dialog;
    dialog.SetPorts(&ports_);
    dialog.SetDevice(row, List("DEVICES"), false, 0, true);
    dialog.show();

    EXPECT_EQ(dialog.windowTitle(), "Device");
    EXPECT_EQ(Item<QLabel>(dialog, 1231)->text(), "Name:");
    EXPECT_EQ(Item<QLineEdit>(dialog, 1200)->text(), "Press 7");
    // The expected text is read from the type table, so a renamed device type does not break the
    // test.
    EXPECT_EQ(Item<QLineEdit>(dialog, 1162)->text(), DeviceTypeTable().Entry(kDeviceTorva)->BracketName);
    EXPECT_FALSE(Item<QLineEdit>(dialog, 1162)->isEnabled());
    EXPECT_FALSE(Item<QLineEdit>(dialog, 1315)->isEnabled());
    QComboBox* com = Item<QComboBox>(dialog, 1184);
    // Three entries for two ports: index 0 is an extra one, which is saved as "COM0" further down,
    // so COM 3 is at 1 and COM 4 at 2. The stored "COM3" has to select the entry shown as "COM 3".
    ASSERT_EQ(com->count(), 3);
    EXPECT_EQ(com->currentText(), "COM 3");
    EXPECT_EQ(com->itemText(2), "COM 4 (not Ready)");
    EXPECT_TRUE(Item<QComboBox>(dialog, 1135)->isEnabled());
    EXPECT_TRUE(Item<QComboBox>(dialog, 1136)->isEnabled());
    // Kind and device cannot be changed when the dialog is opened this way, with 0 and true as the
    // last arguments. The station test passes 2 and false and finds 1771 enabled.
    EXPECT_FALSE(Item<QComboBox>(dialog, 1770)->isEnabled());
    EXPECT_FALSE(Item<QComboBox>(dialog, 1771)->isEnabled());
    EXPECT_EQ(Item<QComboBox>(dialog, 1136)->itemText(1), "Channel 2");
    Save(dialog, "device_dialog.png");

    // An empty name keeps the dialog open; a name and OK write the row.
    Item<QLineEdit>(dialog, 1200)->setText("");
    // click() runs the handler before it returns. As the dialog was opened with show() and not
    // exec(), the outcome can be checked on the next line.
    Item<QPushButton>(dialog, 1)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompt_.last().text, "Please enter a name!");
    Item<QLineEdit>(dialog, 1200)->setText("Press 8");
    Item<QComboBox>(dialog, 1184)->setCurrentIndex(0);
    Item<QPushButton>(dialog, 1)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.IsAccepted());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Column(row, "Name"), "Press 8");
    EXPECT_EQ(Column(row, "Port"), "COM0");
}

TEST_F(DeviceDialogsQtTest, Device2OfAStationCanBeNone) {
    Named(kDeviceZem7200, "Analyser");
    CDataObject* torva = Named(kDeviceTorva, "Monitor");
    CDeviceDialog dialog;
    dialog.SetPorts(&ports_);
    // Sets up a station whose first device is a Zem7200; the Torva row is then opened as its
    // second device.
    dialog.SetStationDevice1Kind(kDeviceZem7200);
    dialog.SetDevice(torva, List("DEVICES"), false, 2, false);
    dialog.show();
    QComboBox* selector = Item<QComboBox>(dialog, 1771);
    ASSERT_GE(selector->count(), 2);
    EXPECT_TRUE(selector->isEnabled());
    EXPECT_EQ(selector->itemText(0), "[no device]");
    // The empty choice takes index 0, so the row handed to SetDevice is preselected at 1.
    EXPECT_EQ(selector->currentIndex(), 1);

    selector->setCurrentIndex(0);
    // The row is dropped as soon as the selection changes, not only on OK. OK must then accept "no
    // device" as a valid answer.
    EXPECT_EQ(dialog.GetRow(), nullptr);
    Item<QPushButton>(dialog, 1)->click();
    EXPECT_TRUE(dialog.IsAccepted());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetRow(), nullptr);
    // Choosing no device only detaches the row from the dialog; its own data must stay as it was.
    EXPECT_EQ(Column(torva, "Name"), "Monitor");
}

TEST_F(DeviceDialogsQtTest, NetworkCheckBoxSwitchesTheLink) {
    CDataObject* row = Named(kDeviceZem7200, "Analyser");
    CDeviceDialog dialog;
    dialog.SetPorts(&ports_);
    dialog.SetDevice(row, List("DEVICES"), false, 0, true);
    dialog.show();
    EXPECT_FALSE(Item<QLineEdit>(dialog, 1783)->isEnabled());
    // click() acts like a user and emits clicked(), which setChecked() would not. Boxes 1786 and
    // 1785 exclude each other, and the switch enables 1783 while it locks 1135.
    Item<QCheckBox>(dialog, 1786)->click();
    EXPECT_TRUE(Item<QCheckBox>(dialog, 1786)->isChecked());
    EXPECT_FALSE(Item<QCheckBox>(dialog, 1785)->isChecked());
    EXPECT_TRUE(Item<QLineEdit>(dialog, 1783)->isEnabled());
    EXPECT_FALSE(Item<QComboBox>(dialog, 1135)->isEnabled());
    Item<QLineEdit>(dialog, 1779)->setText("502");
    Item<QPushButton>(dialog, 1)->click();
    // The flag is read after OK, and the typed port number must have reached the row as text.
    EXPECT_TRUE(dialog.IsConnectionChanged());
    EXPECT_EQ(Column(row, "TCPIPPORT"), "502");
}

TEST_F(DeviceDialogsQtTest, MonitorOfAnUnofferedKindKeepsItsKindThroughOk) {
    CDataObject* row = List("DEVICES")->AddNew();
    // The row gets its kind from DeviceSetDefaults directly, not through Named like the rows of
    // the other tests.
    ASSERT_TRUE(DeviceSetDefaults(row, kDeviceUvo, true));
    CDeviceDialog dialog;
    dialog.SetPorts(&ports_);
    dialog.SetDevice(row, List("DEVICES"), false, 0, true);
    dialog.show();
    QComboBox* kind = Item<QComboBox>(dialog, 1770);
    // The row's own kind must be the current entry. If the list fell back to index 0, "(no
    // device)", OK could overwrite the kind, which the DeviceType check below would show.
    EXPECT_EQ(kind->currentText(), "RWT UVO");
    EXPECT_EQ(kind->itemText(0), "(no device)");
    EXPECT_EQ(Item<QLineEdit>(dialog, 1162)->text(), "[RWT UVO]");
    EXPECT_TRUE(Item<QPushButton>(dialog, 1)->isEnabled());
    Save(dialog, "device_dialog_uvo.png");
    Item<QLineEdit>(dialog, 1200)->setText("UVO line 3");
    Item<QPushButton>(dialog, 1)->click();
    EXPECT_TRUE(dialog.IsAccepted());
    EXPECT_EQ(Column(row, "DeviceType"), std::to_string(kDeviceUvo));
    EXPECT_EQ(Column(row, "Description"), "[RWT UVO]");
    EXPECT_EQ(Column(row, "Name"), "UVO line 3");
}

TEST_F(DeviceDialogsQtTest, DeviceListDeletesAndCreates) {
    CDataObject* used = Named(kDeviceTorva, "Used");
    CDataObject* spare = Named(kDeviceRz58, "Spare");
    CDataObject* project = NewProject();
    // This reference from a project is what blocks the deletion of the first device; the spare one
    // has none.
    project->GetRecord()->SetIntValue("HardwareDevice2", used->GetID(), false);
    ASSERT_TRUE(project->Save(false, true));
    // The id is copied now because the row is deleted below and must not be asked for it
    // afterwards.
    const int32_t spareId = spare->GetID();

    CDevicesDialog dialog;
    dialog.SetDevicesNode(List("DEVICES"));
    int runs = 0;
    // Replaces the settings dialog. Returning false acts as a cancel, so the device that New has
    // begun must not stay in the table.
    dialog.SetSettingsRunner([&](CDataObject*, bool isNew) {
        ++runs;
        EXPECT_TRUE(isNew);
        return false;
    });
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Device list");
    EXPECT_EQ(Item<QPushButton>(dialog, 17)->text(), "New");
    CObjectTreeView* tree = dialog.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    Save(dialog, "devices_dialog.png");

    // Select the used device through the tree and try to delete it.
    tree->Tree().SelectObject(used, 0);
    // Delete works on the selection, so the choice made in the tree must have reached the model
    // before the button is clicked.
    ASSERT_EQ(dialog.Model().GetSelected(), used);
    Item<QPushButton>(dialog, 13)->click();
    EXPECT_EQ(prompt_.last().text, "The device cannot be deleted if it has any projects associated with!");
    // Counted in the database, not in the tree, to show that the refusal left both rows stored.
    EXPECT_EQ(Stored().Int("SELECT Count(*) FROM DEVICES"), 2);

    tree->Tree().SelectObject(spare, 0);
    // The answer has to be waiting before the click, because the question is asked while the click
    // is being handled.
    prompt_.Answer(vexo::IDYES);
    Item<QPushButton>(dialog, 13)->click();
    EXPECT_EQ(Stored().Int("SELECT Count(*) FROM DEVICES WHERE ID=" + std::to_string(spareId)), 0);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);

    Item<QPushButton>(dialog, 17)->click();
    EXPECT_EQ(runs, 1);
    // One row was left after the deletion, and the cancelled New must not add a second.
    EXPECT_EQ(Stored().Int("SELECT Count(*) FROM DEVICES"), 1);

    CDevicesDialog viewing;
    viewing.SetDevicesNode(List("DEVICES"));
    // With an external database, New (17) and Delete (13) are locked while button 21 stays usable.
    viewing.SetExternalDatabase(true);
    viewing.show();
    EXPECT_FALSE(Item<QPushButton>(viewing, 17)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(viewing, 13)->isEnabled());
    EXPECT_TRUE(Item<QPushButton>(viewing, 21)->isEnabled());
}

}  // namespace
}  // namespace zem::qt

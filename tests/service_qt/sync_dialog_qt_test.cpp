// The sync dialog offscreen over a real SQLite project file and device
// records fed through the CAL answer processing: its lists, the italic
// measurement rows, the buttons' enabling, and the close box that only
// starts the close sequence.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QStyleOptionViewItem>

#include "platform/qt/control_id.h"
#include "tests/service/sync_fixture.h"
#include "zem/service/qt/sync_dialog.h"
#include "zem/ui/qt/list_ctrl_ex_view.h"

namespace zem::test {
namespace {

// Opens the sync dialog over two projects in the database and a device whose records are fed in as
// answer strings, then checks what its two lists and buttons show. SetUp fills both sides before
// the dialog is built, so the lists can be read right after show. The button checks depend on
// their order: copying is disabled until rows are selected.
class SyncDialogTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        SetLanguageTexts(&language_.store);
        Project("P1", "Line 1");
        Project("P3", "Line 3");
        Device(60);
        // The last string yields the session row: "1;M0001;12" appears in the device list as "->
        // Session: M0001 (12 Curves)".
        Records({"0;R0;;0;0;0;0;0;0;1", "1;P1;Line 1;31;20;50;12.346;-12;1;1",
                 "3;P4;Line 4;100;50;20;1.235;-12;1;1"},
                {"P121I3=\"1;M0001;12\""});
    }
    void TearDown() override {
        // The texts belong to a member of the fixture, so the global pointer is cleared before the
        // fixture ends.
        SetLanguageTexts(nullptr);
        SyncTest::TearDown();
    }
    static QPushButton* Button(QWidget* dialog, int id) {
        return qobject_cast<QPushButton*>(vexo::qt::FindByControlId(dialog, id));
    }
};

TEST_F(SyncDialogTest, ShowsBothListsWithItalicMeasurementsAndTranslatedControls) {
    qt::CSync dialog(List("PROJECTS"), &D(), &dispatcher_);
    dialog.show();
    qt::CListCtrlExView* pc = dialog.ListView(CSyncModel::kPcList);
    qt::CListCtrlExView* device = dialog.ListView(CSyncModel::kDeviceList);
    ASSERT_NE(pc, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Project-Sync and Data import");
    EXPECT_EQ(pc->model()->rowCount(), 2);
    EXPECT_EQ(device->model()->rowCount(), 3);
    EXPECT_EQ(device->model()->index(2, 1).data().toString(), "-> Session: M0001 (12 Curves)");
    EXPECT_EQ(pc->model()->index(1, 2).data().toString(), "missing on ZEM7200");
    QStyleOptionViewItem option;
    // Both options below are copies of this one, so a difference in their fonts can come from the
    // delegate alone.
    option.initFrom(device);
    auto* delegate = static_cast<QStyledItemDelegate*>(device->itemDelegate());
    // initStyleOption is protected; a derived class can reach it, and as the call is virtual, the
    // list's own delegate fills the option.
    struct Probe : QStyledItemDelegate {
        static void Init(QStyledItemDelegate* d, QStyleOptionViewItem* o, const QModelIndex& i) {
            static_cast<Probe*>(d)->initStyleOption(o, i);
        }
    };
    QStyleOptionViewItem measurement = option, project = option;
    Probe::Init(delegate, &measurement, device->model()->index(2, 1));
    Probe::Init(delegate, &project, device->model()->index(1, 1));
    EXPECT_TRUE(measurement.font.italic());
    EXPECT_FALSE(project.font.italic());

    EXPECT_EQ(Button(&dialog, CSyncModel::kExecute)->text(), "Execute");
    EXPECT_FALSE(Button(&dialog, CSyncModel::kExecute)->isEnabled());
    EXPECT_FALSE(Button(&dialog, CSyncModel::kCopyToDevice)->isEnabled());
    EXPECT_TRUE(Button(&dialog, CSyncModel::kSelectAllPc)->isEnabled());
    // Selecting both PC rows is what enables the copy button, which was disabled with nothing
    // selected.
    Button(&dialog, CSyncModel::kSelectAllPc)->click();
    EXPECT_EQ(pc->List().GetSelectedCount(), 2);
    EXPECT_TRUE(Button(&dialog, CSyncModel::kCopyToDevice)->isEnabled());
    EXPECT_FALSE(vexo::qt::FindByControlId(&dialog, CSyncModel::kTaskList)->property("visible").toBool());
    dialog.grab().save(QString::fromStdString(dir_.File("sync_dialog.png")));

    dialog.close();  // only the close sequence starts
    // No event loop runs between the close and these checks, so they see the state straight after
    // the request.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Model().IsClosing());
}

}  // namespace
}  // namespace zem::test

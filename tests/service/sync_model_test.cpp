// The sync dialog's comparison, lists, texts, enabling, transactions and
// connection timers on a real SQLite project file, with device records fed
// through the CAL answer processing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/service/sync_fixture.h"

namespace zem::test {
namespace {

// Feeds PC projects and CAL records into the sync model and checks what the comparison, the two
// lists, the controls, the actions and the timers make of them. CompareWithDevice builds entries
// and measurements, FillProjectLists turns them into rows, and RefreshActionTexts rewrites row
// texts after a test has set an Action by hand, so the calls come in that order. Entries,
// measurements and table items count from 1, list rows and device sessions from 0. After Standard
// the entries are R0, P1, P2, P4 and then P3, since PC projects without a device record follow the
// records.
class SyncComparisonTest : public SyncTest {
protected:
    // PROJECTS P1 (as on the device), P2 (another Description), P3 (PC
    // only); device records R0, P1, P2, P4 (P4 with M0001 of 12 curves).
    void Standard(int32_t build) {
        Project("P1", "Line 1");
        Project("P2", "Line 2");
        Project("P3", "Line 3");
        Device(build);
        // Project stores a force of 30.6 and a height of 12.3456 by default; the records hold 31
        // and 12.346, the rounded values, so P1 matches. P2 differs in its Description alone. The
        // 121 line hangs M0001 on the record at index 3, which is P4.
        Records({"0;R0;;0;0;0;0;0;0;1", "1;P1;Line 1;31;20;50;12.346;-12;1;1",
                 "2;P2;Other;31;20;50;12.346;-12;1;1", "3;P4;Line 4;100;50;20;1.235;-12;1;1"},
                {"P121I3=\"1;M0001;12\""});
    }
};

TEST_F(SyncComparisonTest, StatesByFirmwareBuildAndTheNextFreeNumber) {
    for (int32_t build : {60, 1}) {
        SCOPED_TRACE(build);
        Standard(build);
        Model().CompareWithDevice();
        // The differing Description of P2 counts with build 60 but not with build 1, where the
        // same data compares as identical.
        const int p2 = build == 60 ? kSyncDifferent : kSyncIdentical;
        EXPECT_EQ(States(), (std::vector<int>{kSyncNotNeeded, kSyncIdentical, p2, kSyncMissingOnPc,
                                              kSyncMissingOnDevice}));
        ASSERT_EQ(Model().EntryCount(), 5);
        // The four records carry 0 to 3 and P3 gets 5, one more than the number of records.
        // Without records the first project gets 1.
        EXPECT_EQ(Model().Entry(5)->DeviceRecord->Number, 5);  // P3
        EXPECT_EQ(Model().Entry(5)->DeviceRecord->PressIDText(), "");
        // The device's own record of P1 is linked to its PC project.
        EXPECT_EQ(D().CalData()->Sessions[1]->PcProject, Model().Entry(2)->ProjectRow);
        ASSERT_EQ(Model().MeasurementCount(), 1);
        const CSyncMeasurementEntry& m = *Model().Measurement(1);
        EXPECT_EQ(m.PressID, "P4");
        EXPECT_EQ(m.MeasurementName, "M0001");
        EXPECT_EQ(m.CurveCount, 12);
        // The measurement refers to its project by the device's record number, 3 for P4, and not
        // by the entry index, which is 4.
        EXPECT_EQ(m.ProjectNumber, 3);
        // The second pass stores P1 to P3 again, so these must go first. The model is dropped
        // before them because its entries hold pointers to the project rows. Deleting from the
        // last item down keeps the remaining indexes valid.
        model_.reset();
        for (int i = List("PROJECTS")->GetCount(); i >= 1; --i) List("PROJECTS")->GetItem(i)->Delete(true);
    }
}

// Both sides must be compared after the rounding that a copy applies, otherwise a project just
// copied to the device would show as different. Heights round to three decimals and forces to
// whole numbers: 12.3444 becomes 12.344 and differs from 12.345, while 30.9995 becomes 31 and
// matches. A force of 70000 is held at 65535, the largest 16-bit value.
TEST_F(SyncComparisonTest, HeightsAndLimitsCompareAsTheCopyRoundsThem) {
    const struct {
        double pcHeight;
        const char* deviceHeight;
        double pcForce;
        int deviceForce;
        int state;
    } cases[] = {
        {12.3456, "12.346", 30.0, 30, kSyncIdentical},  // sent as 12.346
        {12.345, "12.345", 30.0, 30, kSyncIdentical},       {12.3444, "12.345", 30.0, 30, kSyncDifferent},
        {12.345, "12.345", 30.6, 31, kSyncIdentical},  // sent as 31
        {12.345, "12.345", 30.6, 30, kSyncDifferent},       {12.345, "12.345", 30.9995, 31, kSyncIdentical},
        {12.345, "12.345", 70000.0, 65535, kSyncIdentical},  // held within the field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcHeight * 1000 + c.pcForce);
        CDataObject* p = Project("P1", "Line 1", c.pcHeight, c.pcForce);
        Device(60);
        // Apart from height and force the record repeats the project's values, so these two decide
        // the state. R0 takes entry 1, which leaves entry 2 for P1.
        Records({"0;R0;;0;0;0;0;0;0;1",
                 "1;P1;Line 1;" + std::to_string(c.deviceForce) + ";20;50;" + c.deviceHeight + ";-12;1;1"});
        Model().CompareWithDevice();
        ASSERT_EQ(Model().EntryCount(), 2);
        EXPECT_EQ(Model().Entry(2)->State, c.state);
        model_.reset();
        p->Delete(true);
    }
}

TEST_F(SyncComparisonTest, ListsShowNumbersStatesColoursAndMeasurements) {
    Standard(60);
    Model().CompareWithDevice();
    Model().FillProjectLists();
    // R0 gets no row, and the number in the first column counts the project rows of that list. P3
    // is therefore "3." here although it is entry 5 and its device number is 5.
    EXPECT_EQ(Rows(Model().PcList()),
              (std::vector<std::string>{"1.|P1|identically", "2.|P2|different", "3.|P3|missing on ZEM7200"}));
    // A measurement row follows its project, has no number of its own and shows an empty state
    // until an action is marked.
    EXPECT_EQ(Rows(Model().DeviceList()),
              (std::vector<std::string>{"1.|P1|identically", "2.|P2|different", "3.|P4|missing on PC",
                                        "|-> Session: M0001 (12 Curves)|"}));
    const ItemData* p3 = Model().PcList()->GetRowData(2);
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->background, 0x00FFFFu);
    EXPECT_EQ(p3->text, 0x000000u);
    EXPECT_EQ(Model().PcList()->GetRowData(1)->background, 0xFF0000u);  // different
    EXPECT_EQ(Model().PcList()->GetRowData(1)->text, 0xFFFFFFu);
    const ItemData* measurement = Model().DeviceList()->GetRowData(3);
    // Emphasis tells a measurement row from a project row, which has 0.
    EXPECT_EQ(measurement->emphasis, 1);
    EXPECT_EQ(measurement->background, 0xFFFFFFu);
    EXPECT_EQ(Model().DeviceList()->GetRowData(2)->emphasis, 0);
    // Cells 4 to 6: the entry, the mark, the measurement.
    CListGrid* grid = Model().DeviceGrid();
    // The arguments are the cell holding the entry, the entry wanted, the cell holding the
    // measurement and the measurement wanted. Measurement 0 stands for the project's own row and
    // -1 accepts any, giving the entry's last row. Results count from 1, so P4 in list row 2 is
    // grid row 3, and 0 is free to mean no match or no grid.
    EXPECT_EQ(CSyncModel::FindGridRow(grid, 4, 4, 6, 1), 4);  // P4's measurement
    EXPECT_EQ(CSyncModel::FindGridRow(grid, 4, 4, 6, 0), 3);
    EXPECT_EQ(CSyncModel::FindGridRow(grid, 4, 4, 6, -1), 4);  // the last of entry 4
    EXPECT_EQ(CSyncModel::FindGridRow(grid, 4, 9, 6, -1), 0);
    EXPECT_EQ(CSyncModel::FindGridRow(nullptr, 4, 4, 6, 0), 0);
    EXPECT_EQ(Model().PcList()->GetColumnCaption(0), "No.");
    EXPECT_EQ(Model().PcList()->GetColumnCaption(1), "Projects on PC");
    EXPECT_EQ(Model().DeviceList()->GetColumnCaption(1), "Projects on ZEM7200");
    EXPECT_EQ(Model().DeviceList()->GetColumnCaption(2), "State");
}

TEST_F(SyncComparisonTest, PressIdsThatCannotBeDeviceNames) {
    // The limit of 21 counts bytes in the device's encoding, not in the program's UTF-8. This
    // string is 42 bytes long here but 21 on the device, so it passes, and one more letter fails.
    const std::string a21 = [] {
        std::string s;
        for (int i = 0; i < 21; ++i) s += "\xC3\x84";  // Ä: one Windows-1252 byte each
        return s;
    }();
    const struct {
        std::string pressId;
        bool error;
    } cases[] = {
        {"A;B", true},
        {"A\"B", true},
        {"A\tB", true},
        {"A/B", true},
        {" AB", true},
        {"   ", true},
        {a21, false},
        {a21 + "\xC3\x84", true},
        {std::string(21, 'x'), false},
        {std::string(22, 'x'), true},
        {"M-01_a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPressIdError(c.pressId), c.error) << c.pressId;

    // Such a project still gets a row, but the error text takes the place of its state.
    Project("A;B", "");
    Project(std::string(20, 'x'), "");  // the field's room
    Project("", "");                    // no PressID, no device record: no row
    Device(60);
    Records({"0;R0;;0;0;0;0;0;0;1"});
    Model().CompareWithDevice();
    Model().FillProjectLists();
    EXPECT_EQ(Rows(Model().PcList()),
              (std::vector<std::string>{"1.|A;B|PressID Error in title",
                                        "2.|" + std::string(20, 'x') + "|missing on ZEM7200"}));
    EXPECT_EQ(Model().DeviceList()->GetItemCount(), 0);
    // The project without a PressID is counted as an entry although no list shows it, so entry
    // counts and row counts may differ.
    EXPECT_EQ(Model().EntryCount(), 4);  // R0 and three PC projects
}

TEST_F(SyncComparisonTest, DeviceTextsAreComparedAsTheProgramsText) {
    // The device sends Windows-1252: "Prüf" as 50 72 FC 66.
    Project(
        "Pr\xC3\xBC"
        "f",
        "");
    Device(60);
    // The literals are split after \xFC because a hex escape swallows every hex digit behind it,
    // and both "f" and "1" are hex digits.
    Records({"0;R0;;0;0;0;0;0;0;1",
             "1;Pr\xFC"
             "f;;0;20;50;12.346;-12;1;1"},
            {"P121I1=\"1;M\xFC"
             "1;3\""});
    Model().CompareWithDevice();
    Model().FillProjectLists();
    ASSERT_EQ(Model().EntryCount(), 2);
    // The link to the PC project shows that the PressIDs matched: the device's single byte FC was
    // converted before it was compared with the two UTF-8 bytes C3 BC.
    EXPECT_EQ(Model().Entry(2)->ProjectRow, List("PROJECTS")->GetItem(1));
    EXPECT_EQ(Model().Measurement(1)->MeasurementName,
              "M\xFC"
              "1");  // kept as the device sent it
    // The stored name keeps the device's byte; the conversion to UTF-8 happens when the row text
    // is made.
    EXPECT_EQ(Rows(Model().DeviceList())[1],
              "|-> Session: M\xC3\xBC"
              "1 (3 Curves)|");
}

TEST_F(SyncComparisonTest, TwoRecordsOfOnePressIdAndNoRecordsAtAll) {
    Project("P1", "Line 1");
    Project("P3", "Line 3");
    Device(60);
    // An empty list sends a record count of 0, so the device has no sessions at all, not even a
    // record 0.
    Records({});
    Model().CompareWithDevice();
    // Only the not-needed entry, then every PC project missing on the device, numbered from 1.
    EXPECT_EQ(States(), (std::vector<int>{kSyncNotNeeded, kSyncMissingOnDevice, kSyncMissingOnDevice}));
    EXPECT_EQ(Model().Entry(2)->DeviceRecord->Number, 1);
    EXPECT_EQ(Model().Entry(3)->DeviceRecord->Number, 2);

    // Three records share one PressID to show how a project is given away: index 0 is passed over,
    // index 1 takes P1, and index 2 finds no project left even though its values are equal.
    Records({"0;P1;;0;0;0;0;0;0;1", "1;P1;Line 1;31;20;50;12.346;-12;1;1",
             "2;P1;Line 1;31;20;50;12.346;-12;1;1"});
    Model().CompareWithDevice();
    Model().FillProjectLists();
    // Record 0 is never compared; the first P1 takes the project, the second is missing on the PC.
    EXPECT_EQ(States(),
              (std::vector<int>{kSyncNotNeeded, kSyncIdentical, kSyncMissingOnPc, kSyncMissingOnDevice}));
    EXPECT_EQ(Rows(Model().DeviceList()),
              (std::vector<std::string>{"1.|P1|identically", "2.|P1|missing on PC"}));
}

TEST_F(SyncComparisonTest, ControlsFollowReachabilitySelectionAndFocus) {
    Standard(60);
    CSyncModel& m = Model();
    m.OnInitDialog();
    EXPECT_EQ(m.Control(CSyncModel::kExecute).text, "Execute");
    EXPECT_FALSE(m.Control(CSyncModel::kExecute).enabled);  // no action
    EXPECT_TRUE(m.Control(CSyncModel::kClose).enabled);
    EXPECT_FALSE(m.Control(CSyncModel::kCopyToDevice).enabled);
    EXPECT_TRUE(m.Control(CSyncModel::kSelectAllPc).enabled);
    EXPECT_TRUE(m.Control(CSyncModel::kPcList).shown);
    EXPECT_FALSE(m.Control(CSyncModel::kTaskList).shown);

    // The argument picks the list: false is the PC list, true the device list. The call toggles,
    // selecting all rows when none is selected and clearing them when called again.
    m.OnSelectAll(false);  // nothing selected: all
    EXPECT_EQ(m.PcList()->GetSelectedCount(), 3);
    EXPECT_TRUE(m.Control(CSyncModel::kCopyToDevice).enabled);
    EXPECT_TRUE(m.Control(CSyncModel::kReset).enabled);
    EXPECT_FALSE(m.Control(CSyncModel::kCopyToPc).enabled);
    m.OnSelectAll(true);
    // Just one list may hold a selection, so that the copy and delete buttons have one clear
    // source. Selecting all device rows does not clear the PC list by itself here; the focus
    // change does.
    m.OnListFocus(true);  // the device list takes the focus: the PC selection goes
    EXPECT_EQ(m.PcList()->GetSelectedCount(), 0);
    // The measurement row can be selected too, which makes four rows for three projects.
    EXPECT_EQ(m.DeviceList()->GetSelectedCount(), 4);
    EXPECT_TRUE(m.Control(CSyncModel::kCopyToPc).enabled);
    EXPECT_TRUE(m.Control(CSyncModel::kDeleteOnDevice).enabled);
    m.OnSelectAll(true);  // again: deselected
    EXPECT_EQ(m.DeviceList()->GetSelectedCount(), 0);
    EXPECT_FALSE(m.Control(CSyncModel::kReset).enabled);

    // An action marked: Execute; not reachable: nothing but Close.
    m.Entry(5)->Action = kSyncCopyToDevice;
    // Writing Action directly bypasses the handlers, so the controls have to be brought up to date
    // by hand.
    m.UpdateControls();
    EXPECT_TRUE(m.Control(CSyncModel::kExecute).enabled);
    D().Operating = false;
    m.UpdateControls();
    EXPECT_FALSE(m.Control(CSyncModel::kExecute).enabled);
    EXPECT_FALSE(m.Control(CSyncModel::kSelectAllPc).enabled);
    EXPECT_FALSE(m.Control(CSyncModel::kPcList).enabled);
    EXPECT_TRUE(m.Control(CSyncModel::kClose).enabled);
    // Reload empties entries and rows before anything is compared, so nothing of the earlier
    // comparison stays on show while the device cannot be reached.
    m.Reload();  // unreachable: the lists stay empty
    EXPECT_EQ(m.PcList()->GetItemCount(), 0);
    EXPECT_EQ(m.EntryCount(), 0);
}

TEST_F(SyncComparisonTest, ActionTextsFollowTheTables) {
    Standard(60);
    CSyncModel& m = Model();
    m.CompareWithDevice();
    m.FillProjectLists();
    // Deleting on the device concerns the device row alone; the PC row of P1 keeps its comparison
    // state.
    m.Entry(2)->Action = kSyncDeleteOnDevice;  // P1 identical
    // One action reads differently in the two lists: the receiving list shows a "copy from" text
    // and the other a "copy to" text. Setting the opposite action further down swaps the two.
    m.Entry(3)->Action = kSyncCopyToPc;        // P2 different
    // Refreshing the texts adds no rows. P4 has none in the PC list, so that list stays at three
    // although P4 is marked for copying there.
    m.Entry(4)->Action = kSyncCopyToPc;        // P4 missing on the PC
    m.Entry(5)->Action = kSyncCopyToDevice;    // P3 missing on the device
    // For a measurement a copy to the PC is a move, so its device row announces the import
    // together with the delete.
    m.Measurement(1)->Action = kSyncCopyToPc;
    m.RefreshActionTexts();
    EXPECT_EQ(Rows(m.PcList()),
              (std::vector<std::string>{"1.|P1|identically", "2.|P2|copy from PC", "3.|P3|copy to ZEM7200"}));
    EXPECT_EQ(Rows(m.DeviceList()),
              (std::vector<std::string>{"1.|P1|delete on ZEM7200", "2.|P2|copy to PC", "3.|P4|copy to PC",
                                        "|-> Session: M0001 (12 Curves)|Move to PC (Import and delete)"}));
    m.Entry(3)->Action = kSyncCopyToDevice;
    m.Measurement(1)->Action = kSyncDeleteOnDevice;
    m.RefreshActionTexts();
    EXPECT_EQ(Rows(m.PcList())[1], "2.|P2|copy to ZEM7200");
    EXPECT_EQ(Rows(m.DeviceList())[1], "2.|P2|copy from ZEM7200");
    EXPECT_EQ(Rows(m.DeviceList())[3], "|-> Session: M0001 (12 Curves)|delete on ZEM7200");
}

// ---- actions ----

TEST_F(SyncComparisonTest, ActionsAddAndRemovePlaceholderRowsAndRecolour) {
    Standard(60);
    CSyncModel& m = Model();
    m.OnInitDialog();
    CListCtrlEx* pc = m.PcList();
    CListCtrlEx* device = m.DeviceList();
    const auto background = [](CListCtrlEx* list, int row) { return list->GetRowData(row)->background; };
    const auto anySelected = [&] { return pc->GetSelectedCount() + device->GetSelectedCount(); };

    pc->SetSelection(2, true);  // P3, missing on the device
    // P3 has no device row yet, so the action appends a placeholder there. It lands behind P4's
    // measurement, numbered "4." as the fourth project row.
    m.OnCopyToDevice();
    EXPECT_EQ(Rows(device).back(), "4.|P3|copy from ZEM7200");
    EXPECT_EQ(background(device, device->GetItemCount() - 1), 0x00FF00u);
    EXPECT_EQ(background(pc, 2), 0x00FF00u);
    EXPECT_EQ(Rows(pc)[2], "3.|P3|copy to ZEM7200");
    // Each action drops the selection once it is done, which is why the steps below select again
    // before every call.
    EXPECT_EQ(anySelected(), 0);
    // Resetting from the placeholder clears the action of the shared entry, so the PC row returns
    // to its old text and colour and the placeholder disappears.
    device->SetSelection(device->GetItemCount() - 1, true);  // Reset on the device row
    m.OnResetAction();
    EXPECT_EQ(device->GetItemCount(), 4);
    EXPECT_EQ(background(pc, 2), 0x00FFFFu);
    EXPECT_EQ(Rows(pc)[2], "3.|P3|missing on ZEM7200");
    EXPECT_EQ(m.Entry(5)->Action, kSyncNoAction);

    // The second round repeats the same mark and must not add the placeholder rows again.
    for (int twice = 0; twice < 2; ++twice) {
        device->SetSelection(3, true);  // M0001 of P4, missing on the PC
        m.OnCopyToPc();
    }
    // A measurement cannot arrive without its project. Marking M0001 therefore also marks P4 and
    // adds two rows to the PC list, the project and below it the measurement.
    EXPECT_EQ(Rows(pc),
              (std::vector<std::string>{"1.|P1|identically", "2.|P2|different", "3.|P3|missing on ZEM7200",
                                        "4.|P4|copy from PC", "|-> Session: M0001 (12 Curves)|copy to PC"}));
    EXPECT_EQ(pc->GetRowData(4)->emphasis, 1);
    EXPECT_EQ(m.Entry(4)->Action, kSyncCopyToPc);
    EXPECT_EQ(m.Measurement(1)->Action, kSyncCopyToPc);
    EXPECT_EQ(Rows(device)[3], "|-> Session: M0001 (12 Curves)|Move to PC (Import and delete)");
    EXPECT_TRUE(m.Control(CSyncModel::kExecute).enabled);

    device->SetSelection(2, true);  // Delete => on P4
    // Deleting P4 replaces the copy mark. Both placeholders go, five rows becoming three, and the
    // measurement loses its own action because the delete covers it.
    m.OnDeleteOnDevice();
    EXPECT_EQ(pc->GetItemCount(), 3);
    EXPECT_EQ(background(device, 2), 0x0000FFu);
    EXPECT_EQ(m.Entry(4)->Action, kSyncDeleteOnDevice);
    EXPECT_EQ(m.Measurement(1)->Action, kSyncNoAction);
    EXPECT_EQ(Rows(device)[2], "3.|P4|delete on ZEM7200");
    EXPECT_EQ(anySelected(), 0);

    // A PressID that cannot be a device name cannot be copied to the device.
    m.Entry(5)->PressIdError = true;
    pc->SetSelection(2, true);
    m.OnCopyToDevice();
    // The flag was set by hand, as P3 itself is a valid name. The refused copy leaves no mark and
    // no placeholder, so the device list keeps its four rows.
    EXPECT_EQ(m.Entry(5)->Action, kSyncNoAction);
    EXPECT_EQ(device->GetItemCount(), 4);

    // The placeholder of a move in the PC list: "=>" withdraws it.
    device->SetSelection(3, true);
    m.OnCopyToPc();
    ASSERT_EQ(pc->GetItemCount(), 5);
    pc->SetSelection(4, true);
    // The selected row is the measurement's placeholder, so just this row is removed. P4's own
    // placeholder stays, which leaves four of the five rows.
    m.OnCopyToDevice();
    EXPECT_EQ(pc->GetItemCount(), 4);
    EXPECT_EQ(m.Measurement(1)->Action, kSyncNoAction);
}

// ---- transactions ----

TEST_F(SyncComparisonTest, OwnTransactionMakesTheViewsWritesVisibleAndHandsOneBack) {
    Standard(60);
    CDBDatabase* db = List("PROJECTS")->GetDatabase();
    // The row written next stays uncommitted until the dialog takes over, as when the dialog is
    // opened while the view has pending writes.
    ASSERT_TRUE(db->BeginTransaction());  // the view's
    CDataObject* written = NewProject("PX");
    ASSERT_NE(written, nullptr);
    CSyncModel& m = Model();
    m.OnInitDialog();
    EXPECT_TRUE(m.TransactionWasOpen());
    EXPECT_TRUE(m.OwnTransaction());
    // The query goes to the file, so it finds the row just when the view's writes were committed
    // before the dialog began its own transaction.
    EXPECT_EQ(file::One(path_, "SELECT COUNT(*) FROM PROJECTS" + Where(written)), "1");
    // Closing ends the dialog's transaction and begins another one, because the view had one open
    // and expects to find it again.
    m.FinishClose();
    EXPECT_FALSE(m.OwnTransaction());
    EXPECT_TRUE(db->InTransaction());
    EXPECT_TRUE(m.IsClosing());
    EXPECT_EQ(finished_, 0);  // posted, not called inside
    dispatcher_.Pump();
    EXPECT_EQ(finished_, 1);
    // Ends the transaction handed back, so that the second half starts with none open.
    db->CommitTransaction();

    // Without a transaction of the view's, none is left open.
    model_.reset();
    Model().OnInitDialog();
    EXPECT_FALSE(Model().TransactionWasOpen());
    Model().FinishClose();
    EXPECT_FALSE(db->InTransaction());
}

// ---- connection timers without a device machine ----

TEST_F(SyncComparisonTest, DeviceOffBlinksTheWaitingText) {
    Standard(60);
    D().Identified = false;
    CSyncModel& m = Model();
    m.OnInitDialog();
    // One step of 10 ms lets the first timer tick run; nothing is shown before that.
    Run(10);
    EXPECT_EQ(m.StatusText(), "Wait for connection…");
    std::vector<std::string> shown;  // every 100 ms
    for (int i = 0; i < 20; ++i) {
        Run(100);
        shown.push_back(m.StatusText());
    }
    for (int i = 0; i < 20; ++i) {
        // The text changes every five ticks of 100 ms. Sample i is taken after tick i + 1: i = 3
        // gives 4 / 5 = 0, even and blank, while i = 4 gives 5 / 5 = 1, odd and shown.
        const bool on = (i + 1) / 5 % 2 == 1;  // ticks 5-9 and 15-19 of timer 21
        EXPECT_EQ(shown[static_cast<size_t>(i)], on ? "Wait for connection…" : "") << i;
    }
    EXPECT_EQ(m.EntryCount(), 0);
    // Closing while not connected: at once closed.
    m.OnCloseButton();
    // The finished handler is posted, so the dispatcher has to be pumped before the count can
    // rise.
    Run(20);
    EXPECT_EQ(m.StatusText(), "Connection closed");
    EXPECT_TRUE(m.IsClosing());
    EXPECT_EQ(finished_, 1);
}

TEST_F(SyncComparisonTest, SyncModeEnteredListsShownAndEmptiedWhenTheConnectionIsLost) {
    Standard(60);
    D().TaskState = 10;
    CSyncModel& m = Model();
    m.OnInitDialog();
    Run(10);
    EXPECT_EQ(m.StatusText(), "Loading data…");
    EXPECT_EQ(D().TaskState, 90);  // asked to enter
    D().TaskState = 10;            // a machine that went back to idle is sent again
    Run(10);
    EXPECT_EQ(D().TaskState, 90);
    // The lists are filled when the machine reports 93, not at the request itself, which just
    // writes 90.
    D().TaskState = 93;
    Run(10);
    EXPECT_EQ(m.StatusText(), "Connection established");
    EXPECT_EQ(m.PcList()->GetItemCount(), 3);
    EXPECT_EQ(m.DeviceList()->GetItemCount(), 4);
    D().Identified = false;
    // Losing the device empties both lists within 100 ms. The waiting text belongs to the blinking
    // and is checked after a further 500 ms.
    Run(100);
    EXPECT_EQ(m.PcList()->GetItemCount(), 0);
    EXPECT_EQ(m.DeviceList()->GetItemCount(), 0);
    Run(500);
    EXPECT_EQ(m.StatusText(), "Wait for connection…");
}

TEST_F(SyncComparisonTest, CancelDeletesTheHalfWrittenSessionAndStartsAgain) {
    Standard(60);
    CDataObject* project = List("PROJECTS")->GetItem(1);
    CDataObject* session = AddSession(project, 3);
    // The ID is copied now because Cancel deletes the session, and the object must not be used
    // afterwards.
    const int32_t sessionId = session->GetID();
    CCalSession* record = D().CalData()->Sessions[3].get();
    // These fields put the device data in the middle of an import: the record points to the
    // session being written, expects 12 curves and is the current transfer. Cancel has to undo
    // each of them, or the next run would meet leftovers.
    record->PcSession = session;
    record->TransferCount = 12;
    record->TransferStates.assign(12, 1);
    D().CalData()->CurrentSession = record;
    D().CalData()->TransferState = 1;
    // The run flag is set by a run; Cancel is Execute while it is.
    struct RunningModel : CSyncModel {
        using CSyncModel::CSyncModel;
        void SetRunning() { running_ = true; }
    };
    auto running = std::make_unique<RunningModel>(&timers_, &dispatcher_, &language_.store);
    running->SetSource(List("PROJECTS"), &D());
    running->OnInitDialog();
    running->SetRunning();
    CSyncModel& m = *running;
    // Moving the pointer hands over ownership but leaves the object in place, so m stays valid,
    // and TearDown destroys the model before the fixture's other parts.
    model_ = std::move(running);
    m.UpdateControls();
    EXPECT_EQ(m.Control(CSyncModel::kExecute).text, "Cancel");
    EXPECT_FALSE(m.Control(CSyncModel::kClose).enabled);
    m.OnExecute();
    EXPECT_EQ(m.StatusText(), "Abort actions");
    EXPECT_FALSE(m.IsRunning());
    // Cancel deletes inside the model's transaction; without this commit the queries on the file
    // would not see the result.
    List("PROJECTS")->GetDatabase()->CommitTransaction();
    EXPECT_EQ(file::One(path_, "SELECT COUNT(*) FROM SESSIONS WHERE ID=" + std::to_string(sessionId)), "0");
    EXPECT_EQ(StoredCurves(sessionId), 0);
    EXPECT_EQ(D().CalData()->CurrentSession, nullptr);
    EXPECT_EQ(D().CalData()->TransferState, 0);
    EXPECT_EQ(record->PcSession, nullptr);
    EXPECT_EQ(record->TransferCount, 0);
    EXPECT_EQ(m.EntryCount(), 0);
    // With entries dropped and the connect timer running, the dialog is back at its starting point
    // and will load the lists afresh.
    EXPECT_TRUE(timers_.IsRunning(CSyncModel::kTimerConnect));
}

// ---- random records and projects ----

TEST_F(SyncComparisonTest, RandomRecordsAgainstRandomProjects) {
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 rng(76);
    // Length runs from 0 to max and bytes from 1 to 255. Zero is left out so that no text ends
    // early, while separators, control characters and broken UTF-8 can all occur.
    const auto bytes = [&](size_t max) {
        std::string s(std::uniform_int_distribution<size_t>(0, max)(rng), '\0');
        for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng));
        return s;
    };
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::vector<std::string> names = {"P1", "P2", "", "A;B", "x", "\xC3\x84"};
    for (int i = 0; i < 12; ++i)
        Project(names[static_cast<size_t>(pick(6))], bytes(8), pick(3) * 0.5, pick(4));
    Device(60);
    for (int round = 0; round < 60; ++round) {
        D().FirmwareBuild = pick(3);
        auto& sessions = D().CalData()->Sessions;
        // From 0 to 7 records, so the case without any record is met as well.
        D().CalData()->AllocSessions(pick(8));
        for (auto& s : sessions) {
            s->SetPressID(pick(2) ? names[static_cast<size_t>(pick(6))] : bytes(21));
            s->SetDescription(bytes(51));
            s->OptimumHeight = static_cast<float>(pick(3) * 0.5);
            s->SpecificationLimitForce = static_cast<uint16_t>(pick(4));
            s->Number = pick(10);
            s->Curves.resize(static_cast<size_t>(pick(4)));
            for (CalCurveEntry& c : s->Curves) {
                const std::string name = bytes(19);
                std::memcpy(c.Text, name.data(), name.size());
                // Any 32-bit value may be a curve count here, negative ones included.
                c.Value = static_cast<int32_t>(rng());
            }
        }
        CSyncModel& m = Model();
        m.CompareWithDevice();
        m.FillProjectLists();
        // Actions are set without regard to the state, so the texts must cope with pairs that the
        // handlers would not produce.
        for (int i = 1; i <= m.EntryCount(); ++i) m.Entry(i)->Action = pick(4);
        for (int j = 1; j <= m.MeasurementCount(); ++j) m.Measurement(j)->Action = pick(4);
        m.RefreshActionTexts();
        m.UpdateControls();
        int pcRows = 0;
        for (int i = 1; i <= m.EntryCount(); ++i) {
            const CSyncEntry& e = *m.Entry(i);
            ASSERT_GE(e.State, 0);
            ASSERT_LE(e.State, 4);
            // The expected PC rows are the entries with a project and a non-empty PressID, leaving
            // out the not-needed one.
            const bool named = e.ProjectRow && !e.ProjectRow->GetRecord()->GetString("PressID").empty();
            pcRows += e.State != kSyncNotNeeded && named;
        }
        EXPECT_EQ(m.PcList()->GetItemCount(), pcRows);
        // In the worst case no project matches: all sessions, the 12 projects and the not-needed
        // entry that exists even without records.
        EXPECT_LE(m.EntryCount(), static_cast<int>(sessions.size()) + 13);
        // The model mostly lives on across rounds, so comparing again over old entries is covered;
        // every seventh round drops it and the next starts fresh.
        if (round % 7 == 0) model_.reset();
    }
}

}  // namespace
}  // namespace zem::test

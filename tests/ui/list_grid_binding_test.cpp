// The grid bound to rows of a real project file: edits, buttons, value lists
// and SaveToRecords, read back over a raw connection.
#include <gtest/gtest.h>

#include "tests/model/model_fixture.h"
#include "tests/ui/list_ctrl_fakes.h"
#include "zem/ui/language_store.h"
#include "zem/ui/list_grid.h"

namespace zem {
namespace {

using test::Fake;
using test::FakeEditor;

// Connects a grid, its list and the fakes to the project file that ModelTest opens. Tests add
// header cells and rows, call Show, edit through the list and then compare three places: the
// grid's cells, the list's texts and the stored rows read by SQL.
class GridBindingTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before anything uses the project.
        if (HasFatalFailure()) return;
        list.SetView(&view);
        list.SetEditorFactory(test::FakeEditorFactory());
        grid.SetListCtrl(&list);
        ASSERT_TRUE(texts.LoadRows({DefaultLanguageRow()}, {{kGridNoneTextId, {"(none)"}}}));
        grid.SetLanguageTexts(&texts);
    }

    DBChildren* Devices() { return RootRow()->GetChildListByName("DEVICES"); }
    // A stored device row.
    CDataObject* NewDevice(const std::string& name, int channel) {
        CDataObject* device = Devices()->AddNew();
        EXPECT_NE(device, nullptr);
        device->GetRecord()->SetString("Name", name, false);
        device->GetRecord()->SetIntValue("Channel", channel, false);
        // Saved at once, so the device has a stored row that the SQL checks can find by its ID.
        EXPECT_TRUE(device->Save(false, true));
        return device;
    }
    // Reads the file and not the record in memory, so an edit shows up here only after it has been
    // saved.
    int64_t StoredChannel(CDataObject* device) {
        return Raw().Int("SELECT Channel FROM DEVICES WHERE ID = " + std::to_string(device->GetID()));
    }
    int64_t DeviceCount() { return Raw().Int("SELECT COUNT(*) FROM DEVICES"); }
    void Show() {
        // Columns are made from the header cells before the rows are filled in, so header and rows
        // must be complete when a test calls this.
        grid.SetupColumns();
        grid.RefreshAll();
    }
    FakeEditor* EditBox() { return Fake(list.GetEditBox()); }

    // The list is declared last and is therefore destroyed first, while the grid, the view and the
    // hook platform it works with still exist.
    test::FakeHookPlatform platform;
    test::FakeListView view;
    CLanguageStore texts;
    CListGrid grid;
    CListCtrlEx list;
};

TEST_F(GridBindingTest, RowBoundGridEditsButtonsAndSaves) {
    CDataObject* bound = NewDevice("press", 3);
    CDataObject* other = NewDevice("spare", 5);
    // Counted after both devices are stored, so that the later checks need only the difference.
    const int64_t before = DeviceCount();
    grid.boundObject = bound;
    grid.headerRow.AddHeaderCell("Channel", GridEditBox, 60, LVCFMT_RIGHT);
    grid.headerRow.AddHeaderCell("", GridEditButton, 60, LVCFMT_LEFT);
    grid.templateRow.AddTextCell("new", "", 0, GridEditBox);
    grid.templateRow.AddButtonCell("Add", "Delete", 0);

    CListGridRow* first = grid.AddRow(false);  // edits the bound device
    // The arguments 1.0, 0.0 and 100.0 are the factor and the limits; the upper limit is what
    // turns 150 into 100 below.
    first->AddBoundValueCell("Channel", "", 0, 1.0, 0.0, 100.0, GridEditBox, GridCellInt, 0);
    first->AddTextCell("", "", 0, GridEditNone);
    CListGridRow* second = grid.AddRow(false);  // a device of its own
    second->record = other;
    second->AddBoundValueCell("Channel", "", 0, 1.0, 0.0, 100.0, GridEditBox, GridCellInt, 0);
    second->AddButtonCell("Add", "Delete", 1);
    CListGridRow* adder = grid.AddRow(false);
    adder->AddTextCell("", "", 0, GridEditNone);
    adder->AddButtonCell("Add", "Delete", 0);
    // Restricts the row to its button until that is pressed; the add step resets visibleColumn to
    // 0.
    adder->SetVisibleColumn(2);
    Show();
    ASSERT_EQ(list.GetItemText(0, 0), "3");
    ASSERT_EQ(list.GetItemText(1, 0), "5");

    // Over the limit: clamped, changed, the whole list rebuilt.
    const int resets = view.resets;
    ASSERT_TRUE(list.BeginEdit(0, 0));
    EXPECT_EQ(EditBox()->text, "3");
    EditBox()->text = "150";
    list.EndEdit(1);
    // Grid cells count from 1 and list columns from 0, so GetCell(1) is what the list shows in
    // column 0. Grid rows and deletedRecords count from 1 as well.
    EXPECT_EQ(first->GetCell(1)->intValue, 100);
    EXPECT_TRUE(first->GetCell(1)->changed);
    EXPECT_EQ(list.GetItemText(0, 0), "100");
    EXPECT_GT(view.resets, resets);
    EXPECT_EQ(list.GetSelectionMark(), 0);
    EXPECT_EQ(StoredChannel(bound), 3);  // nothing written yet

    // The add button: all columns shown, a clone of the template appended,
    // the selection mark on the next item.
    FakeEditor* button = Fake(list.GetButtonEditor());
    ASSERT_TRUE(list.BeginEdit(2, 1));
    EXPECT_EQ(button->caption, "Add");
    EXPECT_EQ(button->pressed, 0);
    // Stands for the click: EndEdit reads the pressed state from the button editor and runs the
    // cell's action.
    button->pressed = 1;
    list.EndEdit(1);
    ASSERT_EQ(grid.GetRowCount(), 4);
    // The cell's value selects the caption, 0 for Add and 1 for Delete. After adding, this row's
    // button has become a delete button, which is why the list shows "Delete" for it.
    EXPECT_EQ(adder->GetCell(2)->intValue, 1);
    EXPECT_EQ(adder->visibleColumn, 0);
    EXPECT_EQ(list.GetItemText(2, 1), "Delete");
    EXPECT_EQ(list.GetItemText(3, 0), "new");
    EXPECT_EQ(list.GetSelectionMark(), 3);

    // The delete button of the row with its own device: the row goes, its
    // device is queued once and the step returns 0 (the next row's item keeps its text).
    ASSERT_TRUE(list.BeginEdit(1, 1));
    EXPECT_EQ(button->caption, "Delete");
    button->pressed = 1;
    list.EndEdit(1);
    ASSERT_EQ(grid.GetRowCount(), 3);
    // With the second row gone the adder moves from place 3 to 2, and its item from list row 2 to
    // 1.
    EXPECT_EQ(grid.GetRow(2), adder);
    ASSERT_EQ(grid.deletedRecords.GetCount(), 1);
    EXPECT_EQ(grid.deletedRecords.GetAt(1), other);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 1), "Delete");
    // Deleting a row only queues its device. The stored rows stay as they were until
    // SaveToRecords.
    EXPECT_EQ(DeviceCount(), before);

    // Taken before the save, because the save deletes this device and `other` should not be used
    // afterwards.
    const int32_t otherId = other->GetID();
    EXPECT_TRUE(grid.SaveToRecords(false));
    EXPECT_EQ(StoredChannel(bound), 100);
    EXPECT_EQ(DeviceCount(), before - 1);
    EXPECT_EQ(Raw().Int("SELECT COUNT(*) FROM DEVICES WHERE ID = " + std::to_string(otherId)), 0);
    // The queue is emptied by the save, so saving again would not try to delete the same device
    // twice.
    EXPECT_EQ(grid.deletedRecords.GetCount(), 0);
}

// Neither the grid nor the row has a record here, and 150 is kept although the cell's upper limit
// is 100. Limits are applied to rows that have a record behind them, as in the test above.
TEST_F(GridBindingTest, UnboundRowWithoutRecordKeepsItsValue) {
    grid.headerRow.AddHeaderCell("Channel", GridEditBox, 60, LVCFMT_LEFT);
    CListGridRow* row = grid.AddRow(false);
    row->AddBoundValueCell("Channel", "", 0, 1.0, 0.0, 100.0, GridEditBox, GridCellInt, 0);
    Show();
    ASSERT_TRUE(list.BeginEdit(0, 0));
    EditBox()->text = "150";
    list.EndEdit(1);
    EXPECT_EQ(row->GetCell(1)->intValue, 150);
    EXPECT_EQ(list.GetItemText(0, 0), "150");
}

TEST_F(GridBindingTest, ListBoundGridAppendsRecordsAndCalculates) {
    CDataObject* stored = NewDevice("kept", 1);
    const int64_t before = DeviceCount();
    grid.boundObject = Devices();
    grid.headerRow.AddHeaderCell("Name", GridEditBox, 60, LVCFMT_LEFT);
    grid.headerRow.AddHeaderCell("Channel", GridEditBox, 60, LVCFMT_LEFT);
    std::vector<std::string> seen;
    // Runs after an edit with the record, the name of the edited field and the row's data. What it
    // writes to the record has to come back into the row's other cells.
    grid.rowCalculationWithData = [&](CDataObject* record, const char* field, CListGridRowData*) {
        seen.push_back(field);
        // The calculation sees the edited row and may change it.
        record->GetRecord()->SetIntValue(
            "Channel", 10 * static_cast<int>(record->GetRecord()->GetString("Name").size()), false);
    };
    CListGridRow* existing = grid.AddRow(false);
    existing->record = stored;
    // The last argument, 0, gives no length limit; by the time the grid is shown the cell has
    // taken 50 from the field. The fresh row below passes 50 itself.
    existing->AddBoundValueCell("Name", "", 0, 1.0, 0, 0, GridEditBox, GridCellText, 0);
    existing->AddBoundValueCell("Channel", "", 0, 1.0, 0, 1000, GridEditBox, GridCellInt, 0);
    CListGridRow* fresh = grid.AddRow(false);
    fresh->AddBoundValueCell("Name", "", 0, 1.0, 0, 0, GridEditBox, GridCellText, 50);
    fresh->AddBoundValueCell("Channel", "", 0, 1.0, 0, 1000, GridEditBox, GridCellInt, 0);
    Show();
    EXPECT_EQ(existing->GetCell(1)->maxLength, 50);  // the field's size

    ASSERT_TRUE(list.BeginEdit(1, 0));
    EditBox()->text = "abcd";
    // The fresh row has no record yet, but the calculation still receives one that already holds
    // the typed name: "abcd" has 4 letters, so Channel becomes 40. The callback runs once, for
    // Name, and its own change to Channel does not start it again.
    list.EndEdit(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Name"}));
    EXPECT_EQ(fresh->GetCell(2)->intValue, 40);
    EXPECT_EQ(list.GetItemText(1, 1), "40");  // the row was refreshed

    EXPECT_TRUE(grid.SaveToRecords(false));
    // The existing row updates its device and the fresh one adds a device, so the count grows by
    // exactly one.
    EXPECT_EQ(DeviceCount(), before + 1);
    EXPECT_EQ(Raw().Text("SELECT Name FROM DEVICES WHERE Channel = 40").value_or("?"), "abcd");
    // The new record stays the row's: a second save does not append again.
    EXPECT_TRUE(grid.SaveToRecords(false));
    EXPECT_EQ(DeviceCount(), before + 1);
}

TEST_F(GridBindingTest, ValueListsAndTheNoneText) {
    // Covers the rules for value lists at once: the empty name is left out, "x9" appears once
    // although it is stored twice, and x9 comes before x10, which a plain text order would
    // reverse.
    for (const char* name : {"x10", "x9", "", "x9"}) NewDevice(name, 0);
    CDataObject* target = NewDevice("", 0);  // its empty name is not listed
    grid.boundObject = target;
    grid.headerRow.AddHeaderCell("Name", GridEditValueList, 60, LVCFMT_LEFT);
    grid.headerRow.AddHeaderCell("Description", GridEditDropDown, 60, LVCFMT_LEFT);
    CListGridRow* row = grid.AddRow(false);
    row->AddBoundListCell("Port", "", Devices(), "Name", 0, GridEditValueList);
    row->AddBoundListCellWithNone("Description", "", Devices(), "Name", 0, GridEditDropDown);
    CListGridCell& none = *row->GetCell(2);
    EXPECT_EQ(none.selection, 0);
    // The device's Description is empty, so the cell shows the "(none)" entry at index 0.
    grid.LoadRowFromRecord(target, row);
    EXPECT_EQ(none.Text(), "(none)");
    EXPECT_EQ(none.selection, 0);
    Show();
    EXPECT_EQ(list.GetItemText(0, 1), "(none)");

    FakeEditor* dropList = Fake(list.GetDropListCombo());
    ASSERT_TRUE(list.BeginEdit(0, 0));
    EXPECT_EQ(dropList->items, (std::vector<std::string>{"x9", "x10"}));
    list.EndEdit(0);
    FakeEditor* dropDown = Fake(list.GetDropDownCombo());
    ASSERT_TRUE(list.BeginEdit(0, 1));
    EXPECT_EQ(dropDown->items, (std::vector<std::string>{"(none)", "x9", "x10"}));
    EXPECT_EQ(dropDown->selection, 0);
    list.EndEdit(0);

    // A record without a database is enough to see what a row would store: "(none)" is written as
    // an empty text and not as its caption, and the field Port is added because the record lacks
    // it.
    CDataObject temporary(nullptr, nullptr);
    grid.StoreRowInRecord(&temporary, row);
    EXPECT_EQ(temporary.GetRecord()->GetString("Description"), "");
    EXPECT_TRUE(temporary.GetRecord()->HasField("Port"));

    // A typed value is stored and becomes an entry of the value list.
    ASSERT_TRUE(list.BeginEdit(0, 1));
    // "x11" is not among the entries. The drop-down accepts typed text, and saving adds a device
    // with that name, since the cell's values come from the names in DEVICES.
    dropDown->text = "x11";
    list.EndEdit(1);
    EXPECT_EQ(none.Text(), "x11");
    EXPECT_TRUE(grid.SaveToRecords(false));
    EXPECT_EQ(Raw()
                  .Text("SELECT Description FROM DEVICES WHERE ID = " + std::to_string(target->GetID()))
                  .value_or("?"),
              "x11");
    // (Stored texts end with a zero byte.)
    EXPECT_EQ(Raw().Int("SELECT COUNT(*) FROM DEVICES WHERE hex(Name) = hex('x11') || '00'"), 1);
}

TEST_F(GridBindingTest, EscapeSavesNothing) {
    CDataObject* device = NewDevice("press", 3);
    grid.boundObject = device;
    grid.headerRow.AddHeaderCell("Channel", GridEditBox, 60, LVCFMT_LEFT);
    grid.AddRow(false)->AddBoundValueCell("Channel", "", 0, 1.0, 0, 100, GridEditBox, GridCellInt, 0);
    Show();
    ASSERT_TRUE(list.BeginEdit(0, 0));
    EditBox()->text = "77";
    // Commit 0 drops the typed text before it reaches the cell, so `changed` stays false and the
    // save succeeds without altering the stored 3.
    list.EndEdit(0);
    EXPECT_EQ(list.GetItemText(0, 0), "3");
    EXPECT_FALSE(grid.GetRow(1)->GetCell(1)->changed);
    EXPECT_TRUE(grid.SaveToRecords(false));
    EXPECT_EQ(StoredChannel(device), 3);
}

// The row that fails comes first. SaveToRecords must go on to the next row, store "renamed" there
// and still return false at the end.
TEST_F(GridBindingTest, SaveReportsARecordThatCannotBeStored) {
    CDataObject* device = NewDevice("press", 3);
    DBChildren* operators = RootRow()->GetChildListByName("OPERATORS");
    CDataObject* person = operators->AddNew();
    ASSERT_NE(person, nullptr);
    grid.headerRow.AddHeaderCell("Name", GridEditBox, 60, LVCFMT_LEFT);
    CListGridRow* lost = grid.AddRow(false);
    lost->record = person;
    lost->AddBoundValueCell("Name", "", 0, 1.0, 0, 0, GridEditBox, GridCellText, 0);
    CListGridRow* kept = grid.AddRow(false);
    kept->record = device;
    kept->AddBoundValueCell("Name", "", 0, 1.0, 0, 0, GridEditBox, GridCellText, 0);
    lost->GetCell(1)->SetValueFromText("Anna");
    kept->GetCell(1)->SetValueFromText("renamed");
    // Detaches the list from its database after the record was created, so saving this person
    // fails while the devices can still be stored.
    operators->SetDatabase(nullptr, true);

    EXPECT_FALSE(grid.SaveToRecords(false));
    EXPECT_EQ(
        Raw().Text("SELECT Name FROM DEVICES WHERE ID = " + std::to_string(device->GetID())).value_or("?"),
        "renamed");
    EXPECT_EQ(Raw().Int("SELECT COUNT(*) FROM OPERATORS WHERE hex(Name) = hex('Anna') || '00'"), 0);
}

TEST_F(GridBindingTest, ChildRecordOfTheBoundRow) {
    CDataObject* device = NewDevice("torva", 1);
    DBChildren* setups = device->GetChildListByName("TORVASETUP");
    ASSERT_NE(setups, nullptr);
    CDataObject* setup = setups->AddNew();
    ASSERT_NE(setup, nullptr);
    setup->GetRecord()->SetIntValue("Channel1ProgramNo", 7, false);
    setup->GetRecord()->SetValue("PkfrcVolt1", vexo::Variant(2.5), false);
    ASSERT_TRUE(setup->Save(false, true));

    grid.boundObject = device;
    CListGridRow* row = grid.AddRow(false);
    // The key names a child table, a field and a value: it stands for the setup of the bound
    // device whose Channel1ProgramNo is 7. boundObject must be set first, as the search starts
    // from it.
    row->userData = std::make_unique<CChildRecordKey>("TORVASETUP", "Channel1ProgramNo", 7);
    row->BindToChildRecord();
    // The row gets the same object and not a second copy, so changes made through the row are seen
    // through `setup` too.
    EXPECT_EQ(row->record, setup);
    row->AddBoundValueCell("PkfrcVolt1", " V", 2, 10.0, 0, 100, GridEditBox, GridCellDecimal, 0);
    // The stored 2.5 times the factor 10 gives 25, shown with 2 decimals and the unit. Saving goes
    // the other way: 30 divided by 10 is stored as 3.0.
    EXPECT_EQ(row->GetCell(1)->GetDisplayText(), "25.00 V");
    row->GetCell(1)->SetValueFromText("30");
    EXPECT_TRUE(grid.SaveToRecords(false));
    EXPECT_DOUBLE_EQ(
        Raw()
            .Number("SELECT PkfrcVolt1 FROM TORVASETUP WHERE ID = " + std::to_string(setup->GetID()))
            .value_or(0),
        3.0);

    // Without a bound row the key is dropped.
    grid.boundObject = nullptr;
    row->BindToChildRecord();
    EXPECT_FALSE(row->userData);
}

}  // namespace
}  // namespace zem

/*
 * Checks grid cells on bare rows first, then a grid attached to a list control whose view, editors
 * and hook platform are fakes. Header cells turn into list columns and grid rows into list items
 * once Show has run, and the assertions read texts, locks, colours and widths back from the list.
 * An edit runs as BeginEdit, a change to the fake editor's fields, then EndEdit with 1 to confirm
 * or 0 to discard. Grid rows and cells count from 1 while list items and columns count from 0, so
 * grid row 2 is list item 1.
 */
#include "zem/ui/list_grid.h"

#include <gtest/gtest.h>

#include "tests/ui/list_ctrl_fakes.h"
#include "zem/model/data_object.h"

namespace zem {
namespace {

using test::Fake;
using test::FakeEditor;

// ---- cells ----

TEST(ListGridCells, DisplayTexts) {
    CListGridChoice red{"red", nullptr, nullptr}, green{"green", nullptr, nullptr},
        blue{"blue", nullptr, nullptr};
    CListGridChoices choices;
    for (CListGridChoice* c : {&red, &green, &blue}) choices.Add(c);

    CListGridRow row(nullptr);
    // This text already ends in its suffix, and the display must give "12 mm" rather than "12 mm
    // mm".
    row.AddTextCell("12 mm", " mm", 0, GridEditBox);
    row.AddTextCell("12 mm", "", 0, GridEditBox);
    row.AddDoubleCell(3.14159, 2, " %", 0, 0, GridEditBox);
    row.AddIntCell(-4, " N", 0, 0, GridEditBox);
    // State 1 picks the second button text, "Delete". A two-state cell works the other way round:
    // true shows the first text and false the second, hence "off" for the next cell.
    row.AddButtonCell("Add", "Delete", 1);
    row.AddTwoStateCell("on", "off", false, GridEditCheckText);
    row.AddChoiceCell(1, &choices, GridEditChoiceList);
    // Choice indexes start at 0, so 1 is "green" and 5 lies past the three choices. Such a cell
    // has no text of its own and shows just the suffix set below.
    row.AddChoiceCell(5, &choices, GridEditChoiceList);
    row.GetCell(8)->suffix = " x";
    const char* expected[] = {"12 mm", "12 mm", "3.14 %", "-4 N", "Delete", "off", "green", " x"};
    for (int n = 1; n <= row.GetCellCount(); ++n)
        EXPECT_EQ(row.GetCell(n)->GetDisplayText(), expected[n - 1]) << n;
    EXPECT_EQ(row.GetCell(3)->GetEditText(), "3.14");
    EXPECT_EQ(row.GetCell(4)->GetEditText(), "-4");
    EXPECT_EQ(row.GetCell(8)->GetEditText(), "");
}

TEST(ListGridCells, ValuesFromEditedTexts) {
    // Comma and point both work as decimal separator, leading blanks are skipped and text without
    // a number gives 0. The result is rounded to the cell's one decimal: 2.25 is an exact tie in
    // binary and goes to the even digit, 2.2, while 2.2999 becomes 2.3.
    const struct {
        const char* text;
        double value;
    } decimals[] = {{"2,25", 2.2}, {"2.25", 2.2}, {"2,2999", 2.3}, {"abc", 0.0}, {"", 0.0}, {" -1,5", -1.5}};
    for (const auto& c : decimals) {
        CListGridRow row(nullptr);
        // The start value 9.0 differs from all expected results, so even "abc" and "" count as a
        // change and return true.
        row.AddDoubleCell(9.0, 1, "", 0, 0, GridEditBox);
        EXPECT_TRUE(row.GetCell(1)->SetValueFromText(c.text)) << c.text;
        EXPECT_DOUBLE_EQ(row.GetCell(1)->decimalValue, c.value) << c.text;
    }

    // Reading stops after the leading number, so "12abc" gives 12. A number too large for an int
    // is held at the largest one, 2147483647, instead of wrapping.
    const struct {
        const char* text;
        int value;
    } integers[] = {{"12abc", 12}, {" -7", -7}, {"", 0}, {"x", 0}, {"99999999999", 2147483647}};
    for (const auto& c : integers) {
        CListGridRow row(nullptr);
        row.AddIntCell(5, "", 0, 0, GridEditBox);
        row.GetCell(1)->SetValueFromText(c.text);
        EXPECT_EQ(row.GetCell(1)->intValue, c.value) << c.text;
    }

    CListGridRow row(nullptr);
    row.AddIntCell(5, "", 0, 0, GridEditBox);
    CListGridCell& number = *row.GetCell(1);
    // The return value tells whether the stored value became different: 5 to 12 does, 12 to 12
    // does not. The changed flag stays set from the first call although the second one changed
    // nothing.
    EXPECT_TRUE(number.SetValueFromText("12"));
    EXPECT_FALSE(number.SetValueFromText("12"));
    EXPECT_TRUE(number.changed);
    EXPECT_FALSE(number.SetValueFromText("12abc"));  // the same value

    // Maximum lengths count characters and cut on their boundaries.
    row.AddTextCell("", "", 5, GridEditBox);
    EXPECT_TRUE(row.GetCell(2)->SetValueFromText("abcdefgh"));
    EXPECT_EQ(row.GetCell(2)->Text(), "abcde");
    // These letters take two bytes each in UTF-8, so a limit of 5 counted in bytes would cut the
    // third letter in half.
    EXPECT_TRUE(row.GetCell(2)->SetValueFromText("äöüßéè"));
    EXPECT_EQ(row.GetCell(2)->Text(), "äöüßé");
    row.AddTextCell("abcdef", "", 3, GridEditBox);
    EXPECT_EQ(row.GetCell(3)->Text(), "abc");
    row.AddTextCell("abcdef", "", 0, GridEditBox);
    EXPECT_EQ(row.GetCell(4)->Text(), "abcdef");

    // A button always changes and keeps its state; check boxes never change by text.
    row.AddButtonCell("Add", "Delete", 2);
    EXPECT_TRUE(row.GetCell(5)->SetValueFromText("anything"));
    EXPECT_EQ(row.GetCell(5)->intValue, 2);
    row.AddTwoStateCell("on", "off", true, GridEditCheckText);
    EXPECT_FALSE(row.GetCell(6)->SetValueFromText("off"));
    EXPECT_EQ(row.GetCell(6)->intValue, 1);
}

TEST(ListGridCells, ChoiceColoursAndClones) {
    const COLORREF red = 0x0000FF, white = 0xFFFFFF, mine = 0x123456;
    CListGridChoice first{"one", &red, &white}, second{"two", &white, &red}, third{"three", nullptr, nullptr};
    CListGridChoices choices;
    for (CListGridChoice* c : {&first, &second, &third}) choices.Add(c);

    CListGridRow row(nullptr);
    row.AddChoiceCell(1, &choices, GridEditChoiceList);
    // The cell holds the address of the choice's colour and not a copy. Index 1 is the second
    // choice, whose text colour is white.
    EXPECT_EQ(row.GetCell(1)->textColor, &white);
    // An index past the choices shows the suffix only and keeps the colours.
    row.AddChoiceCell(5, &choices, GridEditChoiceList);
    CListGridCell& outside = *row.GetCell(2);
    outside.suffix = " kN";
    outside.textColor = &mine;
    outside.ApplyChoiceColors();
    EXPECT_EQ(outside.GetDisplayText(), " kN");
    EXPECT_EQ(outside.textColor, &mine);
    EXPECT_EQ(FindChoiceByText(&choices, "two"), &second);
    EXPECT_EQ(FindChoiceByText(&choices, "Two"), nullptr);

    row.AddTextCell("t", " mm", 4, GridEditBox);
    row.GetCell(3)->fieldName = "Name";
    row.GetCell(3)->greyed = true;
    row.GetCell(3)->textColor = &red;
    row.SetVisibleColumn(3);
    // A clone takes field name, maximum length and visible column with it and shares the choice
    // list, but the greying and text colour set on cell 3 are left behind. All its cells are
    // marked as changed.
    const auto clone = row.Clone();
    ASSERT_EQ(clone->GetCellCount(), 3);
    EXPECT_EQ(clone->visibleColumn, 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(clone->GetCell(n)->changed) << n;
        EXPECT_EQ(clone->GetCell(n)->row, clone.get());
    }
    EXPECT_EQ(clone->GetCell(3)->fieldName, "Name");
    EXPECT_EQ(clone->GetCell(3)->maxLength, 4);
    EXPECT_FALSE(clone->GetCell(3)->greyed);
    EXPECT_EQ(clone->GetCell(3)->textColor, nullptr);
    EXPECT_EQ(clone->GetCell(1)->choices, &choices);
    EXPECT_EQ(row.AddCell(nullptr), 0);
}

// ---- the grid in its list ----

struct GridFixture : ::testing::Test {
    GridFixture() {
        list.SetView(&view);
        list.SetEditorFactory(test::FakeEditorFactory());
        grid.SetListCtrl(&list);
    }
    // Header cells of the kinds, each 60 pixels wide.
    void Columns(std::initializer_list<int> kinds) {
        for (int kind : kinds)
            grid.headerRow.AddHeaderCell("H" + std::to_string(grid.headerRow.GetCellCount() + 1), kind, 60,
                                         LVCFMT_LEFT);
    }
    // Cells are appended from left to right, so the n-th text lands in cell n and list column n -
    // 1. The row shows in the list after the next Show or RefreshAll.
    CListGridRow* TextRow(std::initializer_list<const char*> texts, int kind = GridEditBox) {
        CListGridRow* row = grid.AddRow(false);
        for (const char* t : texts) row->AddTextCell(t, "", 0, kind);
        return row;
    }
    void Show() {
        grid.SetupColumns();
        grid.RefreshAll();
    }
    std::vector<std::string> ItemTexts(int item) {
        std::vector<std::string> texts;
        for (int c = 0; c < list.GetColumnCount(); ++c) texts.push_back(list.GetItemText(item, c));
        return texts;
    }

    // Members are destroyed from the last to the first: the list goes before the grid, and both go
    // before the view and the platform they run on.
    test::FakeHookPlatform platform;
    test::FakeListView view;
    CListGrid grid;
    CListCtrlEx list;
};

using Texts = std::vector<std::string>;

TEST_F(GridFixture, ColumnsFromTheHeaderRow) {
    grid.headerRow.AddHeaderCell("Name", GridEditBox, 80, LVCFMT_RIGHT);
    grid.headerRow.AddHeaderCell("On", GridEditExclusive, 0, LVCFMT_CENTER);
    grid.headerRow.AddHeaderCell("Kind", GridEditChoiceList, 40, LVCFMT_LEFT);
    grid.headerRow.AddHeaderCell("Add", GridEditButton, 0, LVCFMT_LEFT);
    grid.SetupColumns();
    EXPECT_EQ(list.GetOwner(), &grid);
    EXPECT_EQ(list.GetExtendedStyle(), 0x21);
    ASSERT_EQ(list.GetColumnCount(), 4);
    EXPECT_EQ(list.GetColumnCaption(0), "Name");
    EXPECT_EQ(list.GetColumnFormat(0), LVCFMT_RIGHT);
    EXPECT_EQ(list.GetColumnWidth(0), 80);
    EXPECT_EQ(list.GetColumnWidth(1), kDefaultColumnWidth);
    EXPECT_EQ(list.GetColumnInfo(0)->editor.editor, list.GetEditBox());
    EXPECT_EQ(list.GetColumnInfo(1)->editor.editor, list.GetCheckTextEditor());
    EXPECT_EQ(list.GetColumnInfo(2)->editor.editor, list.GetDropListCombo());
    // Buttons are cell editors only.
    EXPECT_TRUE(list.GetColumnInfo(3) == nullptr || list.GetColumnInfo(3)->editor.editor == nullptr);
    EXPECT_EQ(Fake(list.GetEditBox())->alignment, LVCFMT_RIGHT);

    // The one edit box takes the alignment of the last edit-box column.
    CListGrid second;
    second.SetListCtrl(&list);
    second.headerRow.AddHeaderCell("a", GridEditBox, 0, LVCFMT_RIGHT);
    second.headerRow.AddHeaderCell("b", GridEditBox, 0, LVCFMT_LEFT);
    second.SetupColumns();
    EXPECT_EQ(Fake(list.GetEditBox())->alignment, LVCFMT_LEFT);
}

TEST_F(GridFixture, VisibleColumnAndMissingCells) {
    Columns({GridEditBox, GridEditBox, GridEditBox});
    CListGridRow* limited = TextRow({"a", "b", "c"});
    // The visible column counts from 1, so 2 leaves list column 1 in use, while columns 0 and 2
    // show nothing and are locked, although their cells hold "a" and "c".
    limited->SetVisibleColumn(2);
    TextRow({"d", "e"});
    Show();
    EXPECT_EQ(ItemTexts(0), (Texts{"", "b", ""}));
    EXPECT_TRUE(list.IsCellLocked(0, 0));
    EXPECT_FALSE(list.IsCellLocked(0, 1));
    EXPECT_TRUE(list.IsCellLocked(0, 2));
    EXPECT_EQ(list.GetRowObject(0), limited);
    // A row with two cells in three columns: an empty, locked third column.
    EXPECT_EQ(ItemTexts(1), (Texts{"d", "e", ""}));
    EXPECT_FALSE(list.IsCellLocked(1, 1));
    EXPECT_TRUE(list.IsCellLocked(1, 2));
    EXPECT_EQ(list.GetCellInfo(1, 0)->editor.editor, list.GetEditBox());

    for (int n = 1; n <= 3; ++n) limited->GetCell(n)->text = "new" + std::to_string(n);
    limited->Refresh();
    EXPECT_EQ(ItemTexts(0), (Texts{"", "new2", ""}));

    // Locked kinds stay locked whatever the row shows.
    CListGridRow* shown = TextRow({"x", "y", "z"}, GridEditNone);
    grid.RefreshAll();
    EXPECT_EQ(ItemTexts(2), (Texts{"x", "y", "z"}));
    // The column has an edit box, yet the cell's own kind GridEditNone wins and locks it.
    EXPECT_TRUE(list.IsCellLocked(2, 1));
    EXPECT_EQ(list.GetRowObject(2), shown);
}

TEST_F(GridFixture, ColoursFromTheOwnersVariables) {
    Columns({GridEditNone, GridEditNone, GridEditBox});
    // Cells and rows keep pointers to these variables, which lets the later assignments show up
    // without setting the colours again. The variables must live as long as the grid may refresh.
    COLORREF text = 0x0000FF, background = 0x00FF00, rowText = 0x111111, rowBackground = 0x222222;
    CListGridRow* row = TextRow({"bound", "plain", "edit"}, GridEditNone);
    row->GetCell(3)->editorKind = GridEditBox;
    for (int n = 1; n <= 3; ++n) {
        row->GetCell(n)->textColor = &text;
        row->GetCell(n)->backgroundColor = &background;
    }
    row->GetCell(1)->fieldName = "Name";
    row->GetCell(3)->greyed = true;
    CListGridRow* second = TextRow({"p", "q", "r"}, GridEditNone);
    second->SetColors(&rowText, &rowBackground);
    second->SetEmphasis(true);
    Show();
    auto colours = [&](int item, int column) {
        const DrawColors c = list.GetDrawColors(item, column);
        return std::make_pair(c.background, c.text);
    };
    // The first two cells differ just in the field name: a GridEditNone cell with one is greyed
    // despite its own colours, while one without it keeps them. The third can be edited, but its
    // greyed flag has the same effect.
    EXPECT_EQ(colours(0, 0), std::make_pair(kGridGreyBackground, kGridGreyText));
    EXPECT_EQ(colours(0, 1), std::make_pair(background, text));
    EXPECT_EQ(colours(0, 2), std::make_pair(kGridGreyBackground, kGridGreyText));
    EXPECT_EQ(colours(1, 0), std::make_pair(rowBackground, rowText));
    EXPECT_EQ(list.GetItemRowData(1)->emphasis, 1);

    // The variables are read again at each refresh.
    background = 0x0000AA;
    rowBackground = 0x333333;
    grid.RefreshRow(1);
    grid.RefreshRow(2);
    EXPECT_EQ(colours(0, 1), std::make_pair(COLORREF{0x0000AA}, text));
    EXPECT_EQ(colours(1, 0), std::make_pair(COLORREF{0x333333}, rowText));
}

TEST_F(GridFixture, AutoFitColumnsAtEveryRefresh) {
    // A width of -1 asks for fitting. The column takes the larger of content and header width:
    // first 77 for the content, then 90 once the header needs more.
    grid.headerRow.AddHeaderCell("Fit", GridEditBox, -1, LVCFMT_LEFT);
    grid.headerRow.AddHeaderCell("Fixed", GridEditBox, 70, LVCFMT_LEFT);
    TextRow({"a", "b"});
    Show();
    EXPECT_EQ(list.GetColumnWidth(0), 10);  // nothing to measure: the least width
    view.contentWidths[0] = 77;
    grid.RefreshRow(1);
    EXPECT_EQ(list.GetColumnWidth(0), 77);
    view.headerWidths[0] = 90;
    grid.RefreshAll();
    EXPECT_EQ(list.GetColumnWidth(0), 90);
    EXPECT_EQ(list.GetColumnWidth(1), 70);
}

TEST_F(GridFixture, RowsAndTheDeletedRecordQueue) {
    Columns({GridEditBox});
    // Both records live on the stack, so neither DeleteRow nor Clear may free them; the queue just
    // lists pointers.
    CDataObject bound(nullptr, nullptr), own(nullptr, nullptr);
    grid.boundObject = &bound;
    TextRow({"1"})->record = &bound;
    TextRow({"2"})->record = &own;
    TextRow({"3"});
    Show();

    // The record of this row is the object the whole grid is bound to, so it must not land in the
    // queue of deleted records.
    grid.DeleteRow(1, true);
    EXPECT_EQ(grid.deletedRecords.GetCount(), 0);
    // The rows have moved up, so row 1 is now "2" with its own record, and that one is queued.
    grid.DeleteRow(1, true);
    ASSERT_EQ(grid.deletedRecords.GetCount(), 1);
    EXPECT_EQ(grid.deletedRecords.GetAt(1), &own);
    grid.DeleteRow(7, true);  // outside: nothing
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), "3");

    // Inserted rows: with the item flag the list gets an empty item at once.
    CListGridRow* first = grid.InsertRow(1, true);
    first->AddTextCell("0", "", 0, GridEditBox);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(grid.InsertRow(9, false), nullptr);
    grid.templateRow.AddTextCell("new", "", 0, GridEditBox);
    EXPECT_EQ(grid.AddRowFromTemplate(nullptr), 3);
    grid.RefreshAll();
    EXPECT_EQ(list.GetItemText(0, 0), "0");
    EXPECT_EQ(list.GetItemText(2, 0), "new");

    grid.Clear();
    EXPECT_EQ(grid.GetRowCount(), 0);
    // The queue still held the record of row "2", so this shows that Clear empties it along with
    // the rows.
    EXPECT_EQ(grid.deletedRecords.GetCount(), 0);
}

// ---- editing through the list ----

TEST_F(GridFixture, ExclusiveCheckBoxes) {
    Columns({GridEditNone, GridEditExclusive});
    for (int i = 1; i <= 4; ++i) {
        CListGridRow* row = grid.AddRow(false);
        row->AddTextCell("row " + std::to_string(i), "", 0, GridEditNone);
        row->AddTwoStateCell("yes", "no", i == 4, GridEditExclusive);
    }
    int calls = 0;
    grid.cellChanged = [&](int, int, int) { ++calls; };
    Show();

    FakeEditor* check = Fake(list.GetCheckTextEditor());
    ASSERT_TRUE(list.BeginEdit(1, 1));
    // An unchecked exclusive box offers its second text as the checked caption.
    EXPECT_EQ(check->checkedCaption, "no");
    EXPECT_EQ(check->uncheckedCaption, "yes");
    EXPECT_EQ(check->check, 0);
    check->check = 1;
    list.EndEdit(1);

    // Confirming the checked box sets row 2 and switches off row 4, which is marked as changed.
    // Row 1 was off before and keeps its changed flag clear.
    EXPECT_EQ(grid.GetRow(2)->GetCell(2)->intValue, 1);
    EXPECT_EQ(list.GetItemText(1, 1), "yes");
    EXPECT_EQ(grid.GetRow(4)->GetCell(2)->intValue, 0);
    EXPECT_TRUE(grid.GetRow(4)->GetCell(2)->changed);
    EXPECT_EQ(list.GetItemText(3, 1), "no");
    EXPECT_FALSE(grid.GetRow(1)->GetCell(2)->changed);
    // cellChanged is not called for an exclusive box, unlike for the edit box in the next test.
    EXPECT_EQ(calls, 0);
}

TEST_F(GridFixture, UnboundGridEditsWithoutCalculation) {
    Columns({GridEditBox, GridEditChoiceList});
    CListGridChoice a{"alpha", nullptr, nullptr}, b{"beta", nullptr, nullptr};
    CListGridChoices choices;
    choices.Add(&a);
    choices.Add(&b);
    CListGridRow* row = grid.AddRow(false);
    // The limits are 0 and 100 and a field name is set below, so it is the missing record that
    // lets 150 through and keeps the calculation from running.
    row->AddIntCell(5, " N", 0, 100, GridEditBox);
    row->AddChoiceCell(0, &choices, GridEditChoiceList);
    row->GetCell(1)->fieldName = "Channel";
    int calculations = 0;
    std::vector<std::tuple<int, int, int>> changes;
    grid.rowCalculation = [&](CDataObject*, const char*) { ++calculations; };
    grid.cellChanged = [&](int user, int item, int column) { changes.emplace_back(user, item, column); };
    grid.userValue = 42;
    Show();
    // Taken after Show, so that resets made while filling the list do not count.
    const int resets = view.resets;

    FakeEditor* edit = Fake(list.GetEditBox());
    ASSERT_TRUE(list.BeginEdit(0, 0));
    EXPECT_EQ(edit->text, "5");
    edit->text = "150";
    list.EndEdit(1);
    EXPECT_EQ(row->GetCell(1)->intValue, 150);  // no record anywhere: no limits
    EXPECT_EQ(list.GetItemText(0, 0), "150 N");
    EXPECT_EQ(calculations, 0);
    EXPECT_EQ(view.resets, resets);  // no rebuild of the list
    EXPECT_EQ(changes, (std::vector<std::tuple<int, int, int>>{{42, 0, 0}}));

    // Confirming the same text only rewrites the shown text.
    ASSERT_TRUE(list.BeginEdit(0, 0));
    list.EndEdit(1);
    EXPECT_EQ(changes.size(), 1u);

    FakeEditor* combo = Fake(list.GetDropListCombo());
    ASSERT_TRUE(list.BeginEdit(0, 1));
    EXPECT_EQ(combo->items, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(combo->selection, 0);
    combo->selection = 1;
    list.EndEdit(1);
    EXPECT_EQ(row->GetCell(2)->intValue, 1);
    EXPECT_EQ(list.GetItemText(0, 1), "beta");
}

TEST_F(GridFixture, EscapeLeavesTheCellAsItWas) {
    Columns({GridEditBox});
    CDataObject bound(nullptr, nullptr);
    grid.boundObject = &bound;
    CListGridRow* row = grid.AddRow(false);
    row->AddIntCell(3, "", 0, 100, GridEditBox);
    row->GetCell(1)->fieldName = "Channel";
    int calls = 0;
    grid.cellChanged = [&](int, int, int) { ++calls; };
    Show();
    ASSERT_TRUE(list.BeginEdit(0, 0));
    Fake(list.GetEditBox())->text = "77";
    list.EndEdit(0);
    EXPECT_EQ(row->GetCell(1)->intValue, 3);
    EXPECT_FALSE(row->GetCell(1)->changed);
    EXPECT_EQ(list.GetItemText(0, 0), "3");
    EXPECT_EQ(calls, 0);
}

TEST_F(GridFixture, MissingRowOrCellDoesNothing) {
    Columns({GridEditBox, GridEditBox});
    TextRow({"a"});
    Show();
    ICellEditor* editor = list.GetEditBox();
    std::string text = "kept";
    // The row exists but has one cell, so column 1 has none to edit. The result 0 and the kept
    // text show that the call backed out.
    EXPECT_EQ(grid.OnBeginCellEdit(&editor, 0, 1, &text, grid.GetRow(1), &list, 1), 0);
    EXPECT_EQ(grid.OnEndCellEdit(&editor, 0, 0, &text, nullptr, &list, 1), 0);
    // This row names the grid as its owner but was never added to it. It has a cell for column 0,
    // so what stops the edit is the row being unknown.
    CListGridRow stranger(&grid);
    stranger.AddTextCell("s", "", 0, GridEditBox);
    EXPECT_EQ(grid.OnEndCellEdit(&editor, 0, 0, &text, &stranger, &list, 1), 0);
    EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace zem

/*
 * Drives CListCtrlEx without a real window, from comparing cell texts up to complete cell edits.
 * FakeListView records what the list asks of its screen and answers its measuring calls, while
 * FakeEditor objects play the edit windows. The editing tests share one path: a record on a cell,
 * row or column names an editor, BeginEdit copies the cell's text into it and shows it, and
 * EndEdit writes the text back or drops it, depending on its commit value. Editors have to be
 * created before a record can name them, so the fixture does that in its constructor.
 */
#include "zem/ui/list_ctrl_ex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/ui/list_ctrl_fakes.h"

namespace zem {
namespace {

using test::Fake;
using test::FakeEditor;
using test::FakeListView;

// A list with `columns` columns and the rows' texts.
void Fill(CListCtrlEx& list, int columns, const std::vector<std::vector<std::string>>& rows) {
    // Column 0 is filled by InsertItem and the later columns by SetItemText. Each row needs at
    // least one text, because rows[r][0] is read without a check; a row shorter than `columns`
    // leaves its remaining cells untouched.
    for (int c = 0; c < columns; ++c) list.InsertColumn(c, "C" + std::to_string(c));
    for (size_t r = 0; r < rows.size(); ++r) {
        list.InsertItem(static_cast<int>(r), rows[r][0]);
        for (size_t c = 1; c < rows[r].size(); ++c)
            list.SetItemText(static_cast<int>(r), static_cast<int>(c), rows[r][c]);
    }
}

// Reads the texts from the top row down, so comparing the result checks the order of the rows as
// well as their content.
std::vector<std::string> Column(const CListCtrlEx& list, int column) {
    std::vector<std::string> texts;
    for (int r = 0; r < list.GetItemCount(); ++r) texts.push_back(list.GetItemText(r, column));
    return texts;
}

TEST(ListSortKinds, CompareCellTexts) {
    // Some expected values look odd but are the rule. "012" against "7" gives -1 although 12 is
    // greater than 7: a leading zero makes the pair compare as text. SortDouble gives 0 for 1.2
    // and 1.7, whose difference is -0.5, but -1 for 1.2 and 2.7, where it is -1.5. A date that
    // cannot be read gives 1 on either side, even against itself.
    const struct {
        int kind;
        const char* a;
        const char* b;
        int expected;  // sign only
    } cases[] = {
        {SortIntOrText, "12", "7", 5},  // exact difference
        {SortIntOrText, "012", "7", -1},
        {SortIntOrText, "0", "5", -1},
        {SortIntOrText, "7", "7", 0},
        {SortIntOrText, "b", "a", 1},
        {SortIntOrTextNoCase, "B", "a", 1},
        {SortDouble, "1.2", "1.7", 0},
        {SortDouble, "1.2", "2.7", -1},
        {SortDouble, "1e300", "-1e300", 1},  // saturates, no overflow
        {SortInt, "12abc", "7", 1},
        {SortInt, "2147483647", "-2147483648", 1},
        {SortText, "B", "a", -1},
        {SortTextNoCase, "B", "a", 1},
        {SortNone, "1", "2", 0},
        {99, "x", "y", -1},
        {SortDateTime, "17.12.2026 20:41", "17.12.2026 20:42", -1},
        {SortDateTime, "17.12.2026 20:41:00", "17.12.2026 20:41", 0},
        {SortDateTime, "2026-12-18", "17.12.2026 20:41", 1},
        {SortDateTime, "not a date", "17.12.2026", 1},
        {SortDateTime, "17.12.2026", "not a date", 1},
        {SortDateTime, "x", "x", 1},
    };
    for (const auto& c : cases) {
        const int result = CListCtrlEx::CompareTexts(c.kind, c.a, c.b);
        // An expected value of 5 marks the row that checks the exact result, 12 - 7. The others
        // are reduced to -1, 0 or 1 first, so the size of a result may change without breaking
        // them.
        if (c.kind == SortIntOrText && c.expected == 5)
            EXPECT_EQ(result, 5) << c.a << " " << c.b;
        else
            EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.kind << ": " << c.a << " / " << c.b;
    }
}

TEST(ListSortKinds, SortingByKindsThatAreNoOrderKeepsEveryRow) {
    // A fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 random(37);
    const char* dates[] = {"01.02.2026 10:00", "bad",       "01.02.2026 10:00:00", "",
                           "31.12.1899 12:00", "02.02.2026"};
    for (int kind : {SortDouble, SortDateTime}) {
        CListCtrlEx list;
        list.InsertColumn(0, "value");
        // Sized once and not grown afterwards, because the rows keep pointers to its elements.
        // Texts repeat, so these pointers are what tells one row from another.
        std::vector<int> ids(200);
        for (int i = 0; i < 200; ++i) {
            // Numbers run from 0.00 to 3.99, which puts many rows less than 1 apart and so
            // produces many of the false ties. The dates mix readable, unreadable and empty texts.
            ids[static_cast<size_t>(i)] = i;
            const std::string text = kind == SortDouble ? std::to_string((random() % 400) / 100.0)
                                                        : dates[random() % std::size(dates)];
            list.InsertItem(i, text);
            list.SetRowObject(i, &ids[static_cast<size_t>(i)]);
        }
        list.SetColumnSort(0, SortToggle, kind);
        // The second call starts from rows that are already sorted, a different input for the same
        // comparison.
        ASSERT_TRUE(list.SortByColumn(0, true));
        ASSERT_TRUE(list.SortByColumn(0, true));
        std::vector<int> seen;
        for (int r = 0; r < list.GetItemCount(); ++r)
            seen.push_back(*static_cast<int*>(list.GetRowObject(r)));
        // Sorting the collected ids removes the display order from the comparison: a lost row
        // leaves a gap and a doubled one shows up twice against 0 to 199.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, ids) << "kind " << kind;
    }
}

// The first click on a column sorts upwards, the next click on the same column turns the direction
// round, and a click on another column starts upwards again and takes the arrow with it.
TEST(ListSort, HeaderClicksToggleTheDirectionAndMoveTheArrow) {
    CListCtrlEx list;
    FakeListView view;
    list.SetView(&view);
    Fill(list, 2, {{"b", "2"}, {"c", "10"}, {"a", "1"}});
    list.SetColumnSort(0, SortToggle, SortText);
    list.SetColumnSort(1, SortToggle, SortInt);

    list.OnColumnClick(0);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::Up);
    list.OnColumnClick(0);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::Down);

    // The numbers show which kind is in use: SortInt gives 1, 2, 10, while a text sort would give
    // 1, 10, 2.
    list.OnColumnClick(1);
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"1", "2", "10"}));
    EXPECT_EQ(list.GetSortArrow(1), SortArrow::Up);
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::None);

    // Without flags a click changes nothing.
    CListCtrlEx plain;
    Fill(plain, 1, {{"b"}, {"a"}});
    plain.SetColumnColors(0, 1, 2);  // a record without sort flags
    // The column has a record here, but one made for colours. SortByColumn must look at the sort
    // flags and not merely at whether a record exists.
    EXPECT_FALSE(plain.SortByColumn(0, true));
    plain.OnColumnClick(0);
    EXPECT_EQ(Column(plain, 0), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(plain.GetSortArrow(0), SortArrow::None);
}

// Column 0 sorts to 0, 1, 2, 2, and the two rows with "2" stay in the order first, second. The
// open edit started on row 3, whose item moves to row 0; if the edit row stayed at 3, the typed
// text would end up in the row called second.
TEST(ListSort, EqualRowsKeepTheirOrderAndTheEditRowFollowsItsItem) {
    CListCtrlEx list;
    FakeEditor editor;
    Fill(list, 2, {{"2", "first"}, {"1", "x"}, {"2", "second"}, {"0", "edited"}});
    list.SetColumnEditor(1, &editor);
    ASSERT_TRUE(list.BeginEdit(3, 1));
    list.SetColumnSort(0, SortAscending, SortInt);
    ASSERT_TRUE(list.SortByColumn(0, false));
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"edited", "x", "first", "second"}));
    EXPECT_EQ(list.GetEditRow(), 0);
}

TEST(ListColors, FallBackByPairs) {
    CListCtrlEx list;
    list.SetDefaultColors(0xFFFFFF, 0x000000);
    Fill(list, 2, {{"a", "b"}, {"c", "d"}});
    // A cell with a background and no text colour: the default text colour,
    // not the row's.
    list.SetRowColors(0, 0x00FF00, 0x0000FF);
    // Cell (0,1) has colours of its own, so its missing text colour comes from the defaults,
    // 0x000000, and not from the row's 0x0000FF. Cell (0,0) has none and takes the row's pair.
    // Mixing the levels colour by colour would fail here.
    list.SetCellColors(0, 1, 0x112233, kNoColor);
    EXPECT_EQ(list.GetDrawColors(0, 1).background, 0x112233u);
    EXPECT_EQ(list.GetDrawColors(0, 1).text, 0x000000u);
    EXPECT_EQ(list.GetDrawColors(0, 0).text, 0x0000FFu);
    // A row with (-1, -1) takes the column's pair.
    list.SetColumnColors(0, 0x445566, 0x778899);
    list.SetRowColors(1, kNoColor, kNoColor);
    EXPECT_EQ(list.GetDrawColors(1, 0).background, 0x445566u);
    EXPECT_EQ(list.GetDrawColors(1, 0).text, 0x778899u);
    // Nothing set anywhere: the defaults.
    EXPECT_EQ(list.GetDrawColors(1, 1).background, 0xFFFFFFu);
}

TEST(ListRows, DeleteItemKeepsTheOtherRowsDataFindable) {
    CListCtrlEx list;
    Fill(list, 1, {{"a"}, {"b"}, {"c"}});
    // These pointers are used again after another row is deleted, so a row's data must keep its
    // address when rows move up.
    ItemData* a = list.GetItemRowData(0);
    ItemData* c = list.GetItemRowData(2);
    // The value is set on row 2 and read from row 1 after the delete: cell values move with their
    // row and do not stay at an index.
    list.SetCellValue(2, 0, 7);
    ASSERT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(list.FindItemByData(a), 0);
    EXPECT_EQ(list.FindItemByData(c), 1);
    EXPECT_EQ(list.GetCellValue(1, 0), 7);
    // Two rows are left, so index 2 is one past the end. A refused delete must leave the count at
    // 2.
    EXPECT_FALSE(list.DeleteItem(2));
    EXPECT_FALSE(list.DeleteItem(-1));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_FALSE(CListCtrlEx::AllowItemStateChange(0x1000));
    EXPECT_TRUE(CListCtrlEx::AllowItemStateChange(0x0002));
}

// The list has one row and two columns, so (1,0) and (0,2) are each just past an edge. Setters
// with a result return false, those without one do nothing, and the getters answer null or false.
// No record may be created for a cell that does not exist.
TEST(ListRows, SettersIgnoreCellsOutsideTheList) {
    CListCtrlEx list;
    Fill(list, 2, {{"a", "b"}});
    EXPECT_FALSE(list.SetCellValue(1, 0, 1));
    EXPECT_FALSE(list.SetCellValue(0, 2, 1));
    list.SetCellColors(0, 5, 1, 1);
    list.SetCellLocked(3, 0, true);
    EXPECT_EQ(list.GetCellInfo(0, 5), nullptr);
    EXPECT_FALSE(list.IsCellLocked(3, 0));
    EXPECT_FALSE(list.SetRowColors(4, 1, 1));
    EXPECT_EQ(list.GetRowObject(9), nullptr);
    // Resetting removes the columns as well as the rows, so a caller must insert columns again
    // before filling the list.
    EXPECT_TRUE(list.ResetContent());
    EXPECT_EQ(list.GetColumnCount(), 0);
}

TEST(ListColumns, AutoSizeTakesTheWiderMeasureAndAtLeastTenPixels) {
    CListCtrlEx list;
    FakeListView view;
    list.SetView(&view);
    Fill(list, 3, {{"a", "b", "c"}});
    view.contentWidths = {{0, 40}, {1, 3}};
    view.headerWidths = {{0, 55}, {1, 0}};
    // Passing -1 sizes all columns. Column 0 takes the larger of 40 and 55; column 1 measures 3
    // and 0 and is raised to 10; column 2 is in neither map, so the view reports 0 and it becomes
    // 10 too.
    list.AutoSizeColumn(-1);
    EXPECT_EQ(list.GetColumnWidth(0), 55);
    EXPECT_EQ(list.GetColumnWidth(1), 10);
    EXPECT_EQ(list.GetColumnWidth(2), 10);
    // With no view attached there is nothing to measure, and the width falls back to the same
    // minimum of 10.
    CListCtrlEx unseen;
    Fill(unseen, 1, {});
    unseen.AutoSizeColumn(0);
    EXPECT_EQ(unseen.GetColumnWidth(0), 10);
}

// ---- editing ----

struct EditFixture : ::testing::Test {
    // The factory must be set before CreateCellEditors, which uses it to make the shared editors
    // such as the edit box and the combos.
    EditFixture() {
        list.SetView(&view);
        list.SetEditorFactory(test::FakeEditorFactory());
        list.CreateCellEditors();
    }
    // Asks the list on each call instead of keeping the pointer, because CreateCellEditors can
    // replace the edit box.
    FakeEditor* EditBox() { return Fake(list.GetEditBox()); }

    // Declared ahead of the list: members are destroyed in reverse order, so the hook platform is
    // in place before the list is built and until after it is gone.
    test::FakeHookPlatform platform;
    CListCtrlEx list;
    FakeListView view;
};

TEST_F(EditFixture, EditorChoiceAndLocks) {
    Fill(list, 3, {{"a", "b", "c"}, {"d", "e", "f"}});
    FakeEditor cellEditor;
    // A locked column beats the cell's unlocked record.
    list.SetColumnLocked(0, true);
    // Cell (0,0) has an editor and no lock of its own, so the refusal can come only from the
    // column's lock.
    list.SetCellEditor(0, 0, &cellEditor);
    EXPECT_FALSE(list.BeginEdit(0, 0));
    // A cell record holding only a window beats a row record with a BeginEdit callback.
    int beginCalls = 0;
    // The callback counts its calls, which shows whether the row's record was used at all. The
    // cell record set below has no callback, and the row's must not be borrowed to fill that
    // place.
    list.SetRowEditor(
        1,
        [&](ICellEditor**, int, int, std::string*, void*, CListCtrlEx*, int) {
            ++beginCalls;
            return 1;
        },
        nullptr, list.GetEditBox());
    list.SetCellEditor(1, 1, &cellEditor);
    ASSERT_TRUE(list.BeginEdit(1, 1));
    EXPECT_EQ(beginCalls, 0);
    EXPECT_TRUE(cellEditor.shown);
    EXPECT_EQ(cellEditor.text, "e");
    EXPECT_GT(cellEditor.focused, 0);
    // A lock on the row stops the choice, even with an editor on the cell.
    list.SetRowLocked(1, true);
    // The edit from above is still open on this cell. The refused call ends it all the same, so
    // afterwards the editor is hidden and no edit is active.
    EXPECT_FALSE(list.BeginEdit(1, 1));
    EXPECT_FALSE(cellEditor.shown);
    EXPECT_FALSE(list.IsEditing());
    // A record without a window or callback opens nothing.
    list.SetCellEditor(0, 2, nullptr);
    EXPECT_FALSE(list.BeginEdit(0, 2));
}

TEST_F(EditFixture, BeginPlacesTheEditorClippedAndEndWritesItsText) {
    Fill(list, 10, {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}});
    list.SetSelection(0, true);
    list.SetColumnEditor(9, list.GetEditBox());
    ASSERT_TRUE(list.BeginEdit(0, 9));
    // Cell 450..500 in 400 pixels: scrolled by 100, right edge at 396.
    EXPECT_EQ(view.scroll, 100);
    // The scroll of 100 moves the cell to 350..400. Its right edge is then cut to 396, 4 pixels
    // short of the client width, while left, top and bottom stay as the view reported them.
    EXPECT_EQ(EditBox()->rect, (CellRect{350, 0, 396, 20}));
    // Opening the edit clears the selection made above on the same row.
    EXPECT_FALSE(list.IsSelected(0));
    EditBox()->text = "typed";
    list.SendEndEdit(1);
    EXPECT_FALSE(EditBox()->shown);
    EXPECT_EQ(list.GetItemText(0, 9), "typed");
    // A second end request does nothing.
    EditBox()->text = "again";
    // The edit is already over, so the new text in the box must not reach the cell. End requests
    // can arrive twice, and the later one has to be harmless.
    list.EndEdit(1);
    EXPECT_EQ(list.GetItemText(0, 9), "typed");
    // Cancel keeps the text.
    ASSERT_TRUE(list.BeginEdit(0, 9));
    EditBox()->text = "dropped";
    list.EndEdit(0);
    EXPECT_EQ(list.GetItemText(0, 9), "typed");
}

// The row is deleted while its cell is being edited. The end callback still runs, although its
// record went with the row, but it gets commit 0, an empty text and a null object in place of the
// 1 passed to EndEdit. What it writes into the text must not land in the remaining row, which
// keeps "b".
TEST_F(EditFixture, AnEditWhoseRowIsGoneEndsWithCommitZero) {
    Fill(list, 2, {{"a", "b"}, {"c", "d"}});
    // The starting values differ from the ones expected later, object being non-null on purpose,
    // so a callback that is not called fails the test.
    struct Seen {
        int commit = -5;
        std::string text = "unset";
        void* object = &text;
    } seen;
    FakeEditor editor;
    list.SetCellEditor(
        1, 1, nullptr,
        [&](ICellEditor**, int, int, std::string* text, void* object, CListCtrlEx*, int commit) {
            // Copies the text before the next statement overwrites it.
            seen = {commit, *text, object};
            *text = "written";
            return 1;
        },
        &editor);
    ASSERT_TRUE(list.BeginEdit(1, 1));
    ASSERT_TRUE(list.DeleteItem(1));  // takes the cell record with it
    list.EndEdit(1);
    EXPECT_EQ(seen.commit, 0);
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.object, nullptr);
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(list.IsEditing());
}

TEST_F(EditFixture, AnEndResultOfMinusOneSortsAgainInTheSameDirection) {
    Fill(list, 1, {{"3"}, {"1"}, {"2"}});
    list.SetColumnSort(0, SortToggle, SortInt);
    list.OnColumnClick(0);
    list.OnColumnClick(0);  // descending
    ASSERT_EQ(Column(list, 0), (std::vector<std::string>{"3", "2", "1"}));
    // The callback ignores the editor's text and supplies "9"; its result of -1 asks for a new
    // sort.
    list.SetColumnEditor(
        0, nullptr,
        [](ICellEditor**, int, int, std::string* text, void*, CListCtrlEx*, int) {
            *text = "9";
            return -1;
        },
        list.GetEditBox());
    ASSERT_TRUE(list.BeginEdit(2, 0));
    // Row 2 changes from "1" to "9" and the list becomes 9, 3, 2. If the new sort toggled the
    // direction, as a header click does, the order would be 2, 3, 9.
    list.EndEdit(1);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"9", "3", "2"}));
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::Down);
}

// The callback opens a second edit while the first is still ending, and both use the same edit
// box. The list must write "ended" to the cell it started with, (0,1), and must not hide the box
// or clear the edit state that now belong to (1,1).
TEST_F(EditFixture, AnEditOpenedByTheEndStepStaysOpenAndKeepsItsCell) {
    Fill(list, 2, {{"a", "b"}, {"c", "d"}});
    list.SetCellEditor(1, 1, list.GetEditBox());
    list.SetCellEditor(
        0, 1, nullptr,
        [](ICellEditor**, int, int, std::string* text, void*, CListCtrlEx* l, int) {
            *text = "ended";
            l->BeginEdit(1, 1);
            return 1;
        },
        list.GetEditBox());
    ASSERT_TRUE(list.BeginEdit(0, 1));
    list.EndEdit(1);
    EXPECT_EQ(list.GetItemText(0, 1), "ended");
    EXPECT_EQ(list.GetItemText(1, 1), "d");
    ASSERT_TRUE(list.IsEditing());
    EXPECT_EQ(list.GetEditRow(), 1);
    EditBox()->text = "second";
    list.EndEdit(1);
    EXPECT_EQ(list.GetItemText(1, 1), "second");
    EXPECT_FALSE(list.IsEditing());
}

TEST_F(EditFixture, TabSkipsCellsWithoutEditorAndLeavesAtTheEnds) {
    Fill(list, 3, {{"a", "b", "c"}, {"d", "e", "f"}});
    list.SetColumnEditor(0, list.GetEditBox());
    list.SetColumnEditor(2, list.GetDropListCombo());
    list.SetCellLocked(1, 0, true);

    // Each step continues from the cell the step before it opened. The first Tab comes with no
    // edit open and starts at the first cell.
    const struct {
        bool backwards;
        bool done;
        int row, column;
    } steps[] = {
        {false, true, 0, 0},
        {false, true, 0, 2},
        {false, true, 1, 2},     // (1,0) locked, (0,1) (1,1) no editor
        {false, false, -1, -1},  // past the end: the dialog's turn
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list.OnTabKey(s.backwards), s.done);
        // The -1 pair in the last step is a filler: row and column are compared only where the key
        // was handled.
        if (s.done) {
            EXPECT_TRUE(list.IsEditing());
            EXPECT_EQ(list.GetEditRow(), s.row);
            EXPECT_EQ(list.GetEditColumn(), s.column);
        }
    }
    // Shift+Tab from the first cell leaves the list backwards.
    ASSERT_TRUE(list.BeginEdit(0, 0));
    EXPECT_FALSE(list.OnTabKey(true));
    ASSERT_TRUE(list.BeginEdit(0, 2));
    // Going back from (0,2) skips (0,1), which has no editor, and opens (0,0).
    EXPECT_TRUE(list.OnTabKey(true));
    EXPECT_EQ(list.GetEditColumn(), 0);
}

TEST_F(EditFixture, DeleteKeyActsOnlyWhenEnabledAndComboPicksMoveTheFocus) {
    Fill(list, 1, {{"a"}, {"b"}, {"c"}});
    list.SetSelection(1, true);
    EXPECT_FALSE(list.OnDeleteKey());
    EXPECT_EQ(list.GetItemCount(), 3);
    list.EnableDeleteKey(true);
    // Adds row 2 to the selection; row 1 is still selected from before. The key deletes both, so
    // the list has to cope with indexes that shift while it removes rows.
    list.SetSelection(2, true);
    EXPECT_TRUE(list.OnDeleteKey());
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"a"}));

    // Only its address matters: it serves as a window handle the view can record, and nothing
    // reads the number.
    int target = 0;
    list.OnComboSelChange();
    EXPECT_TRUE(view.focusedWindows.empty());
    list.SetFocusWindow(&target);
    list.OnComboSelChange();
    EXPECT_EQ(view.focusedWindows, (std::vector<HookWindow>{&target}));
}

TEST_F(EditFixture, RecreatedEditorsLeaveNoRecordNamingTheOldOnes) {
    Fill(list, 1, {{"a"}});
    list.SetColumnEditor(0, list.GetEditBox());
    ASSERT_TRUE(list.BeginEdit(0, 0));
    // Creating the editors again ends the open edit and clears the column record's pointer to the
    // old edit box. The column then has no editor, so BeginEdit fails until a record is set with a
    // new one.
    list.CreateCellEditors();
    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(list.GetColumnInfo(0)->editor.editor, nullptr);
    EXPECT_FALSE(list.BeginEdit(0, 0));
}

// A list whose appended rows hold no editable cell.
class AppendingList : public CListCtrlEx {
public:
    bool AppendRow() override {
        ++appends;
        InsertItem(GetItemCount(), "new");
        // Locking the new row means the search for a cell to edit finds nothing in it, which is
        // what could make Tab append without end.
        SetRowLocked(GetItemCount() - 1, true);
        return true;
    }
    int appends = 0;
};

TEST(ListAppendOnTab, OneAppendPerKeyThenTheKeyLeavesTheList) {
    test::FakeHookPlatform platform;
    AppendingList list;
    list.SetEditorFactory(test::FakeEditorFactory());
    list.CreateCellEditors();
    Fill(list, 2, {{"a", "b"}});
    list.SetColumnEditor(1, list.GetEditBox());
    list.SetAppendOnTab(true);
    ASSERT_TRUE(list.BeginEdit(0, 1));
    // Tab from the last cell appends one row, finds it locked and gives up: the key is returned to
    // the caller and the edit is closed. The new row stays, so the list now has two.
    EXPECT_FALSE(list.OnTabKey(false));
    EXPECT_EQ(list.appends, 1);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(list.GetItemCount(), 2);
    // The next Tab starts again from the first cell.
    EXPECT_TRUE(list.OnTabKey(false));
    EXPECT_EQ(list.GetEditRow(), 0);
    EXPECT_EQ(list.appends, 1);
    // From (0,1) again: row 1 is locked, a third row is appended and locked too, and the key
    // leaves the list. The limit of one append therefore counts per key press, not per list.
    EXPECT_FALSE(list.OnTabKey(false));
    EXPECT_EQ(list.appends, 2);
    EXPECT_EQ(list.GetItemCount(), 3);
}

}  // namespace
}  // namespace zem

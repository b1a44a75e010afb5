// The extended list's view, editors and edit-end hook on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "platform/qt/control_id.h"
#include "ui_qt_test_support.h"
#include "zem/ui/qt/cell_editors.h"
#include "zem/ui/qt/lang_dialog.h"
#include "zem/ui/qt/list_ctrl_ex_view.h"
#include "zem/ui/qt/msg_hook_qt.h"

namespace zem::qt {
namespace {

// An owner's own editor window: a frame with two line edits, which does not
// take the focus when the list asks it to (so that several edits stay open).
class FrameEditor final : public CellEditorBase {
public:
    // Makes the frame first and delegates, so that the base class receives a finished widget. The
    // unused int of the other constructor only keeps the two overloads apart, as both start with a
    // QWidget pointer.
    explicit FrameEditor(QWidget* parent) : FrameEditor(new QWidget(parent), 0) {}
    FrameEditor(QWidget* frame, int) : CellEditorBase(frame), frame_(frame) {
        first = new QLineEdit(frame_);
        second = new QLineEdit(frame_);
        second->move(0, 30);
        frame_->hide();
    }
    void SetFocus() override {}
    // The first edit alone holds the value. The second one is there as another place inside the
    // same frame that can take the focus or a click.
    std::string GetText() const override { return first->text().toStdString(); }
    void SetText(const std::string& text) override { first->setText(QString::fromStdString(text)); }
    QWidget* Frame() const { return frame_; }

    // The class has no destructor that deletes the frame: its Qt parent does that, or a test
    // deletes it by hand before the editor.
    QWidget* frame_;
    QLineEdit* first;
    QLineEdit* second;
};

// A window with a list of two columns and three rows and a line edit after it.
struct ListWindow {
    ListWindow() {
        auto* layout = new QVBoxLayout(&window);
        view = new CListCtrlExView(&window);
        other = new QLineEdit(&window);
        button = new QPushButton("outside", &window);
        layout->addWidget(view);
        layout->addWidget(other);
        layout->addWidget(button);
        CListCtrlEx& l = list();
        l.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        l.InsertColumn(1, "Value", LVCFMT_LEFT, 120);
        for (int r = 0; r < 3; ++r) {
            // Row r gets the texts "row" + r and r * 10, so row 2 reads "row2" and "20". The tests
            // below rely on these values.
            l.InsertItem(r, "row" + std::to_string(r));
            l.SetItemText(r, 1, std::to_string(r * 10));
        }
        l.CreateCellEditors();
        window.resize(400, 300);
        window.show();
        // Qt gives a widget the focus only inside the active window. Without this call hasFocus()
        // would stay false and the focus changes that end an edit would not happen.
        QApplication::setActiveWindow(&window);
        test::Pump();
    }
    CListCtrlEx& list() { return view->List(); }
    // Records the commit value of every ended edit of the column.
    void RecordEnds(int column, ICellEditor* editor) {
        // The hook copies the editor's text out and returns the commit value unchanged, so an edit
        // ends the way the list asked for: 1 stores the text, 0 cancels. It captures this, so the
        // ListWindow must stay where it is while the list can still end an edit.
        list().SetColumnEditor(
            column, nullptr,
            [this](ICellEditor** slot, int, int, std::string* text, void*, CListCtrlEx*, int commit) {
                commits.push_back(commit);
                *text = (*slot)->GetText();
                return commit;
            },
            editor);
    }

    // Parent of the list, the line edit and the button, which it deletes with itself. The pointers
    // below own nothing.
    QWidget window;
    CListCtrlExView* view;
    QLineEdit* other;
    QPushButton* button;
    // One entry for each ended edit, 1 for a commit and 0 for a cancel. An empty vector therefore
    // means that no edit has ended yet, and a double end would show as a second entry.
    std::vector<int> commits;
};

// Goes from the editor's hook id back to the widget. The cast gives null if the id does not lead
// to a QWidget.
QWidget* Widget(ICellEditor* editor) { return qobject_cast<QWidget*>(FromHookId(editor->Window())); }

TEST(ListViewQt, EditorsAreHiddenViewportChildrenWithTheirIds) {
    ListWindow w;
    CListCtrlEx& list = w.list();
    const struct {
        ICellEditor* editor;
        int id;
    } editors[] = {{list.GetEditBox(), kEditBoxId},
                   {list.GetButtonEditor(), kButtonDialogId},
                   {list.GetDropDownCombo(), kDropDownComboId},
                   {list.GetDropListCombo(), kDropListComboId},
                   {list.GetCheckTextEditor(), kCheckTextDialogId}};
    for (const auto& e : editors) {
        QWidget* widget = Widget(e.editor);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(vexo::qt::ControlId(widget), e.id);
        // As children of the viewport the editors share the coordinates of visualRect(), so a
        // cell's rectangle can serve as editor geometry without conversion.
        EXPECT_EQ(widget->parentWidget(), w.view->viewport());
        EXPECT_FALSE(widget->isVisible());
    }
    EXPECT_EQ(w.view->selectionBehavior(), QAbstractItemView::SelectRows);
    // This window asks for no check boxes, so the model must neither offer the checkable flag nor
    // accept a check state through setData().
    EXPECT_FALSE(w.view->model()->flags(w.view->model()->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(w.view->model()->setData(w.view->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
}

TEST(ListViewQt, ClickOpensTheEditBoxOnTheCellAndReturnCommits) {
    ListWindow w;
    w.RecordEnds(1, w.list().GetEditBox());
    auto* edit = static_cast<CCellEdit*>(w.list().GetEditBox());
    // The cell in row 1, column 1, which holds "10". The rectangle is in viewport coordinates,
    // which is why the click goes to the viewport and not to the view.
    const QRect cell = w.view->visualRect(w.view->model()->index(1, 1));
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(w.list().IsEditing());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->geometry().topLeft(), cell.topLeft());
    // right() is the last pixel inside the rectangle, so at least three pixels stay free at the
    // edge: with a viewport 380 wide the edit ends at 376 or before, leaving 377 to 379.
    EXPECT_LE(edit->geometry().right(), w.view->viewport()->width() - 4);
    // Selecting all makes the typed digits replace the old "10" instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "77");
    QTest::keyClick(edit, Qt::Key_Return);
    // Exactly one entry: hiding the edit after Return takes the focus from it, and that loss must
    // not end the same edit again.
    EXPECT_EQ(w.commits, (std::vector<int>{1}));
    EXPECT_FALSE(w.list().IsEditing());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(w.list().GetItemText(1, 1), "77");
    EXPECT_TRUE(w.window.isVisible());
}

TEST(ListViewQt, EscapeInAChildOfTheCheckTextDialogCancels) {
    ListWindow w;
    w.RecordEnds(1, w.list().GetCheckTextEditor());
    auto* dialog = static_cast<CDlgCheckText*>(w.list().GetCheckTextEditor());
    ASSERT_TRUE(w.list().BeginEdit(0, 1));
    // The key goes to the check box inside the dialog, not to the dialog itself, so the Escape has
    // to be traced from the child to the editor around it.
    QTest::keyClick(dialog->CheckBox(), Qt::Key_Escape);
    EXPECT_EQ(w.commits, (std::vector<int>{0}));
    // The hook returned 0 here, so whatever it wrote to the text argument is dropped and the cell
    // keeps its "0".
    EXPECT_EQ(w.list().GetItemText(0, 1), "0");
    EXPECT_TRUE(w.window.isVisible());
}

TEST(ListViewQt, FocusInsideTheEditorEndsNothingAndFocusOnTheListCommits) {
    ListWindow w;
    // Declared after the window and so destroyed before it, while the frame it points to still
    // exists.
    FrameEditor editor(w.view->viewport());
    w.RecordEnds(0, &editor);
    ASSERT_TRUE(w.list().BeginEdit(2, 0));
    // The focus enters the frame and then moves between its two edits. Losing it to a widget of
    // the same editor must not count as leaving the editor.
    editor.first->setFocus();
    editor.second->setFocus();
    EXPECT_TRUE(w.list().IsEditing());
    EXPECT_TRUE(w.commits.empty());
    // The list lies outside the frame even though it is the frame's ancestor, so this focus change
    // ends the edit with a commit.
    w.view->setFocus();
    EXPECT_EQ(w.commits, (std::vector<int>{1}));
    EXPECT_FALSE(editor.Frame()->isVisible());
}

TEST(ListViewQt, AnOpenComboPopupKeepsTheEditUntilItCloses) {
    ListWindow w;
    w.RecordEnds(1, w.list().GetDropListCombo());
    auto* combo = static_cast<CCellCombo*>(w.list().GetDropListCombo());
    combo->AddString("a");
    combo->AddString("b");
    ASSERT_TRUE(w.list().BeginEdit(0, 1));
    // While the popup is visible, neither the focus loss nor the outside click below may end the
    // edit. Both would do so with the popup closed.
    combo->showPopup();
    test::Pump();
    ASSERT_TRUE(combo->view()->isVisible());
    w.other->setFocus();
    // Makes sure that the focus really left the combo. Otherwise the check for an edit still open
    // would prove nothing.
    ASSERT_TRUE(w.other->hasFocus());
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_TRUE(w.list().IsEditing());
    combo->hidePopup();
    test::Pump();
    // The edit survived the popup, so the combo can take the focus back. From here the normal rule
    // holds again and the next focus loss commits.
    combo->setFocus();
    EXPECT_TRUE(w.list().IsEditing());
    w.other->setFocus();
    // A single entry shows that the focus loss and the click made during the popup were not kept
    // and carried out later.
    EXPECT_EQ(w.commits, (std::vector<int>{1}));
}

TEST(ListViewQt, PickingAComboEntryGivesTheFocusWindowTheFocusAndEndsTheEdit) {
    ListWindow w;
    w.RecordEnds(1, w.list().GetDropListCombo());
    auto* combo = static_cast<CCellCombo*>(w.list().GetDropListCombo());
    combo->AddString("a");
    combo->AddString("b");
    // The window that is to receive the focus after a pick. It is passed as a hook id, not as a
    // widget pointer.
    w.list().SetFocusWindow(HookId(w.other));
    ASSERT_TRUE(w.list().BeginEdit(0, 1));
    // On a closed combo the Down key changes the entry without opening the popup, and that already
    // counts as a pick. The focus then moves to the line edit, and the edit ends with a commit.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(w.commits, (std::vector<int>{1}));
}

TEST(ListViewQt, AClickOutsideEndsTheOpenEditsOfTwoLists) {
    ListWindow first, second;
    FrameEditor editor1(first.view->viewport()), editor2(second.view->viewport());
    first.RecordEnds(0, &editor1);
    second.RecordEnds(0, &editor2);
    // Both edits can be open together because FrameEditor leaves the focus alone: opening the
    // second takes no focus away from the first.
    ASSERT_TRUE(first.list().BeginEdit(0, 0));
    ASSERT_TRUE(second.list().BeginEdit(1, 0));
    // A click inside an editor ends nothing.
    QTest::mouseClick(editor1.second, Qt::LeftButton);
    EXPECT_TRUE(first.list().IsEditing() && second.list().IsEditing());
    // The button belongs to the second window, yet the edit in the first one ends too. An outside
    // click is checked against the open editors of both lists, not just those in the clicked
    // window.
    QTest::mouseClick(second.button, Qt::LeftButton);
    EXPECT_EQ(first.commits, (std::vector<int>{1}));
    EXPECT_EQ(second.commits, (std::vector<int>{1}));
}

TEST(ListViewQt, ADestroyedEditorIsUnregisteredAndItsFocusLossEndsNothing) {
    ListWindow w;
    auto* editor = new FrameEditor(w.view->viewport());
    QPointer<QWidget> frame = editor->Frame();
    w.RecordEnds(0, editor);
    ASSERT_TRUE(w.list().BeginEdit(0, 0));
    editor->first->setFocus();
    ASSERT_TRUE(editor->first->hasFocus());
    // The lookup starts from a child edit and still finds the hook that covers the whole editor.
    EXPECT_NE(CMsgHook::FindCovering(HookId(editor->first)), nullptr);
    // The id is taken while the edit exists, because editor->first dangles once the frame is
    // deleted.
    const HookWindow child = HookId(editor->first);
    // The frame goes first, while it holds the focus and its edit is still open. The focus loss
    // this causes must not reach the end hook, which would read text from a deleted line edit.
    delete editor->Frame();
    delete editor;
    EXPECT_EQ(CMsgHook::FindCovering(child), nullptr);
    EXPECT_FALSE(w.list().IsEditing());
    // Later focus changes and clicks must not find the dead editor either. The empty commit list
    // shows that the hook was never called.
    w.other->setFocus();
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_TRUE(w.commits.empty());
}

TEST(ListViewQt, ThreeListsInstallTheHookOnceAndTheLastRemovesIt) {
    QtMsgHookPlatform& platform = QtMsgHookPlatform::Instance();
    auto* app = vexo::qt::Application::Instance();
    ASSERT_NE(app, nullptr);
    // The platform object is shared by the whole process, so this also requires that the lists of
    // earlier tests have given up their hook.
    EXPECT_FALSE(platform.IsInstalled());
    auto a = std::make_unique<CListCtrlExView>();
    auto b = std::make_unique<CListCtrlExView>();
    auto c = std::make_unique<CListCtrlExView>();
    EXPECT_TRUE(platform.IsInstalled());
    EXPECT_TRUE(app->HasNotifyObserver(&platform));
    // The hook stays for as long as one list is left: two of three are destroyed here and it
    // remains, and destroying the third removes it together with the notify observer.
    a.reset();
    b.reset();
    EXPECT_TRUE(platform.IsInstalled());
    c.reset();
    EXPECT_FALSE(platform.IsInstalled());
    EXPECT_FALSE(app->HasNotifyObserver(&platform));
}

TEST(ListViewQt, TabAndBacktabMoveTheEditCtrlTabDoesNot) {
    ListWindow w;
    w.list().SetColumnEditor(1, w.list().GetEditBox());
    auto* edit = static_cast<CCellEdit*>(w.list().GetEditBox());
    ASSERT_TRUE(w.list().BeginEdit(0, 1));
    // Column 1 is the only one with an editor, so Tab skips column 0 and goes from row 0 to row 1
    // in the same column. The same edit box is used again and must get the focus back after the
    // move.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(w.list().GetEditRow(), 1);
    EXPECT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.list().GetEditRow(), 1);
    // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so the test sends that
    // pair.
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.list().GetEditRow(), 0);
    EXPECT_TRUE(edit->hasFocus());
    // Past the last editable cell the focus goes on to the next control.
    ASSERT_TRUE(w.list().BeginEdit(2, 1));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(w.list().IsEditing());
    EXPECT_TRUE(w.other->hasFocus());
}

TEST(ListViewQt, TabFromTheEditorDialogsReachesTheListsNavigation) {
    ListWindow w;
    CListCtrlEx& list = w.list();
    list.SetColumnEditor(0, list.GetCheckTextEditor());
    // Editors set for one cell stand beside the column editor: column 0 uses the check box dialog
    // in all rows, while column 1 has a button in row 0 and an edit box in row 1.
    list.SetCellEditor(0, 1, list.GetButtonEditor());
    list.SetCellEditor(1, 1, list.GetEditBox());
    auto* check = static_cast<CDlgCheckText*>(list.GetCheckTextEditor());
    auto* button = static_cast<CDlgButton*>(list.GetButtonEditor());
    ASSERT_TRUE(list.BeginEdit(0, 0));
    EXPECT_TRUE(check->CheckBox()->hasFocus());
    // With Ctrl the key must not navigate, so the edit stays in column 0.
    QTest::keyClick(check->CheckBox(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(list.GetEditColumn(), 0);
    // The key starts at a control inside the dialog and has to reach the list. The edit then goes
    // from cell (0, 0) to (0, 1) and, with the next Tab, on to (1, 0), where the check box dialog
    // opens again.
    QTest::keyClick(check->CheckBox(), Qt::Key_Tab);
    EXPECT_EQ(list.GetEditColumn(), 1);
    EXPECT_TRUE(button->Button()->hasFocus());
    EXPECT_FALSE(check->isVisible());
    QTest::keyClick(button->Button(), Qt::Key_Tab);
    EXPECT_EQ(list.GetEditRow(), 1);
    EXPECT_EQ(list.GetEditColumn(), 0);
    EXPECT_TRUE(check->CheckBox()->hasFocus());
}

TEST(ListViewQt, DeleteRemovesTheSelectedRowsOnlyWhenEnabled) {
    ListWindow w;
    w.view->setFocus();
    w.view->selectRow(1);
    ASSERT_TRUE(w.list().IsSelected(1));
    QTest::keyClick(w.view, Qt::Key_Delete);
    EXPECT_EQ(w.list().GetItemCount(), 3);
    w.list().EnableDeleteKey(true);
    QTest::keyClick(w.view, Qt::Key_Delete);
    EXPECT_EQ(w.list().GetItemCount(), 2);
    // Row 1 was the selected one, so "row2" has moved up from index 2 to index 1.
    EXPECT_EQ(w.list().GetItemText(1, 0), "row2");
}

TEST(ListViewQt, HeaderClicksSortAndShowTheArrowAndColoursReachTheRoles) {
    ListWindow w;
    CListCtrlEx& list = w.list();
    list.SetColumnSort(0, SortToggle, SortText);
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and must arrive in Qt as
    // QColor(255, 0, 0).
    list.SetCellColors(1, 1, 0x0000FF, kNoColor);
    list.SetRowColors(1, kNoColor, 0x00FF00);
    QHeaderView* header = w.view->horizontalHeader();
    // Ten pixels into the section, clear of its border, where a press would start a resize instead
    // of a sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 10, 5));
    // The rows were in ascending order already, so this line alone does not show that a sort took
    // place. The arrow checks below do.
    EXPECT_EQ(list.GetItemText(0, 0), "row0");
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::Up);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);  // drawn as the up arrow
    // The second click on the same column turns the order round, which puts "row2" on top and
    // reverses the indicator.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 10, 5));
    EXPECT_EQ(list.GetItemText(0, 0), "row2");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // Reversing three rows leaves the middle one in place, so index 1 is still the coloured row
    // after both sorts.
    const QModelIndex cell = w.view->model()->index(1, 1);
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // The green set for the row appears in neither role: the cell's own red is the background and
    // the text falls back to the palette.
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QBrush>().color(), w.view->palette().color(QPalette::Text));
    list.AutoSizeColumn(0);
    EXPECT_GE(header->sectionSize(0), 10);
    // The header and the list each report a width, and the two must agree after the automatic
    // sizing.
    EXPECT_EQ(header->sectionSize(0), list.GetColumnWidth(0));
    // For a look at the list as the user sees it.
    w.window.grab().save(QDir::temp().filePath("list_ctrl_ex_view.png"));
}

// ---- the two editor dialogs ----

TEST(CellEditorDialogs, ButtonFillsTheDialogAndAClickSetsThePressedFlag) {
    QWidget window;
    auto* dialog = new CDlgButton(&window);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    test::Pump();
    EXPECT_EQ(dialog->size(), DialogUnits(0, 0, 127, 12).size());
    // The button starts with a size of its own, 30 by 14 dialog units, and fills the dialog only
    // from the first resize on.
    EXPECT_EQ(dialog->Button()->geometry(), DialogUnits(0, 0, 30, 14));
    dialog->resize(200, 20);
    EXPECT_EQ(dialog->Button()->geometry(), QRect(0, 0, 200, 20));
    EXPECT_EQ(vexo::qt::ControlId(dialog->Button()), kButtonId);
    dialog->Button()->setFocus();
    QTest::mouseClick(dialog->Button(), Qt::LeftButton);
    EXPECT_EQ(dialog->GetPressed(), 1);
    EXPECT_TRUE(dialog->Button()->hasFocus());
    // With a focus-return window the focus moves there.
    auto* back = new QLineEdit(&window);
    back->move(0, 50);
    // A child added to a window that is already visible starts hidden, and a hidden widget cannot
    // take the focus.
    back->show();
    // Cleared by hand, because the flag would otherwise still be 1 from the first click and the
    // check below would pass without a second one.
    dialog->SetPressed(0);
    dialog->SetFocusReturnWindow(back);
    QTest::mouseClick(dialog->Button(), Qt::LeftButton);
    EXPECT_EQ(dialog->GetPressed(), 1);
    EXPECT_TRUE(back->hasFocus());
}

TEST(CellEditorDialogs, CheckTextIgnoresClicksForTenMillisecondsAfterASetValue) {
    QWidget window;
    auto* dialog = new CDlgCheckText(&window);
    window.resize(300, 100);
    window.show();
    test::Pump();
    dialog->resize(200, 20);
    EXPECT_EQ(dialog->CheckBox()->geometry(), QRect(0, 0, 200, 20));
    dialog->SetCaptions("on", "off");
    dialog->SetCheckValue(1);
    EXPECT_TRUE(dialog->CheckBox()->isChecked());
    EXPECT_EQ(dialog->CheckBox()->text(), "on");
    EXPECT_TRUE(dialog->Timer()->isActive());
    EXPECT_TRUE(dialog->Timer()->isSingleShot());
    EXPECT_EQ(dialog->Timer()->interval(), 10);
    // A check box reacts to clicks on its mark and caption only. In a box 200 pixels wide the
    // centre would miss both, so the point lies on the mark, halfway down the height of 20.
    const QPoint box(5, 10);
    // This click falls within the ten milliseconds started by SetCheckValue(), so both the box and
    // the stored state stay at 1.
    QTest::mouseClick(dialog->CheckBox(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(dialog->CheckBox()->isChecked());
    EXPECT_EQ(dialog->GetCheckState(), 1);
    // Calling the handler directly ends the lock at once, so the test need not wait for the real
    // timer.
    dialog->OnTimer(kCheckTimerId);  // timer 1 runs out
    QTest::mouseClick(dialog->CheckBox(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(dialog->CheckBox()->isChecked());
    EXPECT_EQ(dialog->CheckBox()->text(), "off");
    EXPECT_EQ(dialog->GetCheckState(), 0);
}

// A parent that records the keys its children pass on and the Tab navigation they start.
class KeyRecorder final : public QWidget {
public:
    std::vector<int> keys;
    int tabs = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    // Returning true tells Qt that the Tab was used, although no focus moves. The key then does
    // not reach keyPressEvent() as well, and the counter is its only trace.
    bool focusNextPrevChild(bool) override {
        ++tabs;
        return true;
    }
};

TEST(CellEditorDialogs, RadioEditorsHoldTheirButtonsAndExchangeTheRadioIndex) {
    struct Button {
        int id;
        const char* text;
        QRect units;
    };
    struct Case {
        const char* name;
        // Builds the dialog under the given parent and returns it as the common base, so that one
        // loop can test both classes.
        std::function<CRadioCellDialog*(QWidget*)> make;
        int dialogId;
        QSize units;
        std::vector<Button> buttons;
        bool returnToList;
    };
    const Case cases[] = {
        {"CDlgColor",
         [](QWidget* p) { return new CDlgColor(p); },
         235,
         {103, 12},
         {{1874, "NOK", {0, 1, 30, 10}}, {1877, "OK", {35, 1, 29, 10}}, {1878, "NA", {73, 1, 25, 10}}},
         false},
        {"CDlgParameter",
         [](QWidget* p) { return new CDlgParameter(p); },
         236,
         {127, 12},
         {{1874, "No", {0, 1, 53, 10}}, {1877, "Yes", {59, 1, 56, 10}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that keys and tabs start empty. It also owns the
        // dialog.
        KeyRecorder window;
        CRadioCellDialog* dialog = c.make(&window);
        window.resize(400, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        test::Pump();
        EXPECT_EQ(vexo::qt::ControlId(dialog), c.dialogId);
        EXPECT_EQ(dialog->size(), DialogUnits(0, 0, c.units.width(), c.units.height()).size());
        // Has to hold before the loop, which uses the same index for the dialog's buttons and for
        // the expected ones.
        ASSERT_EQ(dialog->RadioCount(), int(c.buttons.size()));
        for (int i = 0; i < dialog->RadioCount(); ++i) {
            const Button& b = c.buttons[size_t(i)];
            QRadioButton* radio = dialog->Radio(i);
            EXPECT_EQ(vexo::qt::ControlId(radio), b.id);
            EXPECT_EQ(radio->text(), b.text);
            EXPECT_EQ(radio->geometry(),
                      DialogUnits(b.units.x(), b.units.y(), b.units.width(), b.units.height()));
        }
        // No button is checked when the dialog starts: the index it read is -1.
        EXPECT_EQ(dialog->RadioIndex(), -1);
        // A click on the last button, read back.
        const int last = dialog->RadioCount() - 1;
        QTest::mouseClick(dialog->Radio(last), Qt::LeftButton, {}, QPoint(5, 5));
        // UpdateData(true) reads the checked button into the index, and UpdateData(false) shows
        // the index on the buttons. For the three buttons of CDlgColor the result here is 2, for
        // the two of CDlgParameter it is 1.
        dialog->UpdateData(true);
        EXPECT_EQ(dialog->RadioIndex(), last);
        // An index shown: only its button checked; -1 clears them all.
        dialog->SetRadioIndex(0);
        dialog->UpdateData(false);
        EXPECT_TRUE(dialog->Radio(0)->isChecked());
        EXPECT_FALSE(dialog->Radio(last)->isChecked());
        dialog->SetRadioIndex(-1);
        dialog->UpdateData(false);
        // Without reading back, the index would simply be the -1 just set. Reading it from the
        // buttons shows that none is checked.
        dialog->UpdateData(true);
        EXPECT_EQ(dialog->RadioIndex(), -1);

        // Tab without Ctrl goes on to the parent's navigation, with Ctrl it does not;
        // Return reaches the parent only from the parameter editor, never with Ctrl.
        dialog->Radio(0)->setFocus();
        QTest::keyClick(dialog->Radio(0), Qt::Key_Tab);
        EXPECT_EQ(window.tabs, 1);
        QTest::keyClick(dialog->Radio(0), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(window.tabs, 1);
        QTest::keyClick(dialog->Radio(0), Qt::Key_Return);
        QTest::keyClick(dialog->Radio(0), Qt::Key_Return, Qt::ControlModifier);
        // Four keys were sent, but one Return at most is recorded: plain Tab went to the counter,
        // and the two keys with Ctrl were not passed on.
        EXPECT_EQ(window.keys, c.returnToList ? std::vector<int>{Qt::Key_Return} : std::vector<int>{});
    }
}

}  // namespace
}  // namespace zem::qt

// The list grid shown through the extended list's view on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "zem/ui/list_grid.h"
#include "zem/ui/qt/list_ctrl_ex_view.h"

namespace zem::qt {
namespace {

// Follows a value both ways: from the grid through the list into the real edit box, and from the
// typed text back into the grid's integer cell and the view's model.
TEST(ListGridQt, ColouredRowsAndAnEditThroughTheRealEditBox) {
    CListCtrlExView view;
    view.resize(420, 160);
    CListCtrlEx& list = view.List();
    CListGrid grid;
    // The cells below are given the addresses of these colours, not copies, so the constants must
    // stay alive while the grid is in use.
    const COLORREF done = 0xC0FFC0, black = 0x000000, warn = 0x0000FF, white = 0xFFFFFF;
    // The width -1 asks for a column sized to its content, unlike the fixed 80 and 120 of the
    // others.
    grid.headerRow.AddHeaderCell("Session", GridEditNone, -1, LVCFMT_LEFT);
    grid.headerRow.AddHeaderCell("Curves", GridEditBox, 80, LVCFMT_RIGHT);
    grid.headerRow.AddHeaderCell("State", GridEditNone, 120, LVCFMT_LEFT);
    const char* names[] = {"Morning shift", "Noon", "Evening shift, line 2"};
    for (int i = 0; i < 3; ++i) {
        CListGridRow* row = grid.AddRow(false);
        row->AddTextCell(names[i], "", 0, GridEditNone);
        row->AddIntCell(10 * (i + 1), "", 0, 0, GridEditBox);
        row->AddTextCell(i == 1 ? "differs" : "same", "", 0, GridEditNone);
        if (i != 1) row->SetColors(&black, &done);
    }
    // The grid counts rows and cells from 1, the model from 0: row 2, cell 3 is model index (1,
    // 2), the cell reading "differs".
    grid.GetRow(2)->GetCell(3)->textColor = &white;
    grid.GetRow(2)->GetCell(3)->backgroundColor = &warn;
    // The list must be attached first, as the next two calls fill it with columns and rows.
    grid.SetListCtrl(&list);
    grid.SetupColumns();
    grid.RefreshAll();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(view.horizontalHeader()->sectionSize(0), list.GetColumnWidth(0));
    EXPECT_GT(list.GetColumnWidth(0), 10);
    const QModelIndex warned = view.model()->index(1, 2);
    EXPECT_EQ(warned.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_EQ(view.model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(0xC0, 0xFF, 0xC0));

    ASSERT_TRUE(list.BeginEdit(1, 1));
    // Taking the focus widget instead of asking the list shows that the edit box really received
    // the focus.
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "20");
    // The alignment comes from the column, which was added with LVCFMT_RIGHT.
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    edit->selectAll();
    QTest::keyClicks(edit, "42");
    QTest::keyClick(edit, Qt::Key_Return);
    list.EndEdit(1);
    EXPECT_EQ(grid.GetRow(2)->GetCell(2)->intValue, 42);
    EXPECT_EQ(view.model()->index(1, 1).data(Qt::DisplayRole).toString(), "42");
    EXPECT_FALSE(list.IsEditing());
    // A locked cell opens nothing.
    EXPECT_FALSE(list.BeginEdit(0, 0));
    view.grab().save(QDir::temp().filePath("list_grid_view.png"));
}

}  // namespace
}  // namespace zem::qt

// The logbook in the report list of a tab page: columns, rows, the selection
// mark as the current row, and a picture of the detailed list.
#include "zem/service/qt/tree_widget_rows.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "tests/service/builtin_language.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/ui/qt/my_tab_ctrl.h"

namespace zem::qt {
namespace {

// Builds 48-byte logbook entries and checks how they appear in the tree widget of a tab page.
// Entry lays numbers into the bytes; the tests put entries and a count into data_, set up the
// columns and let FillLogbookList write them through CTreeWidgetRows. Columns must be set up
// before filling. The second test deletes the widget in between, after which filling must leave no
// row and no mark.
std::array<uint8_t, 48> Entry(uint16_t shown, uint16_t code, uint16_t forceF, int16_t temperature,
                              uint32_t first, uint32_t second) {
    std::array<uint8_t, 48> e{};
    const auto put = [&e](size_t at, uint32_t v, int bytes) {
        // Writes the low byte first: 1500 is 0x05DC, so offset 20 gets DC and offset 21 gets 05.
        for (int k = 0; k < bytes; ++k) e[at + size_t(k)] = static_cast<uint8_t>(v >> (8 * k));
    };
    put(0, shown, 2);
    put(2, code, 2);
    put(4, 0x00441231, 4);
    put(8, 0x00134509, 4);
    put(20, forceF, 2);
    put(26, 1234, 2);
    // The cast keeps the sign bits: -250 is stored as 0xFF06 and is shown again as -2.50'C.
    put(30, static_cast<uint16_t>(temperature), 2);
    put(32, first, 4);
    put(36, second, 4);
    return e;
}

class TreeWidgetRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(language_.loaded);
        tab_.resize(1000, 460);
        tab_.InitPages();
        tab_.addTab("Log-Buch");
        list_ = tab_.AddListCtrl(117, 0, 0, 0, 0, 980, 420);
        // A fatal failure in SetUp skips the test body, so the tests need not check list_ again.
        ASSERT_NE(list_, nullptr);
        rows_ = std::make_unique<CTreeWidgetRows>(list_);
    }

    test::BuiltInLanguage language_;
    // Declared before rows_ and so destroyed after it: the page's list outlives the adapter that
    // points to it.
    CMyTabCtrl tab_;
    QTreeWidget* list_ = nullptr;
    std::unique_ptr<CTreeWidgetRows> rows_;
    CCalDeviceData data_;
};

TEST_F(TreeWidgetRowsTest, DetailedLogbookInThePageList) {
    SetupLogbookColumns(*rows_, true, language_.store);
    ASSERT_EQ(list_->columnCount(), 19);
    EXPECT_EQ(list_->headerItem()->text(0).toStdString(), "No.");
    EXPECT_EQ(list_->headerItem()->text(18).toStdString(), "Service Cycles");
    EXPECT_EQ(list_->columnWidth(1), 120);
    EXPECT_EQ(list_->headerItem()->textAlignment(2) & Qt::AlignHCenter, Qt::AlignHCenter);

    data_.LogbookCount = 3;
    data_.Logbook[0] = Entry(1, 1, 0, 2150, 100000, 100000);
    // The leading 0 gives the "(H)" behind the number in row 2, and code 10 becomes
    // "Kraft-Überladung".
    data_.Logbook[1] = Entry(0, 10, 21000, 2300, 100000, 99000);
    data_.Logbook[2] = Entry(1, 31, 1500, -250, 12000, 3000);
    // The headers were written before this switch and stay English; the rows filled afterwards are
    // German.
    language_.store.SetLanguage(2);
    FillLogbookList(data_, *rows_, true, language_.store);
    ASSERT_EQ(list_->topLevelItemCount(), 3);
    EXPECT_EQ(list_->topLevelItem(1)->text(0).toStdString(), "2 (H)");
    EXPECT_EQ(list_->topLevelItem(1)->text(2).toStdString(), "Kraft-Überladung");
    EXPECT_EQ(list_->topLevelItem(2)->text(7).toStdString(), "1.500KN");
    EXPECT_EQ(list_->topLevelItem(2)->text(13).toStdString(), "-2.50'C");
    EXPECT_EQ(list_->topLevelItem(2)->text(18).toStdString(), "3000 / 12000");
    // The mark sits on the last row, index 2 of three entries, and falls to -1 once the list is
    // filled with none.
    EXPECT_EQ(rows_->GetSelectionMark(), 2);
    EXPECT_TRUE(list_->selectedItems().isEmpty());  // marked, not selected
    EXPECT_EQ(list_->selectionBehavior(), QAbstractItemView::SelectRows);

    tab_.show();
    const std::string path = ::testing::TempDir() + "logbook_list.png";
    ASSERT_TRUE(tab_.grab().save(QString::fromStdString(path)));
    RecordProperty("picture", path);

    data_.LogbookCount = 0;
    FillLogbookList(data_, *rows_, true, language_.store);
    EXPECT_EQ(list_->topLevelItemCount(), 0);
    EXPECT_EQ(rows_->GetSelectionMark(), -1);
}

TEST_F(TreeWidgetRowsTest, AListGoneMeanwhileIsLeftAlone) {
    // Created without a parent, so the test itself can delete it while the adapter still exists.
    auto* list = new QTreeWidget;
    CTreeWidgetRows rows(list);
    SetupLogbookColumns(rows, false, language_.store);
    // The short form has 4 columns against 19 in the detailed one.
    EXPECT_EQ(rows.GetColumnCount(), 4);
    delete list;
    data_.LogbookCount = 1;
    // One entry is waiting to be written, so the row count of 0 below comes from the deleted list,
    // not from empty data.
    data_.Logbook[0] = Entry(1, 2, 0, 0, 0, 0);
    FillLogbookList(data_, rows, false, language_.store);
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(rows.GetSelectionMark(), -1);
}

}  // namespace
}  // namespace zem::qt

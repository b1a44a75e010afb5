/*
 * Fills a QTreeWidget as a flat report list, with rows as top-level items and both rows and
 * columns counted from 0. The number of inserted columns is kept in a dynamic property of the
 * widget and not in the adapter, so several adapters over one widget agree on it. Columns belong
 * before rows, because a row takes its cell alignments from the header at the moment it is
 * appended. AppendRow returns the row number that the cell and mark calls take.
 */
#include "zem/service/qt/tree_widget_rows.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace zem::qt {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The format is compared as a whole, so a value with further bits set falls to left alignment.
Qt::Alignment AlignmentOf(int format) {
    if (format == LVCFMT_CENTER) return Qt::AlignHCenter | Qt::AlignVCenter;
    if (format == LVCFMT_RIGHT) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

constexpr const char* kColumnsProperty = "zemInsertedColumns";
constexpr const char* kGridStyle =
    "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }";

}  // namespace

int CTreeWidgetRows::GetRowCount() const { return list_ ? list_->topLevelItemCount() : 0; }
// A widget without the property counts 0 columns even though Qt shows one. The smaller number wins
// if the widget's columns were reduced elsewhere.
int CTreeWidgetRows::GetColumnCount() const {
    return list_ ? std::min(list_->property(kColumnsProperty).toInt(), list_->columnCount()) : 0;
}

void CTreeWidgetRows::DeleteAllRows() {
    // clear() removes the items but keeps the header, so the columns survive.
    if (list_) list_->clear();
}

// The header is read out, extended in memory and written back as a whole. With columns A and B,
// inserting C at 1 gives A, C, B; inserting it at 5 is held to 2 and gives A, B, C. The cells of
// rows already present are not moved along.
void CTreeWidgetRows::InsertColumn(int column, const std::string& caption, int format, int width) {
    if (!list_ || column < 0) return;
    QTreeWidgetItem* header = list_->headerItem();
    // A new widget shows one column of its own; the columns inserted here are counted on the widget.
    const int count = std::min(list_->property(kColumnsProperty).toInt(), list_->columnCount());
    column = std::min(column, count);
    QStringList captions;
    std::vector<Qt::Alignment> alignments;
    std::vector<int> widths;
    for (int c = 0; c < count; ++c) {
        captions << header->text(c);
        alignments.push_back(Qt::Alignment(header->textAlignment(c)));
        widths.push_back(list_->columnWidth(c));
    }
    captions.insert(column, FromUtf8(caption));
    alignments.insert(alignments.begin() + column, AlignmentOf(format));
    // Only a negative width asks for the default; 0 is passed on.
    widths.insert(widths.begin() + column, width < 0 ? kDefaultColumnWidth : width);
    list_->setColumnCount(static_cast<int>(captions.size()));
    list_->setProperty(kColumnsProperty, static_cast<int>(captions.size()));
    list_->setHeaderLabels(captions);
    for (int c = 0; c < static_cast<int>(captions.size()); ++c) {
        header->setTextAlignment(c, alignments[static_cast<size_t>(c)]);
        list_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    }
}

int CTreeWidgetRows::AppendRow(const std::string& text) {
    if (!list_) return -1;
    // Constructing the item with the widget as parent appends it at the end, hence the count minus
    // one as its row number.
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, FromUtf8(text));
    for (int c = 0; c < list_->columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment(list_->headerItem()->textAlignment(c)));
    return list_->topLevelItemCount() - 1;
}

void CTreeWidgetRows::SetCellText(int row, int column, const std::string& text) {
    // The item itself would accept a text in a column that the widget does not show.
    if (!list_ || column < 0 || column >= list_->columnCount()) return;
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(column, FromUtf8(text));
}

// Both styles are set anew on each call, so a flag left out switches its style off.
void CTreeWidgetRows::SetListStyle(int extendedStyle) {
    if (!list_) return;
    list_->setSelectionBehavior((extendedStyle & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                                       : QAbstractItemView::SelectItems);
    list_->setStyleSheet((extendedStyle & LVS_EX_GRIDLINES) ? kGridStyle : "");
}

void CTreeWidgetRows::SetSelectionMark(int row) {
    if (!list_) return;
    QItemSelectionModel* selection = list_->selectionModel();
    if (!selection) return;
    QTreeWidgetItem* item = list_->topLevelItem(row);
    // A row out of range, such as -1, gives an invalid index, which clears the mark. NoUpdate
    // leaves the selection alone.
    const QModelIndex index = item ? list_->indexFromItem(item) : QModelIndex();
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

int CTreeWidgetRows::GetSelectionMark() const {
    if (!list_) return -1;
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CTreeWidgetRows::EnsureVisible(int row) {
    if (!list_) return;
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) list_->scrollToItem(item);
}

}  // namespace zem::qt

/*
 * Joins a CListCtrlEx, which holds the items, widths, selection and sort state, to a Qt table
 * view. The item model stores nothing and reads each value from the list when Qt asks. Changes in
 * the list arrive through the IListView methods and are pushed into the widgets; user input goes
 * the other way, to OnColumnClick, OnClick, OnTabKey and OnDeleteKey. Selection and column widths
 * exist on both sides, and syncing_ marks a running copy so that its signals do not start a copy
 * back.
 */
#include "zem/ui/qt/list_ctrl_ex_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "zem/ui/qt/cell_editors.h"
#include "zem/ui/qt/msg_hook_qt.h"

namespace zem::qt {
namespace {

// Room around a text in a cell and in a header section.
constexpr int kCellPadding = 12;
constexpr int kHeaderPadding = 20;

Qt::Alignment AlignmentOf(int format) {
    switch (format) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// The red part sits in the lowest byte and blue in the third, the reverse of the usual RGB hex
// notation: 0xFF8040 is red 0x40, green 0x80, blue 0xFF.
QColor ColorFromRef(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

COLORREF ColorToRef(const QColor& color) {
    return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8) |
           (static_cast<COLORREF>(color.blue()) << 16);
}

// ---- model ----

ListCtrlExItemModel::ListCtrlExItemModel(CListCtrlEx& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int ListCtrlExItemModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent, meaning a cell, gets 0.
    return parent.isValid() ? 0 : list_.GetItemCount();
}

int ListCtrlExItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.GetColumnCount();
}

QVariant ListCtrlExItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row(), column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(list_.GetItemText(row, column));
        case Qt::BackgroundRole: {
            const COLORREF color = list_.GetDrawColors(row, column).background;
            // An empty value leaves the choice to the view, which then uses its palette.
            return color == kNoColor ? QVariant() : QVariant(QBrush(ColorFromRef(color)));
        }
        case Qt::ForegroundRole: {
            const COLORREF color = list_.GetDrawColors(row, column).text;
            return color == kNoColor ? QVariant() : QVariant(QBrush(ColorFromRef(color)));
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(list_.GetColumnFormat(column)));
        default:
            return {};
    }
}

QVariant ListCtrlExItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(list_.GetColumnCaption(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(AlignmentOf(list_.GetColumnFormat(section)));
    return {};
}

Qt::ItemFlags ListCtrlExItemModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Passes the list's verdict on state-image changes to Qt. It stores nothing and emits no
// dataChanged, whatever the answer.
bool ListCtrlExItemModel::setData(const QModelIndex&, const QVariant&, int role) {
    if (role == Qt::CheckStateRole) return CListCtrlEx::AllowItemStateChange(kStateImageMask);
    return false;
}

// The list has already changed when this runs, so nothing stands between the two calls. A reset
// makes the view read all counts anew and drops its selection, which is why ItemsReset applies the
// selection again afterwards.
void ListCtrlExItemModel::Reset() {
    beginResetModel();
    endResetModel();
}

void ListCtrlExItemModel::RowChanged(int row) {
    // Without columns there is no last cell to name, as index(row, -1) is invalid; a row outside
    // the list is ignored too.
    if (row < 0 || row >= rowCount() || columnCount() == 0) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---- view ----

CListCtrlExView::CListCtrlExView(QWidget* parent, std::unique_ptr<CListCtrlEx> list)
    : QTableView(parent), list_(list ? std::move(list) : std::make_unique<CListCtrlEx>()) {
    QtMsgHookPlatform::Instance();
    model_ = new ListCtrlExItemModel(*list_, this);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt's own item editing stays off because the list runs its in-place edits with the editors
    // from MakeEditor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab is handled in focusNextPrevChild, where the list gets to move between cells first.
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { list_->OnColumnClick(section); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Widths set by ApplyHeader come from the list and must not be reported back to it; a
        // width dragged by the user must.
        if (!syncing_) list_->SetColumnWidth(section, size);
    });
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to an earlier one would be lost.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { TakeSelection(); });

    // The list's own colours are the palette's.
    list_->SetDefaultColors(ColorToRef(palette().color(QPalette::Base)),
                            ColorToRef(palette().color(QPalette::Text)));
    list_->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The factory captures this view, so the destructor has to take it away from the list again.
    list_->SetEditorFactory([this](CellEditorKind kind) { return MakeEditor(kind); });
    list_->SetView(this);
    ItemsReset();
}

// The editors go first, while the viewport they were given as parent still exists. Then the list
// loses its pointer to the view and the factory, so that its own destruction cannot call into a
// half-destroyed widget.
CListCtrlExView::~CListCtrlExView() {
    list_->DestroyCellEditors();
    list_->SetView(nullptr);
    list_->SetEditorFactory(nullptr);
    list_.reset();
}

// Every editor gets the viewport as parent, so the cell rectangles from SubItemRect, which are in
// viewport coordinates, fit it without conversion. The caller owns the result; a kind outside the
// enumeration yields null.
std::unique_ptr<ICellEditor> CListCtrlExView::MakeEditor(CellEditorKind kind) {
    QWidget* parent = viewport();
    auto pick = [this] { list_->OnComboSelChange(); };
    switch (kind) {
        case CellEditorKind::EditBox:
            return std::make_unique<CCellEdit>(parent);
        case CellEditorKind::DropDownCombo:
            return std::make_unique<CCellCombo>(parent, true, kDropDownComboId, pick);
        case CellEditorKind::DropListCombo:
            return std::make_unique<CCellCombo>(parent, false, kDropListComboId, pick);
        case CellEditorKind::Button: {
            auto editor = std::make_unique<CDlgButton>(parent);
            editor->hide();
            return editor;
        }
        case CellEditorKind::CheckText: {
            auto editor = std::make_unique<CDlgCheckText>(parent);
            editor->hide();
            return editor;
        }
    }
    return nullptr;
}

// The flag covers the model reset, during which the header and the selection may change without
// the user. It has to be down again before ApplySelection, which returns at once while it is up.
void CListCtrlExView::ItemsReset() {
    syncing_ = true;
    model_->Reset();
    setShowGrid((list_->GetExtendedStyle() & LVS_EX_GRIDLINES) != 0);
    syncing_ = false;
    ApplyHeader();
    ApplySelection();
}

void CListCtrlExView::RowChanged(int row) { model_->RowChanged(row); }

void CListCtrlExView::HeaderChanged() {
    ApplyHeader();
    horizontalHeader()->viewport()->update();
}

// Copies widths and sort arrow from the list to the header. If several columns carry an arrow the
// last one wins; with none, arrowColumn stays -1 and the indicator is hidden.
void CListCtrlExView::ApplyHeader() {
    syncing_ = true;
    QHeaderView* header = horizontalHeader();
    int arrowColumn = -1;
    SortArrow arrow = SortArrow::None;
    for (int c = 0; c < list_->GetColumnCount(); ++c) {
        if (header->sectionSize(c) != list_->GetColumnWidth(c))
            header->resizeSection(c, list_->GetColumnWidth(c));
        if (list_->GetSortArrow(c) != SortArrow::None) {
            arrowColumn = c;
            arrow = list_->GetSortArrow(c);
        }
    }
    header->setSortIndicatorShown(arrowColumn >= 0);
    // The header draws the descending order as the up arrow.
    header->setSortIndicator(arrowColumn, arrow == SortArrow::Up ? Qt::DescendingOrder : Qt::AscendingOrder);
    syncing_ = false;
}

void CListCtrlExView::SelectionChanged() { ApplySelection(); }

// Copies the selection from the list to Qt. All rows are gathered first and set in one step, so
// the old selection is replaced as a whole, and an empty one clears it. Without columns last is -1
// and no row is added.
void CListCtrlExView::ApplySelection() {
    if (syncing_) return;
    syncing_ = true;
    QItemSelection selection;
    const int last = model_->columnCount() - 1;
    for (int r = 0; r < list_->GetItemCount() && last >= 0; ++r)
        if (list_->IsSelected(r)) selection.select(model_->index(r, 0), model_->index(r, last));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

// The opposite direction to ApplySelection: the list is told about the rows that differ. If it
// answers with SelectionChanged in the middle of the loop, the flag stops ApplySelection from
// overwriting Qt's selection with a half-copied one.
void CListCtrlExView::TakeSelection() {
    if (syncing_) return;
    syncing_ = true;
    for (int r = 0; r < list_->GetItemCount(); ++r) {
        const bool selected = selectionModel()->isRowSelected(r, QModelIndex());
        if (list_->IsSelected(r) != selected) list_->SetSelection(r, selected);
    }
    syncing_ = false;
}

// Takes the widest text plus its padding. With a widest cell of 40 pixels and a caption of 35, the
// cells need 52 and the header 55, so the result is 55, or 52 without the header. An empty list
// measured without header gives 0.
int CListCtrlExView::MeasureColumn(int column, bool withHeader) {
    const QFontMetrics metrics(font());
    int width = 0;
    for (int r = 0; r < list_->GetItemCount(); ++r)
        width =
            std::max(width, metrics.horizontalAdvance(QString::fromStdString(list_->GetItemText(r, column))) +
                                kCellPadding);
    if (withHeader) {
        const QFontMetrics headerMetrics(horizontalHeader()->font());
        width = std::max(
            width, headerMetrics.horizontalAdvance(QString::fromStdString(list_->GetColumnCaption(column))) +
                       kHeaderPadding);
    }
    return width;
}

// Scrolls no further than needed; the bar counts pixels because of ScrollPerPixel. In a viewport
// 100 high, a row from 90 to 110 moves by min(10, 90) = 10. A row from 20 to 170 does not fit and
// moves by min(70, 20) = 20, which keeps its top in sight.
bool CListCtrlExView::EnsureRowVisible(int row) {
    if (row < 0 || row >= model_->rowCount()) return false;
    const int top = rowViewportPosition(row);
    const int bottom = top + rowHeight(row);
    QScrollBar* bar = verticalScrollBar();
    if (top < 0)
        bar->setValue(bar->value() + top);
    else if (bottom > viewport()->height())
        bar->setValue(bar->value() + std::min(bottom - viewport()->height(), top));
    return true;
}

CellRect CListCtrlExView::SubItemRect(int row, int column) {
    const QRect r = visualRect(model_->index(row, column));
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int CListCtrlExView::ClientWidth() { return viewport()->width(); }

void CListCtrlExView::ScrollHorizontal(int dx) {
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + dx);
}

void CListCtrlExView::FocusWindow(HookWindow window) {
    if (auto* widget = qobject_cast<QWidget*>(FromHookId(window))) widget->setFocus(Qt::OtherFocusReason);
}

bool CListCtrlExView::focusNextPrevChild(bool next) {
    // Only a Tab key in the shown list or one of its shown editors navigates;
    // a hiding widget passing its focus on does not.
    QWidget* focus = QApplication::focusWidget();
    const bool fromList =
        isVisible() && focus && focus->isVisible() && (focus == this || isAncestorOf(focus));
    if (!fromList) return QAbstractScrollArea::focusNextPrevChild(next);
    // The list wants to know whether to go backwards, hence the negation. True means that it has
    // used the key and the focus must not leave.
    if (list_->OnTabKey(!next)) return true;
    // The dialog's navigation, from the list: leaving an editor ends its edit.
    if (focus != this) setFocus(Qt::TabFocusReason);
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CListCtrlExView::keyPressEvent(QKeyEvent* event) {
    // Modifiers must be absent, so Shift+Delete and the like go on to the table, as does a plain
    // Delete that the list declines.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && list_->OnDeleteKey()) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CListCtrlExView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so that it has finished with the mouse event before OnClick may
    // open an editor over the cell.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const int column = index.isValid() ? index.column() : -1;
    if (!list_->OnClick(row, column)) emit cellClicked(row, column);
}

void CListCtrlExView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const int column = index.isValid() ? index.column() : -1;
    // Qt sends press, release, double click, release, so the list gets OnClick for both releases
    // as well as from here.
    if (!list_->OnClick(row, column)) emit cellDoubleClicked(row, column);
}

}  // namespace zem::qt

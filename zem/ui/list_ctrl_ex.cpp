/*
 * Holds the data of a list control: rows with texts and selection, columns, colours, sorting and
 * in-place editing. It draws nothing itself but reports changes to an optional view. Each row owns
 * a heap record whose address identifies the row when sorting moves it. BeginEdit picks an editor
 * record, shows its control and registers the hook; EndEdit takes the text back, may sort, and
 * closes the edit. A record that holds the open edit has to be detached before it is deleted. Tab
 * handling tries cell after cell through BeginEdit until one accepts.
 */
#include "zem/ui/list_ctrl_ex.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/variant.h"

namespace zem {
namespace {

// Differences are formed in 64 bits and saturated here: INT_MAX - INT_MIN does not fit in an int,
// and a wrapped result would reverse the order.
int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

int Sign(int value) { return (value > 0) - (value < 0); }

// The leading decimal integer of a text (white space and sign allowed), 0 when
// none; values beyond 32 bits saturate.
int IntValue(const std::string& text) {
    // The cast to unsigned char is needed because isspace is undefined for negative char values,
    // which bytes above 127 can be.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping in the loop keeps any number of digits from overflowing 64 bits. The cap is one
        // above INT_MAX so that "-2147483648" still comes out exactly; without a sign the final
        // clamp brings it down to INT_MAX.
        if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
    }
    return ClampToInt(negative ? -value : value);
}

// Like IntValue, this reads a leading number and ignores the rest: "3.5 kg" gives 3.5, and a text
// without a number gives 0.
double DoubleValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1. The order is by
// bytes, with upper case before lower case in ASCII.
int TextCompare(const std::string& a, const std::string& b) {
    return Sign(std::strcmp(a.c_str(), b.c_str()));
}

// Compares byte by byte after lowering the case. When one text is the start of the other, the
// shorter comes first: "AB" against "abc" gives -1.
int TextCompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Both integers non-zero and different, each text exactly its decimal form.
bool BothPlainIntegers(const std::string& a, const std::string& b, int* ia, int* ib) {
    *ia = IntValue(a);
    *ib = IntValue(b);
    // Comparing with to_string rejects signs, leading zeros, trailing text and saturated values:
    // "010" reads as 10 but is not "10", so such a pair is left to text order. Zero is excluded
    // because IntValue also returns it for a text with no number.
    return *ia != 0 && *ib != 0 && *ia != *ib && a == std::to_string(*ia) && b == std::to_string(*ib);
}

// Date and time text in the program's locale as a point on a straight time line.
bool ParseDateTimeText(const std::string& text, double* value) {
    // A stored date of -1.25 means 06:00 on the day before the zero day. It becomes -1 + 0.25 =
    // -0.75, so differences between two results are real elapsed days on both sides of zero.
    vexo::Variant source(text);
    vexo::Variant date;
    // A non-zero result means the text could not be converted; value is then left unset, so
    // callers must test the result first.
    if (vexo::VariantChangeType(&date, &source, 0, vexo::VT_DATE) != 0) return false;
    // Before 1899-12-30 the time of day counts forward from the negative day.
    const double day = std::trunc(date.date);
    *value = date.date >= 0 ? date.date : day + (day - date.date);
    return true;
}

}  // namespace

// Cell records are sparse: a column has one only after EnsureCellInfo made it. Null therefore
// means that the cell has no settings of its own. The row keeps ownership of the returned record.
CellInfo* ItemData::FindCell(int column) const {
    for (const auto& cell : cells)
        if (cell->column == column) return cell.get();
    return nullptr;
}

CListCtrlEx::CListCtrlEx() = default;

CListCtrlEx::~CListCtrlEx() {
    // The order matters: the hook was registered with this object, and currentEditor_ may point
    // into a row or column record, so both are let go before those records are freed.
    // DestroyCellEditors then finds only the default and detached records left to clear.
    hook_.Unregister();
    currentEditor_ = nullptr;
    rows_.clear();
    columnInfos_.clear();
    DestroyCellEditors();
}

// The view is optional. Without one the data still changes as usual, and the notifications do
// nothing.
void CListCtrlEx::NotifyReset() {
    if (view_) view_->ItemsReset();
}

void CListCtrlEx::NotifyRow(int row) {
    if (view_ && ValidRow(row)) view_->RowChanged(row);
}

void CListCtrlEx::NotifyHeader() {
    if (view_) view_->HeaderChanged();
}

void CListCtrlEx::SetDefaultColors(COLORREF background, COLORREF text) {
    defaultBackground_ = background;
    defaultText_ = text;
}

void CListCtrlEx::SetExtendedStyle(int style) {
    extendedStyle_ = style;
    NotifyReset();
}

// ---- rows ----

int CListCtrlEx::InsertItemWithImage(int row, const std::string& text, int image) {
    if (row < 0) return -1;
    // A position past the end appends: inserting at 10 into a list of 3 rows stores and returns 3.
    row = std::min(row, GetItemCount());
    Row item;
    // At least one text exists even before any column does, so the item text in slot 0 has a
    // place.
    item.texts.resize(std::max<size_t>(columns_.size(), 1));
    item.texts[0] = text;
    item.image = image;
    // Each row needs its record from the start, because sorting, searching and editing dereference
    // data without a null test.
    item.data = std::make_unique<ItemData>();
    rows_.insert(rows_.begin() + row, std::move(item));
    NotifyReset();
    return row;
}

int CListCtrlEx::InsertItem(int row, const std::string& text) { return InsertItemWithImage(row, text, -1); }

// Column 0 inserts a new row and returns its index; it never overwrites an existing row. Other
// columns change an existing row and return 1 or 0, so the meaning of the result depends on the
// column.
int CListCtrlEx::SetOrInsertItem(int row, int column, const std::string& text, int image) {
    if (column == 0) return InsertItemWithImage(row, text, image);
    return SetItemText(row, column, text) ? 1 : 0;
}

std::string CListCtrlEx::GetItemText(int row, int column) const {
    if (!ValidRow(row) || column < 0) return {};
    const auto& texts = rows_[static_cast<size_t>(row)].texts;
    return static_cast<size_t>(column) < texts.size() ? texts[static_cast<size_t>(column)] : std::string();
}

bool CListCtrlEx::SetItemText(int row, int column, const std::string& text) {
    // Column 0 is accepted even when there are no columns, since the item text exists
    // independently of them.
    if (!ValidRow(row) || !(ValidColumn(column) || column == 0)) return false;
    auto& texts = rows_[static_cast<size_t>(row)].texts;
    // A row may hold fewer texts than there are columns; it grows here on demand, and GetItemText
    // reads the missing ones as empty.
    if (texts.size() <= static_cast<size_t>(column)) texts.resize(static_cast<size_t>(column) + 1);
    texts[static_cast<size_t>(column)] = text;
    NotifyRow(row);
    return true;
}

int CListCtrlEx::SetItemTextWithSuffix(int row, int column, const std::string& text,
                                       const std::string& suffix) {
    std::string value = text;
    // The suffix is added just once: with " kg", "5" becomes "5 kg" and "5 kg" stays as it is. The
    // size test comes first because the unsigned subtraction would wrap for a shorter text.
    if (value.size() < suffix.size() ||
        value.compare(value.size() - suffix.size(), suffix.size(), suffix) != 0)
        value += suffix;
    if (column == 0) return InsertItem(row, value);
    return SetItemText(row, column, value) ? 1 : 0;
}

int CListCtrlEx::GetItemImage(int row) const {
    return ValidRow(row) ? rows_[static_cast<size_t>(row)].image : -1;
}

void CListCtrlEx::SetRowObject(int row, void* object) {
    if (ValidRow(row)) rows_[static_cast<size_t>(row)].data->rowObject = object;
}

void* CListCtrlEx::GetRowObject(int row) const {
    return ValidRow(row) ? rows_[static_cast<size_t>(row)].data->rowObject : nullptr;
}

ItemData* CListCtrlEx::GetItemRowData(int row) const {
    return ValidRow(row) ? rows_[static_cast<size_t>(row)].data.get() : nullptr;
}

// Finds where a row is now by the address of its record, which stays the same when the vector
// grows or is sorted. Data is only compared, never dereferenced, so the address of a deleted row
// gives -1.
int CListCtrlEx::FindItemByData(const ItemData* data) const {
    if (!data) return -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].data.get() == data) return static_cast<int>(i);
    return -1;
}

// The search begins after start, so pass -1 for the first match and the previous result to find
// the next one.
int CListCtrlEx::FindItemByObject(const void* object, int start) const {
    for (int i = std::max(start + 1, 0); i < GetItemCount(); ++i)
        if (rows_[static_cast<size_t>(i)].data->rowObject == object) return i;
    return -1;
}

bool CListCtrlEx::DeleteItem(int row) {
    if (!ValidRow(row)) return false;
    // Must come before the erase: an open edit may use a record inside this row, and EndEdit still
    // needs its callbacks and control.
    DetachCurrentEditor(rows_[static_cast<size_t>(row)].data.get(), nullptr);
    rows_.erase(rows_.begin() + row);
    NotifyReset();
    return true;
}

bool CListCtrlEx::DeleteAllItems() {
    for (const Row& row : rows_) DetachCurrentEditor(row.data.get(), nullptr);
    rows_.clear();
    NotifyReset();
    return true;
}

void CListCtrlEx::DeleteSelectedItems() {
    for (;;) {
        // The scan restarts from the top after each deletion, because erasing a row invalidates
        // the iterator and shifts the rows behind it.
        auto it = std::find_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; });
        if (it == rows_.end()) break;
        DeleteItem(static_cast<int>(it - rows_.begin()));
    }
}

// A negative row applies the change to all rows; BeginEdit uses this to clear the selection. A row
// past the end changes nothing and sends no notification.
void CListCtrlEx::SetSelection(int row, bool select) {
    if (row >= 0) {
        if (!ValidRow(row)) return;
        rows_[static_cast<size_t>(row)].selected = select;
    } else {
        for (Row& r : rows_) r.selected = select;
    }
    if (view_) view_->SelectionChanged();
}

bool CListCtrlEx::IsSelected(int row) const {
    return ValidRow(row) && rows_[static_cast<size_t>(row)].selected;
}

int CListCtrlEx::GetSelectedCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; }));
}

bool CListCtrlEx::EnsureVisible(int row) {
    if (!ValidRow(row)) return false;
    // Without a view a valid row counts as visible.
    return view_ ? view_->EnsureRowVisible(row) : true;
}

// ---- columns, cells and colours ----

int CListCtrlEx::InsertColumn(int column, const std::string& caption, int format, int width) {
    if (column < 0) return -1;
    column = std::min(column, GetColumnCount());
    Column c;
    c.caption = caption;
    c.format = format;
    c.width = width < 0 ? kDefaultColumnWidth : width;
    // Taken before the insertion, as it tells whether texts have to move. With columns A and B,
    // inserting at 1 turns the texts a, b into a, empty, b; the very first column shifts nothing.
    const bool hadColumns = !columns_.empty();
    columns_.insert(columns_.begin() + column, c);
    for (Row& row : rows_) {
        // The first column takes the item texts; later ones move right.
        if (hadColumns && static_cast<size_t>(column) <= row.texts.size())
            row.texts.insert(row.texts.begin() + column, std::string());
        if (row.texts.size() < columns_.size()) row.texts.resize(columns_.size());
    }
    NotifyReset();
    return column;
}

bool CListCtrlEx::DeleteColumn(int column) {
    if (!ValidColumn(column)) return false;
    columns_.erase(columns_.begin() + column);
    for (Row& row : rows_) {
        if (static_cast<size_t>(column) < row.texts.size()) row.texts.erase(row.texts.begin() + column);
        // Keeps slot 0 in place after the last column is gone, as InsertItemWithImage does for new
        // rows.
        if (row.texts.empty()) row.texts.resize(1);
    }
    NotifyReset();
    return true;
}

std::string CListCtrlEx::GetColumnCaption(int column) const {
    return ValidColumn(column) ? columns_[static_cast<size_t>(column)].caption : std::string();
}

int CListCtrlEx::GetColumnFormat(int column) const {
    return ValidColumn(column) ? columns_[static_cast<size_t>(column)].format : LVCFMT_LEFT;
}

bool CListCtrlEx::SetColumnFormat(int column, int format) {
    if (!ValidColumn(column)) return false;
    columns_[static_cast<size_t>(column)].format = format;
    NotifyReset();
    return true;
}

int CListCtrlEx::GetColumnWidth(int column) const {
    return ValidColumn(column) ? columns_[static_cast<size_t>(column)].width : 0;
}

bool CListCtrlEx::SetColumnWidth(int column, int width) {
    if (!ValidColumn(column)) return false;
    columns_[static_cast<size_t>(column)].width = std::max(width, 0);
    NotifyHeader();
    return true;
}

SortArrow CListCtrlEx::GetSortArrow(int column) const {
    return ValidColumn(column) ? columns_[static_cast<size_t>(column)].arrow : SortArrow::None;
}

ColumnInfo* CListCtrlEx::GetColumnInfo(int column) const {
    for (const auto& info : columnInfos_)
        if (info->column == column) return info.get();
    return nullptr;
}

// Records are held by pointer so that their addresses survive growth of the vector; currentEditor_
// can point into one while others are added.
ColumnInfo& CListCtrlEx::EnsureColumnInfo(int column) {
    if (ColumnInfo* info = GetColumnInfo(column)) return *info;
    columnInfos_.push_back(std::make_unique<ColumnInfo>(column));
    return *columnInfos_.back();
}

bool CListCtrlEx::DeleteColumnInfo(int column) {
    if (!ValidColumn(column)) return false;
    auto it = std::find_if(columnInfos_.begin(), columnInfos_.end(),
                           [column](const auto& info) { return info->column == column; });
    if (it == columnInfos_.end()) return false;
    // Moves an open edit off this record before it is freed, as DeleteItem does for a row.
    DetachCurrentEditor(nullptr, it->get());
    columnInfos_.erase(it);
    return true;
}

CellInfo* CListCtrlEx::GetCellInfo(int row, int column) const {
    const ItemData* data = GetItemRowData(row);
    return data ? data->FindCell(column) : nullptr;
}

// The row must be valid: it is used as an index without a test, so callers check it first.
CellInfo& CListCtrlEx::EnsureCellInfo(int row, int column) {
    ItemData& data = *rows_[static_cast<size_t>(row)].data;
    if (CellInfo* cell = data.FindCell(column)) return *cell;
    data.cells.push_back(std::make_unique<CellInfo>(column));
    return *data.cells.back();
}

bool CListCtrlEx::SetCellValue(int row, int column, int value) {
    if (!ValidRow(row) || !ValidColumn(column)) return false;
    EnsureCellInfo(row, column).value = value;
    return true;
}

int CListCtrlEx::GetCellValue(int row, int column) const {
    const CellInfo* cell = GetCellInfo(row, column);
    return cell ? cell->value : 0;
}

bool CListCtrlEx::SetRowColors(int row, COLORREF background, COLORREF text) {
    if (!ValidRow(row)) return false;
    ItemData& data = *rows_[static_cast<size_t>(row)].data;
    data.background = background;
    data.text = text;
    NotifyRow(row);
    return true;
}

bool CListCtrlEx::SetRowEmphasis(int row, uint8_t flag) {
    if (!ValidRow(row)) return false;
    rows_[static_cast<size_t>(row)].data->emphasis = flag;
    NotifyRow(row);
    return true;
}

void CListCtrlEx::SetCellColors(int row, int column, COLORREF background, COLORREF text) {
    if (!ValidRow(row) || !ValidColumn(column)) return;
    CellInfo& cell = EnsureCellInfo(row, column);
    cell.background = background;
    cell.text = text;
    NotifyRow(row);
}

void CListCtrlEx::SetColumnColors(int column, COLORREF background, COLORREF text) {
    if (!ValidColumn(column)) return;
    ColumnInfo& info = EnsureColumnInfo(column);
    info.background = background;
    info.text = text;
    NotifyReset();
}

// DeleteColumn fails once no column 0 is left, which ends the loop.
bool CListCtrlEx::DeleteAllColumns() {
    while (DeleteColumn(0)) {
    }
    return columns_.empty();
}

// Rows go first, so removing the columns has no texts left to shift. The records in columnInfos_
// stay, so colours, editors and sorting set for a column number apply again to columns inserted
// later.
bool CListCtrlEx::ResetContent() {
    const bool items = DeleteAllItems();
    const bool columns = DeleteAllColumns();
    return items && columns;
}

// A negative column sizes all columns. The width is the larger of the two measurements, but at
// least 10, which is also the result without a view.
void CListCtrlEx::AutoSizeColumn(int column) {
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? GetColumnCount() - 1 : column;
    for (int c = first; c <= last && ValidColumn(c); ++c) {
        const int content = view_ ? view_->MeasureColumn(c, false) : 0;
        const int withHeader = view_ ? view_->MeasureColumn(c, true) : 0;
        columns_[static_cast<size_t>(c)].width = std::max({content, withHeader, 10});
    }
    NotifyHeader();
}

// Looks at the cell, then the row, then the column, and does not mix records: a cell with only a
// background set takes its text colour from the defaults, even if the row has one. An invalid row
// still gets the column's colours.
DrawColors CListCtrlEx::GetDrawColors(int row, int column) const {
    // The first record with a colour set gives both colours.
    DrawColors pair;
    auto take = [&pair](COLORREF background, COLORREF text) {
        if (background == kNoColor && text == kNoColor) return false;
        pair = {background, text};
        return true;
    };
    const ItemData* data = GetItemRowData(row);
    const CellInfo* cell = data ? data->FindCell(column) : nullptr;
    const ColumnInfo* info = GetColumnInfo(column);
    if (!(cell && take(cell->background, cell->text)) && !(data && take(data->background, data->text)) &&
        info)
        take(info->background, info->text);
    if (pair.background == kNoColor) pair.background = defaultBackground_;
    if (pair.text == kNoColor) pair.text = defaultText_;
    return pair;
}

// ---- sorting ----

int CListCtrlEx::CompareTexts(int kind, const std::string& text1, const std::string& text2) {
    switch (kind) {
        case SortNone:
            return 0;
        case SortInt:
            // "12 apples" against "7" gives 5. Texts without a number count as 0 and so compare
            // equal to each other.
            return ClampToInt(int64_t{IntValue(text1)} - IntValue(text2));
        case SortDouble: {
            const double difference = DoubleValue(text1) - DoubleValue(text2);
            // Subtracting two infinities, which strtod can read from text, gives NaN, and
            // converting that to int is undefined.
            if (std::isnan(difference)) return 0;
            // Truncation makes differences below 1 count as equal: 1.9 against 1.2 gives 0, while
            // 1.2 against 3.5 gives -2. Equality is therefore not transitive: 0 equals 0.6 and 0.6
            // equals 1.2, yet 0 is less than 1.2.
            return static_cast<int>(std::clamp(std::trunc(difference), double{INT_MIN}, double{INT_MAX}));
        }
        case SortIntOrText:
        case SortIntOrTextNoCase: {
            int a, b;
            // Plain numbers go by value, so "9" comes before "10"; as text it would come after.
            // Pairs that include "0" or equal numbers fall through to the text comparison.
            if (BothPlainIntegers(text1, text2, &a, &b)) return ClampToInt(int64_t{a} - b);
            return kind == SortIntOrText ? TextCompare(text1, text2) : TextCompareNoCase(text1, text2);
        }
        case SortTextNoCase:
            return TextCompareNoCase(text1, text2);
        case SortDateTime: {
            double a, b;
            // An unreadable date gives 1 whichever side it is on, so swapping the arguments does
            // not reverse the result.
            if (!ParseDateTimeText(text1, &a) || !ParseDateTimeText(text2, &b)) return 1;
            // Values are in days, so 86400 turns the difference into seconds. Times less than half
            // a second apart are equal, which absorbs rounding in the fractions.
            if (std::fabs(a - b) * 86400.0 < 0.5) return 0;
            return a < b ? -1 : 1;
        }
        default:
            return TextCompare(text1, text2);
    }
}

// Only stores how the column sorts; SortByColumn does the sorting. At least one of the three low
// flag bits is required, and a callback set earlier is dropped because SortCompare would prefer
// it.
void CListCtrlEx::SetColumnSort(int column, int flags, int kind) {
    if (!ValidColumn(column) || (flags & 7) == 0) return;
    ColumnInfo& info = EnsureColumnInfo(column);
    info.sortFlags = flags;
    info.sortKind = kind;
    info.compare = nullptr;
}

void CListCtrlEx::SetColumnSortCompare(int column, int flags, CompareCallback compare) {
    if (!ValidColumn(column) || (flags & 7) == 0) return;
    ColumnInfo& info = EnsureColumnInfo(column);
    info.sortFlags = flags;
    info.sortKind = SortNone;
    info.compare = std::move(compare);
}

int CListCtrlEx::SortCompare(const Row& row1, const Row& row2) const {
    const ColumnInfo* info = GetColumnInfo(sortColumn_);
    int sign = 0;
    // Descending order is the ascending result with its sign turned. With no sort column or no
    // flags the sign stays 0 and all rows compare equal, which keeps their order.
    if (sortColumn_ >= 0 && info && (info->sortFlags & 7) != 0)
        sign = (info->sortFlags & SortAscending) ? 1 : -1;
    // The callback sees the row objects, not the texts. Its result is reduced to -1, 0 or 1 before
    // the multiplication, since negating INT_MIN would overflow.
    if (info && info->compare)
        return Sign(info->compare(row1.data->rowObject, row2.data->rowObject, sortColumn_)) * sign;
    if (sign == 0 || !info) return 0;
    auto text = [this](const Row& row) {
        const size_t c = static_cast<size_t>(sortColumn_);
        return c < row.texts.size() ? row.texts[c] : std::string();
    };
    return Sign(CompareTexts(info->sortKind, text(row1), text(row2))) * sign;
}

// Stable merge sort: some comparison kinds are no strict weak order, which
// this sort tolerates (every row stays in the result exactly once).
void CListCtrlEx::MergeSort(const std::function<int(const Row&, const Row&)>& compare) {
    // The edited row is noted by its record, as its index loses its meaning once rows move;
    // editRow_ is looked up again at the end. EndEdit relies on this to write to the right row
    // after a sort.
    const ItemData* edited = GetItemRowData(editRow_);
    std::vector<Row> buffer(rows_.size());
    // Each pass merges neighbouring runs of width rows into the buffer and swaps it in; 5 rows
    // take passes of width 1, 2 and 4. On a tie the left row is taken, which makes the sort
    // stable. A run without a partner is moved over unchanged, so the buffer is complete before
    // the swap.
    for (size_t width = 1; width < rows_.size(); width *= 2) {
        for (size_t left = 0; left < rows_.size(); left += 2 * width) {
            const size_t middle = std::min(left + width, rows_.size());
            const size_t right = std::min(left + 2 * width, rows_.size());
            size_t i = left, j = middle, k = left;
            while (i < middle && j < right)
                buffer[k++] = std::move(compare(rows_[i], rows_[j]) > 0 ? rows_[j++] : rows_[i++]);
            while (i < middle) buffer[k++] = std::move(rows_[i++]);
            while (j < right) buffer[k++] = std::move(rows_[j++]);
        }
        rows_.swap(buffer);
    }
    if (edited) editRow_ = FindItemByData(edited);
    NotifyReset();
}

// Sorts once by the caller's comparison of row objects and passes parameter through. The sort
// column and the header arrows stay as they were.
bool CListCtrlEx::SortItems(const CompareCallback& compare, int parameter) {
    if (!compare) return false;
    MergeSort(
        [&](const Row& a, const Row& b) { return compare(a.data->rowObject, b.data->rowObject, parameter); });
    return true;
}

bool CListCtrlEx::SortByColumn(int column, bool toggle) {
    ColumnInfo* info = GetColumnInfo(column);
    if (!info || (info->sortFlags & 7) == 0) return false;
    if (info->sortFlags & SortToggle) {
        // A toggling column with no direction yet starts as descending, so the flip on the next
        // line makes its first toggled sort ascending. With toggle false, as after an edit, the
        // current direction is kept.
        if ((info->sortFlags & (SortAscending | SortDescending)) == 0) info->sortFlags |= SortDescending;
        if (toggle) info->sortFlags ^= SortAscending | SortDescending;
    }
    // The old arrow is cleared while sortColumn_ still names the previous column.
    if (ValidColumn(sortColumn_)) columns_[static_cast<size_t>(sortColumn_)].arrow = SortArrow::None;
    sortColumn_ = column;
    MergeSort([this](const Row& a, const Row& b) { return SortCompare(a, b); });
    if (ValidColumn(column))
        columns_[static_cast<size_t>(column)].arrow =
            (info->sortFlags & SortAscending) ? SortArrow::Up : SortArrow::Down;
    NotifyHeader();
    return true;
}

// ---- editors ----

void CListCtrlEx::CreateCellEditors() {
    DestroyCellEditors();
    // Any earlier controls are already gone here, so without a factory the list is left with none.
    // The factory may also return null for single kinds.
    if (!factory_) return;
    edit_ = factory_(CellEditorKind::EditBox);
    button_ = factory_(CellEditorKind::Button);
    dropDown_ = factory_(CellEditorKind::DropDownCombo);
    dropList_ = factory_(CellEditorKind::DropListCombo);
    checkText_ = factory_(CellEditorKind::CheckText);
    for (ICellEditor* editor :
         {edit_.get(), button_.get(), dropDown_.get(), dropList_.get(), checkText_.get()})
        if (editor) editor->Hide();
}

// Editor records hold plain pointers to controls, so each place that can hold one is searched and
// cleared: default, detached, columns, rows and cells. It has to run before the control is freed.
void CListCtrlEx::ForgetEditor(const ICellEditor* editor) {
    if (!editor) return;
    if (currentEditor_ && currentEditor_->editor == editor) {
        // As when the window is destroyed under an open edit: nothing ends it.
        hook_.Unregister();
        currentEditor_ = nullptr;
    }
    auto forget = [editor](EditInfo& info) {
        if (info.editor == editor) info.editor = nullptr;
    };
    forget(defaultEditor_);
    forget(detachedEditor_);
    for (auto& info : columnInfos_) forget(info->editor);
    for (Row& row : rows_) {
        forget(row.data->rowEditor);
        for (auto& cell : row.data->cells) forget(cell->editor);
    }
}

void CListCtrlEx::DestroyCellEditors() {
    for (std::unique_ptr<ICellEditor>* editor : {&edit_, &button_, &dropDown_, &dropList_, &checkText_}) {
        ForgetEditor(editor->get());
        editor->reset();
    }
}

// Copies the open edit's record into detachedEditor_ when its owner, the given row data or column
// record, is about to be deleted. EndEdit can then still hide the control and run the end
// callback. An edit held elsewhere is left alone, and one already detached needs no second copy.
void CListCtrlEx::DetachCurrentEditor(const ItemData* data, const ColumnInfo* column) {
    if (!currentEditor_ || currentEditor_ == &detachedEditor_) return;
    bool inside = column && currentEditor_ == &column->editor;
    if (data) {
        inside = inside || currentEditor_ == &data->rowEditor;
        for (const auto& cell : data->cells) inside = inside || currentEditor_ == &cell->editor;
    }
    if (!inside) return;
    detachedEditor_ = *currentEditor_;
    currentEditor_ = &detachedEditor_;
}

// Accepts a column number that does not exist yet, so an editor can be set up before its column.
// The lock in the record is kept. The control is not owned here: only the five controls from the
// factory are freed.
void CListCtrlEx::SetColumnEditor(int column, EditCallback begin, EditCallback end, ICellEditor* editor) {
    EditInfo& info = EnsureColumnInfo(column).editor;
    info.beginEdit = std::move(begin);
    info.endEdit = std::move(end);
    info.editor = editor;
}

void CListCtrlEx::SetCellEditor(int row, int column, EditCallback begin, EditCallback end,
                                ICellEditor* editor) {
    if (!ValidRow(row) || !ValidColumn(column)) return;
    EditInfo& info = EnsureCellInfo(row, column).editor;
    info.beginEdit = std::move(begin);
    info.endEdit = std::move(end);
    info.editor = editor;
}

void CListCtrlEx::SetRowEditor(int row, EditCallback begin, EditCallback end, ICellEditor* editor) {
    if (!ValidRow(row)) return;
    EditInfo& info = rows_[static_cast<size_t>(row)].data->rowEditor;
    info.beginEdit = std::move(begin);
    info.endEdit = std::move(end);
    info.editor = editor;
}

void CListCtrlEx::SetDefaultEditor(EditCallback begin, EditCallback end, ICellEditor* editor) {
    defaultEditor_.beginEdit = std::move(begin);
    defaultEditor_.endEdit = std::move(end);
    defaultEditor_.editor = editor;
}

void CListCtrlEx::SetColumnLocked(int column, bool locked) {
    if (ValidColumn(column)) EnsureColumnInfo(column).editor.locked = locked ? 1 : 0;
}

void CListCtrlEx::SetRowLocked(int row, bool locked) {
    if (ValidRow(row)) rows_[static_cast<size_t>(row)].data->rowEditor.locked = locked ? 1 : 0;
}

void CListCtrlEx::SetCellLocked(int row, int column, bool locked) {
    if (ValidRow(row) && ValidColumn(column)) EnsureCellInfo(row, column).editor.locked = locked ? 1 : 0;
}

bool CListCtrlEx::IsColumnLocked(int column) const {
    const ColumnInfo* info = ValidColumn(column) ? GetColumnInfo(column) : nullptr;
    return info && info->editor.locked != 0;
}

bool CListCtrlEx::IsRowLocked(int row) const {
    return ValidRow(row) && rows_[static_cast<size_t>(row)].data->rowEditor.locked != 0;
}

bool CListCtrlEx::IsCellLocked(int row, int column) const {
    if (!ValidRow(row) || !ValidColumn(column)) return false;
    // An existing cell record answers for itself, even if it was made just to hold a value or
    // colours; row and column locks count only without one. BeginEdit therefore tests all three
    // levels separately.
    if (const CellInfo* cell = GetCellInfo(row, column)) return cell->editor.locked != 0;
    return IsRowLocked(row) || IsColumnLocked(column);
}

bool CListCtrlEx::EnsureCellVisible(int row, int column, CellRect* rect) {
    // Without a view the rectangle is empty and only the row is checked, so BeginEdit can still go
    // on.
    if (!view_) {
        if (rect) *rect = CellRect{};
        return ValidRow(row);
    }
    const bool visible = view_->EnsureRowVisible(row);
    const CellRect cell = view_->SubItemRect(row, column);
    const int clientWidth = view_->ClientWidth();
    // Scrolls just far enough to show the right edge: with a client width of 400, a cell from 350
    // to 500 scrolls by 100. A cell wider than the client area is aligned by its left edge
    // instead.
    if (cell.right > clientWidth)
        view_->ScrollHorizontal(cell.Width() > clientWidth ? cell.left : cell.right - clientWidth);
    if (cell.left < 0) view_->ScrollHorizontal(cell.left);
    // The rectangle is read again because scrolling has moved the cell. Its right edge stays 4
    // short of the client edge.
    if (rect) {
        *rect = view_->SubItemRect(row, column);
        rect->right = std::min(rect->right, clientWidth - 4);
    }
    return visible;
}

bool CListCtrlEx::BeginEdit(int row, int column) {
    // Noted before EndEdit, which can move or delete rows. If the row is gone, the lookup gives -1
    // and no edit starts.
    const ItemData* noted = ValidRow(row) ? rows_[static_cast<size_t>(row)].data.get() : nullptr;
    EndEdit(1);
    // Ending the previous edit can re-sort the rows.
    if (noted) row = FindItemByData(noted);
    if (!ValidRow(row) || !ValidColumn(column) || IsColumnLocked(column) || IsRowLocked(row) ||
        IsCellLocked(row, column))
        return false;
    CellRect rect;
    EnsureCellVisible(row, column, &rect);

    // Cell over row over column over the default; a lock at any level stops the choice.
    EditInfo* chosen = &defaultEditor_;
    // The records run from column to row to cell, so a later one with a callback or control
    // replaces the earlier choice. Locks add up, and once one is met no further record is chosen.
    int lock = 0;
    ItemData* data = rows_[static_cast<size_t>(row)].data.get();
    ColumnInfo* columnInfo = GetColumnInfo(column);
    CellInfo* cell = data->FindCell(column);
    for (EditInfo* record :
         {columnInfo ? &columnInfo->editor : nullptr, &data->rowEditor, cell ? &cell->editor : nullptr}) {
        if (!record) continue;
        lock += record->locked;
        if (lock == 0 && (record->beginEdit || record->editor)) chosen = record;
    }
    // The loop does not visit the default record, so its lock is tested here.
    if (lock != 0 || (!chosen->beginEdit && !chosen->editor) || chosen->locked) return false;

    // Set before the callback runs, so the position is recorded even if no editor opens; Tab then
    // goes on from this cell.
    editRow_ = navRow_ = row;
    editColumn_ = navColumn_ = column;
    std::string text = GetItemText(row, column);
    if (chosen->beginEdit) {
        // Copied: the callback may replace the record it is stored in.
        EditCallback begin = chosen->beginEdit;
        begin(&chosen->editor, row, column, &text, data->rowObject, this, 1);
    }
    ICellEditor* editor = chosen->editor;
    // The callback can choose the control through the pointer it gets, or leave it null to refuse
    // the edit or handle it in its own way.
    if (!editor) return false;
    SetSelection(-1, false);
    // With a begin callback, filling the control is the callback's task; changes it makes to text
    // are not passed on here.
    if (!chosen->beginEdit) editor->SetText(text);
    currentEditor_ = chosen;
    // Numbers the edits so that EndEdit can tell whether its end callback opened a new one.
    ++editSerial_;
    editor->Place(rect);
    editor->Show();
    editor->SetFocus();
    hook_.Register(editor->Window(), this, nullptr);
    return true;
}

void CListCtrlEx::EndEdit(int commit) {
    // Stops nested calls, for example when the end callback starts another edit and BeginEdit
    // first calls EndEdit. The Release object clears the flag on each way out.
    if (ending_) return;
    ending_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{ending_};

    // Unregistering first stops the hook before the control is hidden. Without a registered hook
    // or an open edit there is nothing to end.
    if (!hook_.Unregister() || !currentEditor_ || !currentEditor_->editor) return;
    EditInfo* record = currentEditor_;
    const unsigned serial = editSerial_;
    record->editor->Hide();
    std::string text;
    void* rowObject = nullptr;
    if (editRow_ < GetItemCount()) {
        text = GetItemText(editRow_, editColumn_);
        rowObject = GetRowObject(editRow_);
    } else {
        // The edited row no longer exists, so there is nowhere to store the text. The end callback
        // still runs, with a null row object.
        commit = 0;
    }
    const int startRow = editRow_, column = editColumn_;
    if (record->endEdit) {
        // Run from a copy, since the callback may delete or replace the record that stores it.
        EditCallback end = record->endEdit;
        // The returned value replaces commit: 0 discards the text, other values store it, and -1
        // also sorts by this column afterwards. The callback supplies the text through the
        // pointer; the control is read only when there is no callback.
        commit = end(&record->editor, startRow, column, &text, rowObject, this, commit);
    } else {
        text = record->editor->GetText();
    }
    // The edit row follows a sort; an edit that the end step opened keeps its cell.
    const bool reopened = editSerial_ != serial;
    const int row = reopened ? startRow : editRow_;
    if (commit != 0) SetItemText(row, column, text);
    if (row < GetItemCount()) NotifyRow(row);
    if (commit == -1) SortByColumn(column, false);
    // If the callback opened another edit, currentEditor_ already belongs to that one and must
    // stay.
    if (!reopened) currentEditor_ = nullptr;
}

// ---- input ----

bool CListCtrlEx::OnTabKey(bool backwards) {
    bool appended = false;
    if (GetItemCount() == 0 && !backwards && AppendRow()) {
        navColumn_ = 0;
        appended = true;
    }
    if (GetItemCount() == 0 || GetColumnCount() == 0) return false;
    for (;;) {
        // Read anew in each round, because BeginEdit runs callbacks that can add or remove rows
        // and columns.
        const int count = GetItemCount(), columns = GetColumnCount();
        // The conditions also move the position. In a list of 3 columns, Tab from row 0, column 2
        // counts up to 3 and wraps to row 1, column 0. A position outside the list restarts at the
        // first cell, or at the last when going backwards.
        if (navRow_ < 0 || navColumn_ < 0 || navRow_ >= count || navColumn_ >= columns) {
            navRow_ = backwards ? count - 1 : 0;
            navColumn_ = backwards ? columns - 1 : 0;
        } else if (!backwards && ++navColumn_ >= columns) {
            navColumn_ = 0;
            ++navRow_;
        } else if (backwards && --navColumn_ < 0) {
            navColumn_ = columns - 1;
            --navRow_;
        }
        if (appendOnTab_ && navRow_ >= GetItemCount()) {
            // The open edit is stored before the list grows.
            EndEdit(1);
            // One row per key press: a new row without an editable cell lets
            // the key go on to the dialog instead of appending again.
            if (appended) return false;
            if (!AppendRow()) return true;
            appended = true;
            navColumn_ = 0;
        }
        // Running off either end gives the key back. The position stays outside the list, so the
        // next Tab enters again at the first or last cell.
        if (!ValidRow(navRow_) || !ValidColumn(navColumn_)) return false;
        // A cell that is locked or has no editor refuses, and the loop moves on to the next one.
        if (BeginEdit(navRow_, navColumn_)) return true;
    }
}

// With the option on, the key counts as handled even when no row was selected.
bool CListCtrlEx::OnDeleteKey() {
    if (!deleteKey_) return false;
    DeleteSelectedItems();
    return true;
}

void CListCtrlEx::OnComboSelChange() {
    if (focusWindow_ && view_) view_->FocusWindow(focusWindow_);
}

}  // namespace zem

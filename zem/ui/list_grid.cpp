// The grid's rows and cells, and how the grid fills its list.
#include "zem/ui/list_grid.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "zem/base/text_helpers.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

// True when the text already closes with the tail. An empty tail matches every text, and the size
// test comes first because the subtraction would wrap around for a tail longer than the text.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Decimals outside 0 to 15 are pulled to the nearer bound. The buffer holds the worst case: the
// largest double has 309 digits before the point, so sign, point and 15 decimals bring it to 326
// characters.
std::string FixedPoint(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The leading decimal integer: white space skipped, optional sign, digits up
// to the first other character; 0 without digits. Saturates at 32 bits.
int ReadInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is consumed even when no digit follows, so "-" alone gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps a long digit string from overflowing the long long. The
        // limit is one above INT_MAX so that "-2147483648" comes out exactly; without the minus
        // sign the same digits are cut to INT_MAX in the return below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Text of the entry that the cell's index selects, or null when the index is out of range.
// intValue counts from 0 while GetAt counts from 1, so index 0 reads entry 1. The pointer refers
// to the entry's own string and lasts only as long as that string is unchanged.
const char* ChoiceText(const CListGridCell& cell) {
    const int count = CListGridChoices::GetCount(cell.choices);
    if (cell.intValue < 0 || cell.intValue >= count) return nullptr;
    const CListGridChoice* choice = cell.choices->GetAt(cell.intValue + 1);
    return choice ? choice->text.c_str() : nullptr;
}

}  // namespace

// Shortens UTF-8 text to at most n characters without splitting one, and returns true only if
// something was cut. For "aéb" (bytes 61 C3 A9 62) and n = 2, the loop counts 61 and C3, skips A9
// and stops at 62, so the first three bytes stay.
bool CutToCharacters(std::string& text, int n) {
    size_t i = 0;
    for (int count = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (count++ == n) break;
    }
    // Reaching the end without the break means the text has no character beyond the n-th.
    if (i >= text.size()) return false;
    text.resize(i);
    return true;
}

// Exact comparison, case included; the first equal entry wins. Null when no entry matches.
CListGridChoice* FindChoiceByText(const CListGridChoices* choices, const std::string& text) {
    for (int i = 1; i <= CListGridChoices::GetCount(choices); ++i) {
        CListGridChoice* choice = choices->GetAt(i);
        if (choice && choice->text == text) return choice;
    }
    return nullptr;
}

// ======================================================================
// Cells
// ======================================================================

std::string CListGridCell::GetDisplayText() const {
    switch (type) {
        case GridCellText:
        case GridCellChoiceText:
        case GridCellListedText: {
            std::string shown = Text();
            // The suffix is added only if the text does not carry it yet: with the suffix " mm",
            // "5" becomes "5 mm" and "5 mm" stays as it is.
            if (!suffix.empty() && !EndsWith(shown, suffix)) shown += suffix;
            return shown;
        }
        case GridCellInt:
            return std::to_string(intValue) + suffix;
        case GridCellDecimal:
            return FixedPoint(decimalValue, decimals) + suffix;
        case GridCellButton:
            // A button keeps its two captions in text and suffix; state 1 shows the second, every
            // other state the first.
            return intValue == 1 ? suffix : Text();
        case GridCellChoiceIndex: {
            // An index outside the choices leaves just the suffix visible.
            const char* choice = ChoiceText(*this);
            return choice ? choice + suffix : suffix;
        }
        case GridCellTwoState:
        case GridCellTwoStateAlt:
            // Here suffix is the second caption, not an addition: nonzero shows the first caption,
            // zero the second. This is the reverse of the button's mapping.
            return intValue != 0 ? Text() : suffix;
        default:
            return std::string();
    }
}

// The value without its suffix for text, number and choice cells, so that a unit does not end up
// in the editor. Buttons and two-state cells have no such suffix, as theirs is a caption, and give
// their display text.
std::string CListGridCell::GetEditText() const {
    switch (type) {
        case GridCellText:
        case GridCellChoiceText:
        case GridCellListedText:
            return Text();
        case GridCellInt:
            return std::to_string(intValue);
        case GridCellDecimal:
            return FixedPoint(decimalValue, decimals);
        case GridCellChoiceIndex: {
            const char* choice = ChoiceText(*this);
            return choice ? choice : std::string();
        }
        case GridCellButton:
        case GridCellTwoState:
        case GridCellTwoStateAlt:
            return GetDisplayText();
        default:
            return std::string();
    }
}

// Stores edited text according to the cell's type and returns whether this call counted as a
// change. The changed member is only ever set here, so an earlier change survives a later call
// that alters nothing.
bool CListGridCell::SetValueFromText(const std::string& newText) {
    bool change = false;
    switch (type) {
        case GridCellText:
        case GridCellChoiceText:
        case GridCellListedText:
            // A text that was never set differs even from an empty string, so the first assignment
            // counts as a change.
            if (!text || *text != newText) {
                text = newText;
                change = true;
            }
            // The text is set by now in either case: it already equalled the new one or was just
            // assigned.
            if (maxLength > 0) CutToCharacters(*text, maxLength);
            break;
        case GridCellInt:
        case GridCellChoiceIndex: {
            // A choice cell expects its zero-based index as digits here, not the entry's text: "2"
            // selects the third entry, while a text without leading digits reads as 0.
            const int value = newText.empty() ? 0 : ReadInteger(newText);
            if (value != intValue) {
                intValue = value;
                change = true;
            }
            break;
        }
        case GridCellDecimal: {
            const double value = newText.empty() ? 0.0 : RoundToDecimals(ReadDecimalText(newText), decimals);
            // Written as a negated equality so that a NaN, which equals nothing, counts as a
            // change.
            if (!(value == decimalValue)) {
                decimalValue = value;
                change = true;
            }
            break;
        }
        // A button has no value to take from the text; each call counts as a change and the state
        // stays as it is.
        case GridCellButton:
            change = true;
            break;
        default:
            break;
    }
    // Runs after the new value is stored, because the colours are looked up by it.
    ApplyChoiceColors();
    if (change) changed = true;
    return change;
}

// Copies the colours of the selected entry into the cell. Choice-text cells find their entry by
// text, other types by the zero-based index. Without a match the cell keeps the colours it had.
void CListGridCell::ApplyChoiceColors() {
    if (!choices) return;
    const CListGridChoice* match = nullptr;
    if (type == GridCellChoiceText) {
        for (int i = 1; i <= choices->GetCount(); ++i) {
            const CListGridChoice* choice = choices->GetAt(i);
            if (choice && text && choice->text == *text) match = choice;  // the last equal entry wins
        }
    } else if (intValue >= 0 && intValue < choices->GetCount()) {
        match = choices->GetAt(intValue + 1);
    }
    if (!match) return;
    textColor = match->textColor;
    backgroundColor = match->backgroundColor;
}

// ======================================================================
// Rows
// ======================================================================

CListGridCell* CListGridRow::GetCell(int n) const {
    // Positions count from 1, and anything outside gives null. Cells in the list control count
    // from 0, hence the j - 1 throughout the grid code.
    return n >= 1 && n <= GetCellCount() ? cells_[static_cast<size_t>(n - 1)].get() : nullptr;
}

// Takes ownership, links the cell back to this row and returns its position, counted from 1.
int CListGridRow::Append(std::unique_ptr<CListGridCell> cell) {
    cell->row = this;
    cells_.push_back(std::move(cell));
    return GetCellCount();
}

// A null cell is refused with 0, which is not a valid position, so the row never holds null
// entries and loops up to GetCellCount can dereference GetCell.
int CListGridRow::AddCell(std::unique_ptr<CListGridCell> cell) {
    if (!cell) return 0;
    return Append(std::move(cell));
}

// The sign of the width matters later: positive is applied as it is by SetupColumns, negative
// makes AutoFitColumns measure the column, and 0 leaves the list's default width.
int CListGridRow::AddHeaderCell(const std::string& caption, int editorKind, int width, int format) {
    auto cell = std::make_unique<CListGridCell>();
    cell->text = caption;
    cell->header = true;
    cell->editorKind = editorKind;
    cell->width = width;
    cell->format = format;
    return Append(std::move(cell));
}

int CListGridRow::AddTextCell(const std::string& text, const std::string& suffix, int maxLength,
                              int editorKind) {
    auto cell = std::make_unique<CListGridCell>();
    cell->text = text;
    // The initial text obeys the same limit as later edits; a limit of 0 or less means none.
    if (maxLength > 0) CutToCharacters(*cell->text, maxLength);
    cell->suffix = suffix;
    cell->maxLength = maxLength;
    cell->editorKind = editorKind;
    return Append(std::move(cell));
}

// The bounds are only stored; the initial value is not checked against them.
int CListGridRow::AddIntCell(int value, const std::string& suffix, double minimum, double maximum,
                             int editorKind) {
    auto cell = std::make_unique<CListGridCell>();
    cell->type = GridCellInt;
    cell->intValue = value;
    cell->suffix = suffix;
    cell->minimum = minimum;
    cell->maximum = maximum;
    cell->editorKind = editorKind;
    return Append(std::move(cell));
}

// The value is kept unrounded; the decimals take effect when it is displayed or when edited text
// is stored.
int CListGridRow::AddDoubleCell(double value, int decimals, const std::string& suffix, double minimum,
                                double maximum, int editorKind) {
    auto cell = std::make_unique<CListGridCell>();
    cell->type = GridCellDecimal;
    cell->decimalValue = value;
    cell->decimals = decimals;
    cell->suffix = suffix;
    cell->minimum = minimum;
    cell->maximum = maximum;
    cell->editorKind = editorKind;
    return Append(std::move(cell));
}

int CListGridRow::AddButtonCell(const std::string& first, const std::string& second, int state) {
    auto cell = std::make_unique<CListGridCell>();
    cell->type = GridCellButton;
    cell->editorKind = GridEditButton;
    cell->text = first;
    cell->suffix = second;
    cell->intValue = state;
    return Append(std::move(cell));
}

// The first caption belongs to true, the second to false.
int CListGridRow::AddTwoStateCell(const std::string& first, const std::string& second, bool value,
                                  int editorKind) {
    auto cell = std::make_unique<CListGridCell>();
    cell->type = GridCellTwoState;
    cell->text = first;
    cell->suffix = second;
    cell->intValue = value ? 1 : 0;
    cell->editorKind = editorKind;
    return Append(std::move(cell));
}

int CListGridRow::AddAltTwoStateCell(const std::string& first, const std::string& second, bool value,
                                     int editorKind) {
    // The returned position is that of the cell just appended, so GetCell cannot give null on the
    // next line.
    const int n = AddTwoStateCell(first, second, value, editorKind);
    GetCell(n)->type = GridCellTwoStateAlt;
    return n;
}

// The index counts from 0. The choices are not copied or owned, so they must outlive the cell.
int CListGridRow::AddChoiceCell(int index, const CListGridChoices* choices, int editorKind) {
    auto cell = std::make_unique<CListGridCell>();
    cell->type = GridCellChoiceIndex;
    cell->intValue = index;
    cell->selection = index;
    cell->choices = choices;
    cell->editorKind = editorKind;
    // Needs both the index and the choices, so it comes after they are assigned.
    cell->ApplyChoiceColors();
    return Append(std::move(cell));
}

// Builds a new row for the same grid with copies of the cells' values and settings; the choices
// stay shared with the model. Colours, the greyed and header marks, the row's emphasis and its
// record are not carried over.
std::unique_ptr<CListGridRow> CListGridRow::Clone() const {
    auto copy = std::make_unique<CListGridRow>(grid);
    copy->visibleColumn = visibleColumn;
    for (const auto& model : cells_) {
        auto cell = std::make_unique<CListGridCell>();
        cell->text = model->text;
        cell->suffix = model->suffix;
        cell->fieldName = model->fieldName;
        cell->type = model->type;
        cell->editorKind = model->editorKind;
        cell->width = model->width;
        cell->format = model->format;
        cell->decimalValue = model->decimalValue;
        cell->intValue = model->intValue;
        cell->selection = model->selection;
        cell->maxLength = model->maxLength;
        cell->minimum = model->minimum;
        cell->maximum = model->maximum;
        cell->decimals = model->decimals;
        cell->factor = model->factor;
        cell->textId = model->textId;
        cell->choices = model->choices;
        cell->valueList = model->valueList;
        cell->valueField = model->valueField;
        // Each copied cell starts out as changed, whatever the model's own flag says.
        cell->changed = true;
        copy->Append(std::move(cell));
    }
    return copy;
}

void CListGridRow::Refresh() {
    // The grid looks the row up by address, so refreshing the header or template row, which are
    // not among its rows, has no effect.
    if (grid) grid->RefreshRowOf(this);
}

// ======================================================================
// The grid and its list
// ======================================================================

CListGrid::CListGrid() : headerRow(this), templateRow(this) {}

CListGrid::~CListGrid() { Clear(); }

// Destroys the rows and empties the list of deleted records. The list control is not touched: its
// items keep pointers to the destroyed rows until they are removed or RefreshAll rebuilds them.
void CListGrid::Clear() {
    rows_.clear();
    deletedRecords.RemoveAll();
}

void CListGrid::SetListCtrl(CListCtrlEx* list) {
    list_ = list;
    // The editors must exist before SetupColumns and RefreshAll, which hand them to columns and
    // cells. The list builds them through its editor factory, so that has to be set beforehand.
    if (list_) list_->CreateCellEditors();
}

CListGridRow* CListGrid::GetRow(int index) const {
    return index >= 1 && index <= GetRowCount() ? rows_[static_cast<size_t>(index - 1)].get() : nullptr;
}

// Position of the row counted from 1; 0 stands for null or for a row that is not in this grid.
int CListGrid::IndexOf(const CListGridRow* row) const {
    if (!row) return 0;
    for (int i = 0; i < GetRowCount(); ++i)
        if (rows_[static_cast<size_t>(i)].get() == row) return i + 1;
    return 0;
}

CListGridRow* CListGrid::AddRow(bool item) { return InsertRow(GetRowCount() + 1, item); }

// Accepts positions from 1 to one past the last row, where it appends; others give null. The
// returned pointer stays valid while other rows come and go, since each row is allocated
// separately.
CListGridRow* CListGrid::InsertRow(int index, bool item) {
    if (index < 1 || index > GetRowCount() + 1) return nullptr;
    auto row = std::make_unique<CListGridRow>(this);
    CListGridRow* added = row.get();
    rows_.insert(rows_.begin() + (index - 1), std::move(row));
    // The new item is blank and has no row object yet; RefreshAll sets that. With item false the
    // list falls out of step with the rows until RefreshAll.
    if (item && list_) list_->InsertItem(index - 1, std::string());
    return added;
}

void CListGrid::DeleteRow(int index, bool item) {
    CListGridRow* row = GetRow(index);
    if (!row) return;
    // Must happen before the erase, which destroys the row. The object the grid itself is bound to
    // is never noted as deleted.
    if (row->record && row->record != boundObject) deletedRecords.Add(row->record);
    rows_.erase(rows_.begin() + (index - 1));
    if (item && list_) list_->DeleteItem(index - 1);
}

// Clones the model, or the grid's template row for null, and returns the new row's position. The
// list gets no item, so RefreshAll is needed to show it.
int CListGrid::AddRowFromTemplate(const CListGridRow* model) {
    rows_.push_back((model ? model : &templateRow)->Clone());
    return GetRowCount();
}

ICellEditor* CListGrid::ColumnEditor(int kind) const {
    if (!list_) return nullptr;
    switch (kind) {
        case GridEditBox:
            return list_->GetEditBox();
        case GridEditCheckText:
        case GridEditExclusive:
            return list_->GetCheckTextEditor();
        case GridEditDropDown:
            return list_->GetDropDownCombo();
        case GridEditChoiceList:
        case GridEditValueList:
            return list_->GetDropListCombo();
        default:
            return nullptr;  // none, locked, and buttons (which only cells get)
    }
}

// Adds the button editor to the kinds a column can have; every other kind resolves as for a
// column.
ICellEditor* CListGrid::CellEditor(int kind) const {
    if (kind == GridEditButton) return list_ ? list_->GetButtonEditor() : nullptr;
    return ColumnEditor(kind);
}

// The callback holds a plain pointer to this grid, so the grid must outlive the editor records in
// the list that keep it.
EditCallback CListGrid::BeginStep() {
    return [this](ICellEditor** slot, int item, int column, std::string* text, void* rowObject,
                  CListCtrlEx* list,
                  int commit) { return OnBeginCellEdit(slot, item, column, text, rowObject, list, commit); };
}

EditCallback CListGrid::EndStep() {
    return [this](ICellEditor** slot, int item, int column, std::string* text, void* rowObject,
                  CListCtrlEx* list,
                  int commit) { return OnEndCellEdit(slot, item, column, text, rowObject, list, commit); };
}

// Rebuilds the list's columns from the header row. All items are lost on the way, so RefreshAll
// has to follow to show the rows again.
void CListGrid::SetupColumns() {
    if (!list_) return;
    list_->SetOwner(this);
    list_->ResetContent();
    list_->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int j = 1; j <= headerRow.GetCellCount(); ++j) {
        const CListGridCell& header = *headerRow.GetCell(j);
        const int column = j - 1;
        list_->InsertColumn(column, header.GetDisplayText(), header.format, -1);
        list_->SetColumnFormat(column, header.format);
        if (header.width > 0) list_->SetColumnWidth(column, header.width);
        // Kinds without a column editor are skipped; button cells get theirs one by one in
        // RefreshAll.
        if (ICellEditor* editor = ColumnEditor(header.editorKind))
            list_->SetColumnEditor(column, BeginStep(), EndStep(), editor);
        // One edit box serves every column: the last kind-1 column decides its alignment.
        if (header.editorKind == GridEditBox && list_->GetEditBox())
            list_->GetEditBox()->SetAlignment(header.format);
    }
}

void CListGrid::SetCellColors(int item, int column, const CListGridCell& cell) {
    // Cells that are not editable turn grey only when they carry a field name; one without a name,
    // such as a plain label, keeps its own colours.
    const bool grey =
        cell.greyed ||
        ((cell.editorKind == GridEditNone || cell.editorKind == GridEditLocked) && !cell.fieldName.empty());
    // Grey wins over the cell's own colours, which count only as a pair. If neither branch
    // applies, the item's present colours stay. The callers have checked list_.
    if (grey)
        list_->SetCellColors(item, column, kGridGreyBackground, kGridGreyText);
    else if (cell.textColor && cell.backgroundColor)
        list_->SetCellColors(item, column, *cell.backgroundColor, *cell.textColor);
}

void CListGrid::AutoFitColumns() {
    for (int j = 1; j <= headerRow.GetCellCount(); ++j)
        if (headerRow.GetCell(j)->width < 0) list_->AutoSizeColumn(j - 1);
}

void CListGrid::RefreshAll() {
    if (!list_) return;
    // Dropping the items also drops their cell records, so no lock, editor or colour from an
    // earlier fill remains.
    list_->DeleteAllItems();
    // The header decides the width of the grid: cells of a row beyond it are not shown.
    const int columns = headerRow.GetCellCount();
    for (int i = 1; i <= GetRowCount(); ++i) {
        CListGridRow& row = *GetRow(i);
        const int item = i - 1;
        // Every row gets its item, so that items and rows stay in step.
        list_->InsertItem(item, std::string());
        for (int j = 1; j <= columns; ++j) {
            const int column = j - 1;
            const CListGridCell* cell = row.GetCell(j);
            if (!cell) {
                // The column may have an editor although this row has no cell there to edit, hence
                // the lock.
                list_->SetCellLocked(item, column, true);
                continue;
            }
            // A visibleColumn of 1 or more shows just that cell: with 2, columns 1 and 3 are blank
            // and locked. Below 1 all cells show.
            const bool hidden = row.visibleColumn >= 1 && row.visibleColumn != j;
            list_->SetItemText(item, column, hidden ? std::string() : cell->GetDisplayText());
            if (ICellEditor* editor = CellEditor(cell->editorKind))
                list_->SetCellEditor(item, column, BeginStep(), EndStep(), editor);
            SetCellColors(item, column, *cell);
            list_->SetCellLocked(
                item, column,
                cell->editorKind == GridEditNone || cell->editorKind == GridEditLocked || hidden);
        }
        // Ties the item to its grid row; the list passes this pointer to the edit steps as the row
        // object.
        list_->SetRowObject(item, &row);
        list_->SetRowEmphasis(item, row.emphasis ? 1 : 0);
        if (row.textColor && row.backgroundColor)
            list_->SetRowColors(item, *row.backgroundColor, *row.textColor);
    }
    // Comes last because the widths are measured from the texts just filled in.
    AutoFitColumns();
}

// Updates texts, colours and emphasis of an existing item. Locks, cell editors and the row object
// are not renewed, so a changed visibleColumn or editor kind needs RefreshAll.
void CListGrid::RefreshRow(int index) {
    CListGridRow* row = GetRow(index);
    // The list can hold fewer items than the grid has rows, for instance after AddRowFromTemplate;
    // row 5 is ignored while there are four items.
    if (!row || !list_ || index > list_->GetItemCount()) return;
    const int item = index - 1;
    for (int j = 1; j <= row->GetCellCount(); ++j) {
        const CListGridCell& cell = *row->GetCell(j);
        const bool hidden = row->visibleColumn >= 1 && row->visibleColumn != j;
        list_->SetItemText(item, j - 1, hidden ? std::string() : cell.GetDisplayText());
        SetCellColors(item, j - 1, cell);
    }
    // The new texts may be wider or narrower than the old ones, so the self-sizing columns are
    // measured again.
    AutoFitColumns();
    list_->SetRowEmphasis(item, row->emphasis ? 1 : 0);
    if (row->textColor && row->backgroundColor)
        list_->SetRowColors(item, *row->backgroundColor, *row->textColor);
}

void CListGrid::RefreshRowOf(const CListGridRow* row) {
    // Position 0 means the row is unknown here, and nothing is refreshed.
    if (const int index = IndexOf(row)) RefreshRow(index);
}

std::string CListGrid::LanguageText(int id) const {
    // The grid's own text source takes precedence over the global store. An id without a text
    // gives an empty string.
    ILanguageTexts* texts = texts_ ? texts_ : &g_languageStore;
    const char* text = texts->GetText(id);
    return text ? text : "";
}

}  // namespace zem

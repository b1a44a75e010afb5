// The list grid: a table model of typed cells shown in a CListCtrlEx. The
// grid fills the list from its rows (texts, colours, lock flags, per-cell
// in-place editors) and supplies the begin and end steps of an edit: the
// editor is loaded from the cell, its content is taken back into the cell,
// limits are applied, the owner's calculation callbacks run over a temporary
// record, and the list is refreshed. Cells can be bound by field name to
// database records (the row's, the grid's or their own) and written back with
// SaveToRecords.
//
// Qt-free; the list's view shows it. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zem/base/one_based_array.h"
#include "zem/ui/list_ctrl_ex.h"

namespace zem {

class CDataObject;
class CListGrid;
class CListGridRow;
class DBChildren;
class ILanguageTexts;

// In-place editor of a cell.
enum GridEditorKind : int {
    GridEditNone = 0,        // locked
    GridEditBox = 1,         // edit box
    GridEditLocked = 2,      // locked
    GridEditCheckText = 3,   // check box with two texts
    GridEditDropDown = 4,    // drop-down combo (typing allowed) with record values
    GridEditButton = 5,      // push button
    GridEditChoiceList = 6,  // drop-list combo with the cell's choices
    GridEditValueList = 7,   // drop-list combo with record values
    GridEditExclusive = 8,   // check box with two texts, at most one row checked per column
};

// Value type of a cell.
enum GridCellType : int {
    GridCellText = 0,
    GridCellInt = 1,
    GridCellDecimal = 2,
    GridCellFlag = 3,
    GridCellButton = 4,       // states: 0 add, 1 delete, 2 apply
    GridCellChoiceIndex = 5,  // 0-based index into the choices
    GridCellChoiceText = 6,
    GridCellTwoState = 7,
    GridCellListedText = 8,
    GridCellTwoStateAlt = 9,  // behaves as GridCellTwoState
};

// Grey of cells that cannot be edited.
constexpr COLORREF kGridGreyBackground = 0xE8E8E8;
constexpr COLORREF kGridGreyText = 0x202020;
// Language text of the none entry of listed-text cells.
constexpr int kGridNoneTextId = 1966;

// One entry of a choice cell. Choices and their arrays belong to the owner
// and may be shared by many cells.
struct CListGridChoice {
    std::string text;
    const COLORREF* textColor = nullptr;
    const COLORREF* backgroundColor = nullptr;
};
using CListGridChoices = COneBasedArray<CListGridChoice*>;

// The first choice whose text equals the text byte for byte; null when none.
CListGridChoice* FindChoiceByText(const CListGridChoices* choices, const std::string& text);

// Cuts a UTF-8 text to its first n code points (n > 0); true when it was cut.
bool CutToCharacters(std::string& text, int n);

class CListGridCell {
public:
    CListGridCell() = default;

    // What the list shows, and what an editor starts with (never the suffix).
    std::string GetDisplayText() const;
    std::string GetEditText() const;
    // Takes an edited text into the value by type; true when the value changed
    // (the changed flag is then set).
    bool SetValueFromText(const std::string& text);
    // Colour pointers of the matching choice (by text for choice-by-text
    // cells, else by index); kept when none matches.
    void ApplyChoiceColors();
    bool IsBoundAndChanged() const { return !fieldName.empty() && changed; }
    std::string Text() const { return text.value_or(std::string()); }

    bool greyed = false;
    bool header = false;
    // Text value; caption of a header cell; first text of button and two-state cells.
    std::optional<std::string> text;
    // Unit suffix; second text of button and two-state cells.
    std::string suffix;
    int editorKind = GridEditNone;
    int type = GridCellText;
    // Header cells: > 0 pixels, 0 the list's default, < 0 auto-fit at each refresh.
    int width = 0;
    int format = LVCFMT_LEFT;
    double decimalValue = 0.0;
    int intValue = 0;
    int selection = 0;
    // Characters (code points); 0 = no limit.
    int maxLength = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 0;
    // Shown value = record value x factor.
    double factor = 1.0;
    // Set whenever the value changes through the grid; never cleared by it.
    bool changed = false;
    int textId = 0;
    std::string fieldName;
    const CListGridChoices* choices = nullptr;
    DBChildren* valueList = nullptr;
    std::string valueField;
    CDataObject* ownRecord = nullptr;
    const COLORREF* textColor = nullptr;
    const COLORREF* backgroundColor = nullptr;
    CListGridRow* row = nullptr;
};

// Owner data of a row; freed with the row.
class CListGridRowData {
public:
    virtual ~CListGridRowData() = default;
};

// The row data that BindToChildRecord reads: the row edits the record of the
// grid row's child list `childList` whose integer field `intField` is `value`.
struct CChildRecordKey : CListGridRowData {
    CChildRecordKey(std::string list, std::string field, int key)
        : childList(std::move(list)), intField(std::move(field)), value(key) {}
    std::string childList;
    std::string intField;
    int value = 0;
};

using GridCalculation = std::function<void(CDataObject* record, const char* fieldName)>;
using GridRowCalculation =
    std::function<void(CDataObject* record, const char* fieldName, CListGridRowData* rowData)>;
using GridCellChanged = std::function<void(int userValue, int item, int column)>;

class CListGridRow {
public:
    explicit CListGridRow(CListGrid* owner) : grid(owner) {}
    CListGridRow(const CListGridRow&) = delete;
    CListGridRow& operator=(const CListGridRow&) = delete;

    int GetCellCount() const { return static_cast<int>(cells_.size()); }
    // Cell n (1-based); null outside 1..count.
    CListGridCell* GetCell(int n) const;

    // Adders append a cell and return its number (the new count).
    int AddHeaderCell(const std::string& caption, int editorKind, int width, int format);
    int AddTextCell(const std::string& text, const std::string& suffix, int maxLength, int editorKind);
    int AddIntCell(int value, const std::string& suffix, double minimum, double maximum, int editorKind);
    int AddDoubleCell(double value, int decimals, const std::string& suffix, double minimum, double maximum,
                      int editorKind);
    int AddButtonCell(const std::string& first, const std::string& second, int state);
    int AddTwoStateCell(const std::string& first, const std::string& second, bool value, int editorKind);
    int AddAltTwoStateCell(const std::string& first, const std::string& second, bool value, int editorKind);
    int AddChoiceCell(int index, const CListGridChoices* choices, int editorKind);
    // A null cell adds nothing and returns 0.
    int AddCell(std::unique_ptr<CListGridCell> cell);

    // Cells bound to a field of the row's record (else the grid's bound row);
    // the cell's type follows the field's type. Without a record the value
    // stays empty.
    int AddBoundCheckCell(const std::string& field, const std::string& first, const std::string& second,
                          int editorKind);
    int AddBoundValueCell(const std::string& field, const std::string& suffix, int decimals, double factor,
                          double minimum, double maximum, int editorKind, int type, int maxLength);
    // A non-empty text takes the place of the record's text (not rescaled).
    int AddBoundValueCellWithText(const std::string& field, const std::string& text,
                                  const std::string& suffix, int decimals, double factor, double minimum,
                                  double maximum, int editorKind, int type, int maxLength);
    // Read from the object, which becomes the cell's own record.
    int AddValueCellForObject(CDataObject* object, const std::string& field, const std::string& suffix,
                              int decimals, double factor, double minimum, double maximum, int editorKind,
                              int type, int maxLength);
    int AddBoundChoiceCell(const std::string& field, const CListGridChoices* choices, int editorKind,
                           const std::string& suffix);
    int AddBoundListCell(const std::string& field, const std::string& text, DBChildren* valueList,
                         const std::string& valueField, int maxLength, int editorKind);
    // As AddBoundListCell with the none entry (text 1966).
    int AddBoundListCellWithNone(const std::string& field, const std::string& text, DBChildren* valueList,
                                 const std::string& valueField, int maxLength, int editorKind);
    // With a CChildRecordKey as user data and a grid bound to a row: the row's
    // record becomes that row's child record named by the key. Without a bound
    // row the user data is freed.
    void BindToChildRecord();

    // A new row of the same grid with copies of the cells (changed flags set;
    // greyed, header, colours and own record cleared).
    std::unique_ptr<CListGridRow> Clone() const;
    // Refreshes this row's list item through the grid.
    void Refresh();

    void SetColors(const COLORREF* text, const COLORREF* background) {
        textColor = text;
        backgroundColor = background;
    }
    void SetTextColor(const COLORREF* color) { textColor = color; }
    void SetBackgroundColor(const COLORREF* color) { backgroundColor = color; }
    void SetEmphasis(bool on) { emphasis = on; }
    void SetVisibleColumn(int column) { visibleColumn = column; }
    void SetApplyTarget(const std::string& text, int column) {
        applyText = text;
        applyColumn = column;
    }

    CListGrid* grid;
    // 0: every cell shows its text; n >= 1: only cell n shows it and may be edited.
    int visibleColumn = 0;
    std::unique_ptr<CListGridRowData> userData;
    CDataObject* record = nullptr;
    std::string applyText;
    int applyColumn = 0;
    const COLORREF* textColor = nullptr;
    const COLORREF* backgroundColor = nullptr;
    bool emphasis = false;
    GridCalculation calculate;

private:
    int Append(std::unique_ptr<CListGridCell> cell);
    // The record new bound cells read: the row's, else the grid's bound row.
    CDataObject* BindingRecord() const;
    int AddBoundValue(CDataObject* record, bool own, const std::string& field, const std::string* text,
                      const std::string& suffix, int decimals, double factor, double minimum, double maximum,
                      int editorKind, int type, int maxLength);
    int AddBoundList(const std::string& field, const std::string& text, DBChildren* valueList,
                     const std::string& valueField, int maxLength, int editorKind, bool withNone);

    std::vector<std::unique_ptr<CListGridCell>> cells_;
};

class CListGrid {
public:
    CListGrid();
    ~CListGrid();
    CListGrid(const CListGrid&) = delete;
    CListGrid& operator=(const CListGrid&) = delete;

    // Destroys every row and empties the deleted-record queue (the records
    // stay). List items are not touched.
    void Clear();

    // ---- the list ----
    // Stores the list and lets it create its shared editors.
    void SetListCtrl(CListCtrlEx* list);
    CListCtrlEx* GetListCtrl() const { return list_; }
    // Columns from the header row, with their default editors.
    void SetupColumns();
    // Where listed-text cells read their none text; the program's store by default.
    void SetLanguageTexts(ILanguageTexts* texts) { texts_ = texts; }

    // ---- rows (1-based; with item set the list changes at once) ----
    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    CListGridRow* GetRow(int index) const;
    // 1-based index of the row, 0 when it is not in the grid.
    int IndexOf(const CListGridRow* row) const;
    CListGridRow* AddRow(bool item);
    // Before row index, or appended for count + 1; null for any other index.
    CListGridRow* InsertRow(int index, bool item);
    // A record of the row's own (not the bound object) is queued for deletion.
    void DeleteRow(int index, bool item);
    // Appends a clone of the model (the template row when null); its index.
    int AddRowFromTemplate(const CListGridRow* model);

    // ---- refreshing the list ----
    void RefreshAll();
    void RefreshRow(int index);
    void RefreshRowOf(const CListGridRow* row);

    // ---- editing steps (the list's callbacks) ----
    int OnBeginCellEdit(ICellEditor** editorSlot, int item, int column, std::string* text, void* rowObject,
                        CListCtrlEx* list, int commit);
    int OnEndCellEdit(ICellEditor** editorSlot, int item, int column, std::string* text, void* rowObject,
                      CListCtrlEx* list, int commit);

    // Limits, calculation and what to refresh: 0 nothing, 1 the list, 2 the row.
    int ApplyCellChange(CListGridRow* row, CListGridCell* cell);
    // A row's bound cells to and from a record; one field per name.
    void StoreRowInRecord(CDataObject* record, CListGridRow* row);
    void LoadRowFromRecord(CDataObject* record, CListGridRow* row);
    void FillChoiceCombo(CListGridCell* cell, ICellEditor* combo, const std::string& text);
    void FillValueCombo(CListGridCell* cell, ICellEditor* combo, const std::string& text);
    // Writes the changed bound cells into their records and, unless writeOnly,
    // saves them; then deletes the queued records. False when a record could
    // not be written, saved, appended or deleted; the other rows are still done.
    bool SaveToRecords(bool writeOnly);

    // ---- what the owner sets ----
    CDataObject* boundObject = nullptr;
    COneBasedArray<CDataObject*> deletedRecords;
    int userValue = 0;
    CListGridRow headerRow;
    CListGridRow templateRow;
    GridCalculation rowCalculation;
    GridRowCalculation rowCalculationWithData;
    GridCellChanged cellChanged;

private:
    EditCallback BeginStep();
    EditCallback EndStep();
    ICellEditor* ColumnEditor(int kind) const;
    ICellEditor* CellEditor(int kind) const;
    void SetCellColors(int item, int column, const CListGridCell& cell);
    void AutoFitColumns();
    bool SaveRecord(CDataObject* record, bool withChildLists);
    std::string LanguageText(int id) const;

    CListCtrlEx* list_ = nullptr;
    ILanguageTexts* texts_ = nullptr;
    std::vector<std::unique_ptr<CListGridRow>> rows_;
};

}  // namespace zem

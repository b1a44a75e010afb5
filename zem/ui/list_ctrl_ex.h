// The extended report list without a screen: rows of cell texts with their
// row records (ItemData), cell records (CellInfo) and column records
// (ColumnInfo); colours that fall back cell, row, column, list by pairs;
// sorting by a header click with built-in comparison kinds and the header
// arrow; and in-place editing of single cells through editor windows chosen by
// editor records, with Tab navigation and the edit-end hook.
//
// What needs a screen (measuring, scrolling, rectangles, the editor windows)
// goes through IListView and ICellEditor; the Qt view implements both.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zem/ui/msg_hook.h"

namespace zem {

using COLORREF = uint32_t;
// "Not set" at every level (cell, row, column, list defaults).
constexpr COLORREF kNoColor = 0xFFFFFFFF;

// The end-edit message of the list (wParam 1 commit, 0 cancel).
constexpr int WM_LIST_END_EDIT = 0x0400 + 10;

// Column formats.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
// Extended list styles.
constexpr int LVS_EX_GRIDLINES = 0x01;
constexpr int LVS_EX_FULLROWSELECT = 0x20;
// State-image bits of an item (its check box); changes of them are refused.
constexpr unsigned kStateImageMask = 0x3000;

// Sort flags of a column.
constexpr int SortAscending = 1;
constexpr int SortDescending = 2;
constexpr int SortToggle = 4;

// Comparison kinds of a column.
enum SortKind : int {
    SortNone = 0,
    SortInt = 1,
    SortDouble = 2,
    SortText = 3,
    SortIntOrText = 4,
    SortTextNoCase = 5,
    SortIntOrTextNoCase = 6,
    SortDateTime = 7,
};

// Header arrow of a column.
enum class SortArrow { None, Up, Down };

// Control and dialog ids of the five editors.
constexpr int kEditBoxId = 1876;
constexpr int kDropDownComboId = 1875;
constexpr int kDropListComboId = 1872;
constexpr int kCheckTextDialogId = 238;
constexpr int kButtonDialogId = 239;
constexpr int kDefaultColumnWidth = 100;

enum class CellEditorKind { EditBox, Button, DropDownCombo, DropListCombo, CheckText };

// Rectangle in the list's client coordinates (right and bottom exclusive).
struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CellRect&) const = default;
};

class CListCtrlEx;

// An editor window that the list places over a cell. Operations that do not
// apply to an editor do nothing (the defaults).
class ICellEditor {
public:
    virtual ~ICellEditor() = default;
    // Identity for the hook.
    virtual HookWindow Window() const = 0;
    // Becomes a child of the list, placed on the rectangle.
    virtual void Place(const CellRect& rect) = 0;
    virtual void Show() = 0;
    // Hides the editor; a focus inside it goes to the list first.
    virtual void Hide() = 0;
    virtual void SetFocus() = 0;
    virtual std::string GetText() const = 0;
    virtual void SetText(const std::string& text) = 0;

    // Combo boxes.
    virtual void ResetContent() {}
    // Index of the added entry, -1 when the editor has no list.
    virtual int AddString(const std::string&) { return -1; }
    virtual int GetCount() const { return 0; }
    virtual std::string GetLBText(int) const { return {}; }
    virtual void SetCurSel(int) {}
    virtual int GetCurSel() const { return -1; }
    // Check-text editor.
    virtual void SetCaptions(const std::string& /*checked*/, const std::string& /*unchecked*/) {}
    virtual void SetCheckValue(int) {}
    virtual int GetCheckState() const { return 0; }
    // Button editor.
    virtual void SetButtonCaption(const std::string&) {}
    virtual void SetPressed(int) {}
    virtual int GetPressed() const { return 0; }
    // Both dialogs: the window that gets the focus after a click (cleared).
    virtual void ClearFocusReturn() {}
    // Edit box: text alignment by column format (LVCFMT_LEFT, _RIGHT, _CENTER).
    virtual void SetAlignment(int) {}
    virtual int GetAlignment() const { return LVCFMT_LEFT; }
};

// Begin and end steps of an edit, in this order: editor slot (the record's
// editor field), row, column, text, row object, list, flag (commit).
using EditCallback = std::function<int(ICellEditor** editorSlot, int row, int column, std::string* text,
                                       void* rowObject, CListCtrlEx* list, int flag)>;
// (row object 1, row object 2, parameter) -> negative, 0, positive.
using CompareCallback = std::function<int(void* rowObject1, void* rowObject2, int parameter)>;

struct EditInfo {
    EditCallback beginEdit;
    EditCallback endEdit;
    ICellEditor* editor = nullptr;
    int locked = 0;
};

struct CellInfo {
    explicit CellInfo(int columnIndex) : column(columnIndex) {}
    EditInfo editor;
    COLORREF background = kNoColor;
    COLORREF text = kNoColor;
    int value = 0;
    int column;
};

struct ColumnInfo {
    explicit ColumnInfo(int columnIndex) : column(columnIndex) {}
    EditInfo editor;
    int column;
    COLORREF background = kNoColor;
    COLORREF text = kNoColor;
    int sortFlags = 0;
    int sortKind = SortNone;
    CompareCallback compare;
};

struct ItemData {
    explicit ItemData(void* object = nullptr) : rowObject(object) {}
    virtual ~ItemData() = default;
    CellInfo* FindCell(int column) const;

    EditInfo rowEditor;
    std::vector<std::unique_ptr<CellInfo>> cells;
    COLORREF background = kNoColor;
    COLORREF text = kNoColor;
    uint8_t emphasis = 0;
    void* rowObject = nullptr;
};

// The colours a cell is drawn with; kNoColor leaves the view's own.
struct DrawColors {
    COLORREF background = kNoColor;
    COLORREF text = kNoColor;
};

// What the list asks of its screen. Every operation has a harmless answer
// when there is no view.
class IListView {
public:
    virtual ~IListView() = default;
    // Rows or columns were added, removed or reordered.
    virtual void ItemsReset() = 0;
    // Texts or colours of one row changed (redraw it).
    virtual void RowChanged(int row) = 0;
    // Captions, formats, widths or arrows changed.
    virtual void HeaderChanged() = 0;
    virtual void SelectionChanged() = 0;
    // Width that fits a column's texts, and with its caption.
    virtual int MeasureColumn(int column, bool withHeader) = 0;
    // Scrolls the row entirely into view; false for a row not in the list.
    virtual bool EnsureRowVisible(int row) = 0;
    // Label rectangle of a cell in client coordinates.
    virtual CellRect SubItemRect(int row, int column) = 0;
    virtual int ClientWidth() = 0;
    // Positive: the content moves left by dx pixels.
    virtual void ScrollHorizontal(int dx) = 0;
    // Gives the focus to a window of the dialog (the focus window).
    virtual void FocusWindow(HookWindow window) = 0;
};

class CListCtrlEx : public IEndEditTarget {
public:
    using EditorFactory = std::function<std::unique_ptr<ICellEditor>(CellEditorKind kind)>;

    CListCtrlEx();
    ~CListCtrlEx() override;
    CListCtrlEx(const CListCtrlEx&) = delete;
    CListCtrlEx& operator=(const CListCtrlEx&) = delete;

    // ---- screen ----
    void SetView(IListView* view) { view_ = view; }
    IListView* GetView() const { return view_; }
    // The view's own text background and text colours.
    void SetDefaultColors(COLORREF background, COLORREF text);
    COLORREF GetDefaultBackground() const { return defaultBackground_; }
    COLORREF GetDefaultTextColor() const { return defaultText_; }
    void SetExtendedStyle(int style);
    int GetExtendedStyle() const { return extendedStyle_; }
    void SetOwner(void* owner) { owner_ = owner; }
    void* GetOwner() const { return owner_; }

    // ---- rows and row data ----
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    // Index of the new item (a row past the end appends), -1 for a negative row.
    int InsertItem(int row, const std::string& text);
    int InsertItemWithImage(int row, const std::string& text, int image);
    // Column 0 inserts an item (with the image), other columns set the text.
    int SetOrInsertItem(int row, int column, const std::string& text, int image);
    std::string GetItemText(int row, int column) const;
    bool SetItemText(int row, int column, const std::string& text);
    // Appends the suffix unless the text ends with it; column 0 inserts an item.
    int SetItemTextWithSuffix(int row, int column, const std::string& text, const std::string& suffix);
    int GetItemImage(int row) const;
    void SetRowObject(int row, void* object);
    void* GetRowObject(int row) const;
    ItemData* GetItemRowData(int row) const;
    // The row data by position; null outside.
    ItemData* GetRowData(int position) const { return GetItemRowData(position); }
    int FindItemByData(const ItemData* data) const;
    // First row after `start` whose row object is `object`; -1 when none.
    int FindItemByObject(const void* object, int start = -1) const;
    bool DeleteItem(int row);
    bool DeleteAllItems();
    void DeleteSelectedItems();
    // row >= 0: that row; negative: every row.
    void SetSelection(int row, bool select);
    bool IsSelected(int row) const;
    int GetSelectedCount() const;
    void SetSelectionMark(int row) { selectionMark_ = row; }
    int GetSelectionMark() const { return selectionMark_; }
    // Scrolls the row entirely into view.
    bool EnsureVisible(int row);
    // State-image changes (check boxes) are refused, every other change allowed.
    static bool AllowItemStateChange(unsigned changedStateMask) {
        return (changedStateMask & kStateImageMask) == 0;
    }

    // ---- columns, cells and colours ----
    // Index of the new column, -1 for a negative column.
    // A negative width gives the default width.
    int InsertColumn(int column, const std::string& caption, int format = LVCFMT_LEFT, int width = -1);
    bool DeleteColumn(int column);
    int GetColumnCount() const { return static_cast<int>(columns_.size()); }
    std::string GetColumnCaption(int column) const;
    int GetColumnFormat(int column) const;
    bool SetColumnFormat(int column, int format);
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    SortArrow GetSortArrow(int column) const;
    ColumnInfo* GetColumnInfo(int column) const;
    bool DeleteColumnInfo(int column);
    CellInfo* GetCellInfo(int row, int column) const;
    bool SetCellValue(int row, int column, int value);
    int GetCellValue(int row, int column) const;
    bool SetRowColors(int row, COLORREF background, COLORREF text);
    bool SetRowEmphasis(int row, uint8_t flag);
    void SetCellColors(int row, int column, COLORREF background, COLORREF text);
    void SetColumnColors(int column, COLORREF background, COLORREF text);
    bool DeleteAllColumns();
    bool ResetContent();
    // One column, or every column for -1: the wider of the content and the
    // content with caption, at least 10 pixels.
    void AutoSizeColumn(int column = -1);
    // Colours the cell is drawn with (cell, row, column by pairs; then the defaults).
    DrawColors GetDrawColors(int row, int column) const;

    // ---- sorting ----
    void SetColumnSort(int column, int flags, int kind);
    void SetColumnSortCompare(int column, int flags, CompareCallback compare);
    bool SortByColumn(int column, bool toggle);
    // Orders the rows by compare(row object 1, row object 2, parameter), stably.
    bool SortItems(const CompareCallback& compare, int parameter);
    int GetSortColumn() const { return sortColumn_; }
    // A header click.
    void OnColumnClick(int column) { SortByColumn(column, true); }
    // The comparison of two cell texts by a sort kind.
    static int CompareTexts(int kind, const std::string& text1, const std::string& text2);

    // ---- editors ----
    void SetEditorFactory(EditorFactory factory) { factory_ = std::move(factory); }
    // (Re)creates the five editors through the factory, hidden.
    void CreateCellEditors();
    void DestroyCellEditors();
    ICellEditor* GetEditBox() const { return edit_.get(); }
    ICellEditor* GetButtonEditor() const { return button_.get(); }
    ICellEditor* GetDropDownCombo() const { return dropDown_.get(); }
    ICellEditor* GetDropListCombo() const { return dropList_.get(); }
    ICellEditor* GetCheckTextEditor() const { return checkText_.get(); }

    void SetColumnEditor(int column, EditCallback begin, EditCallback end, ICellEditor* editor);
    void SetColumnEditor(int column, ICellEditor* editor) {
        SetColumnEditor(column, nullptr, nullptr, editor);
    }
    void SetCellEditor(int row, int column, EditCallback begin, EditCallback end, ICellEditor* editor);
    void SetCellEditor(int row, int column, ICellEditor* editor) {
        SetCellEditor(row, column, nullptr, nullptr, editor);
    }
    void SetRowEditor(int row, EditCallback begin, EditCallback end, ICellEditor* editor);
    void SetRowEditor(int row, ICellEditor* editor) { SetRowEditor(row, nullptr, nullptr, editor); }
    void SetDefaultEditor(EditCallback begin, EditCallback end, ICellEditor* editor);
    void SetDefaultEditor(ICellEditor* editor) { SetDefaultEditor(nullptr, nullptr, editor); }
    void SetColumnLocked(int column, bool locked);
    void SetRowLocked(int row, bool locked);
    void SetCellLocked(int row, int column, bool locked);
    bool IsColumnLocked(int column) const;
    bool IsRowLocked(int row) const;
    bool IsCellLocked(int row, int column) const;
    void SetFocusWindow(HookWindow window) { focusWindow_ = window; }
    HookWindow GetFocusWindow() const { return focusWindow_; }
    void EnableDeleteKey(bool enable) { deleteKey_ = enable; }
    bool IsDeleteKeyEnabled() const { return deleteKey_; }
    void SetAppendOnTab(bool append) { appendOnTab_ = append; }

    // True when an edit was opened.
    bool BeginEdit(int row, int column);
    void EndEdit(int commit);
    bool IsEditing() const { return currentEditor_ != nullptr && hook_.GetEditor() != nullptr; }
    EditInfo* GetCurrentEditor() const { return currentEditor_; }
    int GetEditRow() const { return editRow_; }
    int GetEditColumn() const { return editColumn_; }
    int GetNavigationRow() const { return navRow_; }
    int GetNavigationColumn() const { return navColumn_; }
    // Scrolls the cell into view; the rectangle's right edge stays 4 pixels
    // inside the client area.
    bool EnsureCellVisible(int row, int column, CellRect* rect);

    // ---- input ----
    // A click or double click on a cell (-1 for none); true when an edit began
    // (the owner is then not told of the click).
    bool OnClick(int row, int column) { return BeginEdit(row, column); }
    // Tab (or Shift+Tab) for the list or one of its editors; true when the
    // key is done, false when it goes on to the dialog's navigation.
    bool OnTabKey(bool backwards);
    // Delete: true when it was taken (the delete-key flag is set).
    bool OnDeleteKey();
    // An entry was picked in one of the combo editors.
    void OnComboSelChange();

    // The end-edit message.
    void SendEndEdit(int commit) override { EndEdit(commit); }

    // Lets a derived list append a row on Tab past the last one.
    virtual bool AppendRow() { return false; }

private:
    struct Row {
        std::vector<std::string> texts;
        std::unique_ptr<ItemData> data;
        bool selected = false;
        int image = -1;
    };
    struct Column {
        std::string caption;
        int format = LVCFMT_LEFT;
        int width = 0;
        SortArrow arrow = SortArrow::None;
    };

    bool ValidRow(int row) const { return row >= 0 && row < GetItemCount(); }
    bool ValidColumn(int column) const { return column >= 0 && column < GetColumnCount(); }
    ColumnInfo& EnsureColumnInfo(int column);
    CellInfo& EnsureCellInfo(int row, int column);
    int SortCompare(const Row& row1, const Row& row2) const;
    void MergeSort(const std::function<int(const Row&, const Row&)>& compare);
    // Before records go: an open edit chosen from them keeps a copy.
    void DetachCurrentEditor(const ItemData* data, const ColumnInfo* column);
    // Clears the record fields that name an editor about to be destroyed.
    void ForgetEditor(const ICellEditor* editor);
    void NotifyReset();
    void NotifyRow(int row);
    void NotifyHeader();

    IListView* view_ = nullptr;
    HookWindow focusWindow_ = nullptr;
    void* owner_ = nullptr;
    bool ending_ = false;      // re-entrancy guard of EndEdit
    unsigned editSerial_ = 0;  // counts the edits opened
    std::vector<Row> rows_;
    std::vector<Column> columns_;
    std::vector<std::unique_ptr<ColumnInfo>> columnInfos_;
    EditInfo* currentEditor_ = nullptr;
    EditInfo defaultEditor_;
    EditInfo detachedEditor_;
    int editRow_ = -1;
    int editColumn_ = -1;
    int navRow_ = -1;
    int navColumn_ = -1;
    COLORREF defaultBackground_ = kNoColor;
    COLORREF defaultText_ = kNoColor;
    int extendedStyle_ = LVS_EX_FULLROWSELECT;
    int selectionMark_ = -1;
    bool deleteKey_ = false;
    int sortColumn_ = -1;
    bool appendOnTab_ = false;
    EditorFactory factory_;
    // Declared before the editors: destroyed after them.
    CMsgHook hook_;
    std::unique_ptr<ICellEditor> edit_;
    std::unique_ptr<ICellEditor> button_;
    std::unique_ptr<ICellEditor> dropDown_;
    std::unique_ptr<ICellEditor> dropList_;
    std::unique_ptr<ICellEditor> checkText_;
};

}  // namespace zem

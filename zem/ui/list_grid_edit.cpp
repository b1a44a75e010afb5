// In-place editing of the grid and the binding of its cells to records.
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <vector>

#include "platform/variant.h"
#include "zem/base/array_helpers.h"
#include "zem/base/text_helpers.h"
#include "zem/model/data_object.h"
#include "zem/ui/list_grid.h"

namespace zem {
namespace {

using vexo::Variant;

// Boolean, floating-point, decimal and date fields are not counted here. The cell adders test
// booleans and floats separately, and a field that no test matches gets a cell without a value.
bool IsIntegerField(int vartype) {
    switch (vartype) {
        case vexo::VT_I1:
        case vexo::VT_I2:
        case vexo::VT_I4:
        case vexo::VT_I8:
        case vexo::VT_UI1:
        case vexo::VT_UI2:
        case vexo::VT_UI4:
        case vexo::VT_UI8:
        case vexo::VT_INT:
        case vexo::VT_UINT:
            return true;
        default:
            return false;
    }
}

// A limit as an integer, saturating at 32 bits.
int LimitToInt(double limit) {
    // The comparisons are negated so that NaN takes the first return instead of reaching the cast,
    // which is undefined for NaN and for values outside int. For example 3e9 gives INT_MAX and 2.9
    // gives 2, as the cast drops the fraction.
    if (!(limit > INT_MIN)) return INT_MIN;
    if (!(limit < INT_MAX)) return INT_MAX;
    return static_cast<int>(limit);
}

bool IsTextField(int vartype) { return vartype == vexo::VT_BSTR || vartype == vexo::VT_LPSTR; }

// Characters a text field holds.
int TextFieldSize(const _datainfo& info) {
    // The size of a VT_BSTR field is halved because its characters take two bytes each: a size of
    // 100 gives 50 characters. A VT_LPSTR size is used as it is.
    return static_cast<int>(info.vartype == vexo::VT_BSTR ? info.size / 2 : info.size);
}

// The record of a new bound cell and its field's description (null when absent).
struct BoundField {
    // Null when there is no source object or it has no record; info is then null too.
    const CDataRecord* values = nullptr;
    const _datainfo* info = nullptr;
};
// A non-null info implies a non-null values, so callers that test info alone may read the field
// straight away. The pointers belong to the source object and are used only while the cell is
// being built.
BoundField FindBoundField(const CDataObject* source, const std::string& field) {
    BoundField found;
    found.values = source ? source->GetRecord() : nullptr;
    found.info = found.values ? found.values->GetFieldInfoByName(field.c_str()) : nullptr;
    return found;
}

// A text cell's maximum length: the given one when it is below the field's size, else that size.
int TextLimit(int maxLength, const _datainfo& info) {
    // With a field size of 50, a given length of 20 stays 20, while 80 or 0 becomes 50. With an
    // unknown size (0 or less) a given length of 20 is kept.
    const int size = TextFieldSize(info);
    return maxLength > 0 && (size <= 0 || maxLength < size) ? maxLength : size;
}

// The types whose value lives in intValue and goes to a record as a 32-bit integer. GridCellFlag
// also uses intValue but is left out because it is written as a boolean.
bool IsIntegerCell(int type) {
    return type == GridCellInt || type == GridCellButton || type == GridCellChoiceIndex ||
           type == GridCellTwoState || type == GridCellTwoStateAlt;
}

// A listed-text cell that shows its none text.
bool ShowsNoneText(const CListGridCell& cell) { return cell.textId > 0 && cell.selection == 0; }

// Converts a local copy, so the record keeps its own type. A value that does not convert reads as
// 0, which the caller cannot tell from a stored 0.
int32_t ReadInt(const CDataRecord* record, const char* name) {
    Variant value = record->GetValue(name);
    if (vexo::Failed(value.ChangeType(vexo::VT_I4))) return 0;
    return value.lVal;
}

double ReadDouble(const CDataRecord* record, const char* name) {
    Variant value = record->GetValue(name);
    if (vexo::Failed(value.ChangeType(vexo::VT_R8))) return 0.0;
    return value.dblVal;
}

// Compared with zero, not with 1, because a variant's true is stored as -1.
bool ReadBool(const CDataRecord* record, const char* name) {
    Variant value = record->GetValue(name);
    if (vexo::Failed(value.ChangeType(vexo::VT_BOOL))) return false;
    return value.boolVal != 0;
}

// Adds a field to the temporary record, or replaces the value of the field of
// that name that an earlier row added.
void PutField(CDataRecord* record, const char* name, const Variant& value) {
    // When several rows carry the same field name, the last one stored decides the value that a
    // calculation sees.
    if (record->FindField(name) > 0)
        record->SetValue(name, value, false);
    else
        record->AddField(name, value, 0, FieldRoleData);
}

// The field's size is fixed when the first row adds it; later rows of the same name only replace
// the text.
void PutText(CDataRecord* record, const char* name, const std::string& text, int maxLength) {
    if (record->FindField(name) > 0) {
        record->SetString(name, text, false);
        return;
    }
    // Room for the text and for what a calculation writes back.
    const size_t size = std::max<size_t>({text.size() + 1, static_cast<size_t>(maxLength) * 4 + 1, 256});
    // A UTF-8 character takes up to four bytes, plus one for the terminator. A 10-byte text with a
    // maximum length of 100 gets max(11, 401, 256) = 401 bytes; with no maximum length it gets
    // 256.
    record->AddTextField(name, text.c_str(), static_cast<int>(size));
}

}  // namespace

// ======================================================================
// Bound cells
// ======================================================================

CDataObject* CListGridRow::BindingRecord() const {
    // The row's record wins over the grid's. A bound list is no single record, so its rows without
    // a record of their own yield null and their new cells start without a stored value.
    if (record) return record;
    if (grid && grid->boundObject && !grid->boundObject->IsList()) return grid->boundObject;
    return nullptr;
}

// Common part of the value cell adders. The field's type, not the type argument, decides the
// cell's type whenever there is a record. A null or empty text means that the record's own text is
// shown.
int CListGridRow::AddBoundValue(CDataObject* source, bool own, const std::string& field,
                                const std::string* text, const std::string& suffix, int decimals,
                                double factor, double minimum, double maximum, int editorKind, int type,
                                int maxLength) {
    auto cell = std::make_unique<CListGridCell>();
    cell->fieldName = field;
    cell->suffix = suffix;
    cell->decimals = decimals;
    cell->factor = factor;
    cell->minimum = minimum;
    cell->maximum = maximum;
    cell->editorKind = editorKind;
    // Stored only for an object given for this one cell, because SaveToRecords prefers ownRecord
    // to the row's target. Other cells must keep following row.record, which can still be set
    // later, for example when a save adds a new record.
    if (own) cell->ownRecord = source;
    const auto [values, info] = FindBoundField(source, field);
    // With no record to ask, the caller's type and length are taken as they are. Numeric cells
    // stay at 0, since a given text goes only into the text value.
    if (!values) {
        cell->type = type;
        cell->maxLength = maxLength;
        if (text && !text->empty()) cell->text = *text;
        return Append(std::move(cell));
    }
    // Each branch sets the type before it reads, so a cell whose value throws still has the right
    // type and is still appended. The numbers of the cells after it therefore do not shift.
    try {
        if (!info) {
            // No such field: an empty text cell.
        } else if (IsIntegerField(info->vartype)) {
            cell->type = GridCellInt;
            cell->intValue = ReadInt(values, field.c_str());
        } else if (info->vartype == vexo::VT_R4 || info->vartype == vexo::VT_R8) {
            cell->type = GridCellDecimal;
            // The cell holds the shown value: 0.25 in the record with factor 100 becomes 25.
            // Limits and calculations work on this scaled number, and only SaveToRecords divides
            // it back.
            cell->decimalValue = ReadDouble(values, field.c_str()) * factor;
        } else if (IsTextField(info->vartype)) {
            cell->maxLength = TextLimit(maxLength, *info);
            if (text && !text->empty()) {
                cell->text = *text;
            } else {
                std::string stored = values->GetString(field.c_str());
                // A factor of 1 skips the scaling so that the text keeps its exact spelling, and a
                // text without a number is shown unscaled.
                if (factor != 0.0 && factor != 1.0 && !SplitValueText(stored).number.empty())
                    stored = ScaleValueText(stored, factor, decimals);
                cell->text = stored;
            }
            // Both branches above have set the text, so it can be dereferenced. The cut counts
            // code points and so cannot split a multi-byte character.
            if (cell->maxLength > 0) CutToCharacters(*cell->text, cell->maxLength);
        } else if (info->vartype == vexo::VT_BOOL) {
            cell->type = GridCellFlag;
            cell->intValue = ReadBool(values, field.c_str()) ? 1 : 0;
        }
    } catch (const std::exception&) {
        // A value that cannot be read leaves the cell empty.
    }
    return Append(std::move(cell));
}

// Reads from the row's record or the grid's bound row but does not store it on the cell, so saving
// goes to whatever record the row has by then.
int CListGridRow::AddBoundValueCell(const std::string& field, const std::string& suffix, int decimals,
                                    double factor, double minimum, double maximum, int editorKind, int type,
                                    int maxLength) {
    return AddBoundValue(BindingRecord(), false, field, nullptr, suffix, decimals, factor, minimum, maximum,
                         editorKind, type, maxLength);
}

// Passing the address of the text lets AddBoundValue tell a given text from none. The text only
// has effect for text fields or when there is no record; numeric and boolean fields still show the
// stored value.
int CListGridRow::AddBoundValueCellWithText(const std::string& field, const std::string& text,
                                            const std::string& suffix, int decimals, double factor,
                                            double minimum, double maximum, int editorKind, int type,
                                            int maxLength) {
    return AddBoundValue(BindingRecord(), false, field, &text, suffix, decimals, factor, minimum, maximum,
                         editorKind, type, maxLength);
}

// The object stays on the cell as its own record and must outlive it, since SaveToRecords writes
// to it and saves it. A null object gives a cell without a record value.
int CListGridRow::AddValueCellForObject(CDataObject* object, const std::string& field,
                                        const std::string& suffix, int decimals, double factor,
                                        double minimum, double maximum, int editorKind, int type,
                                        int maxLength) {
    return AddBoundValue(object, true, field, nullptr, suffix, decimals, factor, minimum, maximum, editorKind,
                         type, maxLength);
}

// The cell is two-state whatever the field's type, with the captions held in text and suffix. An
// integer field keeps its raw number and a boolean becomes 0 or 1; any other field, or none,
// leaves 0.
int CListGridRow::AddBoundCheckCell(const std::string& field, const std::string& first,
                                    const std::string& second, int editorKind) {
    auto cell = std::make_unique<CListGridCell>();
    cell->type = GridCellTwoState;
    cell->fieldName = field;
    cell->text = first;
    cell->suffix = second;
    cell->editorKind = editorKind;
    const auto [values, info] = FindBoundField(BindingRecord(), field);
    try {
        if (info && IsIntegerField(info->vartype))
            cell->intValue = ReadInt(values, field.c_str());
        else if (info && info->vartype == vexo::VT_BOOL)
            cell->intValue = ReadBool(values, field.c_str()) ? 1 : 0;
    } catch (const std::exception&) {
    }
    return Append(std::move(cell));
}

// The field's type decides what is stored: an integer field holds the 0-based index of the choice,
// a text field holds the choice's text. Without a usable field the cell stays a plain text cell.
int CListGridRow::AddBoundChoiceCell(const std::string& field, const CListGridChoices* choices,
                                     int editorKind, const std::string& suffix) {
    auto cell = std::make_unique<CListGridCell>();
    cell->fieldName = field;
    cell->choices = choices;
    cell->editorKind = editorKind;
    cell->suffix = suffix;
    const auto [values, info] = FindBoundField(BindingRecord(), field);
    try {
        if (info && IsIntegerField(info->vartype)) {
            cell->type = GridCellChoiceIndex;
            // intValue is the cell's value and the entry FillChoiceCombo selects; selection is
            // kept equal to it from the start.
            cell->intValue = cell->selection = ReadInt(values, field.c_str());
        } else if (info && IsTextField(info->vartype)) {
            cell->type = GridCellChoiceText;
            cell->text = values->GetString(field.c_str());
            cell->maxLength = TextFieldSize(*info);
        }
    } catch (const std::exception&) {
    }
    // Has to come after the value is read, because the matching choice is looked up by that index
    // or text.
    cell->ApplyChoiceColors();
    return Append(std::move(cell));
}

// selection tells whether the cell shows a real value (1) or its none entry (0), and textId above
// 0 marks a cell that has such an entry. The other editing and saving steps rely on this pair.
int CListGridRow::AddBoundList(const std::string& field, const std::string& text, DBChildren* valueList,
                               const std::string& valueField, int maxLength, int editorKind, bool withNone) {
    auto cell = std::make_unique<CListGridCell>();
    cell->fieldName = field;
    cell->valueList = valueList;
    cell->valueField = valueField;
    cell->editorKind = editorKind;
    cell->maxLength = maxLength;
    if (withNone) cell->textId = kGridNoneTextId;
    const auto [values, info] = FindBoundField(BindingRecord(), field);
    // Without a record the given text is shown, and a cell with a none entry starts as none.
    if (!values) {
        cell->type = GridCellListedText;
        cell->text = text;
        cell->selection = withNone ? 0 : 1;
    } else if (info && IsTextField(info->vartype)) {
        cell->type = GridCellListedText;
        cell->maxLength = TextLimit(maxLength, *info);
        const std::string stored = values->GetString(field.c_str());
        // The two variants give the given text a different rank. With a none entry it only stands
        // in for an empty stored value: stored "A" and text "(none)" shows "A". Without one, a
        // non-empty given text replaces the stored value.
        if (withNone) {
            cell->text = stored.empty() ? text : stored;
            cell->selection = stored.empty() ? 0 : 1;
        } else {
            cell->text = text.empty() ? stored : text;
            cell->selection = 1;
        }
    }
    return Append(std::move(cell));
}

int CListGridRow::AddBoundListCell(const std::string& field, const std::string& text, DBChildren* valueList,
                                   const std::string& valueField, int maxLength, int editorKind) {
    return AddBoundList(field, text, valueList, valueField, maxLength, editorKind, false);
}

int CListGridRow::AddBoundListCellWithNone(const std::string& field, const std::string& text,
                                           DBChildren* valueList, const std::string& valueField,
                                           int maxLength, int editorKind) {
    return AddBoundList(field, text, valueList, valueField, maxLength, editorKind, true);
}

// Call this before adding bound cells: the adders read the record at the moment they are called,
// so cells added earlier keep the values of the previous one.
void CListGridRow::BindToChildRecord() {
    CDataObject* bound = grid ? grid->boundObject : nullptr;
    if (!bound || bound->IsList()) {
        userData.reset();
        return;
    }
    // User data of another class, or none, makes the cast null and leaves the row as it was. The
    // key stays in userData afterwards and is still passed to rowCalculationWithData.
    const auto* key = dynamic_cast<const CChildRecordKey*>(userData.get());
    if (!key || key->childList.empty() || key->intField.empty()) return;
    DBChildren* list = bound->GetChildListByName(key->childList.c_str());
    CDataObject* child = list ? list->FindByIntField(key->intField.c_str(), key->value, 0) : nullptr;
    record = child;
}

// ======================================================================
// Editing steps
// ======================================================================

int CListGrid::OnBeginCellEdit(ICellEditor** editorSlot, int, int column, std::string* text, void* rowObject,
                               CListCtrlEx*, int) {
    // The pointer comes back from the list untyped and may belong to a row that is gone. IndexOf
    // looks it up among the live rows before anything is read through it.
    CListGridRow* row =
        IndexOf(static_cast<CListGridRow*>(rowObject)) ? static_cast<CListGridRow*>(rowObject) : nullptr;
    // List columns count from 0 and cells from 1, so column 0 is cell 1. A column beyond the row's
    // cells gives null and the edit is refused with 0.
    CListGridCell* cell = row ? row->GetCell(column + 1) : nullptr;
    if (!cell || !text) return 0;
    *text = cell->GetEditText();
    ICellEditor* editor = editorSlot ? *editorSlot : nullptr;
    // The text is already filled in here, so a caller without an editor still gets the cell's
    // content.
    if (!editor) return 1;
    switch (cell->editorKind) {
        case GridEditBox:
            editor->SetText(*text);
            break;
        case GridEditCheckText:
        case GridEditExclusive: {
            // An unchecked exclusive cell passes its captions in reverse. With text "On", suffix
            // "Off" and value 0 the editor gets ("Off", "On"), while a plain check cell gets
            // ("On", "Off") for either state.
            const bool swap = cell->editorKind == GridEditExclusive && cell->intValue == 0;
            const std::string first = cell->Text();
            editor->SetCaptions(swap ? cell->suffix : first, swap ? first : cell->suffix);
            editor->SetCheckValue(cell->intValue);
            editor->ClearFocusReturn();
            break;
        }
        case GridEditDropDown:
        case GridEditValueList:
            FillValueCombo(cell, editor, *text);
            break;
        case GridEditChoiceList:
            FillChoiceCombo(cell, editor, *text);
            break;
        case GridEditButton:
            // Clears the pressed state so that OnEndCellEdit reacts only to a press made during
            // this edit.
            editor->SetPressed(0);
            editor->SetButtonCaption(*text);
            editor->ClearFocusReturn();
            break;
        default:
            break;
    }
    return 1;
}

// Takes the edit in a fixed order: editor to text, text to value, limits and calculation, then row
// changes, the refresh and the owner's callback. Returns 0 when nothing was taken or the row was
// deleted, else 1.
int CListGrid::OnEndCellEdit(ICellEditor** editorSlot, int item, int column, std::string* text,
                             void* rowObject, CListCtrlEx*, int commit) {
    CListGridRow* row =
        IndexOf(static_cast<CListGridRow*>(rowObject)) ? static_cast<CListGridRow*>(rowObject) : nullptr;
    CListGridCell* cell = row ? row->GetCell(column + 1) : nullptr;
    if (!cell || !text) return 0;
    // An abandoned edit (Escape) leaves the cell as it was.
    if (commit == 0) return 0;
    // The slot lies in the list's record of the item, which a refresh below
    // frees: read the editor once, here.
    ICellEditor* editor = editorSlot ? *editorSlot : nullptr;

    // Adding, deleting and full refreshing are only noted in the switch. The code after it still
    // uses row and cell, and a deletion frees both.
    bool addRow = false;
    bool deleteRow = false;
    bool refreshAll = false;
    if (editor) {
        switch (cell->editorKind) {
            case GridEditBox:
                *text = editor->GetText();
                break;
            case GridEditDropDown:
                *text = editor->GetText();
                // A typed value is a real value; only the none text itself is none.
                if (cell->type == GridCellListedText && cell->textId > 0)
                    cell->selection = *text == LanguageText(cell->textId) ? 0 : 1;
                break;
            case GridEditChoiceList:
                // For an index cell the text becomes the number of the selected entry, so the
                // third entry gives "2", and SetValueFromText then reads it like typed input.
                cell->selection = editor->GetCurSel();
                if (cell->type == GridCellChoiceIndex)
                    *text = std::to_string(cell->selection);
                else if (cell->type == GridCellChoiceText)
                    *text = editor->GetText();
                break;
            case GridEditValueList:
                cell->selection = editor->GetCurSel();
                *text = editor->GetText();
                break;
            case GridEditCheckText:
            case GridEditExclusive: {
                const int state = editor->GetCheckState();
                // The flag is set only for a real change of state, so confirming the same state
                // does not by itself mark the cell for saving.
                if (state != cell->intValue) {
                    cell->intValue = state;
                    cell->changed = true;
                }
                // Only checking a cell clears the others; unchecking leaves the column with no
                // checked row. The cleared cells are marked changed so that SaveToRecords writes
                // them as well.
                if (cell->editorKind == GridEditExclusive && cell->intValue != 0) {
                    for (int i = 1; i <= GetRowCount(); ++i) {
                        CListGridRow* other = GetRow(i);
                        // The edited row is skipped, and a row too short to have this column gives
                        // null.
                        CListGridCell* peer = other == row ? nullptr : other->GetCell(column + 1);
                        if (!peer || peer->intValue == 0) continue;
                        peer->intValue = 0;
                        peer->changed = true;
                        RefreshRow(i);
                    }
                }
                break;
            }
            case GridEditButton:
                if (editor->GetPressed()) {
                    // An add button (0) turns its own row into a normal one: the button becomes
                    // delete (1), and visibleColumn 0 shows all cells and lets SaveToRecords
                    // include the row. A fresh row from the template is appended later.
                    if (cell->intValue == 0) {
                        cell->intValue = 1;
                        row->visibleColumn = 0;
                        addRow = true;
                    } else if (cell->intValue == 1) {
                        cell->intValue = 0;
                        deleteRow = true;
                    } else if (cell->intValue == 2) {
                        // State 2 copies the row's applyText into cell number applyColumn, counted
                        // from 1, and stays in state 2. An empty text or a missing target cell
                        // makes the press change no value.
                        if (!row->applyText.empty() && row->applyColumn > 0)
                            if (CListGridCell* target = row->GetCell(row->applyColumn))
                                target->SetValueFromText(row->applyText);
                    }
                    cell->changed = true;
                    refreshAll = true;
                }
                break;
            default:
                break;
        }
    }

    // When the value did not change, the list item gets the cell's own formatting back in place of
    // the edited text. Limits, calculations, row changes and cellChanged are all skipped.
    if (!cell->SetValueFromText(*text)) {
        *text = cell->GetDisplayText();
        if (list_) list_->SetItemText(item, column, *text);
        return 1;
    }

    // Runs before a row is added or deleted, since it needs the edited row alive and would
    // otherwise include the new row in the calculation.
    const int refresh = ApplyCellChange(row, cell);
    *text = cell->GetDisplayText();
    // The edited item is updated even if no refresh follows, as for a cell without a field name.
    // The list may be null; the value steps work without it.
    if (list_) {
        list_->SetItemText(item, column, *text);
        SetCellColors(item, column, *cell);
    }
    int result = 1;
    if (addRow) {
        AddRowFromTemplate(nullptr);
        // The list position moves to the next item: pressing add on item 2 leaves item 3 visible
        // and marked, and cellChanged receives 3 too.
        ++item;
    } else if (deleteRow) {
        // Items count from 0 and rows from 1, hence the + 1. The list itself is left alone because
        // a button press always sets refreshAll, which refills it just below.
        DeleteRow(item + 1, false);  // frees row and cell
        cell = nullptr;
        row = nullptr;
        result = 0;
        text->clear();
    }
    // A full refresh covers a row refresh, so at most one of the two runs.
    if (refreshAll || refresh == 1) {
        RefreshAll();
        if (list_) {
            list_->EnsureVisible(item);
            list_->SetSelectionMark(item);
        }
    } else if (refresh == 2) {
        RefreshRow(item + 1);
    }
    // Comes last because the callback may change the grid's rows; nothing after it touches row or
    // cell. After a deletion the item is the position where the deleted row stood.
    if (cellChanged) cellChanged(userValue, item, column);
    return result;
}

// ======================================================================
// Limits, calculation and records
// ======================================================================

int CListGrid::ApplyCellChange(CListGridRow* row, CListGridCell* cell) {
    if (!row || !cell) return 0;
    // With no bound object and no record on the row there is nothing to calculate for, and the
    // limits are not applied either.
    if (!boundObject && !row->record) return 0;

    if (cell->type == GridCellInt) {
        // A value of 15 with limits 1 and 10 becomes 10. Limits of 0 and 0 are real limits and pin
        // the value to 0, unlike a maxLength of 0, which means no limit.
        int limited = cell->intValue;
        if (cell->intValue < cell->minimum)
            limited = LimitToInt(cell->minimum);
        else if (cell->intValue > cell->maximum)
            limited = LimitToInt(cell->maximum);
        if (limited != cell->intValue) {
            cell->intValue = limited;
            cell->changed = true;
        }
    } else if (cell->type == GridCellDecimal) {
        // The limits are in shown units, because decimalValue already includes the factor.
        double limited = cell->decimalValue;
        if (cell->decimalValue < cell->minimum)
            limited = cell->minimum;
        else if (cell->decimalValue > cell->maximum)
            limited = cell->maximum;
        if (limited != cell->decimalValue) {
            cell->decimalValue = limited;
            cell->changed = true;
        }
    }
    // A cell without a field name gets its limits, but has no name to hand to a calculation.
    if (cell->fieldName.empty()) return 0;

    const std::string field = cell->fieldName;
    const bool boundList = boundObject && boundObject->IsList();
    // Rows of a bound list are separate records, so only the edited one is calculated. Otherwise
    // the rows are fields of one record: with price, quantity and total on three rows,
    // rowCalculation needs all three together. A row's own callback or rowCalculationWithData also
    // narrows this to the edited row.
    const bool oneRow = boundList || rowCalculationWithData || row->calculate;
    std::vector<CListGridRow*> rows;
    if (oneRow) {
        rows.push_back(row);
    } else if (rowCalculation) {
        for (const auto& each : rows_)
            if (!each->calculate) rows.push_back(each.get());
    }

    // Calculations work on this scratch object, so the database records stay untouched until
    // SaveToRecords. It must live until the rows have been loaded back.
    CDataObject temporary(nullptr, nullptr);
    for (CListGridRow* each : rows) StoreRowInRecord(&temporary, each);
    // The row's own callback replaces the grid's. Without one, rowCalculation is preferred to
    // rowCalculationWithData, except for a bound list, where only the latter is called.
    if (row->calculate) {
        row->calculate(&temporary, field.c_str());
    } else if (!boundList) {
        if (rowCalculation)
            rowCalculation(&temporary, field.c_str());
        else if (rowCalculationWithData)
            rowCalculationWithData(&temporary, field.c_str(), row->userData.get());
    } else if (rowCalculationWithData) {
        rowCalculationWithData(&temporary, field.c_str(), row->userData.get());
    }
    for (CListGridRow* each : rows) LoadRowFromRecord(&temporary, each);
    // A calculation over a shared record can change any row, so the whole list is refreshed (1);
    // in a bound list only the edited row was loaded back (2).
    return boundList ? 2 : 1;
}

// Values are stored as shown, with the factor still applied. A cell in its none state is stored as
// an empty string, so a calculation sees no value instead of the language text.
void CListGrid::StoreRowInRecord(CDataObject* object, CListGridRow* row) {
    CDataRecord* record = object ? object->GetRecord() : nullptr;
    if (!record || !row) return;
    for (int n = 1; n <= row->GetCellCount(); ++n) {
        const CListGridCell& cell = *row->GetCell(n);
        if (cell.fieldName.empty()) continue;
        const char* name = cell.fieldName.c_str();
        // The try is inside the loop so that one field that fails does not keep the rest of the
        // row out of the record.
        try {
            if (IsIntegerCell(cell.type))
                PutField(record, name, Variant(static_cast<int32_t>(cell.intValue)));
            else if (cell.type == GridCellDecimal)
                PutField(record, name, Variant(cell.decimalValue));
            else if (cell.type == GridCellFlag)
                PutField(record, name, Variant::Bool(cell.intValue != 0));
            else if (cell.type == GridCellText || cell.type == GridCellChoiceText)
                PutText(record, name, cell.Text(), cell.maxLength);
            else if (cell.type == GridCellListedText)
                PutText(record, name, ShowsNoneText(cell) ? std::string() : cell.Text(), cell.maxLength);
        } catch (const std::exception&) {
            // A field of another type that the value does not convert to keeps its value.
        }
    }
}

void CListGrid::LoadRowFromRecord(CDataObject* object, CListGridRow* row) {
    const CDataRecord* record = object ? object->GetRecord() : nullptr;
    if (!record || !row) return;
    for (int n = 1; n <= row->GetCellCount(); ++n) {
        CListGridCell& cell = *row->GetCell(n);
        // Cells whose field is not in the record keep their value and their changed flag.
        if (cell.fieldName.empty() || record->FindField(cell.fieldName.c_str()) <= 0) continue;
        const char* name = cell.fieldName.c_str();
        try {
            if (cell.type == GridCellText || cell.type == GridCellChoiceText ||
                cell.type == GridCellListedText) {
                cell.text = record->GetString(name);
                if (cell.type == GridCellChoiceText && cell.choices) {
                    // A calculated text that matches no choice keeps the cell's present colours.
                    if (const CListGridChoice* choice = FindChoiceByText(cell.choices, *cell.text)) {
                        cell.textColor = choice->textColor;
                        cell.backgroundColor = choice->backgroundColor;
                    }
                }
                if (cell.type == GridCellListedText && cell.textId > 0) {
                    // Keeps selection in step with the calculated text. A real value that became
                    // empty turns into none and shows the language text; a none cell that received
                    // a value becomes a real one; a none cell that is still empty gets its text
                    // again.
                    if (cell.selection != 0 && cell.text->empty()) {
                        cell.selection = 0;
                        cell.text = LanguageText(cell.textId);
                    } else if (cell.selection == 0) {
                        if (cell.text->empty())
                            cell.text = LanguageText(cell.textId);
                        else
                            cell.selection = 1;
                    }
                }
            } else if (IsIntegerCell(cell.type)) {
                cell.intValue = ReadInt(record, name);
            } else if (cell.type == GridCellDecimal) {
                // No factor here: the temporary record was filled with shown values, and
                // multiplying again would scale them twice.
                cell.decimalValue = ReadDouble(record, name);
            } else if (cell.type == GridCellFlag) {
                cell.intValue = ReadBool(record, name) ? 1 : 0;
            }
        } catch (const std::exception&) {
            // Skips the line below, so a cell that could not be read is not marked as changed.
            continue;
        }
        // Set without comparing old and new, so after a calculation each loaded cell is written at
        // the next save.
        cell.changed = true;
    }
}

void CListGrid::FillChoiceCombo(CListGridCell* cell, ICellEditor* combo, const std::string& text) {
    if (!cell || !combo) return;
    combo->ResetContent();
    // Start value for index cells. A text cell replaces it when an entry equals the text: with
    // choices A, B, C and text "B" the match at i = 2 selects entry 1.
    int selection = cell->intValue;
    for (int i = 1; i <= CListGridChoices::GetCount(cell->choices); ++i) {
        const CListGridChoice* choice = cell->choices->GetAt(i);
        // A null choice still adds an empty entry. Skipping it would shift the later entries, and
        // the combo position would no longer equal the choice index.
        const std::string entry = choice ? choice->text : std::string();
        combo->AddString(entry);
        if (cell->type == GridCellChoiceText && entry == text) selection = i - 1;
    }
    combo->SetCurSel(selection);
    combo->SetText(text);
}

void CListGrid::FillValueCombo(CListGridCell* cell, ICellEditor* combo, const std::string& text) {
    if (!cell || !combo) return;
    // Listed-text cells take their entries from valueList and valueField. Other cells offer the
    // values their own field has in the sibling records: those in the list that owns the row's
    // record, or in the grid's bound list.
    DBChildren* source = nullptr;
    std::string field = cell->fieldName;
    if (cell->type == GridCellListedText) {
        source = cell->valueList;
        field = cell->valueField;
    } else if (cell->row && cell->row->record) {
        source = cell->row->record->GetOwningList();
    } else if (boundObject) {
        source = boundObject->IsList() ? static_cast<DBChildren*>(boundObject) : boundObject->GetOwningList();
    }

    combo->ResetContent();
    int match = -1;
    // The none entry goes in first, outside the sorting, and is offered even when there is no
    // source list.
    if (cell->textId > 0) {
        const std::string none = LanguageText(cell->textId);
        const int index = combo->AddString(none);
        if (none == text) match = index;
    }
    if (source && !field.empty()) {
        source->Load(false, 0, true, false);
        std::vector<std::string> values;
        for (int i = 1; i <= source->GetCount(); ++i) {
            const CDataObject* entry = source->GetItem(i);
            if (entry) values.push_back(CDataRecord::GetString(entry->GetRecord(), field.c_str()));
        }
        // Sorting puts equal values next to each other, so comparing with the previous one removes
        // duplicates. The values "b", "a", "" and "b" give the entries "a" and "b".
        SortStringArray(values.data(), static_cast<int>(values.size()));
        const std::string* previous = nullptr;
        for (const std::string& value : values) {
            if (value.empty() || (previous && *previous == value)) continue;
            previous = &value;
            // The index returned by the combo is used because empty and repeated values are
            // skipped and a none entry may come first, so the loop position would not fit.
            const int index = combo->AddString(value);
            if (value == text) match = index;
        }
    }
    // The text is set even without a match, so a typed value that is not in the list stays
    // visible; a selection is made only for a real entry.
    combo->SetText(text);
    if (match >= 0) combo->SetCurSel(match);
}

// ======================================================================
// Saving
// ======================================================================

bool CListGrid::SaveRecord(CDataObject* record, bool withChildLists) {
    // A record without a database stores nothing: not a success.
    return record && record->GetDatabase() && record->Save(withChildLists, true);
}

bool CListGrid::SaveToRecords(bool writeOnly) {
    bool ok = true;
    // At most one of boundList and boundRow is set. With a list each row has a record of its own;
    // with a bound row the rows without a record share it.
    DBChildren* boundList =
        boundObject && boundObject->IsList() ? static_cast<DBChildren*>(boundObject) : nullptr;
    CDataObject* boundRow = boundObject && !boundObject->IsList() ? boundObject : nullptr;

    for (const auto& rowPointer : rows_) {
        CListGridRow& row = *rowPointer;
        if (row.visibleColumn != 0) continue;  // rows limited to one column (the add row)
        CDataObject* target = row.record;
        bool ownTarget = target != nullptr;
        if (!target && boundList) {
            // Only a bound list can supply a record for a row that has none. If it cannot, this
            // row is reported as failed and the loop goes on with the next.
            target = boundList->AddNew();
            if (!target) {
                ok = false;
                continue;
            }
            // The row now edits the new record: a second save updates it.
            row.record = target;
            ownTarget = true;
        } else if (!target) {
            // The shared record is not marked as the row's own, so it is saved once after the loop
            // instead of once per row.
            target = boundRow;
        }
        if (!target) continue;

        for (int n = 1; n <= row.GetCellCount(); ++n) {
            CListGridCell& cell = *row.GetCell(n);
            if (!cell.IsBoundAndChanged()) continue;
            // A cell's own record takes precedence over the row's target, so one row can write to
            // several records.
            CDataObject* object = cell.ownRecord ? cell.ownRecord : target;
            CDataRecord* record = object->GetRecord();
            const char* name = cell.fieldName.c_str();
            // A missing field counts as a failure, but the row's other cells are still written.
            if (!record || record->FindField(name) <= 0) {
                ok = false;
                continue;
            }
            try {
                if (IsIntegerCell(cell.type)) {
                    record->SetValue(name, Variant(static_cast<int32_t>(cell.intValue)), false);
                } else if (cell.type == GridCellDecimal) {
                    // Turns the shown value back into the record's: 25 with factor 100 is written
                    // as 0.25. A factor of 0 is treated as 1 to avoid dividing by zero.
                    const double factor = cell.factor != 0.0 ? cell.factor : 1.0;
                    record->SetValue(name, Variant(cell.decimalValue / factor), false);
                } else if (cell.type == GridCellFlag) {
                    record->SetValue(name, Variant::Bool(cell.intValue != 0), false);
                } else if (cell.type == GridCellListedText) {
                    // The none text is only for display and is written as an empty string, which
                    // AddBoundList reads back as none.
                    const std::string value =
                        ShowsNoneText(cell) && !cell.Text().empty() ? std::string() : cell.Text();
                    record->SetValue(name, Variant(value), false);
                    // Typed values become entries of the value list.
                    if (cell.editorKind == GridEditDropDown && cell.valueList && !value.empty() &&
                        !cell.valueList->FindByTextField(cell.valueField.c_str(), value.c_str())) {
                        CDataObject* entry = cell.valueList->AddNew();
                        if (entry) entry->GetRecord()->SetString(cell.valueField.c_str(), value, false);
                        ok = SaveRecord(entry, true) && ok;
                    }
                } else if (cell.type == GridCellText || cell.type == GridCellChoiceText) {
                    // Takes out the factor that AddBoundValue applied to the stored text, so the
                    // record keeps its own unit.
                    record->SetString(name, DivideValueText(cell.Text(), cell.factor), false);
                }
            } catch (const std::exception&) {
                ok = false;
            }
            // SaveRecord stands before "&& ok" so that it runs even after an earlier failure; the
            // other order would skip it. Child lists are not saved with a cell's own record.
            if (cell.ownRecord && !writeOnly) ok = SaveRecord(cell.ownRecord, false) && ok;
        }
        // Saves the row's record once all its cells are written, whether or not one of them had
        // changed.
        if (!writeOnly && ownTarget) ok = SaveRecord(target, true) && ok;
    }
    // Comes after the loop because several rows may each have written a field of this record.
    if (!writeOnly && boundRow) ok = SaveRecord(boundRow, true) && ok;

    for (int i = 1; i <= deletedRecords.GetCount(); ++i) {
        CDataObject* record = deletedRecords.GetAt(i);
        if (!record) continue;
        // Read before Delete, so the record is not used after its deletion. A record without a
        // database counts as a failure, as it does in SaveRecord.
        const bool stored = record->GetDatabase() != nullptr;
        if (record->Delete(true) == 0 || !stored) ok = false;
    }
    // The queue is emptied whatever the outcome, so a failed deletion is reported by this call and
    // not tried again by the next.
    deletedRecords.RemoveAll();
    return ok;
}

}  // namespace zem

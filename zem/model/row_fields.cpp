/*
 * Reads and writes row fields by name, turning a missing row, record, name or field into an empty
 * optional or false. The overloads that take a row fetch its record and forward to the record
 * versions; numeric reads share one conversion step. The typed setters wrap their value in a
 * Variant and go through SetValue, so they fail alike.
 */
#include "zem/model/row_fields.h"

#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem::rowfield {

namespace {

using vexo::Variant;

CDataRecord* RecordOf(const CDataObject* row) { return row ? row->GetRecord() : nullptr; }

// The field's index; 0 for a missing record, name or field.
int IndexOf(const CDataRecord* record, const char* name) {
    // Real fields count from 1, which leaves 0 free to mean "not found"; callers test for it
    // before using the index.
    return record && name && *name ? record->FindField(name) : 0;
}

// The field's value converted to the type; nothing for a missing field or an
// empty value, or one that does not convert.
std::optional<Variant> Converted(const CDataRecord* record, const char* name, vexo::VARTYPE type) {
    const int index = IndexOf(record, name);
    if (!index) return std::nullopt;
    Variant value = record->GetValueAt(index);
    // Empty and null are tested before the conversion, so an unset field is reported as missing
    // and not as a number.
    if (value.vt == vexo::VT_EMPTY || value.vt == vexo::VT_NULL || vexo::Failed(value.ChangeType(type)))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<int32_t> Int(const CDataRecord* record, const char* name) {
    const std::optional<Variant> value = Converted(record, name, vexo::VT_I4);
    return value ? std::optional<int32_t>(value->lVal) : std::nullopt;
}

std::optional<int32_t> Int(const CDataObject* row, const char* name) { return Int(RecordOf(row), name); }

std::optional<double> Double(const CDataRecord* record, const char* name) {
    const std::optional<Variant> value = Converted(record, name, vexo::VT_R8);
    return value ? std::optional<double>(value->dblVal) : std::nullopt;
}

std::optional<double> Double(const CDataObject* row, const char* name) { return Double(RecordOf(row), name); }

// Has no test for an empty value, unlike the numeric getters: a field that exists yields a string
// even when nothing is stored in it.
std::optional<std::string> Text(const CDataRecord* record, const char* name) {
    const int index = IndexOf(record, name);
    if (!index) return std::nullopt;
    return record->GetStringAt(index);
}

std::optional<std::string> Text(const CDataObject* row, const char* name) {
    return Text(RecordOf(row), name);
}

bool SetValue(CDataObject* row, const char* name, const Variant& value) {
    CDataRecord* record = RecordOf(row);
    const int index = IndexOf(record, name);
    if (!index) return false;
    // May throw vexo::ComError when the value does not fit the field; true is returned only after
    // the write went through.
    record->SetValueAt(index, value, false);
    return true;
}

bool SetInt(CDataObject* row, const char* name, int32_t value) { return SetValue(row, name, Variant(value)); }

bool SetDouble(CDataObject* row, const char* name, double value) {
    return SetValue(row, name, Variant(value));
}

bool SetFlag(CDataObject* row, const char* name, bool value) {
    return SetValue(row, name, Variant::Bool(value));
}

bool SetText(CDataObject* row, const char* name, const std::string& text) {
    return SetValue(row, name, Variant(std::string_view(text)));
}

bool TrySetValue(CDataObject* row, const char* name, const Variant& value) {
    // Only vexo::ComError becomes false; other exceptions still reach the caller. False therefore
    // covers both a missing field and a refused value.
    try {
        return SetValue(row, name, value);
    } catch (const vexo::ComError&) {
        return false;
    }
}

}  // namespace zem::rowfield

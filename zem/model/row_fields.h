// Tolerant typed access to the fields of a row, by name. Every getter and
// setter answers "missing" the same way: no row (null, or a row without a
// record), no name, no field of that name, or, for a getter, a value that is
// empty or does not convert to the type asked for. A getter then answers
// nothing; a setter writes nothing and answers false.
//
// Setters mark the record modified, as CDataRecord::SetValue does. A value
// that the field's type cannot hold (an overflow, text into a binary field)
// raises the record's vexo::ComError with the field unchanged; TrySetValue
// answers false for it instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/variant.h"

namespace zem {

class CDataObject;
class CDataRecord;

namespace rowfield {

// The field as a 32-bit integer (numbers, booleans and numeric texts convert).
std::optional<int32_t> Int(const CDataRecord* record, const char* name);
std::optional<int32_t> Int(const CDataObject* row, const char* name);
// The field as a double.
std::optional<double> Double(const CDataRecord* record, const char* name);
std::optional<double> Double(const CDataObject* row, const char* name);
// The field's text as CDataRecord::GetString gives it (a text field's UTF-8
// text; any field that exists has one).
std::optional<std::string> Text(const CDataRecord* record, const char* name);
std::optional<std::string> Text(const CDataObject* row, const char* name);

bool SetValue(CDataObject* row, const char* name, const vexo::Variant& value);
bool SetInt(CDataObject* row, const char* name, int32_t value);
bool SetDouble(CDataObject* row, const char* name, double value);
bool SetFlag(CDataObject* row, const char* name, bool value);
bool SetText(CDataObject* row, const char* name, const std::string& text);
// As SetValue; false also when the field's type cannot hold the value.
bool TrySetValue(CDataObject* row, const char* name, const vexo::Variant& value);

}  // namespace rowfield

}  // namespace zem

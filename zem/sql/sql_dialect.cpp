// Names, text literals and expressions in the dialect of each engine, and the
// record reads shared by the statement builders.
#include "zem/sql/sql_dialect.h"

#include "platform/variant.h"
#include "zem/base/text_helpers.h"

namespace zem {

namespace {

// Doubles the closing quote character so that it does not end the name or literal early: a]b
// becomes a]]b. The two extra bytes reserved are only a guess; the string grows when more are
// needed.
std::string Doubled(const std::string& text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    return out;
}

}  // namespace

std::string CSqlDialect::QuoteIdentifier(const char* name) const {
    // A null name is treated as empty text, so a field that RecordNameOfKind cannot find gives
    // "[]" in bracket quoting.
    const std::string text = name ? name : "";
    switch (engine_) {
        case sqlengine::kAccess:
            return "[" + Doubled(text, ']') + "]";
        case sqlengine::kSqlite:
        case sqlengine::kSqliteMemory:
            // SQLite ends a bracketed name at the first "]" whatever follows; its
            // double-quoted form can hold any character.
            if (text.find(']') == std::string::npos) return "[" + text + "]";
            // For example a]b becomes "a]b"; here only double quotes inside the name are doubled.
            return "\"" + Doubled(text, '"') + "\"";
        case sqlengine::kMySql:
            return "`" + Doubled(text, '`') + "`";
        default:
            return text;
    }
}

std::string CSqlDialect::QuoteText(const std::string& value) const {
    switch (engine_) {
        case sqlengine::kAccess:
            return "\"" + Doubled(value, '"') + "\"";
        case sqlengine::kSqlite:
        case sqlengine::kSqliteMemory:
            // The text it's becomes 'it''s'.
            return "'" + Doubled(value, '\'') + "'";
        default:
            return value;
    }
}

std::string CSqlDialect::TranslateExpression(const std::string& expression) const {
    std::string out = expression;
    switch (engine_) {
        case sqlengine::kAccess:
            // The spaces are part of the match: "a % b" is translated, "a%b" stays as it is.
            ReplaceAllStd(out, " % ", " mod ");
            break;
        case sqlengine::kSqlite:
        case sqlengine::kSqliteMemory:
            ReplaceAllStd(out, " mod ", " % ");
            ReplaceAllStd(out, "INT(", "abs(");
            break;
        default:
            break;
    }
    return out;
}

// ---- record reads ----

int32_t RecordIntValueAt(const CDataRecord* record, int32_t index) {
    // Valid indexes start at 1, so a lookup that yields 0 reads as value 0.
    if (!record || index < 1 || index > record->GetFieldCount()) return 0;
    vexo::Variant value = record->GetValueAt(index);
    // An unset value is 0 before any conversion is tried. Callers cannot tell it from a stored 0,
    // which is why the select builders test for values above 0.
    if (value.vt == vexo::VT_EMPTY) return 0;
    value.ChangeTypeOrThrow(vexo::VT_I4);
    return value.lVal;
}

int32_t RecordIntValueOfKind(const CDataRecord* record, int role) {
    return record ? RecordIntValueAt(record, record->GetIndexOfKind(role)) : 0;
}

int32_t RecordIntValue(const CDataRecord* record, const char* name) {
    return record ? RecordIntValueAt(record, record->FindField(name)) : 0;
}

const char* RecordNameOfKind(const CDataRecord* record, int role) {
    if (!record) return nullptr;
    const _datainfo* info = record->GetFieldInfo(record->GetIndexOfKind(role));
    // The pointer leads into the record's field info and is not a copy, so it must not be kept
    // longer than that info lives.
    return info ? info->name : nullptr;
}

}  // namespace zem

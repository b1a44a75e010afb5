// One comparison of a WHERE clause from a record field and its current value.
#include <charconv>
#include <cmath>

#include "platform/variant.h"
#include "zem/sql/sql_dialect.h"

namespace zem {

namespace {

using namespace vexo;

// Shortest text that reads back as the same double; empty for values that
// have no SQL literal (infinities, NaN).
std::string NumberLiteral(double value) {
    // Infinities and NaN are stopped here because to_chars would write them as words such as
    // "inf".
    if (!std::isfinite(value)) return std::string();
    char text[32];
    // The shortest form of a double needs at most 24 characters, so 32 always suffice and the
    // error code is not checked. No terminator is written, hence the length from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string CSqlDialect::ConditionLiteral(const std::string& text, bool wildcard) const {
    if (!IsBracketEngine()) return std::string();
    const char* mark = wildcard ? "%" : "";
    // The marks have to stand inside the quotes, so the quoted text is taken apart and joined
    // again: 'ab' becomes '%ab%', and an empty text with wildcard gives '%%'.
    const std::string quoted = QuoteText(text);  // quote, doubled inner quotes, quote
    return quoted.substr(0, 1) + mark + quoted.substr(1, quoted.size() - 2) + mark +
           quoted.substr(quoted.size() - 1);
}

std::string CSqlDialect::BuildFieldCondition(const CDataRecord* record, int32_t index, bool wildcard) const {
    // A null record and an index without a field both give an empty condition.
    const _datainfo* info = record ? record->GetFieldInfo(index) : nullptr;
    if (!info) return std::string();
    const bool text = info->vartype == VT_BSTR || info->vartype == VT_LPSTR;
    std::string condition = QuoteIdentifier(info->name) + (text ? " like " : " = ");
    // The conversions below change this local value; one that fails leaves the method by
    // exception.
    Variant value = record->GetValueAt(index);
    switch (info->vartype) {
        case VT_I2:
        case VT_I4:
        case VT_I1:
        case VT_INT:
            value.ChangeTypeOrThrow(VT_I4);
            condition += std::to_string(value.lVal);
            break;
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
            // Unsigned types have their own branch because 4294967295 would not fit the signed
            // 32-bit value used above.
            value.ChangeTypeOrThrow(VT_UI4);
            condition += std::to_string(value.ulVal);
            break;
        case VT_I8:
            value.ChangeTypeOrThrow(VT_I8);
            condition += std::to_string(value.llVal);
            break;
        case VT_UI8:
            value.ChangeTypeOrThrow(VT_UI8);
            condition += std::to_string(value.ullVal);
            break;
        case VT_R4:
            // The column holds the single's value widened to a double.
            value.ChangeTypeOrThrow(VT_R4);
            // Formatting the float itself would give 0.1 for a stored 0.1f, which differs from the
            // widened 0.10000000149011612 and would not match with "=".
            condition += NumberLiteral(static_cast<double>(value.fltVal));
            break;
        case VT_R8:
        case VT_DATE:
        case VT_DECIMAL:
            value.ChangeTypeOrThrow(VT_R8);
            // A date is compared as its plain number, not as a date text.
            condition += NumberLiteral(value.dblVal);
            break;
        case VT_BOOL:
            value.ChangeTypeOrThrow(VT_BOOL);
            condition += value.boolVal ? "1" : "0";
            break;
        case VT_BSTR:
            if (info->size >= 512) break;
            [[fallthrough]];
        case VT_LPSTR:
            value.ChangeTypeOrThrow(VT_BSTR);
            condition += ConditionLiteral(value.ToUtf8(), wildcard);
            break;
        default:
            break;
    }
    return condition;
}

}  // namespace zem

// Values of a CDataRecord: Variant conversion per field type, strings, blobs,
// pointers and the text form of the text-file format and the row transfer.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/debug_sink.h"
#include "platform/encoding.h"
#include "zem/base/base64.h"
#include "zem/base/hex_text.h"
#include "zem/base/text_helpers.h"
#include "zem/db/data_record.h"

namespace zem {

using namespace vexo;

namespace {

bool IsTextType(int t) { return t == VT_LPSTR || t == VT_BSTR; }

// Types that VariantToField stores; a field of any other type is stored as zeros.
bool HasStoreForm(int t) {
    switch (t) {
        case VT_EMPTY:
        case VT_I2:
        case VT_I4:
        case VT_I1:
        case VT_INT:
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_BLOB_OBJECT:
        case VT_BOOL:
        case VT_DECIMAL:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
        case VT_LPSTR:
            return true;
        default:
            return false;
    }
}

// The value converted to the type; raises ComError when it cannot be.
Variant Converted(const Variant& value, VARTYPE type) {
    Variant result;
    ThrowIfFailed(VariantChangeType(&result, &value, 0, type));
    return result;
}

// Length of a UTF-8 prefix of at most max bytes that ends on a character boundary.
size_t Utf8Prefix(const char* text, size_t length, size_t max) {
    if (length <= max) return length;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Length of a UTF-16 prefix of at most max units that does not split a surrogate pair.
size_t Utf16Prefix(const char16_t* text, size_t length, size_t max) {
    if (length <= max) return length;
    size_t n = max;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return n;
}

size_t BoundedLength(const uint8_t* bytes, size_t max) {
    const void* zero = std::memchr(bytes, 0, max);
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : max;
}

std::u16string ZeroTerminatedWide(const char16_t* text) {
    std::u16string out;
    if (text)
        for (; *text; ++text) out.push_back(*text);
    return out;
}

std::u16string StoredWideText(const uint8_t* field, uint32_t size) {
    std::u16string text;
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        char16_t c;
        std::memcpy(&c, field + i, 2);
        if (!c) break;
        text.push_back(c);
    }
    return text;
}

// printf's "%.Nf" in the "C" locale.
std::string FixedText(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

// Blanks, a sign and digits within the first length bytes: the digits' value,
// saturated at limit, and whether a minus came first.
uint64_t LeadingMagnitude(const char* text, int length, uint64_t limit, bool* negative) {
    int i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    *negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) *negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return value;
}

// atoi within the first length bytes; saturates at the 32-bit range.
int32_t LeadingInteger(const char* text, int length) {
    bool negative = false;
    const uint64_t value = LeadingMagnitude(text, length, uint64_t{INT32_MAX} + 1, &negative);
    if (negative) return static_cast<int32_t>(-static_cast<int64_t>(value));
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// The same for 64-bit fields, so that their own text form reads back whole:
// signed saturates at the 64-bit range, unsigned at its largest value (a minus
// wraps, as strtoull does).
int64_t LeadingInteger64(const char* text, int length) {
    bool negative = false;
    const uint64_t value = LeadingMagnitude(text, length, uint64_t{INT64_MAX} + 1, &negative);
    if (negative) return value > uint64_t{INT64_MAX} ? INT64_MIN : -static_cast<int64_t>(value);
    return value > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(value);
}

uint64_t LeadingUnsigned64(const char* text, int length) {
    bool negative = false;
    const uint64_t value = LeadingMagnitude(text, length, UINT64_MAX, &negative);
    return negative ? 0 - value : value;
}

void FreeBlobBytes(DBBlob* blob) {
    delete[] blob->bytes;
    blob->bytes = nullptr;
    blob->count = 0;
}

}  // namespace

// ======================================================================
// Writing a value into a field
// ======================================================================

void CDataRecord::VariantToField(const Variant& input, uint8_t* field, int type, uint32_t size) {
    if (!field) return;
    if (!IsTextType(type) && input.vt == VT_NULL) {
        std::memset(field, 0, size);
        return;
    }
    if (size == 0) return;

    // A whole number or a real into a field of its own kind cannot fail: the
    // bytes are written at once, as the conversions below would write them.
    const auto direct = [&](const void* data, size_t n) {
        std::memset(field, 0, size);
        std::memcpy(field, data, n < size ? n : size);
    };
    if (input.vt == VT_I4 && (type == VT_I4 || type == VT_INT || type == VT_I2 || type == VT_I1)) {
        direct(&input.lVal, sizeof input.lVal);
        return;
    }
    if (input.vt == VT_R8 && type == VT_R8) {
        direct(&input.dblVal, sizeof input.dblVal);
        return;
    }
    if (input.vt == VT_UI4 && type == VT_UI4) {
        direct(&input.ulVal, sizeof input.ulVal);
        return;
    }
    if (input.vt == VT_I4 && type == VT_BOOL) {
        const uint8_t flag = input.lVal != 0 ? 1 : 0;
        direct(&flag, 1);
        return;
    }

    Variant value(input);
    if (value.vt != type && value.vt != VT_EMPTY && value.vt != VT_I4 && type != VT_DATE) {
        if ((type == VT_UI8 || type == VT_I8) && value.vt == VT_INT) {
            value = Variant::OfType(static_cast<VARTYPE>(type), value.lVal);
        } else if (value.vt != VT_LPSTR && value.vt != VT_BSTR && value.vt != VT_BLOB_OBJECT &&
                   type != VT_BLOB_OBJECT) {
            if (value.vt == VT_NULL)
                value.Clear();
            else if (!IsTextType(type) && HasStoreForm(type) && type != VT_DISPATCH)
                value.ChangeTypeOrThrow(static_cast<VARTYPE>(type));
        }
    }

    // The new bytes are built aside, so that a failed conversion changes nothing.
    uint8_t small[64];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* out = small;
    if (size > sizeof small) {
        large.reset(new uint8_t[size]);
        out = large.get();
    }
    std::memcpy(out, field, size);

    const auto put = [&](const void* data, size_t n) {
        std::memset(out, 0, size);
        std::memcpy(out, data, n < size ? n : size);
    };

    switch (type) {
        case VT_I2:
        case VT_I4:
        case VT_I1:
        case VT_INT: {
            const int32_t v = Converted(value, VT_I4).lVal;
            put(&v, sizeof v);
            break;
        }
        case VT_R4: {
            const float v = Converted(value, VT_R4).fltVal;
            put(&v, sizeof v);
            break;
        }
        case VT_R8: {
            const double v = Converted(value, VT_R8).dblVal;
            put(&v, sizeof v);
            break;
        }
        case VT_DATE:
            put(value.data, sizeof value.data);
            break;
        case VT_BSTR: {
            if (value.vt == VT_EMPTY || value.vt == VT_NULL || (value.vt == VT_BSTR && !value.bstrVal)) {
                std::memset(out, 0, size);
                break;
            }
            const Variant text = value.vt == VT_BSTR ? value : Converted(value, VT_BSTR);
            const size_t bytes = (static_cast<size_t>(SysStringLen(text.bstrVal)) + 1) * 2;
            if (bytes > size) {
                std::memcpy(out, text.bstrVal, size);
                out[size - 1] = 0;
                if (size >= 2) out[size - 2] = 0;
            } else {
                std::memcpy(out, text.bstrVal, bytes);
            }
            break;
        }
        case VT_DISPATCH:
        case VT_BLOB_OBJECT: {
            if (value.vt != VT_EMPTY && value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
                throw ComError(DISP_E_TYPEMISMATCH);
            put(&value.byref, sizeof value.byref);
            break;
        }
        case VT_BOOL: {
            const uint8_t v = Converted(value, VT_BOOL).boolVal ? 1 : 0;
            put(&v, 1);
            break;
        }
        case VT_DECIMAL: {
            DECIMAL v = Converted(value, VT_DECIMAL).decVal;
            v.wReserved = VT_DECIMAL;
            put(&v, sizeof v);
            break;
        }
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT: {
            const uint32_t v = Converted(value, VT_UI4).ulVal;
            put(&v, sizeof v);
            break;
        }
        case VT_I8: {
            const int64_t v = Converted(value, VT_I8).llVal;
            put(&v, sizeof v);
            break;
        }
        case VT_UI8: {
            const uint64_t v = Converted(value, VT_UI8).ullVal;
            put(&v, sizeof v);
            break;
        }
        case VT_LPSTR: {
            if (value.vt == VT_EMPTY || value.vt == VT_NULL || (value.vt == VT_BSTR && !value.bstrVal)) {
                std::memset(out, 0, size);
                break;
            }
            const std::string text = value.vt == VT_BSTR ? BstrToUtf8(value.bstrVal)
                                                         : BstrToUtf8(Converted(value, VT_BSTR).bstrVal);
            const size_t n = Utf8Prefix(text.data(), text.size(), size - 1);
            std::memcpy(out, text.data(), n);
            out[n] = 0;
            break;
        }
        default:
            std::memset(out, 0, size);
            break;
    }
    std::memcpy(field, out, size);
}

// ======================================================================
// Reading a field
// ======================================================================

Variant CDataRecord::FieldToVariant(const _datainfo* info, const uint8_t* field) {
    Variant v;
    if (!info || !field) return v;
    const uint32_t size = info->size;
    const auto take = [&](VARTYPE type, uint32_t n) {
        v.vt = type;
        std::memcpy(v.data, field, n < size ? n : size);
    };
    switch (info->vartype) {
        case VT_I2:
        case VT_I4:
        case VT_DATE:
        case VT_I1:
        case VT_INT:
            take(VT_I4, sizeof v.data);
            break;
        case VT_EMPTY:
        case VT_DISPATCH:
        case VT_BLOB_OBJECT:
            take(VT_EMPTY, sizeof v.data);
            break;
        case VT_R4:
            take(VT_R4, 4);
            break;
        case VT_R8:
            take(VT_R8, 8);
            break;
        case VT_BSTR: {
            const std::u16string text = StoredWideText(field, size);
            v = Variant(std::u16string_view(text));
            break;
        }
        case VT_BOOL:
            v.vt = VT_UI1;
            v.bVal = size && field[0] ? 1 : 0;
            break;
        case VT_DECIMAL:
            take(VT_DECIMAL, 16);
            break;
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
            take(VT_UI4, 4);
            break;
        case VT_I8:
            take(VT_I8, 8);
            break;
        case VT_UI8:
            take(VT_UI8, 8);
            break;
        case VT_LPSTR: {
            const size_t n = BoundedLength(field, size);
            v = Variant(std::string_view(reinterpret_cast<const char*>(field), n));
            break;
        }
        default:
            break;
    }
    return v;
}

Variant CDataRecord::GetValueAt(int index) const {
    const _datainfo* info = GetFieldInfo(index);
    const uint8_t* field = FieldBytes(info);
    if (!field) return Variant();
    try {
        return FieldToVariant(info, field);
    } catch (const ComError& e) {
        DebugOutput(std::string(e.ErrorMessage()) + "\n");
        return Variant();
    }
}

void CDataRecord::SetValueAt(int index, Variant value, bool keep) {
    const _datainfo* info = GetFieldInfo(index);
    uint8_t* field = FieldBytes(info);
    if (!field) return;
    if (info->vartype == VT_BLOB_OBJECT) {
        // The field holds the record's own blob: only that pointer may be written back,
        // and a null value empties it.
        DBBlob* own = ReadBlobPointer(field);
        if (value.vt == VT_NULL) {
            if (own) FreeBlobBytes(own);
        } else if (value.vt != VT_EMPTY || (value.byref != own && own)) {
            throw ComError(DISP_E_TYPEMISMATCH);
        } else {
            VariantToField(value, field, info->vartype, info->size);
        }
    } else {
        VariantToField(value, field, info->vartype, info->size);
    }
    if (info->role == FieldRoleData && !keep) modified = 1;
    written = 0;
}

void CDataRecord::SetValue(const char* name, const Variant& value, bool keep) {
    SetValueAt(FindField(name), value, keep);
}

void CDataRecord::SetIntValue(const char* name, int32_t value, bool keep) {
    SetValueAt(FindField(name), Variant(value), keep);
}

// ======================================================================
// Strings
// ======================================================================

std::string CDataRecord::GetStringAt(int index) const {
    const _datainfo* info = GetFieldInfo(index);
    const uint8_t* field = FieldBytes(info);
    if (!field) return {};
    if (info->vartype == VT_DISPATCH) {
        const char* text = static_cast<const char*>(ReadPointer(field, info->size));
        return text ? std::string(text) : std::string();
    }
    // Wide text is held as UTF-16: its text, not its first byte pair.
    if (info->vartype == VT_BSTR) return vexo::Utf16ToUtf8(GetWideStringAt(index));
    return std::string(reinterpret_cast<const char*>(field), BoundedLength(field, info->size));
}

void CDataRecord::SetString(const char* name, const std::string& text, bool keep) {
    SetValueAt(FindField(name), Variant(std::string_view(text)), keep);
}

void CDataRecord::SetText(const char* name, const char* text, bool keep) {
    SetValueAt(FindField(name), Variant(text ? text : ""), keep);
}

void CDataRecord::SetStringAt(int index, std::string_view text, bool keep) {
    // ASCII into a narrow text field: the bytes its Variant would leave there,
    // without the round trip through a wide string.
    const _datainfo* info = GetFieldInfo(index);
    uint8_t* field = info && info->vartype == VT_LPSTR ? FieldBytes(info) : nullptr;
    const bool ascii = field && std::all_of(text.begin(), text.end(), [](char c) {
                           return c != '\0' && static_cast<unsigned char>(c) < 0x80;
                       });
    if (!ascii) {
        SetValueAt(index, Variant(text), keep);
        return;
    }
    if (info->size > 0) {
        const size_t n = std::min<size_t>(text.size(), info->size - 1);
        std::memcpy(field, text.data(), n);
        field[n] = 0;
    }
    if (info->role == FieldRoleData && !keep) modified = 1;
    written = 0;
}

void CDataRecord::SetWideText(const char* name, const char16_t* text, bool keep) {
    SetWideTextAt(FindField(name), text, keep);
}

void CDataRecord::SetWideTextAt(int index, const char16_t* text, bool keep) {
    SetValueAt(index, Variant(std::u16string_view(text ? text : u"")), keep);
}

std::u16string CDataRecord::GetWideStringAt(int index) const {
    const _datainfo* info = GetFieldInfo(index);
    const uint8_t* field = FieldBytes(info);
    if (!field) return {};
    if (info->vartype == VT_DISPATCH)
        return ZeroTerminatedWide(static_cast<const char16_t*>(ReadPointer(field, info->size)));
    if (info->vartype == VT_LPSTR)
        return Utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(field), BoundedLength(field, info->size)));
    return StoredWideText(field, info->size);
}

bool CDataRecord::ReadText(int index, std::string& out) const {
    out.clear();
    const _datainfo* info = GetFieldInfo(index);
    const uint8_t* field = FieldBytes(info);
    if (!field) return false;
    switch (info->vartype) {
        case VT_LPSTR:
            out.assign(reinterpret_cast<const char*>(field), BoundedLength(field, info->size));
            return true;
        case VT_BSTR:
            out = Utf16ToUtf8(StoredWideText(field, info->size));
            return true;
        case VT_DISPATCH:
            if (const char* text = static_cast<const char*>(ReadPointer(field, info->size))) out = text;
            return true;
        default:
            return false;
    }
}

bool CDataRecord::CopyTextTo(int index, char* buffer, size_t size) const {
    if (!buffer || size == 0) return false;
    buffer[0] = 0;
    std::string text;
    if (!ReadText(index, text)) return false;
    const size_t n = Utf8Prefix(text.data(), text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return true;
}

std::unique_ptr<char[]> CDataRecord::DuplicateTextAt(int index) const {
    std::string text;
    if (!ReadText(index, text)) return nullptr;
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// ======================================================================
// Blobs and pointers
// ======================================================================

DBBlob* CDataRecord::GetBlobAt(int index) const {
    const _datainfo* info = GetFieldInfo(index);
    if (!info || info->vartype != VT_BLOB_OBJECT) return nullptr;
    const Variant value = GetValueAt(index);
    return static_cast<DBBlob*>(value.byref);
}

void CDataRecord::SetBlobAt(int index, const uint8_t* bytes, uint32_t count, bool keep) {
    const _datainfo* info = GetFieldInfo(index);
    uint8_t* field = FieldBytes(info);
    if (!field || info->vartype != VT_BLOB_OBJECT) return;
    DBBlob* blob = ReadBlobPointer(field);
    if (!blob) {
        blob = new DBBlob;
        WritePointer(field, info->size, blob);
    }
    if (count != blob->count) {
        uint8_t* block = count ? new uint8_t[count] : nullptr;
        if (count && bytes) std::memcpy(block, bytes, count);
        delete[] blob->bytes;
        blob->bytes = block;
        blob->count = count;
    } else if (count) {
        if (bytes)
            std::memmove(blob->bytes, bytes, count);
        else
            std::memset(blob->bytes, 0, count);
    }
    // The field already holds the record's own blob: only the flags change.
    if (info->role == FieldRoleData && !keep) modified = 1;
    written = 0;
}

void CDataRecord::SetBlob(const char* name, const uint8_t* bytes, uint32_t count, bool keep) {
    SetBlobAt(FindField(name), bytes, count, keep);
}

void CDataRecord::SetBlobFrom(int index, const DBBlob* blob, bool keep) {
    if (blob) SetBlobAt(index, blob->bytes, blob->count, keep);
}

void CDataRecord::StoreObjectAt(int index, const void* pointer, bool keep) {
    SetValueAt(index, Variant::Pointer(pointer), keep);
}

CRecordHolder* CDataRecord::GetObjectAt(int index) const {
    const _datainfo* info = GetFieldInfo(index);
    if (!info || info->vartype != VT_DISPATCH) return nullptr;
    return static_cast<CRecordHolder*>(GetValueAt(index).byref);
}

void CDataRecord::SetPointerAt(int index, intptr_t value, bool keep) {
    StoreObjectAt(index, reinterpret_cast<const void*>(value), keep);
}

void* CDataRecord::GetValuePointerAt(int index) const {
    const _datainfo* info = GetFieldInfo(index);
    uint8_t* field = FieldBytes(info);
    if (!field) return nullptr;
    if (info->role == FieldRoleData && (info->vartype == VT_DISPATCH || info->vartype == VT_BLOB_OBJECT))
        return ReadPointer(field, info->size);
    return field;
}

// ======================================================================
// Text form
// ======================================================================

bool CDataRecord::FieldToStdText(const _datainfo* info, const uint8_t* field, std::string& out) {
    return FieldToTextForm(info, field, 6, out);
}

bool CDataRecord::FieldToText(const _datainfo* info, const uint8_t* field, std::string& out) {
    return FieldToTextForm(info, field, 20, out);
}

bool CDataRecord::FieldToTextForm(const _datainfo* info, const uint8_t* field, int realDecimals,
                                  std::string& out) {
    if (!info || !field) return false;
    const uint32_t size = info->size;
    out.clear();
    const auto read = [&](auto zero) {
        decltype(zero) v{};
        std::memcpy(&v, field, sizeof v < size ? sizeof v : size);
        return v;
    };
    switch (info->vartype) {
        case VT_I2:
        case VT_I4:
        case VT_I1:
        case VT_INT:
            out = std::to_string(read(int32_t{}));
            break;
        case VT_R4:
            out = FixedText(read(float{}), realDecimals);
            break;
        case VT_R8:
            out = FixedText(read(double{}), realDecimals);
            break;
        case VT_BOOL:
            out = size && field[0] ? "1" : "0";
            break;
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
            out = std::to_string(read(uint32_t{}));
            break;
        case VT_I8:
            out = std::to_string(read(int64_t{}));
            break;
        case VT_UI8:
            out = std::to_string(read(uint64_t{}));
            break;
        case VT_LPSTR:
            out.assign(reinterpret_cast<const char*>(field), BoundedLength(field, size));
            break;
        case VT_BSTR:
            out = Utf16ToUtf8(StoredWideText(field, size));
            break;
        case VT_BLOB_OBJECT: {
            const DBBlob* blob = static_cast<const DBBlob*>(ReadPointer(field, size));
            if (!blob || !blob->count || !blob->bytes || blob->count > INT_MAX) break;
            char* text = nullptr;
            int length = 0;
            if (CBase64Converter::EncodeAlloc(blob->bytes, static_cast<int>(blob->count), &text, &length) !=
                    CBase64Converter::kDone ||
                !text) {
                delete[] text;
                return false;
            }
            out.assign(text, static_cast<size_t>(length));
            delete[] text;
            break;
        }
        default:
            break;
    }
    return true;
}

bool CDataRecord::TextToField(const _datainfo* info, const char* text, int length, uint8_t* field) {
    if (!info || !field) return false;
    if (!text || length < 0) length = 0;
    const uint32_t size = info->size;
    const auto write = [&](auto v) { std::memcpy(field, &v, sizeof v < size ? sizeof v : size); };
    switch (info->vartype) {
        case VT_I2:
        case VT_I4:
        case VT_I1:
        case VT_INT:
            write(LeadingInteger(text, length));
            break;
        case VT_UI1:
        case VT_UI2:
            write(static_cast<uint32_t>(LeadingInteger(text, length)));
            break;
        case VT_UI4:
        case VT_UINT: {  // the whole unsigned range, as the field writes it out
            const uint64_t v = LeadingUnsigned64(text, length);
            write(static_cast<uint32_t>(v > UINT32_MAX ? UINT32_MAX : v));
            break;
        }
        case VT_I8:
            write(LeadingInteger64(text, length));
            break;
        case VT_UI8:
            write(LeadingUnsigned64(text, length));
            break;
        case VT_R4:
        case VT_R8: {
            const std::string copy(text ? text : "", static_cast<size_t>(length));
            const double value = ParseValueText(copy.c_str(), nullptr);
            if (info->vartype == VT_R4)
                write(static_cast<float>(value));
            else
                write(value);
            break;
        }
        case VT_BOOL:
            if (size) field[0] = LeadingInteger(text, length) != 0 ? 1 : 0;
            break;
        case VT_LPSTR:
        case VT_BSTR: {
            if (size == 0) break;
            const size_t terminator = info->vartype == VT_BSTR && size >= 2 ? 2 : 1;
            const size_t room = size - terminator;
            if (length > 1 && text[0] == '0' && text[1] == 'x') {
                std::vector<uint8_t> bytes = HexToBytes(text + 2, length - 2);
                bytes.pop_back();  // the zero byte HexToBytes appends
                const size_t n = bytes.size() < room ? bytes.size() : room;
                std::memcpy(field, bytes.data(), n);
                std::memset(field + n, 0, terminator);
            } else if (info->vartype == VT_LPSTR) {
                const size_t n = Utf8Prefix(text, static_cast<size_t>(length), room);
                std::memcpy(field, text, n);
                field[n] = 0;
            } else {
                const std::u16string wide =
                    Utf8ToUtf16(std::string_view(text ? text : "", static_cast<size_t>(length)));
                const size_t n = Utf16Prefix(wide.data(), wide.size(), room / 2);
                std::memcpy(field, wide.data(), n * 2);
                std::memset(field + n * 2, 0, terminator);
            }
            break;
        }
        case VT_BLOB_OBJECT: {
            DBBlob* blob = static_cast<DBBlob*>(ReadPointer(field, size));
            if (!blob) {
                blob = new DBBlob;
                WritePointer(field, size, blob);
            }
            if (length == 0) {
                FreeBlobBytes(blob);
                break;
            }
            const std::string copy(text, static_cast<size_t>(length));
            uint8_t* bytes = nullptr;
            int count = 0;
            if (CBase64Converter::DecodeAlloc(copy.c_str(), &bytes, &count) != CBase64Converter::kDone) {
                delete[] bytes;
                return false;
            }
            FreeBlobBytes(blob);
            if (count > 0) {
                blob->bytes = bytes;
                blob->count = static_cast<uint32_t>(count);
            } else {
                delete[] bytes;
            }
            break;
        }
        default:
            break;
    }
    return true;
}

bool CDataRecord::GetTextAt(int index, std::string& out) const {
    out.clear();
    const _datainfo* info = GetFieldInfo(index);
    const uint8_t* field = FieldBytes(info);
    if (!field) return false;
    try {
        if (FieldToStdText(info, field, out)) return true;
    } catch (const std::exception&) {
    }
    out.clear();
    return false;
}

std::string CDataRecord::GetTextCopyAt(int index) const {
    std::string out;
    const _datainfo* info = GetFieldInfo(index);
    const uint8_t* field = FieldBytes(info);
    if (!field) return out;
    try {
        if (FieldToText(info, field, out)) return out;
    } catch (const std::exception&) {
    }
    return {};
}

bool CDataRecord::SetTextValueAt(int index, const char* text, int length) {
    const _datainfo* info = GetFieldInfo(index);
    uint8_t* field = FieldBytes(info);
    if (!field) return false;
    try {
        return TextToField(info, text, length, field);
    } catch (const std::exception&) {
        return false;
    }
}

// ======================================================================
// Value copies
// ======================================================================

namespace {

bool IsCopiedValue(const _datainfo* info) {
    return info && info->role == FieldRoleData && info->vartype != VT_DISPATCH &&
           info->vartype != VT_BLOB_OBJECT;
}

}  // namespace

void CDataRecord::CopyValuesFrom(const CDataRecord& source) {
    const int count = GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        if (IsCopiedValue(GetFieldInfo(i))) SetValueAt(i, source.GetValueAt(i), false);
    }
    written = 0;
    modified = 1;
}

void CDataRecord::CopyValuesAndBlobsFrom(const CDataRecord& source) { CopyValuesAndBlobs(source, false); }

void CDataRecord::TakeValuesAndBlobsFrom(CDataRecord& source) { CopyValuesAndBlobs(source, true); }

void CDataRecord::CopyValuesAndBlobs(const CDataRecord& source, bool takeBlobs) {
    const int count = source.GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = source.GetFieldInfo(i);
        if (!info || info->role != FieldRoleData || info->vartype == VT_DISPATCH) continue;
        if (info->vartype != VT_BLOB_OBJECT) {
            SetValueAt(i, source.GetValueAt(i), false);
            continue;
        }
        DBBlob* from = source.GetBlobAt(i);
        DBBlob* to = takeBlobs ? GetBlobAt(i) : nullptr;
        if (from && to) {
            // The bytes change hands: the source keeps what this record held.
            std::swap(from->count, to->count);
            std::swap(from->bytes, to->bytes);
        } else {
            SetBlobFrom(i, from, false);
        }
    }
    written = 0;
    modified = 1;
}

void CDataRecord::AssignValuesByName(const CDataRecord& source) {
    const int count = GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = source.GetFieldInfo(i);
        if (IsCopiedValue(info)) SetValue(info->name, source.GetValueAt(i), false);
    }
    written = 0;
    modified = 1;
}

}  // namespace zem

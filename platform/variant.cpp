/*
 * Implements OLE-style values without the OLE libraries: length-prefixed strings, one-dimensional
 * arrays, tagged variants, conversions between them and error texts. A Variant owns the string or
 * array its tag names, so copying duplicates the content, moving empties the source, and
 * VariantClear frees it. VariantChangeType screens the pair of types, then ConvertScalar reads the
 * source into a Number, either an exact decimal or a double, and stores that in the target type.
 * Targets of text, and some text or boolean sources, take shortcuts before that step. Conversion
 * failures travel as HRESULT codes, which ThrowIfFailed turns into a ComError.
 */
#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/encoding.h"

namespace vexo {

// ======================================================================
// BSTR
// ======================================================================

namespace {

constexpr size_t kBstrHeader = sizeof(uint32_t);

// Steps back from the first character to the start of the malloc block, where the byte length
// sits. Valid just for pointers that came from SysAllocStringLen; with another pointer the callers
// would read or free a wrong address.
uint32_t* BstrHeader(const char16_t* text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(const_cast<char16_t*>(text)) - kBstrHeader);
}

}  // namespace

// Builds one block of a 4-byte length, the characters and a 2-byte terminator, and returns the
// address of the characters. Three characters take 4 + 6 + 2 = 12 bytes, with 6 in the length
// field. A null text gives zeroed characters that the caller can fill in. The result is null when
// the size is too large or memory runs out.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    // Keeps the whole block, header and terminator included, within 32 bits, so the stored byte
    // count cannot wrap.
    if (length > (std::numeric_limits<uint32_t>::max() - kBstrHeader - 2) / 2) return nullptr;
    const size_t bytes = static_cast<size_t>(length) * 2;
    auto* block = static_cast<uint8_t*>(std::malloc(kBstrHeader + bytes + 2));
    if (!block) return nullptr;
    const uint32_t byteLength = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto* chars = reinterpret_cast<char16_t*>(block + kBstrHeader);
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    // The terminator is not part of the stored length; it serves readers that stop at the first
    // zero.
    chars[length] = 0;
    return chars;
}

// Measures up to the first zero, so text with zeros inside has to go through SysAllocStringLen.
// Null stays null, whereas an empty text gets a real block of length 0.
BSTR SysAllocString(const char16_t* text) {
    if (!text) return nullptr;
    uint32_t length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text) std::free(BstrHeader(text));
}

// Reads the header instead of scanning, so zeros inside the text count. Null reports 0, the same
// as an empty string, and callers need no null check before asking for a length.
uint32_t SysStringByteLen(const char16_t* text) { return text ? *BstrHeader(text) : 0; }

uint32_t SysStringLen(const char16_t* text) { return SysStringByteLen(text) / 2; }

BSTR BstrFromUtf8(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string BstrToUtf8(const char16_t* text) {
    if (!text) return {};
    return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

// ======================================================================
// SafeArray
// ======================================================================

SafeArray* SafeArray::CreateVector(VARTYPE elementType, int32_t lowerBound, uint32_t count) {
    // Bytes and variants are the two element types supported; another type gives null, as does a
    // failed allocation.
    if (elementType != VT_UI1 && elementType != VT_VARIANT) return nullptr;
    auto* array = new (std::nothrow) SafeArray;
    if (!array) return nullptr;
    array->elementType_ = elementType;
    array->lowerBound_ = lowerBound;
    array->count_ = count;
    if (elementType == VT_UI1) {
        // A count of 0 still allocates one slot, so storage exists for an empty array too. The
        // other methods tell the element type from bytes_ being set. The trailing () zeroes the
        // bytes.
        array->bytes_ = new (std::nothrow) uint8_t[count ? count : 1]();
        if (!array->bytes_) {
            delete array;
            return nullptr;
        }
    } else {
        array->variants_ = new (std::nothrow) Variant[count ? count : 1];
        if (!array->variants_) {
            delete array;
            return nullptr;
        }
    }
    return array;
}

SafeArray::~SafeArray() {
    delete[] bytes_;
    delete[] variants_;
}

void SafeArray::Destroy(SafeArray* array) { delete array; }

// Makes an independent array with the same bounds, or null when it cannot be allocated. Bytes can
// be copied as a block, but variants must be assigned one by one: a block copy would leave two
// arrays owning the same strings.
SafeArray* SafeArray::Copy() const {
    SafeArray* copy = CreateVector(elementType_, lowerBound_, count_);
    if (!copy) return nullptr;
    if (bytes_) std::memcpy(copy->bytes_, bytes_, count_);
    if (variants_)
        for (uint32_t i = 0; i < count_; ++i) copy->variants_[i] = variants_[i];
    return copy;
}

uint32_t SafeArray::GetElementSize() const {
    return elementType_ == VT_UI1 ? 1u : static_cast<uint32_t>(sizeof(Variant));
}

// value must point to a uint8_t in a byte array and to a Variant in a variant array; nothing here
// can check that. The element is copied, so the caller keeps its own value.
HRESULT SafeArray::PutElement(int32_t index, const void* value) {
    if (!value) return E_INVALIDARG;
    // The difference is taken in 64 bits because index minus lower bound can exceed 32. With a
    // lower bound of -5, index -3 gives slot 2.
    const int64_t i = static_cast<int64_t>(index) - lowerBound_;
    if (i < 0 || i >= static_cast<int64_t>(count_)) return DISP_E_BADINDEX;
    if (bytes_)
        bytes_[i] = *static_cast<const uint8_t*>(value);
    else
        variants_[i] = *static_cast<const Variant*>(value);
    return S_OK;
}

// For a variant array, value must be an already constructed Variant: it is assigned to, which
// releases its former content. The caller receives its own copy of the element.
HRESULT SafeArray::GetElement(int32_t index, void* value) const {
    if (!value) return E_INVALIDARG;
    const int64_t i = static_cast<int64_t>(index) - lowerBound_;
    if (i < 0 || i >= static_cast<int64_t>(count_)) return DISP_E_BADINDEX;
    if (bytes_)
        *static_cast<uint8_t*>(value) = bytes_[i];
    else
        *static_cast<Variant*>(value) = variants_[i];
    return S_OK;
}

// ======================================================================
// Variant
// ======================================================================

Variant::Variant(const Variant& other) : decVal{} { VariantCopy(this, &other); }

// Takes over the payload bytes, including any owned pointer, and then empties the source. Without
// that reset both objects would free the same string or array.
Variant::Variant(Variant&& other) noexcept : decVal{} {
    vt = other.vt;
    std::memcpy(data, other.data, sizeof data);
    other.vt = VT_EMPTY;
    std::memset(other.data, 0, sizeof other.data);
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) VariantCopy(this, &other);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        // Releases the old string or array before its pointer is overwritten. The self-check above
        // matters here, since clearing first would destroy the value about to be moved.
        Clear();
        vt = other.vt;
        std::memcpy(data, other.data, sizeof data);
        other.vt = VT_EMPTY;
        std::memset(other.data, 0, sizeof other.data);
    }
    return *this;
}

Variant::Variant(int32_t value) : decVal{} {
    vt = VT_I4;
    lVal = value;
}
Variant::Variant(uint32_t value) : decVal{} {
    vt = VT_UI4;
    ulVal = value;
}
Variant::Variant(int64_t value) : decVal{} {
    vt = VT_I8;
    llVal = value;
}
Variant::Variant(uint64_t value) : decVal{} {
    vt = VT_UI8;
    ullVal = value;
}
Variant::Variant(float value) : decVal{} {
    vt = VT_R4;
    fltVal = value;
}
Variant::Variant(double value) : decVal{} {
    vt = VT_R8;
    dblVal = value;
}
// A null pointer gives a VT_BSTR whose string is null, which reads back as empty text.
Variant::Variant(const char* utf8) : decVal{} {
    vt = VT_BSTR;
    bstrVal = utf8 ? BstrFromUtf8(utf8) : nullptr;
}
Variant::Variant(std::string_view utf8) : decVal{} {
    vt = VT_BSTR;
    bstrVal = BstrFromUtf8(utf8);
}
Variant::Variant(std::u16string_view text) : decVal{} {
    vt = VT_BSTR;
    bstrVal = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

Variant Variant::Null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}

Variant Variant::Bool(bool value) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::Date(DATE value) {
    Variant v;
    v.vt = VT_DATE;
    v.date = value;
    return v;
}

// Stores value under the given integer-like tag, cutting it to the width of the type without a
// range check: VT_UI1 with 300 keeps 44. Use ChangeType when overflow must be reported. A type
// outside the list gives an empty variant.
Variant Variant::OfType(VARTYPE type, int64_t value) {
    Variant v;
    v.vt = type;
    switch (type) {
        case VT_I1:
            v.cVal = static_cast<int8_t>(value);
            break;
        case VT_UI1:
            v.bVal = static_cast<uint8_t>(value);
            break;
        case VT_I2:
            v.iVal = static_cast<int16_t>(value);
            break;
        case VT_UI2:
            v.uiVal = static_cast<uint16_t>(value);
            break;
        case VT_BOOL:
            v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            v.lVal = static_cast<int32_t>(value);
            break;
        case VT_UI4:
        case VT_UINT:
            v.ulVal = static_cast<uint32_t>(value);
            break;
        case VT_I8:
        case VT_UI8:
            v.llVal = value;
            break;
        default:
            v.vt = VT_EMPTY;
            break;
    }
    return v;
}

Variant Variant::Pointer(const void* pointer) {
    Variant v;
    v.byref = const_cast<void*>(pointer);
    return v;
}

// Stores the bare pointer. VariantClear does not release it and copies share it, so the object's
// lifetime stays with the caller.
Variant Variant::Dispatch(void* object) {
    Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// Copies the bytes into a new array with lower bound 0. A null pointer with a nonzero count leaves
// the zeros that CreateVector wrote. If the count exceeds 32 bits or allocation fails, the variant
// comes back without an array, so test vt before using it.
Variant Variant::Bytes(const uint8_t* bytes, size_t count) {
    Variant v;
    if (count > std::numeric_limits<uint32_t>::max()) return v;
    SafeArray* array = SafeArray::CreateVector(VT_UI1, 0, static_cast<uint32_t>(count));
    if (!array) return v;
    if (count && bytes) std::memcpy(array->Bytes(), bytes, count);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    return v;
}

// Takes ownership: the array is destroyed when this variant is cleared, so the caller must not
// destroy it as well. The tag combines VT_ARRAY with the element type, for example VT_ARRAY |
// VT_UI1 for bytes.
Variant Variant::Array(SafeArray* array) {
    Variant v;
    if (!array) return v;
    v.vt = VT_ARRAY | array->GetElementType();
    v.parray = array;
    return v;
}

void Variant::Clear() { VariantClear(this); }

// Converts in place by naming this object as both source and destination; on failure the old value
// remains.
HRESULT Variant::ChangeType(VARTYPE type) { return VariantChangeType(this, this, 0, type); }

void Variant::ChangeTypeOrThrow(VARTYPE type) { ThrowIfFailed(ChangeType(type)); }

// Does not convert: a number gives an empty string here. Change the type to VT_BSTR first when the
// text of another type is wanted.
std::string Variant::ToUtf8() const { return vt == VT_BSTR ? BstrToUtf8(bstrVal) : std::string(); }

// Frees what the variant owns and leaves it VT_EMPTY with a zeroed payload, so clearing twice does
// no harm. The exact comparison with VT_BSTR and the VT_BYREF test both leave by-reference data
// alone, because that belongs to someone else.
HRESULT VariantClear(Variant* value) {
    if (!value) return E_INVALIDARG;
    if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if ((value->vt & VT_ARRAY) && !(value->vt & VT_BYREF)) {
        SafeArray::Destroy(value->parray);
    }
    value->vt = VT_EMPTY;
    std::memset(value->data, 0, sizeof value->data);
    return S_OK;
}

// Duplicates strings and arrays; other payloads, pointers included, are copied bit for bit. The
// copy is completed in a local variable and then moved in, so when memory runs out the destination
// still has its former value.
HRESULT VariantCopy(Variant* destination, const Variant* source) {
    if (!destination || !source) return E_INVALIDARG;
    if (destination == source) return S_OK;
    Variant copy;
    copy.vt = source->vt;
    if (source->vt == VT_BSTR) {
        if (source->bstrVal) {
            // Copies by stored length, which preserves zeros inside the text. A null string skips
            // this step and stays null instead of turning into an empty block.
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal) {
                copy.vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
        }
    } else if ((source->vt & VT_ARRAY) && !(source->vt & VT_BYREF)) {
        if (source->parray) {
            copy.parray = source->parray->Copy();
            if (!copy.parray) {
                copy.vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
        }
    } else {
        std::memcpy(copy.data, source->data, sizeof copy.data);
    }
    *destination = std::move(copy);
    return S_OK;
}

// ======================================================================
// Conversions
// ======================================================================

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr u128 kDecimalLimit = (static_cast<u128>(1) << 96);  // mantissa must stay below
// Largest number of decimal places a DECIMAL may carry.
constexpr int kMaxScale = 28;
// Range of DATE: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double kMinDate = -657434.0;
// Exclusive bound, the day after the last one, so 2958465.75 (18:00 on the last day) still fits.
constexpr double kMaxDate = 2958466.0;

// The result fits 128 bits up to n = 38, which is why ParseDecimalText caps the scale there.
u128 Pow10(int n) {
    u128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// A number on its way between two types: an exact decimal (integers are
// decimals of scale 0) or a double.
struct Number {
    // Selects the valid fields: real when true, otherwise negative, mantissa and scale, which mean
    // mantissa / 10^scale with the sign applied. So 12.5 is mantissa 125 with scale 1.
    bool isReal = false;
    double real = 0.0;
    bool negative = false;
    u128 mantissa = 0;  // below 2^127
    int scale = 0;
};

Number FromInteger(i128 value) {
    Number n;
    n.negative = value < 0;
    // Negating in 128 bits is what makes the smallest 64-bit integer work; its magnitude does not
    // fit int64_t.
    n.mantissa = n.negative ? static_cast<u128>(-value) : static_cast<u128>(value);
    return n;
}

Number FromReal(double value) {
    Number n;
    n.isReal = true;
    n.real = value;
    return n;
}

// Rounds half to even to scale 0. False when out of the 127-bit range.
bool ToInteger(const Number& n, i128* out) {
    if (n.isReal) {
        if (!std::isfinite(n.real)) return false;
        const double r = std::nearbyint(n.real);  // default rounding: half to even
        // Just under 2^127, so the cast to a signed 128-bit integer stays defined.
        if (std::fabs(r) >= 1.7e38) return false;
        *out = static_cast<i128>(r);
        return true;
    }
    u128 q = n.mantissa;
    if (n.scale > 0) {
        const u128 p = Pow10(n.scale);
        q = n.mantissa / p;
        const u128 rem = n.mantissa % p;
        const u128 half = p / 2;
        // Exactly half goes to the even neighbour. 2.5 is mantissa 25, scale 1: q is 2, rem 5
        // equals half, q is even, so the result is 2. For 3.5, q is 3 and odd, so it becomes 4.
        if (rem > half || (rem == half && (q & 1))) ++q;
    }
    // Leaves room for the sign in the signed type; magnitudes of 2^126 and above are refused.
    if (q >> 126) return false;
    *out = n.negative ? -static_cast<i128>(q) : static_cast<i128>(q);
    return true;
}

// Divides in long double and rounds to double at the end, which loses less than dividing in double
// at each step.
double ToDouble(const Number& n) {
    if (n.isReal) return n.real;
    long double v = static_cast<long double>(n.mantissa);
    for (int i = 0; i < n.scale; ++i) v /= 10.0L;
    return static_cast<double>(n.negative ? -v : v);
}

// Brings a decimal into DECIMAL range: drops digits of scale (rounding half to
// even) while the mantissa is too large or the scale above 28.
bool NormalizeDecimal(Number* n) {
    // Precision is given up just as far as needed. With scale 0 there are no decimal places left
    // to drop, so a mantissa that is still too large ends the loop and the function returns false.
    while ((n->mantissa >= kDecimalLimit || n->scale > kMaxScale) && n->scale > 0) {
        const u128 q = n->mantissa / 10;
        const u128 rem = n->mantissa % 10;
        // Mantissa 25 with scale 29 gives q = 2 and rem = 5; q is even, so it becomes 2 with scale
        // 28. Mantissa 35 would become 4.
        n->mantissa = q + ((rem > 5 || (rem == 5 && (q & 1))) ? 1 : 0);
        --n->scale;
    }
    return n->mantissa < kDecimalLimit && n->scale >= 0;
}

HRESULT ParseDecimalText(const std::string& text, Number* out);

// A decimal passes through with its digits intact unless it needs normalizing. A double goes
// through text and back, so that the digits a person would expect are stored, not the long binary
// expansion.
bool ToDecimal(const Number& n, Number* out) {
    if (!n.isReal) {
        *out = n;
        return NormalizeDecimal(out);
    }
    if (!std::isfinite(n.real)) return false;
    // 15 significant digits, as the OLE conversion from a double keeps.
    char buffer[64];
    // One digit before the point and 14 after. 0.1 prints as 1.00000000000000e-01 and parses to
    // mantissa 10^14 with scale 15; DecimalText later strips the zeros.
    std::snprintf(buffer, sizeof buffer, "%.14e", n.real);
    Number parsed;
    if (Failed(ParseDecimalText(buffer, &parsed))) return false;
    *out = parsed;
    return NormalizeDecimal(out);
}

// An optional sign, digits with an optional "." and an optional exponent
// ("e" or "d"), already trimmed of blanks. Produces an exact decimal when it
// fits, else a double; DISP_E_OVERFLOW beyond the range of a double,
// DISP_E_TYPEMISMATCH for anything else.
HRESULT ParseDecimalText(const std::string& text, Number* out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    u128 mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            // Stops collecting digits while another factor of ten still fits 128 bits. Past that
            // point, digits after the decimal point are ignored without changing the scale, so
            // they are cut off, not rounded.
            if (mantissa < (static_cast<u128>(1) << 120) / 10) {
                mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
                if (dot) ++scale;
            } else {
                if (!dot) --scale;  // digit dropped before the point: scale the other way
            }
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    // Rejects empty text, a lone sign and a lone point.
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        int exponent = 0;
        int expDigits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            ++expDigits;
            // Further exponent digits are read but no longer added, so a very long exponent cannot
            // overflow the int.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (expDigits == 0) return DISP_E_TYPEMISMATCH;
        // An exponent just shifts the scale. "-1.5e3" has mantissa 15 and scale 1, and becomes
        // scale -2; the loop below then multiplies out to 1500 with scale 0.
        scale += expNegative ? exponent : -exponent;
    }
    // Whatever is left over, such as a unit or a second point, makes the whole text invalid.
    if (i != text.size()) return DISP_E_TYPEMISMATCH;
    Number n;
    n.negative = negative && mantissa != 0;
    // A negative scale multiplies the mantissa out while it stays exact enough.
    while (scale < 0 && mantissa < (static_cast<u128>(1) << 120) / 10) {
        mantissa *= 10;
        ++scale;
    }
    while (scale > 38 && mantissa != 0) {
        // Cuts trailing digits to bring the scale down to 38: mantissa 12345 with scale 40 ends as
        // 123 with scale 38.
        mantissa /= 10;
        --scale;
    }
    if (scale < 0 || scale > 38) {
        // Out of exact range: fall back to a double. from_chars takes neither
        // a '+' sign nor a 'd' exponent.
        std::string plain = text[0] == '+' ? text.substr(1) : text;
        for (char& c : plain)
            if (c == 'd' || c == 'D') c = 'e';
        double value = 0.0;
        const char* end = plain.data() + plain.size();
        const auto result = std::from_chars(plain.data(), end, value);
        if (result.ptr != end) return DISP_E_TYPEMISMATCH;
        // from_chars reports too large and too small with the same code, so the sign of the scale
        // tells them apart: 1e400 leaves it negative, 1e-400 leaves it positive.
        if (result.ec == std::errc::result_out_of_range) {
            if (scale < 0) return DISP_E_OVERFLOW;  // too large for a double
            value = 0.0;                            // too small: rounds to zero
        } else if (result.ec != std::errc()) {
            return DISP_E_TYPEMISMATCH;
        }
        *out = FromReal(value);
        return S_OK;
    }
    n.mantissa = mantissa;
    n.scale = scale;
    *out = n;
    return S_OK;
}

std::string Trim(std::string text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0;
    while (b < text.size() && isBlank(text[b])) ++b;
    size_t e = text.size();
    while (e > b && isBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// b must already be lower case, because only a is folded. Folding covers A to Z and no other
// letters.
bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// ---- dates ----

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so the leap day falls at the end of a year and the month formula
    // needs no leap-year case. The result is in days from 1970-01-01.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Five months starting in March have 153 days, so this integer division gives the days before
    // month m. January counts as month 10: (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days make 400 years, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 the year becomes 1969, era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years. The final step adds the year back for
// January and February.
void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days already passed, after which a plain division by 365 finds the year
    // within the 400-year cycle.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t year = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(year + (*m <= 2));
}

// Day number of serial 0, which is -25569; subtracting it turns a 1970-based day into an OLE one.
const int64_t kDateEpoch = DaysFromCivil(1899, 12, 30);

// The year limits match the DATE range, so a date accepted here can be stored. Month is tested
// before it indexes the table.
bool IsValidDay(int y, int m, int d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int limit = kDays[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) limit = 29;
    return d <= limit;
}

// OLE serial: whole days from 1899-12-30; before it, the time counts forward
// from the (negative) day, so -1.25 is 1899-12-29 06:00.
DATE MakeDate(int64_t day, int seconds) {
    const double t = seconds / 86400.0;
    return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

std::string FormatDate(DATE value) {
    // Truncating toward zero, with the fraction's sign dropped, undoes MakeDate: -1.25 gives day
    // -1 and 0.25, or 06:00.
    double day = std::trunc(value);
    double fraction = std::fabs(value - day);
    long long seconds = std::llround(fraction * 86400.0);
    // Rounding to a second can reach midnight. 1.999999 has a fraction worth 86399.91 seconds,
    // which rounds to 86400 and becomes day 2 at 00:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    int y;
    unsigned m, d;
    CivilFromDays(static_cast<int64_t>(day) + kDateEpoch, &y, &m, &d);
    char buffer[48];
    const int hh = static_cast<int>(seconds / 3600), mm = static_cast<int>(seconds / 60 % 60),
              ss = static_cast<int>(seconds % 60);
    // Day 0 stands for a time without a date: 0.5 prints as 12:00:00, while 1.5 prints as
    // 1899-12-31 12:00:00.
    if (day == 0)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hh, mm, ss);
    else if (seconds == 0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", y, m, d);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", y, m, d, hh, mm, ss);
    return buffer;
}

// Reads between minDigits and maxDigits digits at *i and moves *i past them. It stops at the
// maximum, so callers must look at the next character to notice extra digits. *i may have moved
// even when it returns false.
bool ReadInt(const std::string& s, size_t* i, int minDigits, int maxDigits, int* out) {
    int v = 0, n = 0;
    while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9' && n < maxDigits) {
        v = v * 10 + (s[*i] - '0');
        ++*i;
        ++n;
    }
    if (n < minDigits) return false;
    *out = v;
    return true;
}

// Hours may have one digit; minutes and seconds need two. *seconds is written just on success, and
// text after the time is left for the caller to judge.
bool ParseTime(const std::string& s, size_t* i, int* seconds) {
    int hh, mm, ss = 0;
    if (!ReadInt(s, i, 1, 2, &hh) || *i >= s.size() || s[*i] != ':') return false;
    ++*i;
    if (!ReadInt(s, i, 2, 2, &mm)) return false;
    if (*i < s.size() && s[*i] == ':') {
        ++*i;
        if (!ReadInt(s, i, 2, 2, &ss)) return false;
    }
    if (hh > 23 || mm > 59 || ss > 59) return false;
    *seconds = hh * 3600 + mm * 60 + ss;
    return true;
}

// "yyyy-MM-dd", "dd.MM.yyyy", each with an optional " HH:mm[:ss]" (or "T"), or a time alone.
bool ParseDate(const std::string& text, DATE* out) {
    const std::string s = Trim(text);
    size_t i = 0;
    int seconds = 0;
    {
        // The attempt at a bare time uses its own position, so a failure leaves i at the start for
        // the date forms.
        size_t j = 0;
        int seconds0;
        if (ParseTime(s, &j, &seconds0) && j == s.size()) {
            *out = MakeDate(0, seconds0);
            return true;
        }
    }
    int a, b, c;
    int y, m, d;
    if (!ReadInt(s, &i, 1, 4, &a) || i >= s.size()) return false;
    const char sep = s[i];
    // A dash requires exactly four year digits before it, whereas the dotted form starts with the
    // day. Text such as "24-01-05" is therefore refused, not guessed at.
    if (sep == '-' && i == 4) {
        ++i;
        if (!ReadInt(s, &i, 1, 2, &b) || i >= s.size() || s[i] != '-') return false;
        ++i;
        if (!ReadInt(s, &i, 1, 2, &c)) return false;
        y = a, m = b, d = c;
    } else if (sep == '.') {
        ++i;
        if (!ReadInt(s, &i, 1, 2, &b) || i >= s.size() || s[i] != '.') return false;
        ++i;
        if (!ReadInt(s, &i, 4, 4, &c)) return false;
        d = a, m = b, y = c;
    } else {
        return false;
    }
    if (!IsValidDay(y, m, d)) return false;
    if (i < s.size()) {
        // Also catches surplus digits: in "2024-01-011" the last 1 is neither a blank nor a T.
        if (s[i] != ' ' && s[i] != 'T') return false;
        while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
        if (!ParseTime(s, &i, &seconds) || i != s.size()) return false;
    }
    *out =
        MakeDate(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - kDateEpoch, seconds);
    // For "2024-01-01 06:00" the day is 19723 + 25569 = 45292 and the time adds 0.25.
    return true;
}

// ---- text forms ----

std::string TrimFractionZeros(std::string s) {
    // Without a point the zeros are significant: 100 must not become 1.
    if (s.find('.') == std::string::npos) return s;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Writes mantissa / 10^scale without going through a double. Mantissa 5 with scale 4 is padded to
// 00005 and becomes 0.0005; 12500 with scale 4 becomes 1.25. Zero never gets a minus sign.
std::string DecimalText(bool negative, u128 mantissa, int scale) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mantissa % 10)));
        mantissa /= 10;
    } while (mantissa);
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    if (scale > 0) digits.insert(digits.end() - scale, '.');
    digits = TrimFractionZeros(digits);
    if (negative && digits != "0") digits.insert(digits.begin(), '-');
    return digits;
}

// Limiting the digits hides binary noise: 0.1 + 0.2 prints as 0.3 with 15 digits. Large or small
// magnitudes switch to an exponent, such as 1E+20.
std::string RealText(double value, int significant) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", significant, value);
    return buffer;
}

bool IsIntegerType(VARTYPE t) {
    switch (t) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_UI8:
            return true;
        default:
            return false;
    }
}

// Types that can be read as a number; VT_NULL, errors, objects and arrays are excluded and thus
// have no conversion to one.
bool IsNumericType(VARTYPE t) {
    return IsIntegerType(t) || t == VT_R4 || t == VT_R8 || t == VT_CY || t == VT_DATE || t == VT_BOOL ||
           t == VT_DECIMAL;
}

bool IsConvertibleType(VARTYPE t) { return IsNumericType(t) || t == VT_BSTR; }

// Integer range of a target type.
void IntegerRange(VARTYPE t, i128* lo, i128* hi) {
    switch (t) {
        case VT_I1:
            *lo = INT8_MIN, *hi = INT8_MAX;
            break;
        case VT_I2:
            *lo = INT16_MIN, *hi = INT16_MAX;
            break;
        case VT_I4:
        case VT_INT:
            *lo = INT32_MIN, *hi = INT32_MAX;
            break;
        case VT_I8:
            *lo = INT64_MIN, *hi = INT64_MAX;
            break;
        case VT_UI1:
            *lo = 0, *hi = UINT8_MAX;
            break;
        case VT_UI2:
            *lo = 0, *hi = UINT16_MAX;
            break;
        case VT_UI4:
        case VT_UINT:
            *lo = 0, *hi = UINT32_MAX;
            break;
        // VT_UI8, since the caller has already checked that t is an integer type.
        default:
            *lo = 0, *hi = static_cast<i128>(UINT64_MAX);
            break;
    }
}

// Casts without checking, so the caller must have compared v with IntegerRange, or want the low
// bits as the boolean case does.
void StoreInteger(Variant* out, VARTYPE t, i128 v) {
    out->vt = t;
    switch (t) {
        case VT_I1:
            out->cVal = static_cast<int8_t>(v);
            break;
        case VT_I2:
            out->iVal = static_cast<int16_t>(v);
            break;
        case VT_I4:
        case VT_INT:
            out->lVal = static_cast<int32_t>(v);
            break;
        case VT_I8:
            out->llVal = static_cast<int64_t>(v);
            break;
        case VT_UI1:
            out->bVal = static_cast<uint8_t>(v);
            break;
        case VT_UI2:
            out->uiVal = static_cast<uint16_t>(v);
            break;
        case VT_UI4:
        case VT_UINT:
            out->ulVal = static_cast<uint32_t>(v);
            break;
        default:
            out->ullVal = static_cast<uint64_t>(v);
            break;
    }
}

// Source value as a number; BSTR is parsed ("C" locale, blanks around allowed).
HRESULT ReadNumber(const Variant& v, Number* out) {
    switch (v.vt) {
        case VT_EMPTY:
            *out = FromInteger(0);
            return S_OK;
        case VT_I1:
            *out = FromInteger(v.cVal);
            return S_OK;
        case VT_I2:
            *out = FromInteger(v.iVal);
            return S_OK;
        case VT_I4:
        case VT_INT:
            *out = FromInteger(v.lVal);
            return S_OK;
        case VT_I8:
            *out = FromInteger(v.llVal);
            return S_OK;
        case VT_UI1:
            *out = FromInteger(v.bVal);
            return S_OK;
        case VT_UI2:
            *out = FromInteger(v.uiVal);
            return S_OK;
        case VT_UI4:
        case VT_UINT:
            *out = FromInteger(v.ulVal);
            return S_OK;
        case VT_UI8:
            *out = FromInteger(static_cast<i128>(v.ullVal));
            return S_OK;
        // Any nonzero value counts as true and becomes -1, so a signed target receives -1.
        case VT_BOOL:
            *out = FromInteger(v.boolVal ? -1 : 0);
            return S_OK;
        case VT_R4:
            *out = FromReal(v.fltVal);
            return S_OK;
        case VT_R8:
            *out = FromReal(v.dblVal);
            return S_OK;
        case VT_DATE:
            *out = FromReal(v.date);
            return S_OK;
        case VT_CY: {
            Number n = FromInteger(v.cyVal.int64);
            // Currency is an integer count of ten-thousandths, which scale 4 expresses exactly:
            // 12500 is 1.25.
            n.scale = 4;
            *out = n;
            return S_OK;
        }
        case VT_DECIMAL: {
            Number n;
            n.negative = (v.decVal.sign & DECIMAL_NEG) != 0;
            // Joins the upper 32 and lower 64 bits into a value below 2^96.
            n.mantissa = (static_cast<u128>(v.decVal.Hi32) << 64) | v.decVal.Lo64;
            n.scale = v.decVal.scale;
            if (n.scale > kMaxScale) return DISP_E_OVERFLOW;
            *out = n;
            return S_OK;
        }
        case VT_BSTR: {
            const std::string text = Trim(BstrToUtf8(v.bstrVal));
            // A null, empty or blank string is a type mismatch, unlike VT_EMPTY, which reads as 0.
            if (text.empty()) return DISP_E_TYPEMISMATCH;
            return ParseDecimalText(text, out);
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToText(const Variant& v, Variant* out) {
    std::string text;
    switch (v.vt) {
        // Gives a real string of length 0.
        case VT_EMPTY:
            break;
        case VT_R4:
            // About the precision of a float; more digits would show 0.1 as 0.1000000015.
            text = RealText(v.fltVal, 7);
            break;
        case VT_R8:
            text = RealText(v.dblVal, 15);
            break;
        case VT_DATE:
            // Written as a negated range test so that NaN, for which each comparison is false, is
            // rejected too.
            if (!(v.date >= kMinDate && v.date < kMaxDate)) return DISP_E_OVERFLOW;
            text = FormatDate(v.date);
            break;
        case VT_CY: {
            const bool negative = v.cyVal.int64 < 0;
            const u128 m = negative ? static_cast<u128>(-static_cast<i128>(v.cyVal.int64))
                                    : static_cast<u128>(v.cyVal.int64);
            text = DecimalText(negative, m, 4);
            break;
        }
        case VT_DECIMAL: {
            if (v.decVal.scale > kMaxScale) return DISP_E_OVERFLOW;
            text = DecimalText((v.decVal.sign & DECIMAL_NEG) != 0,
                               (static_cast<u128>(v.decVal.Hi32) << 64) | v.decVal.Lo64, v.decVal.scale);
            break;
        }
        default: {
            // Integers and booleans share the exact decimal route with scale 0, so true becomes
            // "-1", not a word.
            if (!IsIntegerType(v.vt) && v.vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
            Number n;
            const HRESULT hr = ReadNumber(v, &n);
            if (Failed(hr)) return hr;
            text = DecimalText(n.negative, n.mantissa, 0);
            break;
        }
    }
    BSTR b = BstrFromUtf8(text);
    if (!b) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
}

// Expects a pair of types that VariantChangeType has admitted. out is written on success and left
// untouched on failure.
HRESULT ConvertScalar(const Variant& src, VARTYPE type, Variant* out) {
    if (type == VT_BSTR) return ToText(src, out);

    // Tries the words first; other text falls through to the numeric route, where "0" is false and
    // "2" is true.
    if (type == VT_BOOL && src.vt == VT_BSTR) {
        const std::string text = Trim(BstrToUtf8(src.bstrVal));
        if (EqualsNoCase(text, "true") || EqualsNoCase(text, "#true#")) {
            out->vt = VT_BOOL;
            out->boolVal = VARIANT_TRUE;
            return S_OK;
        }
        if (EqualsNoCase(text, "false") || EqualsNoCase(text, "#false#")) {
            out->vt = VT_BOOL;
            out->boolVal = VARIANT_FALSE;
            return S_OK;
        }
    }
    // Text that is no date may still be a serial number: "45292.25" fails here and is read as a
    // number below.
    if (type == VT_DATE && src.vt == VT_BSTR) {
        DATE d;
        if (ParseDate(BstrToUtf8(src.bstrVal), &d)) {
            out->vt = VT_DATE;
            out->date = d;
            return S_OK;
        }
    }

    // A boolean keeps its bit pattern in unsigned targets (True is 0xFF in VT_UI1).
    if (src.vt == VT_BOOL &&
        (type == VT_UI1 || type == VT_UI2 || type == VT_UI4 || type == VT_UINT || type == VT_UI8)) {
        // All ones, which StoreInteger cuts to the width of the target.
        StoreInteger(out, type, src.boolVal ? static_cast<i128>(UINT64_MAX) : 0);
        return S_OK;
    }

    Number n;
    HRESULT hr = ReadNumber(src, &n);
    if (Failed(hr)) return hr;

    switch (type) {
        case VT_BOOL: {
            // Tests the unrounded value, so 0.4 is true although it would round to the integer 0.
            const bool isTrue = n.isReal ? n.real != 0.0 : n.mantissa != 0;
            out->vt = VT_BOOL;
            out->boolVal = isTrue ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        case VT_R4: {
            const double d = ToDouble(n);
            // Infinity and NaN pass through to the float; just a finite value too large for it is
            // an overflow.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
            out->vt = VT_R4;
            out->fltVal = static_cast<float>(d);
            return S_OK;
        }
        case VT_R8: {
            out->vt = VT_R8;
            out->dblVal = ToDouble(n);
            return S_OK;
        }
        case VT_DATE: {
            const double d = ToDouble(n);
            if (!(d >= kMinDate && d < kMaxDate)) return DISP_E_OVERFLOW;
            out->vt = VT_DATE;
            out->date = d;
            return S_OK;
        }
        case VT_CY: {
            i128 v;
            if (n.isReal) {
                // A coarse limit that keeps the multiplication and the cast well inside 128 bits.
                // The exact limit is the 64-bit test below.
                if (!std::isfinite(n.real) || std::fabs(n.real) > 9.3e14) return DISP_E_OVERFLOW;
                v = static_cast<i128>(std::nearbyint(n.real * 10000.0));
            } else {
                Number scaled = n;
                // Brings a short scale up to 4 without rounding: 12.5 is mantissa 125 with scale 1
                // and becomes 125000.
                while (scaled.scale < 4) {
                    if (scaled.mantissa >> 120) return DISP_E_OVERFLOW;
                    scaled.mantissa *= 10;
                    ++scaled.scale;
                }
                // Places beyond the fourth become the new scale, so ToInteger rounds them off.
                // 1.23456 has mantissa 123456 and scale 5; drop is 1, and 12345.6 rounds to 12346,
                // or 1.2346.
                const int drop = scaled.scale - 4;
                scaled.scale = drop;
                if (!ToInteger(scaled, &v)) return DISP_E_OVERFLOW;
            }
            if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
            out->vt = VT_CY;
            out->cyVal.int64 = static_cast<int64_t>(v);
            return S_OK;
        }
        case VT_DECIMAL: {
            Number d;
            if (!ToDecimal(n, &d)) return DISP_E_OVERFLOW;
            out->vt = VT_DECIMAL;
            // In the OLE layout a DECIMAL covers the whole VARIANT and this field lies over vt, so
            // it has to carry the tag as well.
            out->decVal.wReserved = VT_DECIMAL;
            out->decVal.scale = static_cast<uint8_t>(d.scale);
            // The sign is set just for a nonzero mantissa, which avoids a negative zero.
            out->decVal.sign = d.negative && d.mantissa ? DECIMAL_NEG : 0;
            out->decVal.Hi32 = static_cast<uint32_t>(d.mantissa >> 64);
            out->decVal.Lo64 = static_cast<uint64_t>(d.mantissa);
            return S_OK;
        }
        default: {
            if (!IsIntegerType(type)) return DISP_E_BADVARTYPE;
            i128 v;
            // Rounds before the range test, so 255.4 fits VT_UI1 as 255, but 255.5 rounds to 256
            // and overflows.
            if (!ToInteger(n, &v)) return DISP_E_OVERFLOW;
            i128 lo, hi;
            IntegerRange(type, &lo, &hi);
            if (v < lo || v > hi) return DISP_E_OVERFLOW;
            StoreInteger(out, type, v);
            return S_OK;
        }
    }
}

}  // namespace

// Source and destination may be the same object: the result is built separately and moved in at
// the end. On failure the destination therefore keeps its value.
HRESULT VariantChangeType(Variant* destination, const Variant* source, uint16_t flags, VARTYPE type) {
    (void)flags;
    if (!destination || !source) return E_INVALIDARG;
    if (source->vt & VT_BYREF) return DISP_E_BADVARTYPE;
    // An equal type needs a copy at most, and this also lets arrays, objects and errors through,
    // which have no conversion of their own.
    if (source->vt == type) return destination == source ? S_OK : VariantCopy(destination, source);

    Variant result;
    if (type == VT_EMPTY) {
        // result stays empty
    } else if (type == VT_NULL) {
        // Only an empty value becomes null. In the other direction null can become VT_EMPTY,
        // handled above, but no value type.
        if (source->vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        result.vt = VT_NULL;
    } else if ((type & ~VT_TYPEMASK) != 0 || !IsConvertibleType(type)) {
        // Separates known types that cannot be converted to, a mismatch, from tags that are not
        // valid targets at all.
        if (type == VT_DISPATCH || type == VT_UNKNOWN || type == VT_ERROR || (type & VT_ARRAY))
            return DISP_E_TYPEMISMATCH;
        return DISP_E_BADVARTYPE;
    } else if (source->vt == VT_NULL) {
        return DISP_E_TYPEMISMATCH;
    } else if (source->vt != VT_EMPTY && !IsConvertibleType(source->vt)) {
        return DISP_E_TYPEMISMATCH;
    } else {
        const HRESULT hr = ConvertScalar(*source, type, &result);
        if (Failed(hr)) return hr;
    }
    *destination = std::move(result);
    return S_OK;
}

// ======================================================================
// ComError
// ======================================================================

std::string ComErrorMessage(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "The operation completed successfully.";
        case DISP_E_TYPEMISMATCH:
            return "Type mismatch.";
        case DISP_E_OVERFLOW:
            return "Out of present range.";
        case DISP_E_BADVARTYPE:
            return "Bad variable type.";
        case DISP_E_BADINDEX:
            return "Invalid index.";
        case DISP_E_ARRAYISLOCKED:
            return "Memory is locked.";
        case E_INVALIDARG:
            return "The parameter is incorrect.";
        case E_OUTOFMEMORY:
            return "Not enough storage is available to complete this operation.";
        case E_POINTER:
            return "Invalid pointer";
        default: {
            char buffer[32];
            // The unsigned cast shows the code in its usual form, for example 0x80004005, where a
            // signed value would be negative.
            std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08X", static_cast<unsigned>(hr));
            return buffer;
        }
    }
}

ComError::ComError(HRESULT hr) : hr_(hr), message_(ComErrorMessage(hr)) {}

// The description is stored beside the message derived from hr and does not replace it.
ComError::ComError(HRESULT hr, std::string description)
    : hr_(hr), message_(ComErrorMessage(hr)), description_(std::move(description)) {}

// Returns normally for success codes, so it can wrap a call directly, as ChangeTypeOrThrow does.
void ThrowIfFailed(HRESULT hr) {
    if (Failed(hr)) throw ComError(hr);
}

}  // namespace vexo

// OLE Automation values: VARIANT with the VT codes, UTF-16 BSTR strings,
// one-dimensional SAFEARRAYs of bytes or variants, the VariantChangeType rules
// (flags 0, "C" locale) and the COM error that carries an HRESULT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vexo {

using VARTYPE = uint16_t;
using HRESULT = int32_t;
using VARIANT_BOOL = int16_t;
using DATE = double;  // days since 1899-12-30, time of day as fraction

enum VarEnum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0fff,
};

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

inline bool Failed(HRESULT hr) { return hr < 0; }
inline bool Succeeded(HRESULT hr) { return hr >= 0; }

// ---- BSTR: length-prefixed UTF-16, zero-terminated; null is the empty string ----
using BSTR = char16_t*;

BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);  // null text: zero-filled
void SysFreeString(BSTR text);
uint32_t SysStringLen(const char16_t* text);      // characters; 0 for null
uint32_t SysStringByteLen(const char16_t* text);  // bytes without the terminator

BSTR BstrFromUtf8(std::string_view text);
std::string BstrToUtf8(const char16_t* text);  // empty for null

// ---- fixed-point and decimal values ----
struct CY {
    int64_t int64;  // value times 10000
};

constexpr uint8_t DECIMAL_NEG = 0x80;
struct DECIMAL {
    uint16_t wReserved;
    uint8_t scale;  // 0..28 decimal places
    uint8_t sign;   // DECIMAL_NEG or 0
    uint32_t Hi32;
    uint64_t Lo64;
};
static_assert(sizeof(DECIMAL) == 16);

class SafeArray;

// A VARIANT. The data members are public as in the OLE structure; the class
// owns the BSTR of VT_BSTR and the array of VT_ARRAY values and frees them in
// Clear and the destructor. VT_DISPATCH and VT_UNKNOWN pointers are carried
// without reference counting, as are pointers in the data word of VT_EMPTY.
class Variant {
public:
    VARTYPE vt = VT_EMPTY;
    uint16_t wReserved1 = 0;
    uint16_t wReserved2 = 0;
    uint16_t wReserved3 = 0;
    union {
        int64_t llVal;
        uint64_t ullVal;
        int32_t lVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        int16_t iVal;
        uint16_t uiVal;
        int8_t cVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        DATE date;
        CY cyVal;
        BSTR bstrVal;
        void* pdispVal;
        void* punkVal;
        void* byref;
        SafeArray* parray;
        DECIMAL decVal;
        uint8_t data[16];
    };

    Variant() : decVal{} {}
    ~Variant() { Clear(); }
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;

    // Typed constructors: VT_I4, VT_UI4, VT_I8, VT_UI8, VT_R4, VT_R8, VT_BSTR.
    explicit Variant(int32_t value);
    explicit Variant(uint32_t value);
    explicit Variant(int64_t value);
    explicit Variant(uint64_t value);
    explicit Variant(float value);
    explicit Variant(double value);
    explicit Variant(const char* utf8);  // null gives a null BSTR
    explicit Variant(std::string_view utf8);
    explicit Variant(std::u16string_view text);

    static Variant Null();
    static Variant Bool(bool value);  // VT_BOOL with VARIANT_TRUE / VARIANT_FALSE
    static Variant Date(DATE value);
    static Variant OfType(VARTYPE type, int64_t value);  // integer types, VT_BOOL, VT_ERROR
    // VT_EMPTY whose data word holds the pointer.
    static Variant Pointer(const void* pointer);
    static Variant Dispatch(void* object);
    // VT_ARRAY | VT_UI1 with a copy of the bytes (lower bound 0).
    static Variant Bytes(const uint8_t* bytes, size_t count);
    // Takes over the array; vt is VT_ARRAY | its element type.
    static Variant Array(SafeArray* array);

    void Clear();
    // VariantChangeType in place.
    HRESULT ChangeType(VARTYPE type);
    // As ChangeType, raising ComError on failure (the value is then unchanged).
    void ChangeTypeOrThrow(VARTYPE type);

    void* GetPointer() const { return byref; }
    // UTF-8 text of a VT_BSTR value; empty for anything else.
    std::string ToUtf8() const;
};

static_assert(sizeof(Variant) == 24);

HRESULT VariantClear(Variant* value);
HRESULT VariantCopy(Variant* destination, const Variant* source);
// OLE conversion rules for the scalar types, VT_BSTR and VT_DECIMAL; arrays,
// objects and error codes convert only to their own type (or VT_EMPTY).
// destination may be the source; on failure the destination is unchanged.
HRESULT VariantChangeType(Variant* destination, const Variant* source, uint16_t flags, VARTYPE type);

// ---- SAFEARRAY: one dimension, elements VT_UI1 or VT_VARIANT ----
class SafeArray {
public:
    // Null for another element type.
    static SafeArray* CreateVector(VARTYPE elementType, int32_t lowerBound, uint32_t count);
    static void Destroy(SafeArray* array);
    SafeArray* Copy() const;

    VARTYPE GetElementType() const { return elementType_; }
    uint32_t GetDim() const { return 1; }
    uint32_t GetCount() const { return count_; }
    int32_t GetLBound() const { return lowerBound_; }
    int32_t GetUBound() const { return lowerBound_ + static_cast<int32_t>(count_) - 1; }
    uint32_t GetElementSize() const;

    // Element access by index (lower bound based); DISP_E_BADINDEX outside.
    // value points to a uint8_t or a Variant as the element type says.
    HRESULT PutElement(int32_t index, const void* value);
    HRESULT GetElement(int32_t index, void* value) const;

    uint8_t* Bytes() { return elementType_ == VT_UI1 ? bytes_ : nullptr; }
    const uint8_t* Bytes() const { return elementType_ == VT_UI1 ? bytes_ : nullptr; }
    Variant* Variants() { return elementType_ == VT_VARIANT ? variants_ : nullptr; }
    const Variant* Variants() const { return elementType_ == VT_VARIANT ? variants_ : nullptr; }

private:
    SafeArray() = default;
    ~SafeArray();
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;

    VARTYPE elementType_ = VT_EMPTY;
    int32_t lowerBound_ = 0;
    uint32_t count_ = 0;
    uint8_t* bytes_ = nullptr;
    Variant* variants_ = nullptr;
};

// ---- COM error ----
class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr);
    ComError(HRESULT hr, std::string description);
    HRESULT Error() const { return hr_; }
    // The system text of the code, e.g. "Type mismatch."; "Unknown error 0x%08X" otherwise.
    const char* ErrorMessage() const { return message_.c_str(); }
    const std::string& Description() const { return description_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    HRESULT hr_;
    std::string message_;
    std::string description_;
};

std::string ComErrorMessage(HRESULT hr);
// Raises ComError for a failed HRESULT.
void ThrowIfFailed(HRESULT hr);

}  // namespace vexo

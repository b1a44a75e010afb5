/*
 * Checks an implementation of the OLE types VARIANT, BSTR and SAFEARRAY. Values are converted
 * either into a separate destination with VariantChangeType or in place with ChangeType; both
 * report an HRESULT and leave their target as it was on failure, and ChangeTypeOrThrow turns the
 * same codes into a ComError. Most conversion tests run through tables whose label, input or
 * expected text is printed on a mismatch. The last tests cover who owns strings and arrays, what
 * copies and moves do, and the bounds of arrays.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vexo {
namespace {

struct ChangeCase {
    const char* label;
    Variant source;
    VARTYPE target;
    HRESULT expected;
};

Variant Text(const char* s) { return Variant(s); }

TEST(VariantChangeTypeTest, ConversionTable) {
    // The two failures differ: text that is not wholly a number is a type mismatch, while a proper
    // number beyond the target's range is an overflow, as 3000000000 is above 2147483647. Blanks
    // around a number are allowed, other trailing characters are not.
    const ChangeCase cases[] = {
        {"text 12 to I4", Text("12"), VT_I4, S_OK},
        {"blanks around text", Text("  -7 "), VT_I4, S_OK},
        {"text abc to I4", Text("abc"), VT_I4, DISP_E_TYPEMISMATCH},
        {"empty text to I4", Text(""), VT_I4, DISP_E_TYPEMISMATCH},
        {"text with trailing garbage", Text("12x"), VT_I4, DISP_E_TYPEMISMATCH},
        {"text too large for I4", Text("3000000000"), VT_I4, DISP_E_OVERFLOW},
        {"null to I4", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH},
        {"null to R8", Variant::Null(), VT_R8, DISP_E_TYPEMISMATCH},
        {"R8 too large for I4", Variant(1e20), VT_I4, DISP_E_OVERFLOW},
        {"I4 300 to UI1", Variant(int32_t{300}), VT_UI1, DISP_E_OVERFLOW},
        {"I4 -1 to UI4", Variant(int32_t{-1}), VT_UI4, DISP_E_OVERFLOW},
        {"R8 1e300 to R4", Variant(1e300), VT_R4, DISP_E_OVERFLOW},
        {"dispatch to I4", Variant::Dispatch(nullptr), VT_I4, DISP_E_TYPEMISMATCH},
        {"I4 to LPSTR (no VARIANT type)", Variant(int32_t{1}), VT_LPSTR, DISP_E_BADVARTYPE},
        {"date out of range", Variant(1e9), VT_DATE, DISP_E_OVERFLOW},
        {"date text", Text("2023-07-14 12:00"), VT_DATE, S_OK},
        {"date text with a bad day", Text("2023-02-30"), VT_DATE, DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        // A new destination for each case starts as VT_EMPTY, so a failed conversion must leave it
        // just so.
        Variant out;
        EXPECT_EQ(VariantChangeType(&out, &c.source, 0, c.target), c.expected) << c.label;
        if (c.expected == S_OK) {
            EXPECT_EQ(out.vt, c.target) << c.label;
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY) << c.label << ": destination untouched";
        }
    }
}

TEST(VariantChangeTypeTest, NumericResults) {
    Variant v = Text("12");
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.lVal, 12);

    // Rounding half to even, as the OLE conversions do.
    const struct {
        double in;
        int32_t out;
    } rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {-0.6, -1}};
    // 2.5 and 3.5 lie halfway and go to the even neighbours 2 and 4. 2.4999 and -0.6 are not
    // halfway and go to the nearest integer.
    for (const auto& r : rounding) {
        Variant x(r.in);
        ASSERT_EQ(x.ChangeType(VT_I4), S_OK);
        EXPECT_EQ(x.lVal, r.out) << r.in;
    }
    Variant half = Text("2.5");
    ASSERT_EQ(half.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(half.lVal, 2);

    // True is stored as -1 with all bits set, which gives -1 as I4 and 255 as UI1. The plain
    // integer -1, by contrast, is refused for an unsigned target in the table above.
    Variant b = Variant::Bool(true);
    ASSERT_EQ(b.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(b.lVal, -1);
    Variant t = Variant::Bool(true);
    ASSERT_EQ(t.ChangeType(VT_UI1), S_OK);
    EXPECT_EQ(t.bVal, 255);
    // A nonzero number becomes VARIANT_TRUE, which is -1, and not its own value.
    Variant five(int32_t{5});
    ASSERT_EQ(five.ChangeType(VT_BOOL), S_OK);
    EXPECT_EQ(five.boolVal, VARIANT_TRUE);
    Variant word = Text("False");
    ASSERT_EQ(word.ChangeType(VT_BOOL), S_OK);
    EXPECT_EQ(word.boolVal, VARIANT_FALSE);

    Variant r = Text("135.78");
    ASSERT_EQ(r.ChangeType(VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(r.dblVal, 135.78);
    Variant e = Text("1.5e3");
    ASSERT_EQ(e.ChangeType(VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(e.dblVal, 1500.0);

    // This value needs more digits than a double can hold, so the text must be read as an integer
    // all the way.
    Variant big = Text("9223372036854775807");
    ASSERT_EQ(big.ChangeType(VT_I8), S_OK);
    EXPECT_EQ(big.llVal, INT64_MAX);

    // An empty variant converts to zero, whereas Null and empty text are refused.
    Variant empty;
    ASSERT_EQ(empty.ChangeType(VT_R8), S_OK);
    EXPECT_EQ(empty.dblVal, 0.0);
}

TEST(VariantChangeTypeTest, TextForms) {
    // A date without a time part is printed as a date alone, and a serial on day 0 as a time
    // alone. Booleans give the number -1 and not a word, and an empty variant gives empty text.
    const struct {
        Variant in;
        const char* text;
    } cases[] = {
        {Variant(int32_t{-42}), "-42"},
        {Variant(135.78), "135.78"},
        {Variant(0.1), "0.1"},
        {Variant(1e20), "1E+20"},
        {Variant(1.5f), "1.5"},
        {Variant::Bool(true), "-1"},
        {Variant(uint64_t{18446744073709551615u}), "18446744073709551615"},
        {Variant::Date(45121.5), "2023-07-14 12:00:00"},
        {Variant::Date(45121.0), "2023-07-14"},
        {Variant::Date(0.25), "06:00:00"},
        {Variant::Date(-1.25), "1899-12-29 06:00:00"},
        {Variant(), ""},
    };
    for (const auto& c : cases) {
        // The conversion works in place, so it runs on a copy of the constant case.
        Variant v = c.in;
        ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK) << c.text;
        EXPECT_EQ(v.ToUtf8(), c.text);
    }
}

TEST(VariantChangeTypeTest, DatesBothWays) {
    // Serials count days from 1899-12-30, with the time as a fraction of a day: 0.25 is 06:00 and
    // 0.75 is 18:00. For negative serials the sign belongs to the day only: -1.25 is day -1 plus a
    // quarter day forward, so 1899-12-29 06:00.
    const struct {
        const char* text;
        double serial;
    } cases[] = {
        {"2023-07-14 12:00:00", 45121.5},
        {"14.07.2023 06:00", 45121.25},
        {"1899-12-30", 0.0},
        {"1899-12-29 06:00:00", -1.25},
        {"18:00", 0.75},
    };
    for (const auto& c : cases) {
        Variant v(c.text);
        ASSERT_EQ(v.ChangeType(VT_DATE), S_OK) << c.text;
        EXPECT_NEAR(v.date, c.serial, 1e-9) << c.text;
    }
    // Between dates and plain numbers the serial passes unchanged.
    Variant d = Variant::Date(45121.5);
    ASSERT_EQ(d.ChangeType(VT_R8), S_OK);
    EXPECT_EQ(d.dblVal, 45121.5);
    Variant i(int32_t{45121});
    ASSERT_EQ(i.ChangeType(VT_DATE), S_OK);
    EXPECT_EQ(i.date, 45121.0);
}

TEST(VariantChangeTypeTest, DecimalAndCurrency) {
    Variant d = Text("-12.345");
    // A decimal keeps digits, scale and sign apart: 12345 with scale 3 is 12.345, and the sign
    // makes it negative.
    ASSERT_EQ(d.ChangeType(VT_DECIMAL), S_OK);
    EXPECT_EQ(d.decVal.scale, 3);
    EXPECT_EQ(d.decVal.sign, DECIMAL_NEG);
    EXPECT_EQ(d.decVal.Lo64, 12345u);
    Variant back = d;
    ASSERT_EQ(back.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(back.ToUtf8(), "-12.345");
    Variant r = d;
    ASSERT_EQ(r.ChangeType(VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(r.dblVal, -12.345);
    Variant rounded = d;
    ASSERT_EQ(rounded.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(rounded.lVal, -12);

    Variant cy(2.5);
    ASSERT_EQ(cy.ChangeType(VT_CY), S_OK);
    // Currency is an integer in units of 1/10000, so 2.5 is stored as 25000. The text form drops
    // the trailing zeros again.
    EXPECT_EQ(cy.cyVal.int64, 25000);
    ASSERT_EQ(cy.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(cy.ToUtf8(), "2.5");
}

TEST(VariantChangeTypeTest, FailureLeavesValueInPlace) {
    Variant v = Text("abc");
    EXPECT_EQ(v.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(v.ToUtf8(), "abc");
    try {
        v.ChangeTypeOrThrow(VT_R8);
        // Reached only when nothing was thrown; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no ComError";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
        EXPECT_STREQ(e.ErrorMessage(), "Type mismatch.");
    }
    EXPECT_EQ(v.ToUtf8(), "abc");
    EXPECT_STREQ(ComError(DISP_E_OVERFLOW).ErrorMessage(), "Out of present range.");
    // A code without a known message is shown as eight hex digits. The cast is needed because
    // HRESULT is signed.
    EXPECT_STREQ(ComError(static_cast<HRESULT>(0x80001234u)).ErrorMessage(), "Unknown error 0x80001234");
}

TEST(BstrTest, Utf16WithLengthPrefix) {
    BSTR b = BstrFromUtf8("Grüße €");
    ASSERT_NE(b, nullptr);
    // Lengths count UTF-16 units, not the 11 bytes of the UTF-8 text: 7 units are 14 bytes. The
    // terminating zero at index 7 is not included.
    EXPECT_EQ(SysStringLen(b), 7u);
    EXPECT_EQ(SysStringByteLen(b), 14u);
    EXPECT_EQ(b[7], 0);
    EXPECT_EQ(b[2], u'ü');
    EXPECT_EQ(BstrToUtf8(b), "Grüße €");
    SysFreeString(b);

    const char16_t embedded[] = {u'a', 0, u'b'};
    // The length comes from the prefix, so a zero inside the text does not end it.
    BSTR e = SysAllocStringLen(embedded, 3);
    EXPECT_EQ(SysStringLen(e), 3u);
    SysFreeString(e);
    // A null BSTR counts as an empty string.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToUtf8(nullptr), "");
}

TEST(VariantTest, CopiesOwnTheirStringsAndArrays) {
    Variant a("text");
    Variant b = a;
    // Each variant frees its own string, so a copy needs a separate buffer; b must survive when a
    // is given a new value.
    ASSERT_NE(a.bstrVal, b.bstrVal);
    a = Variant(int32_t{1});
    EXPECT_EQ(b.ToUtf8(), "text");

    const uint8_t bytes[] = {1, 2, 3};
    Variant arr = Variant::Bytes(bytes, 3);
    EXPECT_EQ(arr.vt, VT_ARRAY | VT_UI1);
    Variant arr2 = arr;
    ASSERT_NE(arr.parray, arr2.parray);
    arr.parray->Bytes()[0] = 9;
    EXPECT_EQ(arr2.parray->Bytes()[0], 1);

    Variant moved = std::move(arr2);
    // The source of a move is left empty, so the array has one owner and is freed once.
    EXPECT_EQ(arr2.vt, VT_EMPTY);
    EXPECT_EQ(moved.parray->GetCount(), 3u);

    int object = 0;
    Variant p = Variant::Pointer(&object);
    // A raw address travels in a variant whose type stays VT_EMPTY, so testing vt does not reveal
    // it. Copies carry the address along; the object, here a local, is not owned.
    EXPECT_EQ(p.vt, VT_EMPTY);
    EXPECT_EQ(Variant(p).GetPointer(), &object);
}

TEST(SafeArrayTest, VectorOfVariantsAndBounds) {
    // The arguments are element type, lower bound and count, so the valid indices are 0 to 2, and
    // both 3 and -1 are refused below.
    SafeArray* array = SafeArray::CreateVector(VT_VARIANT, 0, 3);
    ASSERT_NE(array, nullptr);
    const Variant null = Variant::Null();
    const Variant name("PROJECTS");
    EXPECT_EQ(array->PutElement(0, &null), S_OK);
    EXPECT_EQ(array->PutElement(1, &null), S_OK);
    EXPECT_EQ(array->PutElement(2, &name), S_OK);
    EXPECT_EQ(array->PutElement(3, &name), DISP_E_BADINDEX);
    EXPECT_EQ(array->PutElement(-1, &name), DISP_E_BADINDEX);
    // The variant takes the array over, so it is not destroyed here, unlike the bare byte array
    // further down.
    Variant restrictions = Variant::Array(array);
    EXPECT_EQ(restrictions.vt, VT_ARRAY | VT_VARIANT);
    Variant copy = restrictions;
    Variant third;
    EXPECT_EQ(copy.parray->GetElement(2, &third), S_OK);
    EXPECT_EQ(third.ToUtf8(), "PROJECTS");
    EXPECT_EQ(copy.parray->GetLBound(), 0);
    EXPECT_EQ(copy.parray->GetUBound(), 2);

    SafeArray* bytes = SafeArray::CreateVector(VT_UI1, 1, 2);
    EXPECT_EQ(bytes->GetLBound(), 1);
    uint8_t b = 7;
    // With lower bound 1 and two elements, index 2 is the last one and lies at offset 2 - 1 = 1 in
    // the raw bytes.
    EXPECT_EQ(bytes->PutElement(2, &b), S_OK);
    EXPECT_EQ(bytes->Bytes()[1], 7);
    SafeArray::Destroy(bytes);
    // An element type that is not supported gives null instead of an array, so the result has to
    // be checked before use.
    EXPECT_EQ(SafeArray::CreateVector(VT_I4, 0, 1), nullptr);
}

}  // namespace
}  // namespace vexo

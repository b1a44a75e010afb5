/*
 * Checks how a CDataRecord converts, stores and reads back field values of many types. Tests push
 * values in through the Variant, text, blob and pointer setters and compare what the typed, text
 * and raw-byte readers return. Most share a fixture record that is built anew for each test, while
 * the rows of a table run in order on the same record, so a row can start from the value the row
 * before it left. Two flags of the record, modified and written, are checked beside the values,
 * since the Variant path updates them and the text-parsing path does not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/debug_sink.h"
#include "zem/db/data_record.h"

namespace zem {
namespace {

using namespace vexo;

// One record with a field of every type the record types use.
class RecordValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        r.AddTypedField("I4", VT_I4, 4, FieldRoleData);
        r.AddTypedField("INT", VT_INT, 4, FieldRoleData);
        r.AddTypedField("UI4", VT_UI4, 4, FieldRoleData);
        r.AddTypedField("UI1", VT_UI1, 1, FieldRoleData);
        r.AddTypedField("I1", VT_I1, 1, FieldRoleData);
        r.AddTypedField("I8", VT_I8, 8, FieldRoleData);
        r.AddTypedField("R4", VT_R4, 4, FieldRoleData);
        r.AddTypedField("R8", VT_R8, 8, FieldRoleData);
        r.AddTypedField("BOOL", VT_BOOL, 1, FieldRoleData);
        r.AddTypedField("DEC", VT_DECIMAL, 16, FieldRoleData);
        // The size counts the terminator: 21 bytes hold 20 bytes of text, which the cut cases
        // further down rely on.
        r.AddTextField("Text", "", 21);
        // The length here is in UTF-16 units, again with the terminator: 10 units take 20 bytes
        // and leave room for 9 characters.
        r.AddField("Wide", Variant(""), 10, FieldRoleData);
        r.AddBlobField("Blob");
        r.AddDateField("Date", 0);
        // A field outside the data role, needed to show that changing it leaves the modified flag
        // alone.
        r.AddTypedField("Hidden", VT_I4, 4, FieldRoleHidden);
    }
    // GoogleTest builds a new fixture object for each test, so values and flags do not carry over
    // from one test to the next.
    CDataRecord r;
};

// One row of the conversion table. A non-null text selects the text comparison and the number is
// then ignored, so text rows simply give 0 there.
struct SetCase {
    const char* label;
    const char* field;
    Variant value;
    VARTYPE readType;  // type GetValue gives back
    double number;     // expected numeric value, or
    const char* text;  // expected text (non-null for texts)
};

// Brings a numeric result to a double so that one comparison serves integers, booleans and
// decimals alike. ChangeType converts in place, hence the copy of the const argument.
double NumberOf(const Variant& v) {
    Variant d = v;
    EXPECT_EQ(d.ChangeType(VT_R8), S_OK);
    return d.dblVal;
}

// Stores each value through SetValue and checks both the type and the content that GetValue
// returns. The read type can differ from the declared one: a VT_UI1 field comes back as VT_UI4 and
// a VT_BOOL field as VT_UI1.
TEST_F(RecordValuesTest, ConversionTable) {
    // Row order matters: the null rows follow rows that left 2 in I4 and "17" in Text, so a null
    // that was merely ignored would be noticed. Rounding 2.5 gives 2, where rounding half up would
    // give 3. In the character-boundary row, 19 ASCII bytes plus the two-byte é make 21, one over
    // the limit of 20, so the whole é is dropped and 19 bytes remain.
    const SetCase cases[] = {
        {"integer from text 12", "I4", Variant("12"), VT_I4, 12, nullptr},
        {"integer from R8 rounds", "I4", Variant(2.5), VT_I4, 2, nullptr},
        {"null gives zero", "I4", Variant::Null(), VT_I4, 0, nullptr},
        {"VT_INT from I8", "INT", Variant(int64_t{-5}), VT_I4, -5, nullptr},
        {"I8 from VT_INT sign-extends", "I8", Variant::OfType(VT_INT, -3), VT_I8, -3, nullptr},
        {"unsigned reads as UI4", "UI1", Variant(int32_t{200}), VT_UI4, 200, nullptr},
        {"I1 reads as I4", "I1", Variant::OfType(VT_I2, -100), VT_I4, -100, nullptr},
        {"BOOL from I4 5", "BOOL", Variant(int32_t{5}), VT_UI1, 1, nullptr},
        {"BOOL from text True", "BOOL", Variant("True"), VT_UI1, 1, nullptr},
        {"BOOL from VT_BOOL false", "BOOL", Variant::Bool(false), VT_UI1, 0, nullptr},
        {"R8 from text", "R8", Variant("135.78"), VT_R8, 135.78, nullptr},
        {"R4 from R8", "R4", Variant(0.5), VT_R4, 0.5, nullptr},
        {"decimal from text", "DEC", Variant("-12.5"), VT_DECIMAL, -12.5, nullptr},
        {"date field keeps the integer", "Date", Variant(int32_t{45121}), VT_I4, 45121, nullptr},
        {"narrow text from BSTR", "Text", Variant("Crimp 1"), VT_BSTR, 0, "Crimp 1"},
        {"narrow text is cut to 20 bytes", "Text", Variant("0123456789ABCDEFGHIJKLMNOPQRST"), VT_BSTR, 0,
         "0123456789ABCDEFGHIJ"},
        {"narrow text cut on a character boundary", "Text", Variant("0123456789012345678é"), VT_BSTR, 0,
         "0123456789012345678"},
        {"narrow text from a number", "Text", Variant(int32_t{17}), VT_BSTR, 0, "17"},
        {"null text", "Text", Variant::Null(), VT_BSTR, 0, ""},
        {"wide text", "Wide", Variant("Kraft €"), VT_BSTR, 0, "Kraft €"},
        {"wide text cut to 9 characters", "Wide", Variant("0123456789AB"), VT_BSTR, 0, "012345678"},
    };
    for (const auto& c : cases) {
        r.SetValue(c.field, c.value, false);
        const Variant back = r.GetValue(c.field);
        EXPECT_EQ(back.vt, c.readType) << c.label;
        if (c.text)
            EXPECT_EQ(back.ToUtf8(), c.text) << c.label;
        else
            EXPECT_DOUBLE_EQ(NumberOf(back), c.number) << c.label;
    }
}

// A conversion that fails must raise ComError with the matching HRESULT before it touches the
// field or the flags. Text that is no number gives a type mismatch, and a number outside the
// target's range, such as -1 for UI4, gives an overflow.
TEST_F(RecordValuesTest, FailedConversionChangesNothingAndRaises) {
    const struct {
        const char* field;
        Variant good;
        Variant bad;
        HRESULT hr;
    } cases[] = {
        {"I4", Variant(int32_t{7}), Variant("abc"), DISP_E_TYPEMISMATCH},
        {"I4", Variant(int32_t{7}), Variant(1e20), DISP_E_OVERFLOW},
        {"UI4", Variant(int32_t{7}), Variant(int32_t{-1}), DISP_E_OVERFLOW},
        {"R8", Variant(1.5), Variant("1,5x"), DISP_E_TYPEMISMATCH},
        {"BOOL", Variant::Bool(true), Variant("maybe"), DISP_E_TYPEMISMATCH},
        {"DEC", Variant(2.0), Variant("z"), DISP_E_TYPEMISMATCH},
        {"I1", Variant(int32_t{7}), Variant::OfType(VT_I2, 1000), DISP_E_OVERFLOW},
        {"Blob", Variant(), Variant(int32_t{5}), DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        const int index = r.FindField(c.field);
        // The Blob row has an empty good value, so nothing is stored first and its field keeps the
        // state it got in SetUp.
        if (c.good.vt != VT_EMPTY) r.SetValueAt(index, c.good, false);
        // Both flags get the opposite of what a successful store into a data field leaves
        // (modified 1, written 0), so a change made before the exception shows up below.
        r.modified = 0;
        r.written = 1;
        const _datainfo* info = r.GetFieldInfo(index);
        // Takes a copy of the raw bytes, because FieldBytes points into the record itself.
        // Comparing bytes also catches a partly written field that might still read back as a
        // plausible value.
        const std::vector<uint8_t> before(r.FieldBytes(index), r.FieldBytes(index) + info->size);
        try {
            r.SetValueAt(index, c.bad, false);
            ADD_FAILURE() << c.field << ": no ComError";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), c.hr) << c.field;
        }
        const std::vector<uint8_t> after(r.FieldBytes(index), r.FieldBytes(index) + info->size);
        EXPECT_EQ(before, after) << c.field;
        EXPECT_EQ(r.modified, 0) << c.field;
        EXPECT_EQ(r.written, 1) << c.field;
    }
}

// A store sets modified for a data field unless the last argument asks to keep the flag, and it
// clears written in either case.
TEST_F(RecordValuesTest, ModifiedAndWrittenFlags) {
    r.SetValue("I4", Variant(int32_t{1}), false);
    EXPECT_EQ(r.modified, 1);
    r.modified = 0;
    r.written = 1;
    r.SetValue("I4", Variant(int32_t{2}), true);
    EXPECT_EQ(r.modified, 0) << "keep";
    EXPECT_EQ(r.written, 0) << "every change clears written";
    r.SetValue("Hidden", Variant(int32_t{3}), false);
    EXPECT_EQ(r.modified, 0) << "only data fields mark the record";
    // An unknown name is no error: the store is ignored and the readers answer with an empty
    // Variant, an empty string or a null blob. GetBlob also gives null for a field that exists but
    // holds no blob.
    r.SetValue("NoSuchField", Variant(int32_t{3}), false);
    EXPECT_EQ(r.GetValue("NoSuchField").vt, VT_EMPTY);
    EXPECT_EQ(r.GetString("NoSuchField"), "");
    EXPECT_EQ(r.GetBlob("NoSuchField"), nullptr);
    EXPECT_EQ(r.GetBlob("I4"), nullptr);
}

// Text parsing is more lenient than SetValue, which raises on "abc". It skips leading spaces,
// stops at the first character that does not fit, and clamps numbers to the field's range, so
// "99999999999" becomes 4294967295 in UI4. Both comma and point work as the decimal separator, and
// "0x414243" in a narrow text field is read as the bytes 41, 42, 43, giving "ABC".
TEST_F(RecordValuesTest, TextFormsBothWays) {
    const struct {
        const char* field;
        const char* in;
        const char* out;
    } cases[] = {
        {"I4", "-17abc", "-17"},
        {"I4", "  42", "42"},
        {"UI4", "4000000000", "4000000000"},  // the whole unsigned range reads back
        {"UI4", "99999999999", "4294967295"},
        {"I8", "-9", "-9"},
        {"I8", "-5000000000", "-5000000000"},  // 64-bit fields read back whole
        {"I8", "99999999999999999999", "9223372036854775807"},
        {"R8", "135,78", "135.780000"},
        {"R8", "135.78", "135.780000"},
        {"R4", "2.5", "2.500000"},
        {"BOOL", "5", "1"},
        {"BOOL", "0", "0"},
        {"Text", "plain text", "plain text"},
        {"Text", "0x414243", "ABC"},
        {"Text", "0123456789ABCDEFGHIJKLMN", "0123456789ABCDEFGHIJ"},
        {"Wide", "Grüße", "Grüße"},
        {"Blob", "AQID", "AQID"},
        {"Blob", "", ""},
        {"Date", "12", ""},  // dates have no text form
        {"DEC", "1.5", ""},
    };
    for (const auto& c : cases) {
        const int index = r.FindField(c.field);
        // The call returns true for the date and decimal rows as well, though no text comes back
        // from them, so success does not mean that the text can be read again.
        ASSERT_TRUE(r.SetTextValueAt(index, c.in, static_cast<int>(std::strlen(c.in)))) << c.field;
        std::string text;
        ASSERT_TRUE(r.GetTextAt(index, text)) << c.field;
        EXPECT_EQ(text, c.out) << c.field << " <- " << c.in;
    }
    r.SetValue("R8", Variant(135.78), false);
    std::string text;
    r.GetTextAt(r.FindField("R8"), text);
    EXPECT_EQ(text, "135.780000");
    r.SetTextValueAt(r.FindField("R8"), "135,78", 6);
    EXPECT_DOUBLE_EQ(r.GetValue("R8").dblVal, 135.78);
    // The string still holds "135.780000" from above, so finding it empty shows that a bad index
    // clears the output as well as returning false.
    EXPECT_FALSE(r.GetTextAt(99, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(r.SetTextValueAt(99, "1", 1));
}

// SetTextValueAt stores the value but leaves modified and written as they were. Code that fills a
// record from text and wants it marked has to set the flags itself.
TEST_F(RecordValuesTest, TextParsingLeavesTheFlagsAlone) {
    r.modified = 0;
    r.written = 1;
    r.SetTextValueAt(r.FindField("I4"), "5", 1);
    EXPECT_EQ(r.modified, 0);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.GetValue("I4").lVal, 5);
}

// The record keeps one blob object per blob field and replaces its content in place, so the
// pointer taken here is used again after later changes.
TEST_F(RecordValuesTest, BlobsToAndFromBase64) {
    const uint8_t bytes[] = {1, 2, 3};
    r.SetBlob("Blob", bytes, 3, false);
    EXPECT_EQ(r.modified, 1);
    DBBlob* blob = r.GetBlob("Blob");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->count, 3u);
    std::string text;
    r.GetTextAt(r.FindField("Blob"), text);
    EXPECT_EQ(text, "AQID");

    // The 20 Base64 characters stand for 15 bytes less two for the padding, which gives the 13
    // checked below.
    const char* encoded = "SGVsbG8sIGNyaW1wIQ==";
    ASSERT_TRUE(r.SetTextValueAt(r.FindField("Blob"), encoded, static_cast<int>(std::strlen(encoded))));
    EXPECT_EQ(r.GetBlob("Blob"), blob) << "the record keeps its own blob";
    ASSERT_EQ(blob->count, 13u);
    // The string is built with an explicit count, because the length of a blob comes from its
    // count and not from a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(blob->bytes), blob->count), "Hello, crimp!");

    // Empty text empties the blob: the count becomes 0 and the byte pointer null, while the blob
    // object itself stays.
    r.SetTextValueAt(r.FindField("Blob"), "", 0);
    EXPECT_EQ(blob->count, 0u);
    EXPECT_EQ(blob->bytes, nullptr);

    // The pointer travels in a VT_EMPTY value; writing it back is allowed.
    const Variant value = r.GetValue("Blob");
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(value.GetPointer(), blob);
    r.SetValue("Blob", value, false);

    CDataRecord other;
    other.AddBlobField("Blob");
    // A null source is accepted. The index is 1 because field indexes start there, and this record
    // has a single field.
    other.SetBlobFrom(1, nullptr, false);
    r.SetBlob("Blob", bytes, 2, false);
    // SetBlobFrom copies the content into the target's own blob, so afterwards the counts match
    // but the pointers differ. That keeps each record the owner of its own memory.
    other.SetBlobFrom(1, r.GetBlob("Blob"), false);
    EXPECT_EQ(other.GetBlob("Blob")->count, 2u);
    EXPECT_NE(other.GetBlob("Blob"), r.GetBlob("Blob"));
    // Another record's blob pointer is refused: each record frees only its own.
    EXPECT_THROW(other.SetValue("Blob", Variant::Pointer(r.GetBlob("Blob")), false), ComError);
    // A null value empties the blob and does not remove it, which is why the next line can still
    // follow the pointer.
    r.SetValue("Blob", Variant::Null(), false);
    EXPECT_EQ(r.GetBlob("Blob")->count, 0u);
}

TEST_F(RecordValuesTest, DatesAreStoredAsTheyCome) {
    r.SetValue("Date", Variant(int32_t{45121}), false);
    EXPECT_EQ(r.GetValue("Date").vt, VT_I4);
    EXPECT_EQ(r.GetValue("Date").lVal, 45121);
    // The value reads back as a plain VT_I4, so dateFlag in the field info is what tells a date
    // from an ordinary integer.
    EXPECT_EQ(r.GetFieldInfo(r.FindField("Date"))->dateFlag, 1);
    // A text into a date field is not parsed.
    r.SetTextValueAt(r.FindField("Date"), "99", 2);
    EXPECT_EQ(r.GetValue("Date").lVal, 45121);
    r.SetValue("Date", Variant::Null(), false);
    EXPECT_EQ(r.GetValue("Date").lVal, 0);
}

TEST_F(RecordValuesTest, StringsAndCopies) {
    // A null pointer counts as empty text.
    r.SetText("Text", nullptr, false);
    EXPECT_EQ(r.GetString("Text"), "");
    r.SetString("Text", "abc", false);
    EXPECT_EQ(r.GetString("Text"), "abc");
    r.SetValue("I4", Variant(int32_t{9}), false);
    r.SetValue("R8", Variant(1.25), false);
    const uint8_t bytes[] = {5, 6};
    r.SetBlob("Blob", bytes, 2, false);
    r.SetValue("Hidden", Variant(int32_t{4}), false);

    CDataRecord copy;
    // CopyFrom gives the new record its fields, with a blob that exists but is empty.
    // CopyValuesAndBlobsFrom then brings the blob's bytes over, so a full copy with blobs takes
    // both calls in this order.
    copy.CopyFrom(&r);
    EXPECT_EQ(copy.GetBlob("Blob")->count, 0u);
    copy.CopyValuesAndBlobsFrom(r);
    EXPECT_EQ(copy.GetValue("I4").lVal, 9);
    EXPECT_EQ(copy.GetString("Text"), "abc");
    EXPECT_EQ(copy.GetBlob("Blob")->count, 2u);
    EXPECT_EQ(copy.GetBlob("Blob")->bytes[1], 6);
    EXPECT_EQ(copy.modified, 1);
    EXPECT_EQ(copy.written, 0);

    CDataRecord other;
    other.AddTypedField("R8", VT_R8, 8, FieldRoleData);
    // This field shares its name with the source field but not its type. AssignValuesByName
    // matches by name and converts, so the text "12" arrives as the integer 12.
    other.AddTypedField("Text", VT_I4, 4, FieldRoleData);
    CDataRecord source;
    source.AddTypedField("R8", VT_R8, 8, FieldRoleData);
    source.AddTextField("Text", "12", 10);
    source.SetValue("R8", Variant(3.5), false);
    other.AssignValuesByName(source);
    EXPECT_EQ(other.GetValue("R8").dblVal, 3.5);
    EXPECT_EQ(other.GetValue("Text").lVal, 12);
}

// CopyTextTo, DuplicateTextAt and GetWideStringAt over the same fields.
TEST_F(RecordValuesTest, TextCopiesAreBoundedAndWhole) {
    // StoreObjectAt keeps the address and not a copy of the text, so the target must outlive its
    // use by the record; static storage ensures that.
    static const char kLabel[] = "label";
    r.AddTypedField("Ptr", VT_DISPATCH, 4, FieldRoleHidden);
    // Nothing is ever stored in this field. A null pointer still counts as text, so it gives an
    // empty string and success, unlike a number or a blob.
    r.AddTypedField("NullPtr", VT_DISPATCH, 4, FieldRoleHidden);
    r.StoreObjectAt(r.FindField("Ptr"), kLabel, false);
    // The size includes the terminator, and a character that does not fit whole is left out. With
    // 4 bytes there is room for 3 of text, which would split the two-byte ü of "Grüße", so "Gr"
    // remains. "Kraft €" needs 6 + 3 bytes plus the terminator, so 9 are too few and the euro sign
    // goes. Where a field has no text, the call fails but still leaves an empty string in the
    // buffer.
    const struct {
        const char* label;
        const char* field;
        const char* value;  // set with SetString first, unless null
        size_t size;        // caller's buffer
        bool ok;
        const char* copied;  // CopyTextTo into the buffer
        const char* whole;   // DuplicateTextAt; null for none
    } cases[] = {
        {"narrow text", "Text", "Crimp 1", 32, true, "Crimp 1", "Crimp 1"},
        {"narrow text cut to the buffer", "Text", "0123456789", 5, true, "0123", "0123456789"},
        {"narrow cut before a split character", "Text", "Grüße", 4, true, "Gr", "Grüße"},
        {"buffer of one byte", "Text", "abc", 1, true, "", "abc"},
        {"empty narrow text", "Text", "", 8, true, "", ""},
        {"wide text as UTF-8", "Wide", "Kraft €", 32, true, "Kraft €", "Kraft €"},
        {"wide cut before the euro sign", "Wide", "Kraft €", 9, true, "Kraft ", "Kraft €"},
        {"wide text of a pair", "Wide", "a😀b", 32, true, "a😀b", "a😀b"},
        {"wide cut before the pair", "Wide", "a😀b", 5, true, "a", "a😀b"},
        {"pointer target", "Ptr", nullptr, 32, true, "label", "label"},
        {"pointer target cut", "Ptr", nullptr, 3, true, "la", "label"},
        {"null pointer target", "NullPtr", nullptr, 8, true, "", ""},
        {"number is no text", "I4", nullptr, 8, false, "", nullptr},
        {"blob is no text", "Blob", nullptr, 8, false, "", nullptr},
        {"unknown field", "NoSuchField", nullptr, 8, false, "", nullptr},
    };
    constexpr size_t kGuard = 8;
    for (const auto& c : cases) {
        if (c.value) r.SetString(c.field, c.value, false);
        // The buffer is longer than the size passed to the call, and the 8 extra bytes hold 'X' so
        // that a write past the stated size is noticed.
        std::vector<char> buffer(c.size + kGuard, 'X');
        EXPECT_EQ(r.CopyTextTo(c.field, buffer.data(), c.size), c.ok) << c.label;
        EXPECT_STREQ(buffer.data(), c.copied) << c.label;
        EXPECT_EQ(std::string(buffer.begin() + c.size, buffer.end()), std::string(kGuard, 'X'))
            << c.label << ": written past the buffer";
        // The duplicate belongs to the caller and holds the full text, whatever buffer size the
        // row uses.
        const std::unique_ptr<char[]> copy = r.DuplicateText(c.field);
        if (c.whole) {
            ASSERT_NE(copy, nullptr) << c.label;
            EXPECT_STREQ(copy.get(), c.whole) << c.label;
        } else {
            EXPECT_EQ(copy, nullptr) << c.label;
        }
    }
    EXPECT_FALSE(r.CopyTextTo("Text", nullptr, 8));
    char untouched = 'X';
    EXPECT_FALSE(r.CopyTextTo("Text", &untouched, 0));
    EXPECT_EQ(untouched, 'X') << "a zero-size buffer is not written";
}

TEST_F(RecordValuesTest, WideStringsAreUtf16) {
    static const char16_t kWideLabel[] = u"Kraft ∆";
    r.AddTypedField("Ptr", VT_DISPATCH, 4, FieldRoleHidden);
    r.StoreObjectAt(r.FindField("Ptr"), kWideLabel, false);
    r.SetWideText("Wide", u"a😀b", false);
    r.SetString("Text", "Grüße", false);
    // On a little-endian machine these four bytes are 41 00 42 00, which read as UTF-16 make "AB".
    r.SetValue("I4", Variant(int32_t{0x00420041}), false);
    const struct {
        const char* field;
        std::u16string wide;
    } cases[] = {
        {"Wide", u"a😀b"},     {"Text", u"Grüße"},  // the narrow text converted
        {"Ptr", u"Kraft ∆"},                       // the zero-terminated UTF-16 target
        {"I4", u"AB"},                             // any other field: its bytes as UTF-16
        {"NoSuchField", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(r.GetWideString(c.field), c.wide) << c.field;

    // Bytes without a terminator end at the field, not in the blob pointer behind it.
    const int wide = r.FindField("Wide");
    // Ten units fill all 20 bytes and leave no room for a terminator. They are copied in directly,
    // since the setters cut text to 9 characters; the size check before the copy keeps it inside
    // the field.
    const char16_t units[10] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};
    ASSERT_EQ(r.GetFieldInfo(wide)->size, sizeof units);
    std::memcpy(r.FieldBytes(wide), units, sizeof units);
    EXPECT_EQ(r.GetWideStringAt(wide), u"0123456789");
    char buffer[32];
    EXPECT_TRUE(r.CopyTextTo(wide, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "0123456789");
}

// The full unsigned 64-bit range must survive the way through text. Larger numbers clamp to the
// maximum, trailing characters are ignored, and "-1" wraps round to the maximum as it does with
// strtoull.
TEST(RecordValueTextTest, UnsignedSixtyFourBitTextReadsBackWhole) {
    CDataRecord r;
    r.AddTypedField("UI8", VT_UI8, 8, FieldRoleData);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"18446744073709551615", "18446744073709551615"},
        {"99999999999999999999", "18446744073709551615"},
        {"5000000000x", "5000000000"},
        {"-1", "18446744073709551615"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(r.SetTextValueAt(1, c.in, static_cast<int>(std::strlen(c.in))));
        std::string text;
        ASSERT_TRUE(r.GetTextAt(1, text));
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// GetTextCopyAt prints floating-point fields with 20 decimals, so the nearest binary value becomes
// visible: 135.78 shows its error from the 15th decimal on, and the single-precision 0.1 already
// from the 9th.
TEST_F(RecordValuesTest, TextCopyHasTwentyDecimals) {
    r.SetValue("R8", Variant(135.78), false);
    r.SetValue("R4", Variant(0.1), false);
    r.SetValue("I4", Variant(int32_t{-17}), false);
    // Set through text because SetValue raises an overflow for -1 in an unsigned field, while the
    // parser wraps it to 4294967295.
    r.SetTextValueAt(r.FindField("UI4"), "-1", 2);
    r.SetValue("I8", Variant(int64_t{-5000000000}), false);
    r.SetValue("BOOL", Variant::Bool(true), false);
    r.SetString("Text", "Grüße", false);
    r.SetWideText("Wide", u"Kraft €", false);
    const uint8_t bytes[] = {1, 2, 3};
    r.SetBlob("Blob", bytes, 3, false);
    r.SetValue("Date", Variant(int32_t{45121}), false);
    const struct {
        const char* field;
        const char* text;
    } cases[] = {
        {"R8", "135.78000000000000113687"},
        {"R4", "0.10000000149011611938"},
        {"I4", "-17"},
        {"UI4", "4294967295"},
        {"I8", "-5000000000"},
        {"BOOL", "1"},
        {"Text", "Grüße"},
        {"Wide", "Kraft €"},
        {"Blob", "AQID"},
        {"Date", ""},
        {"NoSuchField", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(r.GetTextCopyAt(r.FindField(c.field)), c.text) << c.field;
    std::string standard;
    r.GetTextAt(r.FindField("R8"), standard);
    EXPECT_EQ(standard, "135.780000") << "the text-file form keeps six decimals";
}

// A VT_DISPATCH field holds an address. GetValueAt returns that address, whereas GetStringAt
// follows it and reads the zero-terminated text behind it.
TEST(RecordValueSizesTest, DispatchFieldReadsAsPointerAndAsText) {
    static const char kLabel[] = "label";
    CDataRecord r;
    r.AddTypedField("Ptr", VT_DISPATCH, 4, FieldRoleHidden);
    r.StoreObjectAt(1, kLabel, false);
    EXPECT_EQ(r.GetValueAt(1).GetPointer(), kLabel);
    EXPECT_EQ(r.GetStringAt(1), "label");
    EXPECT_EQ(r.GetValuePointerAt(1), r.FieldBytes(1)) << "only role-0 pointer fields give the target";
    // A number is refused with ComError, and the next check shows that the stored pointer survives
    // the attempt.
    EXPECT_THROW(r.SetValueAt(1, Variant(1.0), false), ComError);
    EXPECT_EQ(r.GetValueAt(1).GetPointer(), kLabel);
}

}  // namespace
}  // namespace zem

namespace zem {
namespace {

// Wide text is stored as UTF-16, where "G" is followed by a zero byte. Reading the field as narrow
// text would stop after that first letter, so the whole word proves that GetString converts to
// UTF-8.
TEST(RecordWideText, StringOfAWideTextFieldIsItsWholeText) {
    CDataRecord r;
    r.AddTypedField("Author", vexo::VT_BSTR, 40, FieldRoleData);
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and \x9F would otherwise run on into it.
    r.SetValue("Author",
               vexo::Variant("Gr\xC3\xBC\xC3\x9F"
                             "e"),
               false);
    EXPECT_EQ(r.GetString("Author"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    // The static form, which takes the record as a pointer, has to give the same text as the
    // member call.
    EXPECT_EQ(CDataRecord::GetString(&r, "Author"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
}

}  // namespace
}  // namespace zem

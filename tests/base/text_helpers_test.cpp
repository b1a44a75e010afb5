/*
 * Checks the text helpers with tables of inputs and expected results, from comparison and name
 * cleaning to value texts such as "12.5 kN" and dialog items. The pure helpers are called
 * directly. The dialog helpers run over FakeDialog, which hands out a FakeControl by id; the
 * control counts its writes, so a test can tell a skipped write from one that stored the same text
 * again. No state passes from one test to the next.
 */
#include "zem/base/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace zem {
namespace {

// StrEqual and StrDiffer are not opposites: for two empty texts or two null pointers both return
// false, so neither can stand in for the negation of the other.
TEST(TextTests, EqualDifferHasText) {
    EXPECT_FALSE(StrEqual("", ""));
    EXPECT_FALSE(StrEqual("A", "a"));
    EXPECT_TRUE(StrEqual("abc", "abc"));
    EXPECT_FALSE(StrEqual(nullptr, nullptr));
    EXPECT_FALSE(StrEqual("x", nullptr));
    EXPECT_TRUE(StrDiffer(nullptr, "x"));
    EXPECT_TRUE(StrDiffer("x", nullptr));
    EXPECT_FALSE(StrDiffer(nullptr, nullptr));
    EXPECT_FALSE(StrDiffer("", ""));
    EXPECT_TRUE(StrDiffer("a", "A"));
    EXPECT_TRUE(HasText("a"));
    EXPECT_FALSE(HasText(""));
    EXPECT_FALSE(HasText(nullptr));
    EXPECT_TRUE(IsEmptyText(nullptr));
    EXPECT_TRUE(IsEmptyText(""));
    EXPECT_FALSE(IsEmptyText(" "));
}

// The target pointer is both input and output, so it has to start as null or as an earlier copy.
// The third argument is an upper bound: 3 cuts "abcdef" to "abc", while 10 takes the whole text.
TEST(TextTests, DuplicateTextReplacesTheOldCopy) {
    char* text = nullptr;
    DuplicateText("abcdef", &text, 3);
    EXPECT_STREQ(text, "abc");
    DuplicateText("abcdef", &text, 10);
    EXPECT_STREQ(text, "abcdef");
    DuplicateText("xyz", &text);
    EXPECT_STREQ(text, "xyz");
    // A null source leaves the pointer null, so the test holds no copy when it ends.
    DuplicateText(nullptr, &text);
    EXPECT_EQ(text, nullptr);
    DuplicateText("x", nullptr);
}

TEST(NameCleaning, RemoveInvalidNameChars) {
    struct Case {
        const char* in;
        const char* out;
        // Not the same as in != out: the empty text and the three blanks report true although they
        // come back as they were.
        bool changed;
    } cases[] = {
        {" .Pro*ject?1", "Project1", true},
        {"Line 2", "Line 2", false},
        {"a\"b/c\\d|e<f>g", "abcdefg", true},
        {"C:1.5", "C:1.5", false},
        {"", "", true},
        {"   ", "   ", true},
        {"..a. b", "a. b", true},
        {"Größe", "Größe", false},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(RemoveInvalidNameChars(text, false), c.changed) << c.in;
        // With false the call only reports. The text must stay untouched here, because the next
        // call edits the same string.
        EXPECT_EQ(text, c.in);
        EXPECT_EQ(RemoveInvalidNameChars(text, true), c.changed);
        EXPECT_EQ(text, c.out);
    }
}

TEST(NameCleaning, MakeSafeFileName) {
    // Every replacement is one character for one, so the length stays. The colon turns into '-',
    // the other characters into '_'. In a run of dots the last one stays and the rest alternate
    // backwards from it: "a...b" gives "a._.b" and "a....b" gives "a_._.b".
    const std::map<std::string, std::string> cases = {
        {"17.12.2026 20:41", "17.12.2026 20-41"},
        {"a...b", "a._.b"},
        {"x..y", "x_.y"},
        {"a....b", "a_._.b"},
        {"p$%*+,/;<=>?[\\]|~q", "p________________q"},
        {"\"q\"", "_q_"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MakeSafeFileName(in), out) << in;
}

TEST(StdStrings, SlicesAndCase) {
    std::string s = "abc-xyz 1";
    ToUpperStd(s);
    EXPECT_EQ(s, "ABC-XYZ 1");
    // The start counts from zero and the third argument is a length: from index 2, three
    // characters give "cde".
    EXPECT_EQ(MidStd("abcdef", 2, 3), "cde");
    EXPECT_EQ(MidStd("abcdef", 2), "cdef");
    EXPECT_EQ(MidStd("abcdef", 2, 99), "cdef");
    // A start behind the end gives an empty text, where std::string::substr would throw
    // std::out_of_range.
    EXPECT_EQ(MidStd("abc", 5, 1), "");
    EXPECT_EQ(LeftStd("abcdef", 2), "ab");
    EXPECT_EQ(LeftStd("ab", 5), "ab");
    EXPECT_EQ(LeftStd("ab", -1), "");
    EXPECT_EQ(RightStd("abcdef", 2), "ef");
    EXPECT_EQ(RightStd("ab", 5), "ab");
}

// A single pass from left to right would turn "aaaa" into "aa"; the expected "a" needs the result
// to be searched again. An empty search text changes nothing.
TEST(StdStrings, ReplaceAllSearchesFromTheStartAgain) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a,b,c", ",", ";", "a;b;c"}, {"aaaa", "aa", "a", "a"},  // each pass starts over
        {"x", "", "y", "x"},          {"''a''", "''", "'", "'a'"},
        {"ab", "a", "aa", "aab"},  // replacement holds the search text: one pass, no endless loop
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        ReplaceAllStd(s, c.search, c.replacement);
        EXPECT_EQ(s, c.expected) << c.text;
    }
}

TEST(StdStrings, Formatting) {
    EXPECT_EQ(FormatIntStd(42, 6), "000042");
    EXPECT_EQ(FormatIntStd(42, 0), "42");
    // The width includes the sign: -7 in width 4 gets two zeros, not three.
    EXPECT_EQ(FormatIntStd(-7, 4), "-007");
    // 4000000000 is above the largest 32-bit signed value, 2147483647, so it would come out
    // negative if it passed through an int.
    EXPECT_EQ(FormatUIntStd(4000000000u, 0), "4000000000");
    EXPECT_EQ(FormatUIntStd(7u, 3), "007");
    EXPECT_EQ(FormatDoubleStd(3.14159, 8, 2), "    3.14");
    // 2.5 is an exact tie in binary, and the tie goes to the even digit, as printf does it.
    EXPECT_EQ(FormatDoubleStd(2.5, 0, 0), "2");
    EXPECT_EQ(SprintfStd("%010d", 123), "0000000123");
    EXPECT_EQ(SprintfStd("%x", 255u), "ff");
    EXPECT_EQ(SprintfStd("%.3f", 1.5), "1.500");
    // Checking the length and the last digit shows that a long result arrives whole and is not cut
    // at the end of a fixed buffer.
    const std::string longText = SprintfStd("%0600d", 1);
    EXPECT_EQ(longText.size(), 600u);
    EXPECT_EQ(longText.back(), '1');
    EXPECT_EQ(SprintfStd(nullptr, 1), "");
}

TEST(ValueTexts, SplitValueText) {
    // The minus sign belongs to the prefix, so number has no sign: "-12,5 kN *" gives "-", "12,5"
    // and "kN", with the star dropped. Without a digit there is no prefix, and "x kN" gives number
    // "x".
    struct Case {
        const char* text;
        const char* number;
        const char* unit;
        const char* prefix;
    } cases[] = {
        {"12.5", "12.5", "", ""},
        {"kN", "kN", "", ""},
        {"ab-3 µm", "3", "µm", "ab-"},
        {"-12,5 kN *", "12,5", "kN", "-"},
        {"  7.25 mm ***", "7.25", "mm", ""},
        {"3 %", "3", "%", ""},
        {"98.5°", "98.5", "°", ""},
        {"5 mm²", "5", "mm²", ""},
        {"4 \xB5m", "4", "\xB5m", ""},   // single-byte code page form
        {"1.2 k/N", "1.2 k/N", "", ""},  // another character before the unit: no split
        {"abc", "abc", "", ""},
        {"x kN", "x", "kN", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const ValueTextParts p = SplitValueText(c.text);
        EXPECT_EQ(p.number, c.number) << c.text;
        EXPECT_EQ(p.unit, c.unit) << c.text;
        EXPECT_EQ(p.prefix, c.prefix) << c.text;
    }
}

TEST(ValueTexts, ParseUsesTheDecimalSeparatorRule) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"-1,25 mm", -1.25}, {"1,5", 1.5}, {"-0,25", -0.25}, {"12.5 kN", 12.5},
        {"1.234,5", 1.234},  {"kN", 0.0},  {"+3", 3.0},      {"2e3 N", 2000.0},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_DOUBLE_EQ(ParseValueText(c.text, &ok), c.value) << c.text;
        // The flag says that there was a text, not that a number was found: "kN" reads as 0.0 and
        // still sets it. Only the empty and the null text leave it false.
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    EXPECT_EQ(ParseValueText("", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ParseValueText(nullptr, &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(ReadDecimalText("0,5"), 0.5);
}

TEST(ValueTexts, DivideAndScale) {
    // A real division drops the unit and writes ten decimals: 12.5 / 1000 = 0.0125000000. The
    // divisors 1 and 0 hand the text back with its unit.
    EXPECT_EQ(DivideValueText("12.5 kN", 1000), "0.0125000000");
    EXPECT_EQ(DivideValueText("12.5 kN", 1), "12.5 kN");
    EXPECT_EQ(DivideValueText("12.5 kN", 0), "12.5 kN");
    EXPECT_EQ(DivideValueText("", 10), "");
    EXPECT_EQ(DivideValueText("-1,5 mm", 10), "-0.1500000000");
    // The unit follows without a blank unless a suffix is given, which then replaces it. Factor 1
    // returns the text as it is, even when three decimals are asked for.
    EXPECT_EQ(ScaleValueText("12.5 kN", 2, 1), "25.0kN");
    EXPECT_EQ(ScaleValueText("12.5 kN", 1000, 0, " N"), "12500 N");
    EXPECT_EQ(ScaleValueText("12.5 kN", 1, 3), "12.5 kN");
}

// RoundToDecimals cuts, but with a small tolerance: 2.4567 becomes 2.45, while 2.4599999 is close
// enough to count as 2.46. RoundHalfUp moves a tie towards plus infinity, so -2.5 becomes -2. The
// row 1e12 with six decimals scales to 1e18, which no 32-bit integer holds.
TEST(ValueTexts, Rounding) {
    struct Case {
        double x;
        int n;
        double truncated;
        double halfUp;
    } cases[] = {
        {2.4567, 2, 2.45, 2.46}, {2.4599999, 2, 2.46, 2.46}, {-1.2999, 1, -1.3, -1.3},
        {2.345, 2, 2.34, 2.35},  {-2.5, 0, -2.0, -2.0},      {1e12, 6, 1e12, 1e12},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.x, c.n), c.truncated) << c.x;
        EXPECT_DOUBLE_EQ(RoundHalfUp(c.x, c.n), c.halfUp) << c.x;
    }
    EXPECT_DOUBLE_EQ(RoundHalfUp(1.5, 9), 1.5);  // n beyond the table is held at 8
}

// SetText counts even when the text is the same, so a count that stays put proves that the caller
// compared first.
class FakeControl : public ITextControl {
public:
    explicit FakeControl(std::string text = "") : text_(std::move(text)) {}
    std::string GetText() const override { return text_; }
    void SetText(const std::string& text) override {
        text_ = text;
        ++sets;
    }
    int sets = 0;

private:
    std::string text_;
};

class FakeDialog : public ITextControlHost {
public:
    ITextControl* GetTextControl(int id) override {
        // Looks the id up with find, because operator[] would create the control and no id would
        // ever be unknown.
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }
    std::map<int, FakeControl> controls;
};

TEST(DialogItems, WritesOnlyWhenTheTextChanges) {
    FakeDialog dialog;
    dialog.controls.emplace(1, FakeControl("42"));
    WriteDlgItemInt(&dialog, 1, 42);
    EXPECT_EQ(dialog.controls.at(1).sets, 0);
    WriteDlgItemInt(&dialog, 1, 43);
    EXPECT_EQ(dialog.controls.at(1).GetText(), "43");
    EXPECT_EQ(dialog.controls.at(1).sets, 1);
    WriteDlgItemDouble(&dialog, 1, 1.25, 1);
    EXPECT_EQ(dialog.controls.at(1).GetText(), "1.2");
    WriteDlgItemText(&dialog, 1, "1.2");
    EXPECT_EQ(dialog.controls.at(1).sets, 2);
    WriteDlgItemText(&dialog, 99, "nobody");  // unknown control: nothing
    WriteDlgItemText(nullptr, 1, "x");

    FakeControl window("Title");
    SetWindowTextIfChanged(&window, "Title");
    EXPECT_EQ(window.sets, 0);
    SetWindowTextIfChanged(&window, "Other");
    EXPECT_EQ(window.sets, 1);
    SetWindowTextIfChanged(nullptr, "x");
}

TEST(DialogItems, ReadsNumbersAndFixedWidthTexts) {
    FakeDialog dialog;
    dialog.controls.emplace(1, FakeControl("  123"));
    dialog.controls.emplace(2, FakeControl("abc"));
    dialog.controls.emplace(3, FakeControl("-0,75"));
    dialog.controls.emplace(4, FakeControl("ZEM7101"));
    dialog.controls.emplace(5, FakeControl("Größe"));  // ö is two bytes
    int value = -1;
    ReadDlgItemInt(&dialog, 1, &value);
    EXPECT_EQ(value, 123);
    // The value still holds 123 from the read before, so the 0 proves that a text without a number
    // overwrites it.
    ReadDlgItemInt(&dialog, 2, &value);
    EXPECT_EQ(value, 0);
    ReadDlgItemInt(&dialog, 42, &value);
    EXPECT_EQ(value, 0);
    double d = 0;
    ReadDlgItemDouble(&dialog, 3, &d);
    EXPECT_DOUBLE_EQ(d, -0.75);

    char buffer[12];
    // The '#' filling makes visible which bytes a read has written.
    std::memset(buffer, '#', sizeof buffer);
    // Seven characters and three fill characters make up the width of 10; the terminator is the
    // eleventh byte of the 12.
    ReadDlgItemText(&dialog, 4, buffer, 10, ' ');
    EXPECT_STREQ(buffer, "ZEM7101   ");
    std::memset(buffer, '#', sizeof buffer);
    ReadDlgItemText(&dialog, 4, buffer, 4);
    EXPECT_STREQ(buffer, "ZEM7");
    // Width 4 writes indexes 0 to 4, terminator included. Without a fill character nothing behind
    // that may change.
    EXPECT_EQ(buffer[5], '#');
    // The width counts bytes: 'G' and 'r' take two and 'ö' two more, so width 3 stops after "Gr"
    // and width 4 is the first to hold "Grö".
    ReadDlgItemText(&dialog, 5, buffer, 3);
    EXPECT_STREQ(buffer, "Gr");  // a character is never cut in half
    ReadDlgItemText(&dialog, 5, buffer, 4);
    EXPECT_STREQ(buffer, "Grö");
}

TEST(DialogItems, ReadsAtMost254Characters) {
    FakeDialog dialog;
    dialog.controls.emplace(1, FakeControl(std::string(300, 'x')));
    SetDlgItemTextIfChanged(&dialog, 1, std::string(254, 'x'));
    EXPECT_EQ(dialog.controls.at(1).sets, 0);  // the first 254 characters match
}

}  // namespace
}  // namespace zem

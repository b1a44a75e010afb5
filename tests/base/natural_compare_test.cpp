/*
 * Checks the natural ordering of texts, in which runs of digits compare as numbers, spaces are
 * skipped and case can be folded. ExpectOrder runs each unequal pair both ways round, so the
 * tables list one direction.
 */
#include "zem/base/natural_compare.h"

#include <gtest/gtest.h>

namespace zem {
namespace {

struct Case {
    const char* a;
    const char* b;
    int expected;
};

void ExpectOrder(const Case& c, bool foldCase) {
    EXPECT_EQ(CompareNatural(c.a, c.b, foldCase), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
    if (c.expected != 0) {
        EXPECT_EQ(CompareNatural(c.b, c.a, foldCase), -c.expected) << "swapped";
    }
}

TEST(NaturalCompare, CaseSensitiveOrder) {
    // A run with a leading zero is compared digit by digit from the left, so "010" comes before
    // "9" and "x1.05" before "x1.5". Without leading zeros the longer run is the larger number.
    const Case cases[] = {
        {"file2", "file10", -1},
        {"file10", "file11", -1},
        {"x1.05", "x1.5", -1},
        {"a007", "a7", -1},
        {"a07", "a7", -1},
        {"a 1", "a1", 0},
        {" ab", "ab", 0},
        {"a b c", "abc", 0},
        {"B", "a", -1},
        {"10", "10", 0},
        {"9", "10", -1},
        {"010", "9", -1},
        {"sensor 2", "sensor 10", -1},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"", "a", -1},
        {"\xC3\xA4", "a", -1},
        {"x100y", "x99z", 1},
        {"a1b2", "a1b10", -1},
    };
    for (const auto& c : cases) ExpectOrder(c, false);
    EXPECT_EQ(CompareNaturalCase("file2", "file10"), -1);
}

TEST(NaturalCompare, CaseFolding) {
    const Case cases[] = {{"a", "B", -1}, {"abc", "ABC", 0}, {"File10", "file9", 1}, {"x", "X1", -1}};
    for (const auto& c : cases) ExpectOrder(c, true);
    EXPECT_EQ(CompareNaturalNoCase("abc", "ABC"), 0);
    // With case kept, 'a' (97) follows 'A' (65).
    EXPECT_EQ(CompareNaturalCase("abc", "ABC"), 1);
}

TEST(NaturalCompare, NullTextSortsFirstInEitherPosition) {
    // Called directly because null gives -1 both ways round, which the swapped check in
    // ExpectOrder would reject.
    EXPECT_EQ(CompareNatural(nullptr, "a", false), -1);
    EXPECT_EQ(CompareNatural("a", nullptr, false), -1);
    EXPECT_EQ(CompareNatural(nullptr, nullptr, true), -1);
}

TEST(NaturalCompare, DigitRuns) {
    // The right form lets the longer run win and uses the first differing digit for equal lengths.
    // It stops at the first non-digit, so the letters after 42 do not count.
    EXPECT_EQ(CompareDigitRunsRight("123x", "124"), -1);
    EXPECT_EQ(CompareDigitRunsRight("200", "199"), 1);
    EXPECT_EQ(CompareDigitRunsRight("99", "100"), -1);
    EXPECT_EQ(CompareDigitRunsRight("42a", "42b"), 0);
    // The left form decides at the first difference, 0 against 5 here, whatever the lengths; a run
    // that merely continues the other is greater.
    EXPECT_EQ(CompareDigitRunsLeft("05", "5"), -1);
    EXPECT_EQ(CompareDigitRunsLeft("05", "05"), 0);
    EXPECT_EQ(CompareDigitRunsLeft("050", "05"), 1);
}

}  // namespace
}  // namespace zem

/*
 * Checks conversions between integers and fixed-width text fields, and byte sums over a span.
 * Table cases write to or read from a buffer of the exact width and compare the outcome. Some
 * later checks rely on bytes left by an earlier write, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/comm/comm_bytes.h"
#include "zem/devices/comm/decimal_field.h"

namespace zem {
namespace {

using test::Text;

// Padding goes before the sign, so -5 in three places gives 0-5. The smallest int32 has eleven
// characters, and KeepLast in a width of ten drops its sign. It is written as a subtraction
// because 2147483648 does not fit a 32-bit int.
TEST(DecimalField, WritesRightAlignedAndCuts) {
    struct Case {
        int width;
        int32_t value;
        DecimalCut cut;
        const char* expected;
    } cases[] = {
        {3, 7, DecimalCut::KeepLast, "007"},
        {3, 1234, DecimalCut::KeepLast, "234"},
        {3, 12345, DecimalCut::KeepFirst, "123"},  // ZEM payload field
        {3, -5, DecimalCut::KeepLast, "0-5"},
        {4, 0, DecimalCut::KeepLast, "0000"},
        {10, -2147483647 - 1, DecimalCut::KeepLast, "2147483648"},
        {11, -2147483647 - 1, DecimalCut::KeepLast, "-2147483648"},
    };
    for (const Case& c : cases) {
        std::string field(static_cast<size_t>(c.width), '?');
        CDecimalField(reinterpret_cast<uint8_t*>(field.data()), c.width, c.cut).Set(c.value);
        EXPECT_EQ(field, c.expected) << c.value << " in " << c.width;
    }
}

// A minus between digits negates the whole number, so 5-1 reads as -51, while a letter ends the
// reading. The NUL case is split into two literals because \012 would be a single octal escape.
TEST(DecimalField, ReadsDigitsBlanksAndMinus) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"234", 234},
        {" 12", 12},
        {"012", 12},
        {"0-5", -5},
        {"1A3", 1},
        {"A12", 0},
        {"   ", 0},
        {"5-1", -51},
        {"\0"
         "12",
         0},
    };
    for (const Case& c : cases) {
        uint8_t field[3];
        std::memcpy(field, c.text, 3);
        EXPECT_EQ(CDecimalField(field, 3).Get(), c.expected) << c.text;
    }
    // Ten digits beyond 32 bits saturate instead of wrapping.
    uint8_t big[10];
    std::memcpy(big, "9999999999", 10);
    EXPECT_EQ(ReadDecimal(big, 10), 2147483647);
    std::memcpy(big, "-999999999", 10);
    EXPECT_EQ(ReadDecimal(big, 10), -999999999);
}

TEST(DecimalField, SetTextPadsAndReadsBack) {
    uint8_t field[10];
    CDecimalField f(field, 10);
    f.SetText("5");
    EXPECT_EQ(Text(field), "0000000005");
    EXPECT_EQ(f.Get(), 5);
    f.SetText("12345678901");  // header rule: the last ten
    EXPECT_EQ(Text(field), "2345678901");
    EXPECT_EQ(ReadIdNumber("1"), 1);
    EXPECT_EQ(ReadIdNumber("COM"), 0);
}

TEST(DecimalField, ZemHeaderLengthRule) {
    uint8_t field[4] = {'0', '0', '0', '0'};
    WriteZemLength(field, 255);
    EXPECT_EQ(Text(field), "0255");
    // 300 is 0x12C, so the first byte becomes 0x2C; the 255 behind it is left from the write
    // above.
    WriteZemLength(field, 300);  // low 8 bits as one raw byte, the rest kept
    EXPECT_EQ(field[0], 0x2C);
    EXPECT_EQ(Text(std::span(field).subspan(1)), "255");
    WriteZemLength(field, 0);
    EXPECT_EQ(Text(field), "0000");
}

TEST(ByteFieldAndSum, LowBitsAndModulo) {
    uint8_t b = 0;
    CByteField f(&b);
    f.Set(0x1241);
    EXPECT_EQ(f.Get(), 0x41);
    const auto bytes = test::Bytes({250, 10, 6, 1});
    // The end index is exclusive, and a modulus of 0 leaves the sum unreduced: 250 + 10 + 6 + 1 =
    // 267.
    EXPECT_EQ(ByteSum(bytes, 0, 3, 256), 10u);   // 266 mod 256
    EXPECT_EQ(ByteSum(bytes, 1, 99, 256), 17u);  // end clamped to the span
    EXPECT_EQ(ByteSum(bytes, 0, 4, 0), 267u);
}

}  // namespace
}  // namespace zem

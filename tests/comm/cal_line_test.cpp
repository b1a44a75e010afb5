// CAL response lines of the ZEM7200: the grammar, the values, the CRC group
// and the text helpers; request lines written by FormatCalRequest read back.
#include "zem/devices/comm/cal/cal_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/comm/comm_bytes.h"

namespace zem {
namespace {

using test::Bytes;

// Parses the whole text as one line; the result is null if the line is rejected. The bytes are
// gone when this returns, so the request must own its texts and not point into the line.
std::unique_ptr<CCalRequest> Parse(const std::string& line) {
    const auto bytes = Bytes(line);
    return CalPackagesBase::ParseLine(bytes, 0, bytes.size());
}

// A missing index counts as 0 and leading zeros do not matter, so I00012 is 12. Only the letter P
// sets Put.
TEST(CalLine, AcceptedLinesGiveCommandIndexAndKind) {
    struct Case {
        const char* line;
        int command, index;
        bool put;
        int32_t type;
    };
    const Case cases[] = {
        {"P021I0=150\r", 21, 0, true, kCalInteger},     {"G030I0\r", 30, 0, false, kCalNoValue},
        {"P245=3\r", 245, 0, true, kCalInteger},        {"G012\r", 12, 0, false, kCalNoValue},
        {"S001I999=1\r", 1, 999, false, kCalInteger},   {"S255I7=\"x\"\r", 255, 7, false, kCalText},
        {"P159I00012=5\r", 159, 12, true, kCalInteger},
    };
    for (const Case& c : cases) {
        const auto r = Parse(c.line);
        ASSERT_TRUE(r) << c.line;
        EXPECT_EQ(r->Command, c.command) << c.line;
        EXPECT_EQ(r->Index, c.index) << c.line;
        EXPECT_EQ(r->Put, c.put) << c.line;
        // Even a "G" line has a value object, of type kCalNoValue, so the type can be read without
        // a null check.
        ASSERT_TRUE(r->Value) << c.line;
        EXPECT_EQ(r->Value->Type, c.type) << c.line;
    }
    EXPECT_EQ(Parse("P021I0=150\r")->Value->Integer, 150);
}

// A line that breaks a rule gives no request at all, not a partly filled one. The long command
// number is 2 to the power of 32 plus 1: cut to 32 bits it would become the valid command 1, which
// is why it has to saturate.
TEST(CalLine, RejectedLines) {
    for (const char* line : {
             "P021I0\r",           // "P" without a value
             "G030I0=1\r",         // "G" with one
             "S000I0=1\r",         // command 0
             "S256I0=1\r",         // command above 255
             "S4294967297I0=1\r",  // saturates, never wraps to 1
             "G030I-1\r",          // negative index
             "G030I-1500\r",
             "S021I0=\"ab\rc\"\r",  // CR inside quotes
             "S021I0=\"abc\r",
             "X021I0=1\r",                  // letter
             "S021I1.5=1\r",                // index not an integer
             "S0x15I0=1\r",                 // command not an integer
             "S021I0=\r",                   // "=" and no value
             "S021I0=12a\r",                // character outside the grammar
             "S021I0=12[00000000]\r",       // a number carries no CRC
             "S021I0=0x12[0][0]\r",         // a second bracket group
             "S021I0=0x12[00000000000]\r",  // more than ten CRC digits
             "S021I0=\"a\"b\r",
             "G030I0\rX",  // CR not last
             "G030",       // cut short
             "",
         }) {
        EXPECT_FALSE(Parse(line)) << "accepted: " << line;
    }
}

// The decimal sign is a point whatever the locale. A comma makes the number real but ends its
// digits, so "12,5" is 12. Integers beyond 32 bits stop at the nearest limit: 99999999999 becomes
// 2147483647.
TEST(CalLine, NumbersAreLocaleFree) {
    struct Case {
        const char* value;
        int32_t type;
        double number;
    };
    const Case cases[] = {
        {"-5", kCalInteger, -5},
        {"+7", kCalInteger, 7},
        {"0", kCalInteger, 0},
        {"2147483647", kCalInteger, 2147483647.0},
        {"99999999999", kCalInteger, 2147483647.0},
        {"-99999999999", kCalInteger, -2147483648.0},
        {"5.25", kCalReal, 5.25},
        {".5", kCalReal, 0.5},
        {"12,5", kCalReal, 12},
        {"-0.25", kCalReal, -0.25},
        {"+1.5", kCalReal, 1.5},
        {"0.125", kCalReal, 0.125},
    };
    for (const Case& c : cases) {
        // The bare number is put into a complete line, so the whole grammar is passed and not only
        // the number reader.
        const auto r = Parse(std::string("S021I0=") + c.value + "\r");
        ASSERT_TRUE(r) << c.value;
        EXPECT_EQ(r->Value->Type, c.type) << c.value;
        // The type decides which member holds the number.
        const double got = c.type == kCalReal ? r->Value->Real : r->Value->Integer;
        EXPECT_DOUBLE_EQ(got, c.number) << c.value;
    }
}

// The CRC covers the text without its prefix or quotes, but with the LF between two parts. In hex
// values the LF splits Text from Text2; inside quotes it is ordinary data.
TEST(CalLine, TextValuesAndTheirCrc) {
    struct Case {
        std::string value;
        int32_t type;
        const char* text;
        const char* text2;
        // A wrong CRC does not reject the line: the text is delivered and only this flag is set.
        // The digits must match exactly, so capitals or a missing first digit count as wrong.
        bool mismatch;
    };
    // CRC-32 of "1a2b" is 6e0ab5ca, of "12\n34" d8094252, of "abc" 352441c2.
    const Case cases[] = {
        {"0x1a2b[6e0ab5ca]", kCalHex, "1a2b", "", false},
        {"0x1a2b[6E0AB5CA]", kCalHex, "1a2b", "", true},  // compared as text
        {"0x1a2b[e0ab5ca]", kCalHex, "1a2b", "", true},
        {"0x1a2b", kCalHex, "1a2b", "", false},
        {"0x12\n34[d8094252]", kCalHex, "12", "34", false},
        {"0h12\n34[d8094252]", kCalHexH, "12", "34", false},
        {"\"abc\"[352441c2]", kCalText, "abc", "", false},
        {"\"abc\"[352441c3]", kCalText, "abc", "", true},
        {"\"a b;\n'x\"", kCalText, "a b;\n'x", "", false},
        {"\"\"", kCalText, "", "", false},
        {"0b09az%&AZ", kCalRadix64, "09az%&AZ", "", false},
        {"0n[ab]!~", kCalPrintable, "[ab]!~", "", false},  // brackets are data
        {"0Xff", kCalHex, "ff", "", false},
    };
    for (const Case& c : cases) {
        const auto r = Parse("S110I0=" + c.value + "\r");
        ASSERT_TRUE(r) << c.value;
        EXPECT_EQ(r->Value->Type, c.type) << c.value;
        EXPECT_EQ(r->Value->Text, c.text) << c.value;
        EXPECT_EQ(r->Value->Text2, c.text2) << c.value;
        EXPECT_EQ(r->Value->CrcMismatch, c.mismatch) << c.value;
    }
    EXPECT_FALSE(Parse("S110I0=0x12\n34\n56\r"));  // a second LF
    EXPECT_FALSE(Parse("S110I0=0n a\r"));          // no blank in "0n" values
}

TEST(CalLine, ReadsOnlyItsSpan) {
    // The line between other bytes parses as alone; the bytes around it are never looked at.
    const auto bytes = Bytes("P021I0=0x1a2b[6e0ab5ca]\rS999");
    // The end is exclusive: 7 characters up to "=", 6 of the value, 10 of the CRC group and the CR
    // make 24.
    const auto r = CalPackagesBase::ParseLine(bytes, 0, 24);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Value->Text, "1a2b");
    const auto inner = Bytes("xxG030I0\ryy");
    // The line starts at 2 and its CR stands at 8, so 9 is the first position after it.
    const auto g = ParseCalLine(inner, 2, 9);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Command, 30);
    // The same start with an end of 8 leaves the CR outside the span, and a line without its CR is
    // incomplete.
    EXPECT_FALSE(ParseCalLine(inner, 2, 8));     // without its CR
    EXPECT_FALSE(ParseCalLine(inner, 9, 2));     // first beyond end
    EXPECT_FALSE(ParseCalLine(inner, 2, 1000));  // end past the buffer is the buffer's end: "yy" after the CR
}

// A token ends before the first character that does not belong to it: "021I0" stops at 3, on the
// I. A failure leaves the position behind the offending character, so "12a" also gives 3, except
// that a CR is not consumed.
TEST(CalLine, TokenizerPositions) {
    struct Case {
        const char* text;
        bool ok;
        size_t position;  // where the tokenizer leaves off
    };
    const Case cases[] = {
        {"021I0", true, 3},
        {"0=5", true, 1},
        {"150\r", true, 3},
        {"\"ab\"\r", true, 4},
        {"0x1f[6e0ab5ca]\r", true, 14},
        {"12a\rxx", false, 3},
        {"\"ab", true, 3},
        {"?", false, 1},
        {"\rP", false, 0},
    };
    for (const Case& c : cases) {
        const auto bytes = Bytes(c.text);
        // Goes in as the start and comes out as the place where reading stopped.
        size_t position = 0;
        CCalValue value;
        EXPECT_EQ(ReadCalValue(bytes, position, bytes.size(), value), c.ok) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        if (!c.ok) {
            // After a failure the value has no type, so no half-read number or text passes for a
            // result.
            EXPECT_EQ(value.Type, kCalNoValue) << c.text;
        }
    }
}

TEST(CalLine, TextHelpers) {
    EXPECT_EQ(ParseHexDigit('a'), 10);
    EXPECT_EQ(ParseHexDigit('A'), 10);
    EXPECT_EQ(ParseHexDigit('f'), 15);
    EXPECT_EQ(ParseHexDigit('9'), 9);
    // A character that is no hex digit gives 0, the same as the digit 0, so callers cannot detect
    // it by the result.
    EXPECT_EQ(ParseHexDigit('g'), 0);
    const uint8_t a5 = 0xA5, five = 0x05, upper = 0x41;
    EXPECT_EQ(CalBytesToHex(&a5, 1), "a5");
    EXPECT_EQ(CalBytesToHex(&five, 1), "05");
    // The CRC is taken over the two characters "41" that are written and not over the byte 0x41.
    EXPECT_EQ(CalBytesToHexCrc(&upper, 1), "41ab2de132");
    EXPECT_EQ(CalBytesToHexCrc(nullptr, 0), "00000000");
    EXPECT_EQ(CalRadix64Pair("00"), 0);
    EXPECT_EQ(CalRadix64Pair("&&"), 4095);
    // The first digit is the high one. Digits run 0-9, a-z, A-Z, % and &, so "1a" is 1 x 64 + 10 =
    // 74.
    EXPECT_EQ(CalRadix64Pair("1a"), 74);
    EXPECT_EQ(CalRadix64Pair("Z%"), 61 * 64 + 62);
    EXPECT_EQ(CalHexToInt("0x1A2b"), 0x1a2b);
    EXPECT_EQ(CalHexToInt("ff"), 255);
    // Reading stops at the first character that is no hex digit, and what came before it counts.
    EXPECT_EQ(CalHexToInt("12g4"), 0x12);
    EXPECT_EQ(CalHexToInt(""), 0);
    // All 32 bits are taken as they are, so the top bit makes the result negative. Decimal
    // integers in a line saturate instead.
    EXPECT_EQ(CalHexToInt("FFFFFFFF"), -1);
    // A last digit without a partner gives a zero byte; the f is not read as 0x0F.
    EXPECT_EQ(CalHexToBytes("a5f"), (std::vector<uint8_t>{0xA5, 0}));
}

// Every "S" line the host writes reads back as the same request.
TEST(CalLine, FormattedRequestsReadBack) {
    // The fixed seed makes each run produce the same requests, so a failure can be repeated.
    std::mt19937 rng(20261219);
    // Commands and indexes stay within what the parser accepts, since each line must be read back.
    std::uniform_int_distribution<int> command(1, 255), index(0, 999), kind(0, 3), length(0, 40);
    std::uniform_int_distribution<int32_t> integer(INT32_MIN, INT32_MAX);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::uniform_int_distribution<int> byte(0, 255);
    static constexpr char kHex[] = "0123456789abcdefABCDEF";
    for (int n = 0; n < 100'000; ++n) {
        CCalRequest request;
        request.Command = command(rng);
        request.Index = index(rng);
        request.Value = std::make_unique<CCalValue>();
        CCalValue& v = *request.Value;
        switch (kind(rng)) {
            case 0:
                v.Type = kCalInteger;
                v.Integer = integer(rng);
                break;
            case 1:
                v.Type = kCalReal;
                v.Real = real(rng);
                break;
            case 2:
                v.Type = kCalHex;
                // 22 is the number of characters in kHex without its terminating zero.
                for (int i = length(rng); i > 0; --i) v.Text += kHex[byte(rng) % 22];
                break;
            default:
                v.Type = kCalText;
                for (int i = length(rng); i > 0; --i) {
                    char c = static_cast<char>(byte(rng));
                    // A quote would end the text and a CR the line, so these two cannot be sent.
                    // Other bytes, LF and zero included, must survive.
                    if (c != '"' && c != '\r') v.Text += c;
                }
                break;
        }
        const std::string line = FormatCalRequest(request);
        const auto back = Parse(line);
        ASSERT_TRUE(back) << line;
        ASSERT_EQ(back->Command, request.Command) << line;
        ASSERT_EQ(back->Index, request.Index) << line;
        ASSERT_FALSE(back->Put) << line;
        ASSERT_EQ(back->Value->Type, v.Type) << line;
        // Compared for each type: a value that is no integer must come back with this member at
        // its default.
        ASSERT_EQ(back->Value->Integer, v.Integer) << line;
        // Reals pass through decimal text and come back rounded. Rounding to eight decimals is off
        // by at most 0.5e-8, which this limit admits.
        ASSERT_NEAR(back->Value->Real, v.Real, 0.6e-8) << line;
        ASSERT_EQ(back->Value->Text, v.Text) << line;
        ASSERT_TRUE(back->Value->Text2.empty()) << line;
        ASSERT_FALSE(back->Value->CrcMismatch) << line;
    }
}

// Random lines of the CAL alphabet mixed with any byte, each in a buffer of
// its own size so that a read outside it is caught by the sanitizer build.
TEST(CalLine, RandomLinesNeverReadOutsideTheirSpan) {
    std::mt19937 rng(4711);
    static constexpr char kAlphabet[] = "GPSI=0123456789xXhHbBnN.,+-\"[]\r\nabcdefABCDEF%&";
    // The bounds are inclusive and sizeof counts the terminating zero, so the last character is at
    // sizeof - 2.
    std::uniform_int_distribution<int> byte(0, 255), pick(0, sizeof kAlphabet - 2), percent(0, 99);
    int accepted = 0;
    const auto run = [&](int lines, int maxLength) {
        std::uniform_int_distribution<int> length(0, maxLength);
        for (int n = 0; n < lines; ++n) {
            const size_t size = static_cast<size_t>(length(rng));
            auto line = std::make_unique<uint8_t[]>(size);
            for (size_t i = 0; i < size; ++i)
                line[i] = percent(rng) < 90 ? static_cast<uint8_t>(kAlphabet[pick(rng)])
                                            : static_cast<uint8_t>(byte(rng));
            // Half the lines start like a response: letter, command, maybe an index, "=".
            if (percent(rng) < 50) {
                std::string head(1, "GPS"[percent(rng) % 3]);
                // Gives 0 to 297 in steps of 3, so command 0 and commands above 255 occur among
                // the valid ones.
                head += std::to_string(percent(rng) * 3);
                if (percent(rng) < 60)
                    head += (percent(rng) < 10 ? "I-" : "I") + std::to_string(percent(rng) * 11);
                if (percent(rng) < 80) head += '=';
                // A short buffer takes only as much of the head as fits.
                for (size_t i = 0; i < head.size() && i < size; ++i) line[i] = static_cast<uint8_t>(head[i]);
            }
            // Without a CR at the end no line is accepted, so many lines get one to reach the
            // later checks.
            if (size > 0 && percent(rng) < 60) line[size - 1] = '\r';
            const std::span<const uint8_t> span(line.get(), size);
            if (const auto r = ParseCalLine(span, 0, size)) {
                ++accepted;
                ASSERT_GE(r->Command, 1);
                ASSERT_LE(r->Command, 255);
                ASSERT_GE(r->Index, 0);
                ASSERT_TRUE(r->Value);
                // The two go together: a "G" line has no value and other lines must have one. An
                // accepted line is never empty, so its first byte can be read.
                ASSERT_EQ(r->Value->Type == kCalNoValue, line[0] == 'G');
            }
        }
    };
    run(1'000'000, 300);
    // Fewer but much longer lines, for values far beyond the usual length.
    run(10'000, 4'000);
    // The checks inside run for accepted lines only. Without enough of them the test would pass
    // and show nothing about the results.
    EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace zem

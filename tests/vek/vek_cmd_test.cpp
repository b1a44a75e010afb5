// The raw command page: its number syntax, the parameter bytes, the result
// box and telegrams sent by hand to the press simulator.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/vek/controller_fixture.h"
#include "vekstation/vek/uVekCmd.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// Follows a command from typed text to telegram to result box. TextToInt and ParseParameterBytes
// turn the edits into a code and data bytes, CommandKeyPasses decides which keys reach the edits,
// and the page formats the reply in the chosen display mode. VekCmdTest sends through a controller
// to the press simulator; its Sent() returns the commands since the previous call and moves the
// mark on, so consecutive checks do not overlap.
TEST(VekCmdParse, NumberSyntax) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Hex may use all 32 bits and wraps into the sign, so $FFFFFFFF is -1, while decimal
    // 2147483648 is out of range. Leading blanks are skipped, but a trailing blank, a tab or a
    // bare prefix makes the whole text invalid.
    const Case cases[] = {
        {"60", 60},
        {"$3C", 60},
        {"x3c", 60},
        {"X3C", 60},
        {"0x3C", 60},
        {"0X3c", 60},
        {"  -12", -12},
        {"+7", 7},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"60 ", std::nullopt},
        {"6 0", std::nullopt},
        {"1A", std::nullopt},
        {"$G", std::nullopt},
        {"\t5", std::nullopt},
        {"00x5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToInt(c.text), c.value);
    }
}

TEST(VekCmdParse, ParameterBytes) {
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    };
    // Each number keeps its low 8 bits: 256 gives 0, $1FF gives 255 and -1 gives 255. Blanks
    // separate numbers, so trailing ones are fine here. An empty text is a valid empty list,
    // unlike for TextToInt, and one bad number rejects the whole text.
    const Case cases[] = {
        {"1 2  3", Bytes{1, 2, 3}}, {"256", Bytes{0}},
        {"$1FF", Bytes{255}},       {"1 2 ", Bytes{1, 2}},
        {"  1", Bytes{1}},          {"", Bytes{}},
        {"   ", Bytes{}},           {"-1 $80 x7F", Bytes{255, 128, 127}},
        {"1 X 3", std::nullopt},    {"X 1", std::nullopt},
        {"1 2 Z", std::nullopt},    {"1,2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseParameterBytes(c.text), c.bytes);
    }
}

// The filter is narrower than the parser: x, X, + and - are held back although TextToInt accepts
// them.
TEST(VekCmdParse, KeyFilter) {
    for (char32_t k : {U'\b', U'\r', U'\x1b', U' ', U'$', U'0', U'9', U'A', U'F', U'a', U'f'})
        EXPECT_TRUE(CommandKeyPasses(k)) << static_cast<uint32_t>(k);
    for (char32_t k : {U'G', U'g', U'x', U'X', U'-', U'+', U'.', U'\x7f', U'\u00e4'})
        EXPECT_FALSE(CommandKeyPasses(k)) << static_cast<uint32_t>(k);
}

TEST(VekCmdResult, TenBytesInEachModeAndTheStartBuffer) {
    TfraVekCmd page;
    EXPECT_EQ(page.DisplayMode(), kModeHex);
    EXPECT_TRUE(page.Result.empty());  // Hex was checked while the buffer was empty
    ASSERT_EQ(page.Predefined().size(), 43u);
    EXPECT_EQ(page.Predefined()[0].Name, "START");
    EXPECT_EQ(page.Predefined()[42].Name, "GET_ERROR_INFO_STRING");
    EXPECT_EQ(page.Predefined()[42].ReplyLength, 30);
    EXPECT_EQ(page.Selected, 0);

    page.SetDisplayMode(kModeDec);  // before any send: 0 .. 255, eight to a line
    // 256 bytes at eight to a line make 32 lines. Decimal numbers are padded to three characters
    // so that the columns line up.
    ASSERT_EQ(page.Result.size(), 32u);
    EXPECT_EQ(page.Result[0], "  0   1   2   3   4   5   6   7 ");
    EXPECT_EQ(page.Result[31], "248 249 250 251 252 253 254 255 ");
    page.SetDisplayMode(kModeHex);
    EXPECT_EQ(page.Result[1], "$08 $09 $0A $0B $0C $0D $0E $0F ");

    // Ten bytes fill one line of eight and leave two for a second. ShowResult() has to be called
    // after Reply is changed directly, whereas SetDisplayMode() formats the present Reply again by
    // itself.
    page.Reply = ToBytes("R51A000001");
    page.ShowResult();
    EXPECT_EQ(page.Result, (std::vector<std::string>{"$52 $35 $31 $41 $30 $30 $30 $30 ", "$30 $31 "}));
    page.SetDisplayMode(kModeDec);
    EXPECT_EQ(page.Result, (std::vector<std::string>{" 82  53  49  65  48  48  48  48 ", " 48  49 "}));
    page.SetDisplayMode(kModeAscii);
    EXPECT_EQ(page.Result, (std::vector<std::string>{"'R' '5' '1' 'A' '0' '0' '0' '0' ", "'0' '1' "}));
    // ASCII mode turns the bytes from Windows-1252 into UTF-8, so one reply byte can take two or
    // three bytes in the line.
    page.Reply = {0xB5, 0x80};
    page.ShowResult();
    EXPECT_EQ(page.Result, (std::vector<std::string>{"'\xC2\xB5' '\xE2\x82\xAC' "}));
    // An empty reply gives no lines at all, not one blank line.
    page.Reply.clear();
    page.ShowResult();
    EXPECT_TRUE(page.Result.empty());
}

class VekCmdTest : public ControllerTest {
protected:
    VekCmdTest() {
        // Notes how many commands the press had seen at each panel reset, which lets a test prove
        // that the reset comes before the telegram.
        page.ResetPanel = [this] { resetAt.push_back(press.Commands().size()); };
        page.Show(controller.get());
    }
    // Commands since the mark as code and data (the control byte left out).
    std::vector<Bytes> Sent() { return SentSince(press, mark); }
    // Fills the edits as a user would and sends. The result is false when a text does not convert;
    // a refusal by the press arrives as an exception instead.
    bool Send(const std::string& cmd, const std::string& parameter = "", int resultSize = 0) {
        page.Cmd = cmd;
        page.Parameter = parameter;
        page.SetResultSize(resultSize);
        return page.Send();
    }

    TfraVekCmd page;
    std::vector<size_t> resetAt;
};

TEST_F(VekCmdTest, DecimalAndDollarCommandsSendTheSameTelegram) {
    ASSERT_TRUE(Send("60", "", 10));
    ASSERT_TRUE(Send("$3C", "", 10));
    // Since() leaves the mark where it is, unlike Sent(); the comparison of resetAt with mark
    // below depends on that.
    const auto all = Since();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& c : all) {
        ASSERT_EQ(c.bytes.size(), 2u);
        EXPECT_EQ(c.bytes[0], 0x3C);
        // Only the low seven bits of the control byte are compared, so the top bit may differ
        // between the two sends.
        EXPECT_EQ(c.bytes[1] & 0x7F, 0x43);
        EXPECT_TRUE(c.checksumOk && c.toggleOk);
    }
    EXPECT_EQ(resetAt, (std::vector<size_t>{mark, mark + 1}));  // before each send
    EXPECT_EQ(LineCount("[Vek Tx] VekCmd"), 2);
    // No answer was scripted, so these are the ten bytes of the simulator's own identity, "VT R51
    // 1.0".
    EXPECT_EQ(page.Result, (std::vector<std::string>{"$56 $54 $20 $52 $35 $31 $20 $31 ", "$2E $30 "}));
}

TEST_F(VekCmdTest, GetIdFromTheListFillsTheEditsAndShowsTheIdentity) {
    press.Answer(VEK_CMD_GET_ID, {ToBytes("R51A000001")});
    // Left over from an earlier entry; choosing a predefined command must clear it, or the bytes
    // would go out with GET_ID.
    page.Parameter = "1 2";
    // Fills in the code and reply length of entry 36 but sends nothing, so the result box stays
    // empty until Send().
    page.TakePredefinedCmd(36);
    EXPECT_EQ(page.Cmd, "$3C");
    EXPECT_EQ(page.ResultSize(), 10);
    EXPECT_EQ(page.Parameter, "");
    EXPECT_TRUE(page.Result.empty());
    page.SetDisplayMode(kModeAscii);
    ASSERT_TRUE(page.Send());
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x3C}}));
    EXPECT_EQ(page.Result, (std::vector<std::string>{"'R' '5' '1' 'A' '0' '0' '0' '0' ", "'0' '1' "}));
}

TEST_F(VekCmdTest, ParametersGoOutAsTypedOrNothingGoesOut) {
    // The simulator must know how many data bytes follow each code: two for 55, three for 56,
    // which is $38.
    press.SetDataLength(55, 2);
    press.SetDataLength(56, 3);
    press.Answer(56, {Bytes{0}});
    ASSERT_TRUE(Send("55", "1 2 "));
    ASSERT_TRUE(Send("$38", "1 2  3", 1));
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{55, 1, 2}, {56, 1, 2, 3}}));
    EXPECT_EQ(page.Result, (std::vector<std::string>{"$00 "}));  // ACK without data: the buffer's byte stays

    EXPECT_FALSE(Send("55", "1 X 3"));
    EXPECT_FALSE(Send("5G"));
    EXPECT_FALSE(Send(""));
    EXPECT_TRUE(Sent().empty());
    // Still the two resets of the successful sends: a text that does not convert stops Send()
    // before the panel reset, not just before the telegram.
    EXPECT_EQ(resetAt.size(), 2u);
    EXPECT_EQ(page.Result, (std::vector<std::string>{"$00 "}));

    ASSERT_TRUE(Send("$101", ""));  // the low 8 bits: START; the telegram without data
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{1}}));
}

TEST_F(VekCmdTest, ARefusedCommandLeavesTheResultBox) {
    press.Answer(VEK_CMD_GET_ID, {ToBytes("R51A000001")});
    ASSERT_TRUE(Send("$3C", "", 10));
    const auto shown = page.Result;
    // The true flag makes the press refuse code 62, which is $3E, and the refusal comes out of
    // Send() as an exception before the box is redrawn.
    press.Answer(62, {{}, true});
    EXPECT_THROW(Send("$3E", "", 2), EVekErrorCommandNotImplemented);
    EXPECT_EQ(page.Result, shown);
}

// Random command, parameter and reply texts: no crash; every telegram sent
// carries exactly the bytes typed, and the result box shows the reply.
TEST_F(VekCmdTest, RandomTextsSendExactlyTheTypedBytes) {
    // A fixed seed keeps the sequence the same from run to run, so a failing round can be
    // repeated.
    std::mt19937 rng(60);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string alphabet = " $xX0123456789ABCDEFabcdefG+-,\t";
    auto randomText = [&](int maxLength) {
        std::string s(static_cast<size_t>(pick(0, maxLength)), ' ');
        for (auto& c : s) c = alphabet[static_cast<size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
        return s;
    };
    // A number in one of the forms, with the byte it stands for.
    auto numberText = [&](uint8_t& byte) {
        const int value = pick(-300, 70000);
        // The expected byte is the low 8 bits, also for negative and large values: -300 gives 0xD4
        // and 70000 gives 0x70.
        byte = static_cast<uint8_t>(value & 0xFF);
        char buf[32];
        // Negative values take the decimal form only; the other three forms print an unsigned
        // number.
        switch (value < 0 ? 0 : pick(0, 3)) {
            case 0:
                std::snprintf(buf, sizeof buf, "%d", value);
                break;
            case 1:
                std::snprintf(buf, sizeof buf, "$%X", value);
                break;
            case 2:
                std::snprintf(buf, sizeof buf, "0x%x", value);
                break;
            default:
                std::snprintf(buf, sizeof buf, "X%X", value);
                break;
        }
        return std::string(buf);
    };
    // Codes the link treats as plain commands (no start, ACK or reset).
    const std::vector<uint8_t> codes = {2, 4, 5, 6, 7, 8, 30, 40, 53, 55, 57, 61, 64, 65, 66, 70, 90};

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Texts from the whole alphabet: the parsers never crash, and a
        // send of an unconvertible text sends nothing.
        const std::string cmdText = randomText(4), parText = randomText(12);
        const auto cmd = TextToInt(cmdText);
        const auto par = ParseParameterBytes(parText);
        // Pairs that happen to convert are passed over, because the simulator has not been told a
        // data length for such a code.
        if (!cmd || !par) {
            page.Cmd = cmdText;
            page.Parameter = parText;
            EXPECT_FALSE(page.Send());
            EXPECT_TRUE(Sent().empty());
        }
        // A telegram of known numbers between random runs of blanks.
        const uint8_t code = codes[static_cast<size_t>(pick(0, static_cast<int>(codes.size()) - 1))];
        Bytes want = {code};
        std::string parameter(static_cast<size_t>(pick(0, 3)), ' ');
        for (int n = pick(0, 8); n > 0; --n) {
            uint8_t b = 0;
            // At least one blank follows each number, otherwise two neighbours would run together
            // into one.
            parameter += numberText(b) + std::string(static_cast<size_t>(pick(1, 3)), ' ');
            want.push_back(b);
        }
        // Half of the texts lose their trailing blanks. If the text is nothing but blanks,
        // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole text is erased.
        if (pick(0, 1)) parameter.erase(parameter.find_last_not_of(' ') + 1);
        Bytes reply(static_cast<size_t>(pick(0, 20)));
        for (auto& b : reply) b = static_cast<uint8_t>(pick(0, 255));
        // The first byte of want is the code itself, so the data length is one less than its size.
        press.SetDataLength(code, want.size() - 1);
        press.Answer(code, {reply});
        page.SetDisplayMode(static_cast<uint8_t>(pick(0, 2)));
        // The code is typed in decimal or as $ with two digits. The largest code is 90, so code /
        // 16 is at most 5 and its decimal digit is also its hex digit.
        ASSERT_TRUE(Send(pick(0, 1) ? std::to_string(code)
                                    : "$" + std::to_string(code / 16) + "0123456789ABCDEF"[code % 16],
                         parameter, static_cast<int>(reply.size())));
        EXPECT_EQ(Sent(), (std::vector<Bytes>{want})) << parameter;
        EXPECT_EQ(page.Reply, reply);
        EXPECT_EQ(page.Result, FormatResultLines(reply, page.DisplayMode()));
        // Rounds up to whole lines: 20 bytes need 3 lines, 8 need 1 and none need 0.
        EXPECT_EQ(page.Result.size(), (reply.size() + 7) / 8);
    }
}

}  // namespace
}  // namespace vek

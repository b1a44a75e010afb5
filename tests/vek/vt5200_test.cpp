// The VT5200 board records and the hardware information page against the
// press simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vek/controller_fixture.h"
#include "vekstation/vek/uVt5200HwInfo.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// The identification record: kind, article number, index, year, week,
// sequential number, extra byte.
Bytes Identification(uint16_t kind, const std::string& article, const std::string& index = "B  \0",
                     uint16_t year = 2019, uint8_t week = 42, uint16_t run = 1234, uint8_t extra = 9) {
    // Numbers go high byte first. The texts are padded with NUL or cut to 10 and 4 bytes, which
    // makes 2 + 10 + 4 + 2 + 1 + 2 + 1 = 22 bytes in all. The default index reaches the string
    // without its final NUL, and resize puts it back.
    Bytes b = {static_cast<uint8_t>(kind >> 8), static_cast<uint8_t>(kind)};
    std::string a = article;
    a.resize(10, '\0');
    b.insert(b.end(), a.begin(), a.end());
    std::string i = index;
    i.resize(4, '\0');
    b.insert(b.end(), i.begin(), i.end());
    b.insert(b.end(), {static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year), week,
                       static_cast<uint8_t>(run >> 8), static_cast<uint8_t>(run), extra});
    return b;
}

Bytes Information(const std::string& notation, const std::string& custom) {
    // Two fixed fields of 20 and 7 bytes, 27 in all; a longer text is cut, a shorter one filled up
    // with NUL.
    std::string n = notation, c = custom;
    n.resize(20, '\0');
    c.resize(7, '\0');
    Bytes b(n.begin(), n.end());
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

class Vt5200Test : public ControllerTest {
protected:
    Vt5200Test() {
        // Parameter 193 answers with the identification record and 194 with the information
        // record. Both are scripted before a test calls Show(), which reads them at once.
        press.Answer(VEK_CMD_GET_PAR, 193, {Identification(7, "4711-12345")});
        press.Answer(VEK_CMD_GET_PAR, 194,
                     {Information("Steuerung R51",
                                  "K\xC4"
                                  "LTE")});
    }
    std::vector<Bytes> Sent() { return SentSince(press, mark); }
    // The order matters to callers that change a single entry by index: 1 is the article number.
    std::vector<std::string> Edits() const {
        return {page.edPrintArt, page.edArticleNumber, page.edIndex,    page.edYear,
                page.edWeek,     page.edRunNumber,     page.edNotation, page.edCustom};
    }

    TfraVT5200HwInfo page;
};

TEST_F(Vt5200Test, ShowReadsBothRecordsAndShowsThem) {
    page.Show(controller.get());
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{51, 193}, {51, 194}}));
    EXPECT_EQ(Edits(), (std::vector<std::string>{"(7) VT5200", "4711-12345", "B  ", "2019", "42", "1234",
                                                 "Steuerung R51", "K\xC3\x84LTE"}));
    // The extra byte is read into the record, though none of the edits compared here shows it.
    EXPECT_EQ(page.Identification.ExtraByte, 9);
    EXPECT_EQ(page.Identification.ArticleNumber.size(), 10u);
    // The records keep the full field width: the five characters of the custom text are followed
    // by two NULs, which the edit does not show.
    EXPECT_EQ(page.Info.Custom.size(), 7u);
    EXPECT_EQ(LineCount("[Vek Tx] VEK_CMD_GET_PAR"), 2);

    // Showing the page again reads both records again, from the press as it is now.
    press.Answer(VEK_CMD_GET_PAR, 193,
                 {Identification(5,
                                 std::string("123456\0"
                                             "89",
                                             9),
                                 "", 65535, 255, 65535)});
    // The article number has a NUL after six characters and is shown only up to there, an unlisted
    // kind reads "undefined", and the largest numbers appear unsigned.
    page.Show(controller.get());
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{51, 193}, {51, 194}}));
    EXPECT_EQ(page.edPrintArt, "(5) undefined");
    EXPECT_EQ(page.edArticleNumber, "123456");
    EXPECT_EQ(page.edIndex, "");
    EXPECT_EQ(page.edYear + " " + page.edWeek + " " + page.edRunNumber, "65535 255 65535");
    page.Button1Click();
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{51, 193}, {51, 194}}));

    // Let go before the press is freed: "Get Parameter" then sends nothing.
    page.Unbind();
    EXPECT_EQ(page.Press, nullptr);
    EXPECT_THROW(page.Button1Click(), EVekAssertion);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Vt5200Test, AFailingRecordLeavesWhatItWouldHaveShown) {
    page.Show(controller.get());
    const auto before = Edits();
    // Throws away the two reads made by Show(), so the later check counts only those of the
    // failing calls.
    Sent();

    // A refused information record: the identification is shown anew.
    press.Answer(VEK_CMD_GET_PAR, 193, {Identification(7, "99")});
    press.Answer(VEK_CMD_GET_PAR, 194, {{}, true});
    // The identification is shown before the information record is asked for, so the new article
    // number is already in place when the second read throws.
    EXPECT_THROW(page.ReadHwInfo(), EVekErrorCommandNotImplemented);
    auto want = before;
    want[1] = "99";
    EXPECT_EQ(Edits(), want);

    // A refused identification: nothing changes.
    press.Answer(VEK_CMD_GET_PAR, 193, {{}, true});
    press.Answer(VEK_CMD_GET_PAR, 194, {Information("other", "")});
    EXPECT_THROW(page.ReadHwInfo(), EVekErrorCommandNotImplemented);
    // The second call adds only 193: its refusal ends the reading before 194 is requested, so the
    // text "other" never arrives.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{51, 193}, {51, 194}, {51, 193}}));
    EXPECT_EQ(Edits(), want);
}

TEST(Vt5200Functions, NeedAPress) {
    TVekFunctionsVt5200 functions;
    // A null press is rejected here instead of being taken as a way to unbind; the page has
    // Unbind() for that.
    EXPECT_THROW(functions.SetPress(nullptr), EVekAssertion);
    EXPECT_THROW(functions.GetHwInfo(), EVekAssertion);
    TfraVT5200HwInfo page;
    EXPECT_THROW(page.ReadHwInfo(), EVekAssertion);
    EXPECT_THROW(page.Show(nullptr), EVekAssertion);
    // BoardText ends at the first NUL, so the string is built with its length to get the bytes
    // behind the NUL in. The second check turns the single byte 0xB5 into two bytes of UTF-8.
    EXPECT_EQ(BoardText(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(BoardText("\xB5m"), "\xC2\xB5m");
}

}  // namespace
}  // namespace vek

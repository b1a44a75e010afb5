// The PressCOM texts: the host's messages byte for byte, the element
// extraction, and what a press data message yields.
#include "zem/devices/comm/slpc/slpc_messages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/slpc_peer.h"

namespace zem {
namespace {

TEST(SlpcMessages, HostMessagesAreTheExactTexts) {
    const std::string learn = BuildSlpcModeMessage(kSlpcLearn);
    EXPECT_EQ(learn, "<set>\n<mode>learn</mode>\n</set>\n");
    EXPECT_EQ(learn.size(), 32u);  // 33 bytes with the zero the link adds
    EXPECT_EQ(BuildSlpcModeMessage(1), "<set>\n<mode>operation</mode>\n</set>\n");
    EXPECT_EQ(BuildSlpcModeMessage(5), "<set>\n<mode></mode>\n</set>\n");
    // The low 16 bits of 0x10004 are 4, the number of learn. The empty name shows that the mode is
    // not cut to 16 bits before it is looked up.
    EXPECT_EQ(BuildSlpcModeMessage(0x10004), "<set>\n<mode></mode>\n</set>\n");
    const std::string ready = BuildSlpcInfoMessage(1);
    EXPECT_EQ(ready, "<set>\n<info>ZEM Ready</info>\n</set>\n");
    EXPECT_EQ(ready.size(), 36u);
    EXPECT_EQ(BuildSlpcInfoMessage(0), "<set>\n<info></info>\n</set>\n");
    EXPECT_EQ(BuildSlpcInfoMessage(2), "<set>\n<info>ZEM Error</info>\n</set>\n");
    // 3 gives no message at all, whereas 0 above still gives one with an empty element.
    EXPECT_EQ(BuildSlpcInfoMessage(3), "");

    // Empty fields keep their elements, so the shape of the message does not depend on which data
    // is known.
    EXPECT_EQ(BuildSlpcDeviceInfoMessage({}),
              "<set>\n<zemdevice>\n<devicetype></devicetype>\n<serialnumber></serialnumber>\n"
              "<firmwareversion></firmwareversion>\n<softwareversion></softwareversion>\n"
              "<leftcycles></leftcycles>\n</zemdevice>\n</set>\n");
    SlpcDeviceInfo info{"Press Analyser ZEM7101", "A<B&C", "1.0", "2.1.23", "1500"};
    EXPECT_EQ(
        BuildSlpcDeviceInfoMessage(info),
        "<set>\n<zemdevice>\n<devicetype>Press Analyser ZEM7101</devicetype>\n"
        "<serialnumber>A&lt;B&amp;C</serialnumber>\n<firmwareversion>1.0</firmwareversion>\n"
        "<softwareversion>2.1.23</softwareversion>\n<leftcycles>1500</leftcycles>\n</zemdevice>\n</set>\n");

    // Each group is filled in the order average peak, cmk, cm, sdev, delta. The empty ZemWay
    // fields come out as empty elements, and the cfm part has a force group only.
    SlpcResult result;
    result.CountCycles = "12";
    result.ZemForce = {"1.50 kN", "2.10", "2.40", "0.10 kN", "0.30 kN"};
    result.ZemWay = {"1.234 mm", "", "", "", ""};
    result.CfmForce = {"3.00 \"x\"", "1.00", "1.10", "0.20", "0.40"};
    EXPECT_EQ(BuildSlpcResultMessage(result),
              "<set>\n<result>\n<countcycles>12</countcycles>\n<zemresult>\n<force>\n"
              "<averagepeak>1.50 kN</averagepeak>\n<cmk>2.10</cmk>\n<cm>2.40</cm>\n<sdev>0.10 kN</sdev>\n"
              "<delta>0.30 kN</delta>\n</force>\n<way>\n<averagepeak>1.234 mm</averagepeak>\n<cmk></cmk>\n"
              "<cm></cm>\n<sdev></sdev>\n<delta></delta>\n</way>\n</zemresult>\n<cfmresult>\n<force>\n"
              "<averagepeak>3.00 &quot;x&quot;</averagepeak>\n<cmk>1.00</cmk>\n<cm>1.10</cm>\n"
              "<sdev>0.20</sdev>\n<delta>0.40</delta>\n</force>\n</cfmresult>\n</result>\n</set>\n");
}

TEST(SlpcMessages, EscapingKeepsOrdinaryTextsByteForByte) {
    // The ampersands that escaping itself adds must not be escaped again, or "<" would end up as
    // "&amp;lt;".
    EXPECT_EQ(EscapeXmlText("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // The last two bytes are one UTF-8 character and pass through unchanged.
    EXPECT_EQ(EscapeXmlText("SN 4711 \xC3\xBC"), "SN 4711 \xC3\xBC");
}

TEST(SlpcMessages, ModeNamesAndNumbers) {
    EXPECT_EQ(SlpcModeName(2), "standby");
    EXPECT_EQ(SlpcModeName(0), "");
    EXPECT_EQ(SlpcModeName(-1), "");
    // A name counts wherever it stands in the text, with case respected: "xbypassx" gives 3,
    // "Learn" gives 0. "standby operation" contains two names and gives 1, so operation takes
    // precedence over standby.
    const struct {
        const char* text;
        int16_t mode;
    } cases[] = {{"standby operation", 1}, {"learn", 4}, {"xbypassx", 3},
                 {"standby", 2},           {"Learn", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(SlpcModeFromName(c.text), c.mode) << c.text;
}

TEST(SlpcMessages, ExtractElement) {
    std::string none;
    EXPECT_EQ(ExtractElement("<a><b>x</b></a>", "b"), "x");
    EXPECT_EQ(ExtractElement("<a>x", "a"), "");
    EXPECT_EQ(ExtractElement("x</a>", "a"), "");
    // The closing form is searched from the start: one before the opening gives nothing.
    EXPECT_EQ(ExtractElement("</a><a>x</a>", "a"), "");
    // Content and attribute value are checked apart, because one can be there without the other. A
    // lone quote after count= leaves the value empty while the content "1,2" is still found; in
    // the last row no ">" ends the tag, so even the quoted 3 is not reported.
    const struct {
        const char* text;
        const char* content;
        const char* value;
    } reads[] = {
        {"<v count=\"3\">1,2</v>", "1,2", "3"},
        {"<v count=3>1,2</v>", "1,2", "3"},
        {"<v count=\">1,2</v>", "1,2", ""},  // the prefix's own quote ends nothing
        {"<v count=\">", "", ""},
        {"<v count=3>1</v><w x=\"y\">", "1", "3"},  // a later quoted tag is not this one's end
        {"<v count=\"3\"", "", ""},
    };
    for (const auto& r : reads) {
        std::string value;
        EXPECT_EQ(ExtractElement(r.text, "v", "count", &value), r.content) << r.text;
        EXPECT_EQ(value, r.value) << r.text;
    }
    // Without a place for the value the attribute is still skipped.
    EXPECT_EQ(ExtractElement("<v count=\"3\">1</v>", "v", "count", nullptr), "1");
    // A string that is not empty on entry turns the attribute into a condition: the element is
    // taken only if its nr equals that string, which stays as it was. The whole value is compared,
    // so "70" does not pass for "7".
    std::string seven = "7";
    EXPECT_EQ(ExtractElement("<p nr=\"7\">x</p>", "p", "nr", &seven), "x");
    EXPECT_EQ(ExtractElement("<p nr=7>x</p>", "p", "nr", &seven), "x");
    EXPECT_EQ(ExtractElement("<p nr=\"70\">x</p>", "p", "nr", &seven), "");
    EXPECT_EQ(seven, "7");

    // Offset 2 with length 9 covers exactly "<a>in</a>", and "<b>" begins at 11, just outside. An
    // offset past the end gives nothing, and a length that is too large stops at the end of the
    // buffer.
    const std::string buffer = "xx<a>in</a><b>out</b>";
    EXPECT_EQ(ExtractElementFromBuffer(buffer, 2, 9, "a"), "in");
    EXPECT_EQ(ExtractElementFromBuffer(buffer, 2, 9, "b"), "");
    EXPECT_EQ(ExtractElementFromBuffer(buffer, 100, 9, "a"), "");
    EXPECT_EQ(ExtractElementFromBuffer(buffer, 11, 1000, "b"), "out");
}

TEST(SlpcMessages, DecimalsSaturate) {
    // Reading skips leading blanks, takes a sign and stops at the first character that is no
    // digit; without digits the result is 0. Values out of range stick to the nearer limit:
    // 2147483648, one too many, becomes INT32_MAX.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"7", 7},
                 {" -4x", -4},
                 {"+12", 12},
                 {"", 0},
                 {"abc", 0},
                 {"99999999999999999999", INT32_MAX},
                 {"-99999999999999999999", INT32_MIN},
                 {"-2147483648", INT32_MIN},
                 {"2147483648", INT32_MAX}};
    for (const auto& c : cases) EXPECT_EQ(ReadSlpcInteger(c.text), c.value) << c.text;
    EXPECT_DOUBLE_EQ(ReadSlpcNumber(" 12.5"), 12.5);
    EXPECT_DOUBLE_EQ(ReadSlpcNumber("-3.25deg"), -3.25);
    EXPECT_DOUBLE_EQ(ReadSlpcNumber(""), 0.0);
    // Too large for a double. The result is 0, neither infinity nor the largest value, unlike the
    // integers above.
    EXPECT_DOUBLE_EQ(ReadSlpcNumber("1e999"), 0.0);
}

TEST(SlpcMessages, ReceivedTextKinds) {
    const SlpcReceivedText info =
        TakeSlpcElement("<pressinfo><version>V1</version><pressnumber>7</pressnumber></pressinfo>");
    EXPECT_EQ(info.Kind, kSlpcPressInfo);
    const SlpcPressInfo press = ReadSlpcPressInfo(info.Text);
    EXPECT_EQ(press.Version, "V1");
    EXPECT_EQ(press.PressNumber, 7);
    EXPECT_EQ(TakeSlpcElement("<data><mode>learn</mode></data>").Kind, kSlpcPressData);
    // An empty pressinfo does not hold back the data element that follows it.
    EXPECT_EQ(TakeSlpcElement("<pressinfo></pressinfo><data>x</data>").Kind, kSlpcPressData);
    EXPECT_EQ(TakeSlpcElement("<other>x</other>").Kind, 0);
}

// Curve number and angles are the same in each text built here, so the loop below can compare them
// with constants for any row that has a curve.
std::string PressData(const std::string& press, const std::string& mode, const std::string& values) {
    return press + "<mode>" + mode +
           "</mode><curve><nr>5</nr><angle><begin>10.5</begin><end>170</end></angle>" + values + "</curve>";
}

TEST(SlpcMessages, PressDataTable) {
    const struct {
        const char* name;
        // 0 is an ordinary press number and no wildcard: a text for press 7 is refused when 0 is
        // wanted.
        int32_t pressNumber;
        std::string text;
        // True needs a matching nr, quoted or bare, and some content in the press element; "empty
        // press" has the right number and still fails. When false, mode, values and peak stay at
        // their zero state.
        bool forPress;
        int16_t mode;
        // A count that cannot be used drops the curve but keeps the mode. Count 4 is accepted for
        // "5,6", which has 3 characters, and 7 is refused for "1,2,3", which has 5: a list of n
        // characters can hold at most n + 1 values, even if all are empty. The bound also keeps a
        // count of 2000000000 from deciding how much memory is taken.
        bool curve;
        // Holds exactly count entries: surplus numbers are cut off and absent ones are filled with
        // 0, so count 4 with "5,6" gives 5, 6, 0, 0.
        std::vector<int32_t> values;
        // The maximum starts from 0, so a curve entirely below zero, such as -4 and -7, has peak
        // 0.
        int32_t peak;
    } cases[] = {
        {"quoted nr",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"3\">10,-4,7</values>"),
         true,
         4,
         true,
         {10, -4, 7},
         10},
        {"bare nr",
         7,
         PressData("<press nr=7>x</press>", "learn", "<values count=\"3\">1,2,3</values>"),
         true,
         4,
         true,
         {1, 2, 3},
         3},
        {"other press",
         7,
         PressData("<press nr=\"8\">x</press>", "learn", "<values count=\"3\">1,2,3</values>"),
         false,
         0,
         false,
         {},
         0},
        {"press 0 quoted",
         0,
         PressData("<press nr=\"0\">x</press>", "learn", "<values count=\"1\">1</values>"),
         true,
         4,
         true,
         {1},
         1},
        {"press 0 bare",
         0,
         PressData("<press nr=0>x</press>", "learn", "<values count=\"1\">1</values>"),
         true,
         4,
         true,
         {1},
         1},
        {"press 0 wants 0",
         0,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"1\">1</values>"),
         false,
         0,
         false,
         {},
         0},
        {"empty press",
         7,
         PressData("<press nr=\"7\"></press>", "learn", "<values count=\"1\">1</values>"),
         false,
         0,
         false,
         {},
         0},
        {"standby operation",
         7,
         PressData("<press nr=\"7\">x</press>", "standby operation", "<values count=\"1\">1</values>"),
         true,
         1,
         true,
         {1},
         1},
        {"all below zero",
         7,
         PressData("<press nr=\"7\">x</press>", "operation", "<values count=\"2\">-4,-7</values>"),
         true,
         1,
         true,
         {-4, -7},
         0},
        {"count cuts",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"3\">1,2,3,4</values>"),
         true,
         4,
         true,
         {1, 2, 3},
         3},
        {"unquoted count",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=3>1,2,3</values>"),
         true,
         4,
         true,
         {1, 2, 3},
         3},
        {"missing values",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"4\">5,6</values>"),
         true,
         4,
         true,
         {5, 6, 0, 0},
         6},
        {"count 0",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"0\">1</values>"),
         true,
         4,
         false,
         {},
         0},
        {"count -1",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"-1\">1,2,3</values>"),
         true,
         4,
         false,
         {},
         0},
        {"huge count",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"2000000000\">1,2,3</values>"),
         true,
         4,
         false,
         {},
         0},
        {"count over length",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"7\">1,2,3</values>"),
         true,
         4,
         false,
         {},
         0},
        {"broken count",
         7,
         PressData("<press nr=\"7\">x</press>", "learn", "<values count=\">1,2,3</values>"),
         true,
         4,
         false,
         {},
         0},
        {"no curve", 7, "<press nr=\"7\">x</press><mode>operation</mode>", true, 1, false, {}, 0},
    };
    for (const auto& c : cases) {
        const SlpcPressData d = ReadSlpcPressData(c.text, c.pressNumber);
        EXPECT_EQ(d.ForThisPress, c.forPress) << c.name;
        EXPECT_EQ(d.Mode, c.mode) << c.name;
        EXPECT_EQ(d.HasCurve, c.curve) << c.name;
        EXPECT_EQ(d.Values, c.values) << c.name;
        EXPECT_EQ(d.Peak, c.peak) << c.name;
        if (d.HasCurve) {
            EXPECT_EQ(d.CurveNumber, 5) << c.name;
            EXPECT_DOUBLE_EQ(d.AngleBegin, 10.5) << c.name;
            EXPECT_DOUBLE_EQ(d.AngleEnd, 170.0) << c.name;
        }
    }
    // ValuesFound tells how many numbers the text held, 4 here, although count lets only 3 into
    // Values. The difference shows that the two disagree.
    EXPECT_EQ(ReadSlpcPressData(
                  PressData("<press nr=\"7\">x</press>", "learn", "<values count=\"3\">1,2,3,4</values>"), 7)
                  .ValuesFound,
              4);
}

// Texts of element names, quotes, ">", "=", digits and commas.
TEST(SlpcMessages, RandomTextsThroughTheExtraction) {
    vexo::test::SlpcTextSource texts(35);
    size_t contents = 0;
    int curves = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string text = texts.Next();
        std::string value;
        contents += ExtractElement(text, "values", "count", &value).size();
        // Set anew for each text, because its content decides which press element matches.
        std::string seven = "7";
        contents += ExtractElement(text, "press", "nr", &seven).size();
        const SlpcPressData d = ReadSlpcPressData(text, i % 4 < 2 ? 0 : 7);
        if (d.HasCurve) {
            ++curves;
            // These two must hold for any input: Values matches Count, and Count is bounded by the
            // length of the text, so a short message cannot ask for a huge curve.
            ASSERT_EQ(d.Values.size(), static_cast<size_t>(d.Count));
            ASSERT_LE(static_cast<size_t>(d.Count), text.size() + 1);
        }
        contents += TakeSlpcElement(text).Text.size();
    }
    // Without content or curves the loop would have passed without testing anything, so both must
    // have occurred.
    EXPECT_GT(contents, 0u);
    EXPECT_GT(curves, 0);
}

}  // namespace
}  // namespace zem

// Every message the host sends the PressCOM monitor is well-formed XML:
// read back with Qt's XML reader, an independent parser, each element
// holds the text that was put in, whatever characters it has.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "zem/devices/comm/slpc/slpc_messages.h"

namespace zem {
namespace {

// The element texts of a message by their path ("set/zemdevice/serialnumber");
// an error text when it does not parse.
std::map<std::string, std::string> ReadBack(const std::string& message, std::string* error) {
    std::map<std::string, std::string> texts;
    QXmlStreamReader reader(QByteArray::fromStdString(message));
    // The open elements from the root down. In <set><mode>learn</mode></set> the end of mode
    // stores "learn" under "set/mode", and then the name is popped.
    std::vector<std::string> path;
    std::string text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                path.push_back(reader.name().toString().toStdString());
                // Drops what stood in the parent before this child, so an element's text is what
                // follows the last tag inside it.
                text.clear();
                break;
            case QXmlStreamReader::Characters:
                // Appended, because the reader may deliver one text in several pieces.
                text += reader.text().toString().toStdString();
                break;
            case QXmlStreamReader::EndElement: {
                std::string key;
                for (const std::string& p : path) key += (key.empty() ? "" : "/") + p;
                // For a repeated path the first text is kept.
                if (!texts.count(key)) texts[key] = text;
                text.clear();
                path.pop_back();
                break;
            }
            default:
                break;
        }
    }
    // Malformed input also ends the loop, since atEnd() is true after an error. The string is
    // written only on failure, so callers start with a fresh one.
    if (reader.hasError()) *error = reader.errorString().toStdString();
    return texts;
}

TEST(SlpcXml, EveryHostMessageParsesAndKeepsItsTexts) {
    // Holds the XML special characters, a ready-made "&amp;" that must come back as those five
    // characters and not as "&", and a two-byte UTF-8 letter.
    const std::string hostile = "A<B&C> \"q\" 'a' &amp; \xC3\xBC";
    SlpcDeviceInfo info{hostile, "A<B&C", hostile, "2.1.23", "-1"};
    // The leading spaces must survive, and "</delta>" would close its element early if it were
    // written unescaped.
    SlpcValueStatistics stats{" 1.50 kN", hostile, "2.40", " 0.10 kN", "</delta>"};
    SlpcResult result{"12", stats, stats, stats};
    // Default-constructed structures and several mode and info numbers are included, as these must
    // give well-formed messages too.
    const std::vector<std::string> messages = {
        BuildSlpcModeMessage(1),        BuildSlpcModeMessage(4),          BuildSlpcModeMessage(9),
        BuildSlpcInfoMessage(0),        BuildSlpcInfoMessage(1),          BuildSlpcInfoMessage(2),
        BuildSlpcDeviceInfoMessage({}), BuildSlpcDeviceInfoMessage(info), BuildSlpcResultMessage({}),
        BuildSlpcResultMessage(result)};
    for (const std::string& m : messages) {
        std::string error;
        ReadBack(m, &error);
        EXPECT_EQ(error, "") << m;
    }
    std::string error;
    auto device = ReadBack(BuildSlpcDeviceInfoMessage(info), &error);
    EXPECT_EQ(device["set/zemdevice/serialnumber"], "A<B&C");
    EXPECT_EQ(device["set/zemdevice/devicetype"], hostile);
    auto texts = ReadBack(BuildSlpcResultMessage(result), &error);
    EXPECT_EQ(texts["set/result/countcycles"], "12");
    // The same statistics object fills all three blocks of the result, so each check picks another
    // block and another field. A missing path would give an empty string from the map and fail.
    EXPECT_EQ(texts["set/result/zemresult/force/cmk"], hostile);
    EXPECT_EQ(texts["set/result/zemresult/way/delta"], "</delta>");
    EXPECT_EQ(texts["set/result/cfmresult/force/averagepeak"], " 1.50 kN");
    EXPECT_EQ(ReadBack(BuildSlpcModeMessage(4), &error)["set/mode"], "learn");
    EXPECT_EQ(ReadBack(BuildSlpcInfoMessage(1), &error)["set/info"], "ZEM Ready");
}

}  // namespace
}  // namespace zem

/*
 * Composes the XML messages sent to the press and reads the ones received, by plain text search
 * instead of an XML parser. TakeSlpcElement decides the kind of a received message and cuts out
 * its content, which ReadSlpcPressInfo or ReadSlpcPressData then takes apart. Both rest on
 * ExtractElement for finding elements and on the two number readers, which give 0 for unreadable
 * text. The builders escape caller-supplied text before joining it. No state is kept between
 * calls.
 */
#include "zem/devices/comm/slpc/slpc_messages.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace zem {

namespace {

// The order matters: entry i stands for mode i + 1, in both directions of the conversion.
constexpr std::string_view kModeNames[] = {"operation", "standby", "bypass", "learn"};

// A fixed set, so the result does not depend on the locale, and negative char values need no cast
// as they would for std::isspace.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

size_t SkipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return i;
}

std::string Concat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s;
}

// The name goes into the tags unescaped and must be a valid element name; the values are escaped.
std::string StatisticsBlock(std::string_view name, const SlpcValueStatistics& v) {
    return Concat({"<", name, ">\n<averagepeak>", EscapeXmlText(v.AveragePeak), "</averagepeak>\n<cmk>",
                   EscapeXmlText(v.Cmk), "</cmk>\n<cm>", EscapeXmlText(v.Cm), "</cm>\n<sdev>",
                   EscapeXmlText(v.StandardDeviation), "</sdev>\n<delta>", EscapeXmlText(v.Delta),
                   "</delta>\n</", name, ">\n"});
}

}  // namespace

std::string_view SlpcModeName(int16_t mode) {
    if (mode < kSlpcOperation || mode > kSlpcLearn) return {};
    return kModeNames[mode - 1];
}

// Matches a name anywhere in the text, so blanks around it do no harm, but case counts. Table
// order decides when several occur: "learn standby" gives 2.
int16_t SlpcModeFromName(std::string_view text) {
    for (int16_t i = 0; i < 4; ++i)
        if (text.find(kModeNames[i]) != std::string_view::npos) return static_cast<int16_t>(i + 1);
    return kSlpcNoMode;
}

// Works in three ways: without an attribute it looks for the plain tag; with an attribute and a
// non-empty value it accepts only a tag carrying that value; with an empty or null value it
// accepts any value and stores it if it can. The result is empty for a missing element as well as
// for an empty one, so callers cannot tell these apart.
std::string ExtractElement(std::string_view text, std::string_view element, std::string_view attribute,
                           std::string* value) {
    const bool readAttribute = !attribute.empty() && (!value || value->empty());
    std::string quoted;
    std::string bare;
    if (attribute.empty()) {
        quoted = Concat({"<", element, ">"});
    } else if (!readAttribute) {
        // value is neither null nor empty here. The closing quote and bracket belong to the
        // pattern, so that number 1 does not match 12.
        quoted = Concat({"<", element, " ", attribute, "=\"", *value, "\">"});
        bare = Concat({"<", element, " ", attribute, "=", *value, ">"});
    } else {
        quoted = Concat({"<", element, " ", attribute, "=\""});
        bare = Concat({"<", element, " ", attribute, "="});
    }
    size_t p = text.find(quoted);
    size_t length = quoted.size();
    if (p == std::string_view::npos && !bare.empty()) {
        p = text.find(bare);
        length = bare.size();
    }
    if (p == std::string_view::npos) return {};
    const size_t q = text.find(Concat({"</", element, ">"}));
    if (q == std::string_view::npos) return {};
    size_t start = p + length;
    if (readAttribute) {
        // The attribute ends at the tag's ">", after a closing quote when
        // there is one. The search starts behind the prefix: the quote of
        // the prefix itself is no terminator.
        const size_t close = text.find('>', start);
        if (close == std::string_view::npos) return {};
        // For count="3" the character before the bracket is the closing quote and the value is 3;
        // for count=3 the value runs up to the bracket. The comparison with start keeps an empty
        // unquoted value from looking at the character before it.
        const bool quotedEnd = close > start && text[close - 1] == '"';
        const size_t t = quotedEnd ? close - 1 : close;
        if (value) value->assign(text.substr(start, t - start));
        start = close + 1;
    }
    // The end tag was searched from the beginning of the text and may lie before the content. The
    // unsigned difference below would then wrap and return the rest of the text.
    if (q < start) return {};
    return std::string(text.substr(start, q - start));
}

std::string ExtractElementFromBuffer(std::string_view buffer, size_t start, size_t length,
                                     std::string_view element, std::string_view attribute,
                                     std::string* value) {
    // substr throws for a start beyond the end, so such a start is treated as empty text and value
    // stays as it was. A length reaching past the end is simply cut.
    if (start >= buffer.size()) return ExtractElement({}, element, attribute, value);
    return ExtractElement(buffer.substr(start, length), element, attribute, value);
}

int32_t ReadSlpcInteger(std::string_view text) {
    size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // Held at one above INT32_MAX, so that any number of digits cannot overflow n while
        // -2147483648 can still be reached. The final clamp brings a positive excess down:
        // "99999999999" gives 2147483647.
        if (n > static_cast<int64_t>(INT32_MAX) + 1) n = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) n = -n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

double ReadSlpcNumber(std::string_view text) {
    size_t i = SkipBlanks(text);
    // std::from_chars accepts a minus sign but no plus. It stops at the first character that does
    // not fit, so "+1.5mm" gives 1.5, and text without a number gives 0.
    if (i < text.size() && text[i] == '+') ++i;
    double number = 0.0;
    // Not locale-bound: the monitor writes a decimal point whatever the
    // program's locale; a number out of range reads 0.
    const std::from_chars_result r =
        std::from_chars(text.data() + i, text.data() + text.size(), number, std::chars_format::general);
    return r.ec == std::errc() ? number : 0.0;
}

std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an inserted entity is not escaped again, as it
    // would be by successive replacements.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string BuildSlpcModeMessage(int32_t mode) {
    // Checked before narrowing: 65537 would become 1 as an int16_t and pass for the first mode. A
    // mode without a name still yields a message, with an empty mode element.
    const std::string_view name = mode >= INT16_MIN && mode <= INT16_MAX
                                      ? SlpcModeName(static_cast<int16_t>(mode))
                                      : std::string_view();
    return Concat({"<set>\n<mode>", name, "</mode>\n</set>\n"});
}

std::string BuildSlpcInfoMessage(int32_t code) {
    switch (code) {
        case kSlpcInfoNone:
            return "<set>\n<info></info>\n</set>\n";
        case kSlpcInfoReady:
            return "<set>\n<info>ZEM Ready</info>\n</set>\n";
        case kSlpcInfoError:
            return "<set>\n<info>ZEM Error</info>\n</set>\n";
        default:
            // Unlike kSlpcInfoNone, which gives a whole message with an empty info element, an
            // unknown code gives no text at all.
            return {};
    }
}

std::string BuildSlpcDeviceInfoMessage(const SlpcDeviceInfo& info) {
    return Concat({"<set>\n<zemdevice>\n<devicetype>", EscapeXmlText(info.DeviceType),
                   "</devicetype>\n<serialnumber>", EscapeXmlText(info.SerialNumber),
                   "</serialnumber>\n<firmwareversion>", EscapeXmlText(info.FirmwareVersion),
                   "</firmwareversion>\n<softwareversion>", EscapeXmlText(info.SoftwareVersion),
                   "</softwareversion>\n<leftcycles>", EscapeXmlText(info.LeftCycles),
                   "</leftcycles>\n</zemdevice>\n</set>\n"});
}

// A force block stands in both zemresult and cfmresult, so the parent element tells them apart.
std::string BuildSlpcResultMessage(const SlpcResult& result) {
    return Concat({"<set>\n<result>\n<countcycles>", EscapeXmlText(result.CountCycles),
                   "</countcycles>\n<zemresult>\n", StatisticsBlock("force", result.ZemForce),
                   StatisticsBlock("way", result.ZemWay), "</zemresult>\n<cfmresult>\n",
                   StatisticsBlock("force", result.CfmForce), "</cfmresult>\n</result>\n</set>\n"});
}

SlpcReceivedText TakeSlpcElement(std::string_view text) {
    SlpcReceivedText received;
    // Press info is tried first and wins if both are present. An element with no content counts as
    // not received, and Kind then keeps its initial value.
    received.Text = ExtractElement(text, kSlpcPressInfoElement);
    if (!received.Text.empty()) {
        received.Kind = kSlpcPressInfo;
        return received;
    }
    received.Text = ExtractElement(text, kSlpcDataElement);
    if (!received.Text.empty()) received.Kind = kSlpcPressData;
    return received;
}

SlpcPressInfo ReadSlpcPressInfo(std::string_view text) {
    SlpcPressInfo info;
    info.Version = ExtractElement(text, "version");
    info.PressNumber = ReadSlpcInteger(ExtractElement(text, "pressnumber"));
    return info;
}

SlpcPressData ReadSlpcPressData(std::string_view text, int32_t pressNumber) {
    SlpcPressData data;
    std::string number = std::to_string(pressNumber);
    // number always holds at least one digit, so ExtractElement compares the attribute instead of
    // reading it. A message for another press, or with an empty press element, returns the initial
    // data with ForThisPress not set here.
    if (ExtractElement(text, "press", "nr", &number).empty()) return data;
    data.ForThisPress = true;
    data.Mode = SlpcModeFromName(ExtractElement(text, "mode"));

    const std::string curve = ExtractElement(text, "curve");
    if (curve.empty()) return data;
    // Searched within the curve's content, so a like-named element elsewhere in the message is not
    // taken.
    data.CurveNumber = ReadSlpcInteger(ExtractElement(curve, "nr"));
    const std::string angle = ExtractElement(curve, "angle");
    if (!angle.empty()) {
        data.AngleBegin = ReadSlpcNumber(ExtractElement(angle, "begin"));
        data.AngleEnd = ReadSlpcNumber(ExtractElement(angle, "end"));
    }
    // Left empty on purpose of the call below: ExtractElement then stores the count attribute in
    // it.
    std::string countText;
    const std::string values = ExtractElement(curve, "values", "count", &countText);
    // The count comes from the message and sets the allocation, so it is held against the text
    // length first: "1,2,3" has five characters and admits at most 6. Zero or less is refused too,
    // which keeps Values non-empty for the peak search at the end.
    const int32_t count = ReadSlpcInteger(countText);
    // Each value takes at least one character and a comma.
    if (count <= 0 || static_cast<size_t>(count) > values.size() + 1) return data;

    data.HasCurve = true;
    data.Count = count;
    // Filled with zeros, so values the message leaves out read 0: count 4 with "1,2,3" gives 1, 2,
    // 3, 0.
    data.Values.assign(static_cast<size_t>(count), 0);
    if (!values.empty()) {
        std::string_view rest = values;
        for (;;) {
            const size_t comma = rest.find(',');
            if (data.ValuesFound < count)
                data.Values[static_cast<size_t>(data.ValuesFound)] = ReadSlpcInteger(rest.substr(0, comma));
            // Counts on beyond count, though surplus values are not stored, so ValuesFound can be
            // compared with Count. A trailing comma adds one more, empty value.
            ++data.ValuesFound;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    // Never below 0: a curve of -5 and -2 has peak 0.
    data.Peak = std::max(0, *std::max_element(data.Values.begin(), data.Values.end()));
    return data;
}

}  // namespace zem

// The XML texts of the Schleuniger PressCOM line monitor (device kind 15,
// TCP only): the messages the host sends (mode, info, device information,
// result), the element extraction the received texts are read with, the
// mode names, and the reading of a press data message. Every text goes on
// the line followed by one zero byte (the link adds it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zem {

// Message kinds: 1 and 2 are received, 3 to 6 are sent.
enum SlpcMessageKind : int32_t {
    kSlpcPressInfo = 1,
    kSlpcPressData = 2,
    kSlpcMode = 3,
    kSlpcInfo = 4,
    kSlpcDeviceInfo = 5,
    kSlpcResult = 6,
};

// The elements a received message is one of (kinds 1 and 2), each opened
// once, at the message's start.
inline constexpr std::string_view kSlpcPressInfoElement = "pressinfo";
inline constexpr std::string_view kSlpcDataElement = "data";

// Mode numbers: 1 "operation", 2 "standby", 3 "bypass", 4 "learn".
enum SlpcMode : int16_t {
    kSlpcNoMode = 0,
    kSlpcOperation = 1,
    kSlpcStandby = 2,
    kSlpcBypass = 3,
    kSlpcLearn = 4
};

// The name of a mode number; empty outside 1 to 4.
std::string_view SlpcModeName(int16_t mode);
// The number of the first mode name contained in the text, tested in the
// order operation, standby, bypass, learn; 0 when none occurs.
int16_t SlpcModeFromName(std::string_view text);

// The content of the first element of the name in the text; empty when it
// is missing. With an attribute name and a non-empty *value the element
// must carry that value (quoted or bare); with an attribute name and no
// value (null or empty) the attribute is read into *value (when not null).
std::string ExtractElement(std::string_view text, std::string_view element, std::string_view attribute = {},
                           std::string* value = nullptr);
// ExtractElement over length characters of the buffer from start (cut to
// the buffer).
std::string ExtractElementFromBuffer(std::string_view buffer, size_t start, size_t length,
                                     std::string_view element, std::string_view attribute = {},
                                     std::string* value = nullptr);

// A decimal integer from the leading characters (blanks, a sign, digits),
// saturated at the int32 limits; 0 when there are no digits.
int32_t ReadSlpcInteger(std::string_view text);
// A decimal number with fraction from the leading characters; 0 when there is none.
double ReadSlpcNumber(std::string_view text);

// The text with "&", "<", ">", '"' and "'" written as entities.
std::string EscapeXmlText(std::string_view text);

// ---- messages the host sends ----

// "<set>\n<mode>NAME</mode>\n</set>\n"
std::string BuildSlpcModeMessage(int32_t mode);
// The info codes: an empty info, "ZEM Ready", "ZEM Error".
enum SlpcInfoCode : int32_t { kSlpcInfoNone = 0, kSlpcInfoReady = 1, kSlpcInfoError = 2 };

// The info message of a code; empty text for other codes.
std::string BuildSlpcInfoMessage(int32_t code);

// The station's press analyser; every text empty when there is none.
struct SlpcDeviceInfo {
    std::string DeviceType;
    std::string SerialNumber;
    std::string FirmwareVersion;
    std::string SoftwareVersion;
    std::string LeftCycles;
};
std::string BuildSlpcDeviceInfoMessage(const SlpcDeviceInfo& info);

// The statistics of one value, formatted; empty texts where missing.
struct SlpcValueStatistics {
    std::string AveragePeak;
    std::string Cmk;
    std::string Cm;
    std::string StandardDeviation;
    std::string Delta;
};
struct SlpcResult {
    std::string CountCycles;
    SlpcValueStatistics ZemForce;
    SlpcValueStatistics ZemWay;
    SlpcValueStatistics CfmForce;
};
std::string BuildSlpcResultMessage(const SlpcResult& result);

// ---- messages the monitor sends ----

// The content of the "pressinfo" element (kind 1) or, when that is empty,
// of the "data" element (kind 2); kind 0 when the text holds neither.
struct SlpcReceivedText {
    int32_t Kind = 0;
    std::string Text;
};
SlpcReceivedText TakeSlpcElement(std::string_view text);

// Press information: the "version" text and the "pressnumber".
struct SlpcPressInfo {
    std::string Version;
    int32_t PressNumber = 0;
};
SlpcPressInfo ReadSlpcPressInfo(std::string_view text);

// Press data for the press of the number: the mode, and the crimp's curve
// when there is a usable one.
struct SlpcPressData {
    bool ForThisPress = false;  // the press element of the number holds something
    int16_t Mode = kSlpcNoMode;
    bool HasCurve = false;  // a curve element with a usable count
    int32_t CurveNumber = 0;
    double AngleBegin = 0.0;
    double AngleEnd = 0.0;
    int32_t Count = 0;
    std::vector<int32_t> Values;  // Count values; those the text lacks are 0
    int32_t ValuesFound = 0;      // values in the text, before the cut at Count
    int32_t Peak = 0;             // the largest value, 0 when all are below 0
};
// A count of 0 or below, or above the values text's length + 1 (no text
// holds more values), gives no curve.
SlpcPressData ReadSlpcPressData(std::string_view text, int32_t pressNumber);

}  // namespace zem

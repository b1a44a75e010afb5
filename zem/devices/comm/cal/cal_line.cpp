/*
 * Parses a received CAL line with a byte-driven state machine and converts the texts its values
 * carry. ParseCalLine checks the letter, then runs ReadCalValue for the command, the optional
 * index and the optional value; one position passes from call to call and stops on the separator
 * that decides the next step. ReadCalValue first finds the type and extent of a value and converts
 * the bytes only afterwards. A wrong CRC is reported in the value and does not reject the line. No
 * state is kept between calls.
 */
#include "zem/devices/comm/cal/cal_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "zem/base/crc32.h"

namespace zem {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

// Bit flags, since one character can belong to several classes: "7" is in all four, "g" only in
// the radix-64 and printable ones.
enum CharClass : uint8_t {
    kDigit = 1,
    kHexDigit = 2,
    kRadix64Digit = 4,
    kPrintable = 8,
};

// Built at compile time. Bytes not named here keep 0 and so belong to no class; that includes the
// space, comma, minus, both quote marks, backslash and everything from 128 up, which therefore end
// or reject a "0n" value.
constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] |= kDigit | kHexDigit | kRadix64Digit | kPrintable;
    for (int c = 'a'; c <= 'z'; ++c) t[c] |= kRadix64Digit | kPrintable | (c <= 'f' ? kHexDigit : 0);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kRadix64Digit | kPrintable | (c <= 'F' ? kHexDigit : 0);
    t['%'] |= kRadix64Digit;
    t['&'] |= kRadix64Digit;
    for (char c : std::string_view("!#$%&()*+./:;<=>?@[]^_`{|}~")) t[static_cast<uint8_t>(c)] |= kPrintable;
    return t;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(uint8_t c, CharClass k) { return kClasses[c] & k; }
// The comma is accepted as part of a real, but ReadReal stops converting at it.
inline bool IsDecimalSign(uint8_t c) { return c == '.' || c == ','; }
inline bool IsSign(uint8_t c) { return c == '+' || c == '-'; }

// The state names what was read so far. The four prefixed data states must stay consecutive and in
// the order of kDataType and kDataClass, which are indexed by the distance from kHexData.
enum State : int {
    kStart = 0,
    kLeadingZero = 1,
    kQuoted = 2,
    kIntegerDigits = 3,
    kRealDigits = 4,
    kAfterSign = 5,
    kHexData = 6,        // "0x"
    kHexHData = 7,       // "0h"
    kRadix64Data = 8,    // "0b"
    kPrintableData = 9,  // "0n"
    kAfterQuote = 20,
    kAfterEquals = 21,
    kOpenBracket = 22,
    kInBrackets = 23,
    kCloseBracket = 24,
    kAfterIndexSign = 25,
    kEndState = 100,
};

// Type and accepted class of the prefixed data states 6 to 9.
constexpr int32_t kDataType[4] = {kCalHex, kCalHexH, kCalRadix64, kCalPrintable};
constexpr CharClass kDataClass[4] = {kHexDigit, kHexDigit, kRadix64Digit, kPrintable};

// std::from_chars takes a minus but no plus, so the plus is removed first. "3000000000" gives
// 2147483647, and a sign without digits gives 0.
int32_t ReadInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range)  // wider than int32: saturate
        return !text.empty() && text.front() == '-' ? std::numeric_limits<int32_t>::min()
                                                    : std::numeric_limits<int32_t>::max();
    return r.ec == std::errc() ? v : 0;
}

// Converts up to the first character that does not fit, so "12,5" gives 12 and a lone "." gives 0.
// On overflow from_chars leaves v untouched, so the result is chosen from the digits: infinity for
// a huge number, 0 for a tiny one, with the sign kept.
double ReadReal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) {
        // Digits only, so too large or too small: a non-zero digit before the point is too large.
        const bool negative = !text.empty() && text.front() == '-';
        bool large = false;
        for (char c : text) {
            if (c == '.' || c == ',') break;
            if (c >= '1' && c <= '9') large = true;
        }
        const double magnitude = large ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }
    return r.ec == std::errc() ? v : 0.0;
}

}  // namespace

std::string CalCrcText(std::string_view text) {
    const uint32_t crc = UpdateCrc32(0, text.data(), text.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(8, '0');
    // The highest four bits come first: the shift runs from 28 down to 0, so leading zeros are
    // kept and the text has eight digits for any CRC.
    for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = kDigits[(crc >> (28 - 4 * i)) & 0xFu];
    return out;
}

bool ReadCalValue(std::span<const uint8_t> buffer, size_t& position, size_t end, CCalValue& value) {
    value = CCalValue{};
    if (end > buffer.size()) end = buffer.size();
    // A position beyond end is pulled back to end, which makes the range empty instead of reading
    // outside it.
    size_t p = position < end ? position : end;  // next byte to read
    const uint8_t* b = buffer.data();

    int state = kStart;
    int32_t type = kCalNoValue;
    // Length of the value from start, including a "0x"-like prefix and an LF, but without quotes,
    // separators or the CRC group.
    size_t count = 0;
    size_t start = p;  // the value's first byte
    // Where the caller goes on. It follows p only while bytes are consumed, so a held separator
    // such as "=" is left for the caller.
    size_t resume = p;
    size_t lf = std::string_view::npos;
    bool hold = false;
    // Once set, skip stays on for the following bytes; only the quoted state clears it. That keeps
    // the bracket group out of count.
    bool skip = false;
    char crc[10];
    int crcCount = 0;
    bool crcOpened = false;
    bool crcClosed = false;
    uint8_t c = 0;
    bool failed = false;
    // The current byte ends this state: it is looked at again, uncounted, in the next.
    const auto Hold = [&](int next) {
        state = next;
        hold = skip = true;
    };
    // The rest of a run of bytes of one class, counted like the current one.
    const auto TakeRun = [&](CharClass cls) {
        const size_t from = p;
        while (p < end && Is(b[p], cls)) ++p;
        if (!skip) count += p - from;
    };

    for (;;) {
        if (!hold) {
            // Running out of bytes is no failure in itself: what was read so far is judged after
            // the loop.
            if (p >= end) break;
            c = b[p++];
        }
        bool finished = false;
        switch (state) {
            case kStart:
                type = kCalNoValue;
                if (c == '0') {
                    state = kLeadingZero;
                } else if (c == '"') {
                    state = kQuoted;
                    // The opening quote is consumed but not counted, and start moves behind it. If
                    // the closing quote follows at once, count stays 0 and the text is empty.
                    skip = true;
                    start = p;
                } else if (Is(c, kDigit)) {
                    state = kIntegerDigits;
                } else if (IsDecimalSign(c)) {
                    state = kRealDigits;
                } else if (IsSign(c)) {
                    state = kAfterSign;
                } else if (c == kCr) {
                    Hold(kEndState);
                } else {
                    failed = true;
                }
                break;
            case kLeadingZero:
                type = kCalInteger;
                if (c == 'x' || c == 'X')
                    state = kHexData;
                else if (c == 'h' || c == 'H')
                    state = kHexHData;
                else if (c == 'b' || c == 'B')
                    state = kRadix64Data;
                else if (c == 'n' || c == 'N')
                    state = kPrintableData;
                else if (Is(c, kDigit))
                    state = kIntegerDigits;
                else if (IsDecimalSign(c))
                    state = kRealDigits;
                else if (c == '=')
                    Hold(kAfterEquals);
                else if (c == kCr)
                    Hold(kEndState);
                else
                    failed = true;
                break;
            case kQuoted:
                type = kCalText;
                // The closing quote is held so that it is not counted; kAfterQuote then consumes
                // it.
                if (c == '"') {
                    Hold(kAfterQuote);
                    resume = p;
                } else if (c == kCr) {
                    failed = true;
                } else {
                    skip = false;
                    // The rest of an ordinary run is counted in one go.
                    size_t q = p;
                    while (q < end && b[q] != '"' && b[q] != kCr) ++q;
                    // Adds the run after the current byte; the current byte itself is counted at
                    // the bottom of the loop. For "abc" this adds 2 and the loop adds 1.
                    count += q - p;
                    p = q;
                }
                break;
            case kIntegerDigits:
                type = kCalInteger;
                if (Is(c, kDigit)) {
                    TakeRun(kDigit);
                } else if (IsDecimalSign(c)) {
                    state = kRealDigits;
                } else if (c == '=') {
                    Hold(kAfterEquals);
                } else if (c == 'I') {
                    Hold(kAfterIndexSign);
                } else if (c == kCr) {
                    Hold(kEndState);
                } else {
                    failed = true;
                }
                break;
            case kRealDigits:
                type = kCalReal;
                if (Is(c, kDigit)) {
                    TakeRun(kDigit);
                } else if (c == kCr) {
                    Hold(kEndState);
                } else {
                    failed = true;
                }
                break;
            case kAfterSign:
                type = kCalInteger;
                // The state is kept on purpose: after a sign only digits, a decimal sign or CR may
                // follow, so "-5" before CR is read while "-5=" and "+5I" are rejected.
                if (Is(c, kDigit)) {
                    // stays
                } else if (IsDecimalSign(c)) {
                    state = kRealDigits;
                } else if (c == kCr) {
                    Hold(kEndState);
                } else {
                    failed = true;
                }
                break;
            case kHexData:
            case kHexHData:
            case kRadix64Data:
            case kPrintableData: {
                const int k = state - kHexData;
                type = kDataType[k];
                const CharClass cls = kDataClass[k];
                if (Is(c, cls)) {
                    TakeRun(cls);
                } else if (c == kLf && lf == std::string_view::npos) {
                    // Only the first LF is remembered as the split point; it is counted as part of
                    // the value. A second one matches no branch and rejects the value.
                    lf = p - 1;
                } else if (c == '[') {
                    // Not reached for "0n" values, whose class contains the bracket and so takes
                    // it as data above.
                    Hold(kOpenBracket);
                } else if (c == kCr) {
                    Hold(kEndState);
                } else {
                    failed = true;
                }
                break;
            }
            case kAfterQuote:
                type = kCalText;
                state = kEndState;
                hold = false;
                skip = true;
                break;
            case kAfterEquals:
            case kAfterIndexSign:
                if (type == kCalInteger)
                    state = kEndState;
                else
                    failed = true;
                break;
            case kOpenBracket:
                // A value may have one bracket group; a second one rejects it.
                if (crcOpened) {
                    failed = true;
                } else {
                    crcOpened = true;
                    hold = false;
                    state = kInBrackets;
                }
                break;
            case kInBrackets:
                if (Is(c, kHexDigit)) {
                    // Up to ten digits are stored although a CRC has eight, so nine or ten digits
                    // show up as a mismatch, while an eleventh rejects the value and protects the
                    // array.
                    if (crcCount >= 10)
                        failed = true;
                    else
                        crc[crcCount++] = static_cast<char>(c);
                } else if (c == ']') {
                    Hold(kCloseBracket);
                }
                break;
            case kCloseBracket:
                if (crcClosed) {
                    failed = true;
                } else {
                    crcClosed = true;
                    hold = false;
                    state = kEndState;
                }
                break;
            case kEndState:
                // Reached with a held byte, the value is complete. Without one, a closing quote or
                // bracket was just consumed, and only a bracket group or CR may follow.
                if (hold) {
                    if (type != kCalNoValue)
                        finished = true;
                    else
                        failed = true;
                } else if (c == '[') {
                    Hold(kOpenBracket);
                } else if (c == kCr) {
                    // Goes round once more in this state with the CR held, so that the branch
                    // above finishes and the CR stays unread for the caller.
                    hold = skip = true;
                } else {
                    failed = true;
                }
                break;
            default:
                failed = true;
                break;
        }
        if (failed || finished) break;
        if (!skip) ++count;
        // Must come after the state has run: a held byte leaves resume in front of it, a consumed
        // one moves it on.
        if (!hold) resume = p;
    }

    if (failed) {
        // On to the CR of the line; the current byte, at p - 1, may be that CR.
        size_t q = p - 1;
        while (q < end && b[q] != kCr) ++q;
        position = q;
        value = CCalValue{};
        return false;
    }
    position = resume;
    value.Type = type;
    // The type is set by the state that looks at the second byte, so a single digit cut off by
    // end, without its CR, still has no type and is refused, as is an empty range.
    if (type == kCalNoValue) return false;

    const std::string_view text(reinterpret_cast<const char*>(b) + start, count);
    const bool prefixed = type == kCalHex || type == kCalHexH || type == kCalRadix64 || type == kCalPrintable;
    // Drops the two prefix characters; the CRC is later taken over this data, not over the prefix.
    const std::string_view data = prefixed ? text.substr(text.size() < 2 ? text.size() : 2) : text;
    switch (type) {
        case kCalReal:
            value.Real = ReadReal(text);
            break;
        case kCalInteger:
            value.Integer = ReadInteger(text);
            break;
        case kCalText:
            value.Text.assign(text);
            break;
        default:
            // lf is a buffer index, so start and the prefix are taken off. With "0nab", LF, "cd"
            // at start 0, lf is 4 and split is 2: Text gets "ab", Text2 gets "cd".
            if (lf != std::string_view::npos && lf >= start + 2 && lf < start + count) {
                const size_t split = lf - start - 2;
                value.Text.assign(data.substr(0, split));
                value.Text2.assign(data.substr(split + 1));
            } else {
                value.Text.assign(data);
            }
            break;
    }
    // Compared as text, so upper-case digits count as a mismatch. The CRC covers both parts and
    // the LF between them. The value is still returned as read; the caller has to look at
    // CrcMismatch.
    if (crcOpened && crcClosed)
        value.CrcMismatch = CalCrcText(data) != std::string_view(crc, static_cast<size_t>(crcCount));
    return true;
}

// For "S110I3=0x1a" and CR, the first read stops on "I", the second on "=", and the third on CR,
// giving command 110, index 3 and a hex value "1a".
std::unique_ptr<CCalRequest> ParseCalLine(std::span<const uint8_t> buffer, size_t first, size_t end) {
    if (end > buffer.size()) end = buffer.size();
    if (first >= end) return nullptr;
    const uint8_t* b = buffer.data();
    const uint8_t letter = b[first];
    if (letter != 'G' && letter != 'P' && letter != 'S') return nullptr;

    size_t pos = first + 1;
    CCalValue number;
    // An oversized number saturates in ReadInteger and so also fails the upper limit.
    if (!ReadCalValue(buffer, pos, end, number) || number.Type != kCalInteger || number.Integer < 1 ||
        number.Integer > 255)
        return nullptr;
    auto request = std::make_unique<CCalRequest>();
    request->Command = number.Integer;
    // Created even for a line without a value, so an accepted request has a Value, of type
    // kCalNoValue in that case.
    request->Value = std::make_unique<CCalValue>();

    // After "=": the value, then CR unless the value ends the line.
    const auto readValue = [&]() -> bool {
        ++pos;
        if (!ReadCalValue(buffer, pos, end, *request->Value)) return false;
        return pos >= end || b[pos] == kCr || pos + 1 == end;
    };
    // CR, or "=" and the value.
    const auto readEnd = [&]() -> bool {
        if (pos >= end) return false;
        // Without a value, the CR must be the last byte of the range.
        if (b[pos] == kCr) return pos + 1 == end;
        if (b[pos] == '=') return readValue();
        return false;
    };

    if (pos >= end) return nullptr;
    if (b[pos] == 'I') {
        ++pos;
        if (!ReadCalValue(buffer, pos, end, number) || number.Type != kCalInteger) return nullptr;
        // A negative index addresses nothing (the response flags count from 0).
        if (number.Integer < 0) return nullptr;
        request->Index = number.Integer;
    }
    if (!readEnd()) return nullptr;

    const bool hasValue = request->Value->Type != kCalNoValue;
    // Here the value type tells whether "=" was present, since a failed value read has already
    // returned null.
    if (letter == 'G' ? hasValue : !hasValue) return nullptr;
    request->Put = letter == 'P';
    return request;
}

std::string CalBytesToHex(const uint8_t* bytes, size_t count) {
    return BytesToHex(bytes, static_cast<int>(count), true);
}

std::string CalBytesToHexCrc(const uint8_t* bytes, size_t count) {
    std::string text = CalBytesToHex(bytes, count);
    text += CalCrcText(text);
    return text;
}

// The digits gather in an unsigned number, so eight digits can fill the sign bit: "0xfffffffe"
// gives -2.
int32_t CalHexToInt(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    uint32_t v = 0;
    for (char c : text) {
        if (!Is(static_cast<uint8_t>(c), kHexDigit)) break;
        v = v << 4 | static_cast<uint32_t>(ParseHexDigit(c));
    }
    return static_cast<int32_t>(v);
}

namespace {

// Digits run "0"-"9", then lower case from 10, then upper case from 36. An unknown character
// cannot be told from "0".
int Radix64Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
    if (c == '%') return 62;
    if (c == '&') return 63;
    return 0;
}

}  // namespace

// Reads exactly two characters, which the caller must provide: "1a" gives 1 x 64 + 10 = 74.
int CalRadix64Pair(const char* two) { return Radix64Digit(two[0]) * 64 + Radix64Digit(two[1]); }

}  // namespace zem

/*
 * Compares, cuts and formats texts, takes value texts with units apart, and moves texts and
 * numbers between dialog controls and variables. SplitValueText cuts a value text into prefix,
 * number and unit; the parse, divide and scale functions build on it and read the digits through
 * ReadDecimalText, which takes a comma or a point as decimal separator. The dialog writers end in
 * SetDlgItemTextIfChanged, and the dialog readers start from ReadItem, which treats a missing
 * control as empty and caps the length. Numbers that cannot be read come back as 0.
 */
#include "zem/base/text_helpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace zem {

// ---- NUL-terminated texts ----

bool StrEqual(const char* a, const char* b) { return a && b && *a && std::strcmp(a, b) == 0; }

// Not the opposite of StrEqual: two empty texts are neither equal there nor different here, while
// a null and an empty text do differ.
bool StrDiffer(const char* a, const char* b) {
    if (!a && !b) return false;
    if (!a || !b) return true;
    return std::strcmp(a, b) != 0;
}

bool HasText(const char* text) { return text && *text; }

bool IsEmptyText(const char* text) { return !text || !*text; }

void DuplicateText(const char* source, char** destination, int n) {
    if (!destination) return;
    // The old text is freed before the source is read, so the source must not point into
    // *destination. The old pointer must be null or come from new[].
    delete[] * destination;
    *destination = nullptr;
    if (!source) return;
    const size_t length = std::strlen(source);
    size_t copy = length;
    size_t size = length + 1;
    if (n > 0) {
        // A positive n fixes the buffer size even when the source is shorter: "abc" with n = 10
        // gets 11 bytes, three copied and the rest zero. n counts bytes, not characters.
        size = static_cast<size_t>(n) + 1;
        if (static_cast<size_t>(n) < length) copy = static_cast<size_t>(n);
    }
    // The trailing parentheses zero the whole buffer, which supplies the terminator that the
    // memcpy below does not copy.
    char* text = new (std::nothrow) char[size]();
    if (!text) return;
    std::memcpy(text, source, copy);
    *destination = text;
}

// ---- names ----

bool RemoveInvalidNameChars(std::string& text, bool apply) {
    // An empty or all-blank name is reported as needing change but is left as it is, even with
    // apply set.
    if (text.find_first_not_of(' ') == std::string::npos) return true;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
            case '*':
            case '/':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                continue;
            case ' ':
            case '.':
                // Tests what has been kept so far, not the position in the input, so dots and
                // blanks after a dropped character count as leading too: "*.a b" becomes "a b".
                if (out.empty()) continue;
                break;
            default:
                break;
        }
        out.push_back(c);
    }
    const bool changed = out != text;
    if (apply) text = out;
    return changed;
}

std::string MakeSafeFileName(const std::string& text) {
    std::string out = text;
    // The last dot of a run stays and every second one to its left becomes "_": "a...b" turns into
    // "a._.b". A single dot, such as the one before an extension, is kept.
    bool replaceNextDot = false;  // alternates within a run of dots, walking backwards
    for (size_t k = out.size(); k-- > 0;) {
        char& c = out[k];
        if (c == '.') {
            if (replaceNextDot) c = '_';
            replaceNextDot = !replaceNextDot;
            continue;
        }
        replaceNextDot = false;
        switch (c) {
            case '"':
            case '$':
            case '%':
            case '*':
            case '+':
            case ',':
            case '/':
            case ';':
            case '<':
            case '=':
            case '>':
            case '?':
            case '[':
            case '\\':
            case ']':
            case '|':
            case '~':
                c = '_';
                break;
            // A colon becomes a dash rather than an underscore, so "10:30" reads "10-30". Each
            // replacement is one byte for one byte, which keeps the length.
            case ':':
                c = '-';
                break;
            default:
                break;
        }
    }
    return out;
}

// ---- standard strings ----

void ToUpperStd(std::string& text) {
    // Shifts ASCII letters without asking the locale. Bytes of multi-byte UTF-8 characters lie
    // outside a to z and pass unchanged.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

// The position is zero-based and a negative one counts as 0; n of 0 or less means up to the end.
// ("abcdef", 2, 3) gives "cde".
std::string MidStd(const std::string& source, int position, int n) {
    if (position < 0) position = 0;
    // substr throws when the position lies beyond the end, so such a start is answered with an
    // empty text first.
    if (static_cast<size_t>(position) >= source.size()) return {};
    return n > 0 ? source.substr(static_cast<size_t>(position), static_cast<size_t>(n))
                 : source.substr(static_cast<size_t>(position));
}

std::string LeftStd(const std::string& source, int n) {
    if (n <= 0) return {};
    return source.substr(0, static_cast<size_t>(n));
}

std::string RightStd(const std::string& source, int n) {
    if (n <= 0) return {};
    // Without this test the unsigned subtraction below would wrap for an n larger than the text.
    if (static_cast<size_t>(n) >= source.size()) return source;
    return source.substr(source.size() - static_cast<size_t>(n));
}

void ReplaceAllStd(std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search text is found at every position, so the loops below would not end.
    if (search.empty()) return;
    if (replacement.find(search) != std::string::npos) {
        // Searching from the start again would never end: one left-to-right pass.
        for (size_t at = text.find(search); at != std::string::npos;
             at = text.find(search, at + replacement.size())) {
            text.replace(at, search.size(), replacement);
        }
        return;
    }
    // Starting over from the beginning also catches matches that a replacement has just formed:
    // with two blanks replaced by one, a run of four blanks shrinks to a single blank.
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search)) {
        text.replace(at, search.size(), replacement);
    }
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
std::string Format(const char* format, Args... args) {
    if (!format) return {};
    // The first pass only measures, the second writes. The extra byte is for the terminator that
    // snprintf adds, and the resize cuts it off again. A format error or an empty result gives an
    // empty text.
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(length));
    return out;
}
#pragma GCC diagnostic pop

}  // namespace

// Pads with zeros, and the sign counts towards the width: 7 at width 3 gives "007", -7 gives
// "-07".
std::string FormatIntStd(int value, int width) {
    return width > 0 ? Format("%0*d", width, value) : Format("%d", value);
}

std::string FormatUIntStd(unsigned value, int width) {
    return width > 0 ? Format("%0*u", width, value) : Format("%u", value);
}

// Pads with blanks on the left, unlike the integer versions: 3.14159 at width 8 with 2 decimals
// gives four blanks and "3.14".
std::string FormatDoubleStd(double value, int width, int decimals) {
    return Format("%*.*f", width, decimals < 0 ? 0 : decimals, value);
}

// The format must hold a single conversion matching the argument type. The compiler cannot check
// it, since the format is known only at run time.
std::string SprintfStd(const char* format, int value) { return Format(format, value); }
std::string SprintfStd(const char* format, unsigned value) { return Format(format, value); }
std::string SprintfStd(const char* format, double value) { return Format(format, value); }

// ---- value texts ----

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// µ ² ³ ° of code page 1252, which are also the second bytes of their UTF-8 forms.
bool IsUnitSymbolByte(unsigned char c) { return c == 0xB5 || c == 0xB2 || c == 0xB3 || c == 0xB0; }

std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

void RemoveAll(std::string& text, const char* mark) {
    const size_t n = std::strlen(mark);
    // Searches again from the same place after an erase, so a mark formed by the joined ends is
    // removed as well.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, n);
}

double ReadNumberPrefix(std::string_view text) {
    size_t k = 0;
    while (k < text.size() && IsBlank(text[k])) ++k;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    // "+-5" is refused here, as it would otherwise be read as -5.
    if (k < text.size() && text[k] == '+') {
        ++k;
        if (k < text.size() && text[k] == '-') return 0.0;
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data() + k, text.data() + text.size(), value);
    // Covers a text without a number and a value out of range for double. Characters after the
    // number are no error: "12 kN" reads as 12.
    if (result.ec != std::errc()) return 0.0;
    return value;
}

double Pow10(int n) {
    double p = 1.0;
    for (int k = 0; k < n; ++k) p *= 10.0;
    return p;
}

}  // namespace

ValueTextParts SplitValueText(const std::string& text) {
    ValueTextParts parts;
    std::string clean = text;
    // The longest mark goes first. Removing " *" first would turn "12 ***" into "12**", which the
    // other two no longer match.
    RemoveAll(clean, " ***");
    RemoveAll(clean, " **");
    RemoveAll(clean, " *");
    clean = Trim(clean);

    // The unit: letters, "%" and the unit symbols at the end, up to a space or digit.
    size_t unitStart = clean.size();
    while (unitStart > 0) {
        const char c = clean[unitStart - 1];
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ' || IsDigitChar(c)) break;
        if (IsAsciiLetter(c) || c == '%') {
            --unitStart;
        } else if (IsUnitSymbolByte(u)) {
            --unitStart;
            // In UTF-8 these symbols have the lead byte 0xC2, which is taken along so that the
            // character is not split. In code page 1252 the symbol stands alone.
            if (unitStart > 0 && static_cast<unsigned char>(clean[unitStart - 1]) == 0xC2) --unitStart;
        } else {
            // Any other character, for instance "/" or ")", gives up the split: the whole text
            // becomes the number, with unit and prefix empty.
            parts.number = clean;
            return parts;
        }
    }
    const std::string unit = Trim(clean.substr(unitStart));
    const std::string rest = Trim(clean.substr(0, unitStart));
    // A text made of letters alone, such as "abc", has nothing left to be a number and is returned
    // whole without a unit.
    if (rest.empty()) {
        parts.number = clean;
        return parts;
    }
    parts.unit = unit;

    // Walks back over digits, points and commas, so a sign stays in front as prefix: "-12,5"
    // splits into "-" and "12,5".
    size_t numberStart = rest.size();
    while (numberStart > 0) {
        const char c = rest[numberStart - 1];
        if (!IsDigitChar(c) && c != '.' && c != ',') break;
        --numberStart;
    }
    parts.number = Trim(rest.substr(numberStart));
    // The rest ends in something other than a digit or separator, as in "12) mm". It is kept whole
    // as the number, and the unit stays split off.
    if (parts.number.empty()) {
        parts.number = rest;
        return parts;
    }
    parts.prefix = Trim(rest.substr(0, numberStart));
    return parts;
}

double ReadDecimalText(std::string_view text) {
    const double plain = ReadNumberPrefix(text);
    std::string dotted(text);
    for (char& c : dotted)
        if (c == ',') c = '.';
    const double comma = ReadNumberPrefix(dotted);
    // "12,5" reads as 12 and then as 12.5, so 12.5 wins. Comparing magnitudes makes this work for
    // "-12,5" too.
    return std::fabs(comma) > std::fabs(plain) ? comma : plain;
}

double ParseValueText(const char* text, bool* ok) {
    if (!text || !*text) return 0.0;
    const ValueTextParts parts = SplitValueText(text);
    // The prefix goes back in front so that the sign counts. ok is untouched for an empty text, so
    // callers must set it beforehand.
    const double value = ReadDecimalText(parts.prefix + parts.number);
    if (ok) *ok = true;
    return value;
}

std::string DivideValueText(const std::string& text, double divisor) {
    if (divisor == 1.0 || divisor == 0.0 || text.empty()) return text;
    const ValueTextParts parts = SplitValueText(text);
    // The sign sits in the prefix and is put back as text: "-12,5 kN" divided by 10 gives
    // "-1.2500000000". The unit is dropped, except when a divisor of 0 or 1 returns the text as it
    // came.
    const double value = ReadDecimalText(parts.number) / divisor;
    return Format("%s%.10f", parts.prefix.c_str(), value);
}

std::string ScaleValueText(const std::string& text, double factor, int decimals, const std::string& unit) {
    if (factor == 1.0 || factor == 0.0 || text.empty()) return text;
    if (decimals < 0) decimals = 0;
    const ValueTextParts parts = SplitValueText(text);
    // Rounds the number without its prefix, so for a positive factor "-2,75" and "2,75" round
    // alike. "-12,5 kN" with factor 1000, no decimals and unit "N" gives "-12500N", without a
    // blank before the unit.
    const double value = RoundToDecimals(ReadDecimalText(parts.number) * factor, decimals);
    return Format("%s%.*f%s", parts.prefix.c_str(), decimals, value,
                  unit.empty() ? parts.unit.c_str() : unit.c_str());
}

double RoundToDecimals(double x, int n) {
    if (n < 0) n = 0;
    if (n > 15) n = 15;
    const double p = Pow10(n);
    const double q = Pow10(n + 3);
    const double t = std::trunc(x * p) / p;
    const double u = std::trunc(x * q) / q;
    // u keeps three digits more than t, so the difference times q is the value of those digits.
    // With n = 0, 2.9999 gives 999 and rounds to 3, while 2.75 gives 750 and stays 2. This catches
    // products that land just below the intended value.
    if (std::fabs(u - t) * q > 990.0) return RoundHalfUp(x, n);
    return t;
}

double RoundHalfUp(double x, int n) {
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // The limits keep the index inside the table. Halves go towards plus infinity: 2.5 gives 3,
    // -2.5 gives -2.
    if (n < 0) n = 0;
    if (n > 8) n = 8;
    return std::floor(x * kPowers[n] + 0.5) / kPowers[n];
}

// ---- text controls ----

namespace {

// Length in bytes of the first max code points of a UTF-8 text.
size_t PrefixBytes(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        // Counts bytes that start a character and skips continuation bytes. Returning at the start
        // of the first character too many means none is cut in half.
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
            if (chars == maxChars) return k;
            ++chars;
        }
    }
    return text.size();
}

std::string ReadItem(ITextControlHost* dialog, int id) {
    ITextControl* control = dialog ? dialog->GetTextControl(id) : nullptr;
    if (!control) return {};
    std::string text = control->GetText();
    // The cap counts characters, not bytes, so the result can be longer than 254 bytes.
    text.resize(PrefixBytes(text, kDlgItemTextMax));
    return text;
}

}  // namespace

void SetWindowTextIfChanged(ITextControl* window, const std::string& text) {
    if (!window) return;
    if (window->GetText() != text) window->SetText(text);
}

void SetDlgItemTextIfChanged(ITextControlHost* dialog, int id, const std::string& text) {
    ITextControl* control = dialog ? dialog->GetTextControl(id) : nullptr;
    if (!control) return;
    // Compares with the capped text from ReadItem, so a text of more than 254 characters differs
    // and is set again on each call.
    if (ReadItem(dialog, id) != text) control->SetText(text);
}

void WriteDlgItemText(ITextControlHost* dialog, int id, const std::string& text) {
    SetDlgItemTextIfChanged(dialog, id, text);
}

void WriteDlgItemInt(ITextControlHost* dialog, int id, int value) {
    SetDlgItemTextIfChanged(dialog, id, Format("%d", value));
}

void WriteDlgItemDouble(ITextControlHost* dialog, int id, double value, int decimals) {
    SetDlgItemTextIfChanged(dialog, id, Format("%.*f", decimals < 0 ? 0 : decimals, value));
}

void ReadDlgItemInt(ITextControlHost* dialog, int id, int* value) {
    if (!value) return;
    const std::string text = ReadItem(dialog, id);
    size_t k = 0;
    while (k < text.size() && IsBlank(text[k])) ++k;
    // The plus sign is skipped unless a minus follows; "+-5" then stops at the plus and gives 0.
    // "12,7" gives 12, and a number too large for int gives 0.
    if (k < text.size() && text[k] == '+' && k + 1 < text.size() && text[k + 1] != '-') ++k;
    int result = 0;
    const auto r = std::from_chars(text.data() + k, text.data() + text.size(), result);
    *value = r.ec == std::errc() ? result : 0;
}

void ReadDlgItemDouble(ITextControlHost* dialog, int id, double* value) {
    if (!value) return;
    *value = ReadDecimalText(ReadItem(dialog, id));
}

size_t FitBytes(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // text[k] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so k moves back: a one-byte letter plus a two-byte symbol with a limit of 2 gives
    // 1.
    size_t k = maxBytes;
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    return k;
}

void ReadDlgItemText(ITextControlHost* dialog, int id, char* buffer, int n, char fill) {
    if (!buffer || n < 0) return;
    // The buffer must hold n + 1 bytes. Clearing it all first terminates the text whatever its
    // length.
    std::memset(buffer, 0, static_cast<size_t>(n) + 1);
    const std::string text = ReadItem(dialog, id);
    const size_t copy = FitBytes(text, static_cast<size_t>(n));
    std::memcpy(buffer, text.data(), copy);
    if (fill != '\0') {
        // Padding starts after the bytes really copied, so a character dropped at the limit is
        // replaced by fill bytes as well.
        for (size_t k = copy; k < static_cast<size_t>(n); ++k) buffer[k] = fill;
        buffer[n] = '\0';
    }
}

}  // namespace zem

/*
 * Converts between UTF-8, UTF-16 and Windows-1252 one code point at a time, with a single strict
 * decoder and a single encoder for UTF-8. The decoder moves forward on every call, by a whole
 * sequence or by one byte on bad input, so the loops that use it end and can pick up again after
 * damage. Its callers decide what a bad byte means: rejection, a replacement or a count of one.
 */
#include "platform/encoding.h"

#include <cstdint>

namespace vexo {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes (kept as C1 controls).
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Picks 1 to 4 bytes by the size of cp: U+20AC becomes E2 82 AC. The value is not checked, so
// callers must keep surrogates and values above 0x10FFFF out.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at text[i]; returns false (and advances one byte) on invalid input.
bool DecodeUtf8(std::string_view t, size_t& i, uint32_t& cp) {
    // The caller must make sure that i is below t.size().
    const auto b0 = static_cast<unsigned char>(t[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int len;
    uint32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest value that needs this length; the check after the loop uses it to
        // refuse overlong forms.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // A sequence cut off by the end of the text loses only its lead byte here; the bytes after it
    // are then judged on their own.
    if (i + len > t.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(t[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        // Each byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, below its min of 0x80, and is refused. Surrogates belong to UTF-16 only.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    uint32_t cp;
    while (i < text.size())
        if (!DecodeUtf8(text, i, cp)) return false;
    return true;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        uint32_t cp = b;
        // Bytes from 0xA0 up equal their code points, so only 0x80 to 0x9F need the table; 0x81
        // has no entry and stays U+0081.
        if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80]) cp = kCp1252High[b - 0x80];
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp;
        if (!DecodeUtf8(text, i, cp)) {
            // One replacement for each bad byte: a text ending in a cut-off E2 82 yields two.
            out += replacement;
            continue;
        }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = replacement;
        // The zero entries cannot match, since cp is at least 0x80 here.
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == cp) mapped = static_cast<char>(0x80 + k);
        // U+0081 goes back to byte 0x81, which keeps a round trip intact. U+0080 becomes the
        // replacement, because its byte stands for U+20AC.
        if (cp >= 0x80 && cp < 0xA0) {
            bool unassigned = kCp1252High[cp - 0x80] == 0;
            if (unassigned) mapped = static_cast<char>(cp);
        }
        out += mapped;
    }
    return out;
}

std::string ToUtf8(std::string_view text) {
    // Valid UTF-8 wins over the other reading: the bytes C3 A9 stay one character even if they
    // were meant as two.
    if (IsValidUtf8(text)) return std::string(text);
    return Cp1252ToUtf8(text);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp;
        if (!DecodeUtf8(text, i, cp)) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half
            // is used up too, hence the extra step of i.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

size_t Utf8Length(std::string_view text) {
    size_t n = 0, i = 0;
    uint32_t cp;
    while (i < text.size()) {
        // The result is ignored on purpose of the count: a bad byte moves i by one and counts as
        // one, as in Utf8ToUtf16.
        DecodeUtf8(text, i, cp);
        ++n;
    }
    return n;
}

}  // namespace vexo

/*
 * Builds the short strings of a report page from row values and language ids; the functions keep
 * no state, and a missing text or value becomes a fixed fallback or an empty string.
 */
#include "zem/charts/report_texts.h"

#include <cstdio>

#include "zem/model/caption_table.h"
#include "zem/ui/language_store.h"

namespace zem {

std::string CaptionOrText(int textId) {
    if (const ICaptionTable* table = GetCaptionTable()) {
        std::string text = table->Caption(textId);
        if (!text.empty()) return text;
    }
    const char* text = g_languageStore.GetText(textId);
    return text ? text : "";
}

std::string CurveListValueFormat(bool rightAligned, int decimals) {
    char buffer[32];
    // The doubled percent signs come out single: decimals 1 gives "%4.1f" right-aligned and
    // "%-4.1f" left-aligned.
    std::snprintf(buffer, sizeof buffer, rightAligned ? "%%%d.%df" : "%%-%d.%df", 5 - decimals, decimals);
    return buffer;
}

std::string SerialNumberPart(std::string_view serial) {
    std::string s;
    for (char c : serial)
        if (c != ' ') s += c;
    return s.empty() ? std::string() : " [SN:" + s + "]";
}

std::string TemperatureValueText(double temperature, double unit) {
    if (unit == 0) return "-----";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%5.1f", temperature / unit);
    return buffer;
}

std::string CutToBytes(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // The text is longer than maxBytes, so text[n] exists; "aé" has 3 bytes, and a cut at 2 steps
    // back to 1 and leaves "a".
    size_t n = maxBytes;
    // Back to the start of the character that the cut would split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

}  // namespace zem

/*
 * Turns values into the texts of the chart drawings and places them on a canvas. MakeNumberFormat
 * derives a format from the size of a value and FormatPlotText fills it, so a caller hands the
 * same value to both. On a text box, Set must come before Draw: Set selects font and colours on
 * the canvas, while Draw relies on them and uses only the kept rectangle and alignment. The
 * firmware and description helpers return an empty string when there is nothing to show.
 */
#include "zem/charts/plot_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "zem/base/duration_digits.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem {

void CPlotTextBox::Set(vexo::ICanvas& dc, const vexo::Rect& r, int f, const TextStyle& style) {
    rect = r;
    format = f;
    SelectTextStyle(dc, style);
}

void CPlotTextBox::Set(vexo::ICanvas& dc, double left, double top, double right, double bottom, int f,
                       const TextStyle& style) {
    Set(dc, vexo::Rect{int(left), int(top), int(right), int(bottom)}, f, style);
}

void CPlotTextBox::Draw(vexo::ICanvas& dc, std::string_view text) const {
    // A format other than kCentre or kRight falls back to left alignment.
    const unsigned align = format == kCentre  ? vexo::DT_CENTER
                           : format == kRight ? vexo::DT_RIGHT
                                              : vexo::DT_LEFT;
    dc.DrawText(text, rect, align | vexo::DT_TOP | vexo::DT_SINGLELINE);
}

// The magnitude of the value decides the integer digits, and the rest of width goes to decimals.
// With width 6 and decimals -1, -123.4 starts at 3 digits and 3 decimals; the sign then takes one
// place from the decimals, which gives "%4.2f".
std::string MakeNumberFormat(double value, int width, int decimals, const char* suffix) {
    const double v = std::fabs(value);
    int digits = v >= 10000 ? 5 : v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
    int dec = width - digits;
    if (value < 0) {
        ++digits;
        if (dec > 0) --dec;
    }
    if (decimals >= 0 && decimals < dec) dec = decimals;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%%%d.%df", digits, dec);
    return std::string(buffer) + (suffix ? suffix : "");
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a bounded decimal number at format[i]; i moves past it.
int ReadCount(std::string_view format, size_t& i) {
    int n = 0;
    while (i < format.size() && IsDigit(format[i])) {
        // Once n has four digits it stops growing, so it cannot overflow, yet the remaining digits
        // are still skipped: "12345" gives 1234.
        if (n < 1000) n = n * 10 + (format[i] - '0');
        ++i;
    }
    return n;
}

}  // namespace

std::string FormatPlotText(std::string_view format, std::initializer_list<PlotArg> args) {
    std::string out;
    const PlotArg* next = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // j scans ahead while i stays on the percent sign, so a sequence that turns out to be no
        // conversion can print the sign and carry on with the character right after it.
        size_t j = i + 1;
        std::string flags;
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos)
            flags += format[j++];
        const int width = ReadCount(format, j);
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            ++j;
            precision = ReadCount(format, j);
        }
        if (j >= format.size() || (format[j] != 'f' && format[j] != 's')) {
            out += '%';  // not a conversion: the sign itself
            ++i;
            continue;
        }
        const char conversion = format[j];
        i = j + 1;
        // i is already past the conversion here, so a missing argument removes it from the output
        // as a whole.
        if (next == args.end()) continue;
        const PlotArg& arg = *next++;
        if (conversion == 'f' && arg.isText) {
            out += arg.text;  // a text where a number belongs: as it stands
            continue;
        }
        if (conversion == 's') {
            std::string text;
            if (arg.isText) {
                text = std::string(arg.text);
            } else {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%g", arg.number);
                text = buffer;
            }
            if (precision >= 0 && size_t(precision) < text.size()) text.resize(size_t(precision));
            const bool left = flags.find('-') != std::string::npos;
            if (size_t(width) > text.size()) {
                const std::string pad(size_t(width) - text.size(), ' ');
                text = left ? text + pad : pad + text;
            }
            out += text;
            continue;
        }
        // A format of our own making from the parsed parts, with bounded width and precision.
        std::string spec = "%" + flags + std::to_string(std::min(width, 300));
        if (precision >= 0) spec += "." + std::to_string(std::min(precision, 40));
        spec += 'f';
        // The first call only measures and the second writes. The buffer has one extra char for
        // the terminating null, which the append leaves out.
        const int n = std::snprintf(nullptr, 0, spec.c_str(), arg.number);
        if (n <= 0) continue;
        std::vector<char> buffer(size_t(n) + 1);
        std::snprintf(buffer.data(), buffer.size(), spec.c_str(), arg.number);
        out.append(buffer.data(), size_t(n));
    }
    return out;
}

std::string FirmwareVersionText(int version) {
    CDurationDigits digits;
    digits.SetMilliseconds(version);
    if (digits.First == 0 || digits.Second == 0) return {};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, " [FW:%d.%d]", digits.First, digits.Third);
    return buffer;
}

std::string GetRowDescription(CDataObject* row) {
    // A row without a record counts as a null row.
    if (!row || !row->GetRecord()) return {};
    return row->GetRecord()->GetString("Description");
}

}  // namespace zem

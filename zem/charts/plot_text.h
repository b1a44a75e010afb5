// Text helpers of the chart drawings: the text box every caption and label
// is placed with, the number formats of axis labels and value texts, the one
// formatter that fills them, the firmware text of a report and a row's
// description.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/canvas.h"
#include "zem/charts/plot_resources.h"

namespace zem {

class CDataObject;

// One text placement: a rectangle and the alignment (0 top-left, 1 centred,
// 2 right-aligned), drawn as a single line in a text style of the plotter.
class CPlotTextBox {
public:
    static constexpr int kLeft = 0;
    static constexpr int kCentre = 1;
    static constexpr int kRight = 2;

    // Selects the style's font and colours on dc and keeps the placement.
    void Set(vexo::ICanvas& dc, const vexo::Rect& rect, int format, const TextStyle& style);
    // The same with a rectangle in doubles, truncated.
    void Set(vexo::ICanvas& dc, double left, double top, double right, double bottom, int format,
             const TextStyle& style);
    // Draws the whole text into the rectangle.
    void Draw(vexo::ICanvas& dc, std::string_view text) const;

    vexo::Rect rect;
    int format = kLeft;
};

// printf fixed-point format for value: "%" digits "." decimals "f" and the
// suffix. digits counts the integer digits (1 to 5, one more for a sign);
// decimals fill the width, limited to the wanted decimals when those are 0
// or more and fewer.
std::string MakeNumberFormat(double value, int width, int decimals, const char* suffix);

// One argument of FormatPlotText: a number or a text.
struct PlotArg {
    PlotArg(double v) : number(v) {}                            // NOLINT(google-explicit-constructor)
    PlotArg(int v) : number(v) {}                               // NOLINT(google-explicit-constructor)
    PlotArg(const char* t) : isText(true), text(t ? t : "") {}  // NOLINT(google-explicit-constructor)
    PlotArg(const std::string& t) : isText(true), text(t) {}    // NOLINT(google-explicit-constructor)
    bool isText = false;
    double number = 0.0;
    std::string_view text;
};

// Fills a format of the chart drawings with its arguments in order. Only
// "%s", "%[flags][width][.precision]f" and "%%" are conversions; any other
// "%" (a lone percent sign, as in a "%" suffix) is printed as it stands. A
// missing argument prints nothing; a text for "f" prints as it stands and a
// number for "s" with six significant digits.
std::string FormatPlotText(std::string_view format, std::initializer_list<PlotArg> args);

// " [FW:a.c]" from the first and third digit group of a device version when
// its first and second group are both non-zero, else "".
std::string FirmwareVersionText(int version);

// The row's "Description" as text; "" for a null row.
std::string GetRowDescription(CDataObject* row);

}  // namespace zem

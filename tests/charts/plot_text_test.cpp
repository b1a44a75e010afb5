// Number formats, the formatter of the chart texts and the firmware text.
#include "zem/charts/plot_text.h"

#include <gtest/gtest.h>

#include "tests/support/recording_canvas.h"

namespace zem {
namespace {

// The expected formats follow one rule: the first number is the count of integer digits plus one
// for a minus sign, and the decimals are the wanted ones cut to what is left of the width. 25000
// in width 6 leaves 6 - 5 = 1 decimal though 3 are wanted, and -10000 leaves none. A wanted count
// of -1 takes all that is left: -12.5 uses 3 places, so 3 decimals.
TEST(PlotText, NumberFormatCountsDigitsSignAndWantedDecimals) {
    struct Case {
        double value;
        int width;
        int decimals;
        const char* suffix;
        const char* format;
    } cases[] = {
        {123.4, 6, 2, nullptr, "%3.2f"}, {-12.5, 6, -1, nullptr, "%3.3f"}, {0, 6, 2, nullptr, "%1.2f"},
        {25000, 6, 3, nullptr, "%5.1f"}, {-0.5, 6, 2, nullptr, "%2.2f"},   {9.99, 6, 8, " %s", "%1.5f %s"},
        {1000, 5, 0, "%", "%4.0f%"},     {-10000, 6, 2, nullptr, "%6.0f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MakeNumberFormat(c.value, c.width, c.decimals, c.suffix), c.format);
    }
}

TEST(PlotText, FormatterFillsOnlyItsOwnConversions) {
    struct Case {
        // Holds the finished output of FormatPlotText, not a format string; text is what it should
        // equal.
        std::string format;
        std::string text;
    } cases[] = {
        {FormatPlotText("%s %5.2f %s", {"X:", 12.345, "kN"}), "X: 12.35 kN"},
        {FormatPlotText(MakeNumberFormat(1.2, 5, 2, " (%0.2f)"), {1.2, 1.33}), "1.20 (1.33)"},
        // The "%" suffix is a literal percent sign, and "%%" one as well.
        {FormatPlotText(MakeNumberFormat(45.5, 6, 1, "%"), {45.5}), "45.5%"},
        {FormatPlotText("100%% %d %n %x", {1.0}), "100% %d %n %x"},
        // A missing argument prints nothing; mismatched kinds print their own value.
        {FormatPlotText("[%s|%5.1f]", {}), "[|]"},
        {FormatPlotText("%5.1f %s", {"ab", 2.5}), "ab 2.5"},
        {FormatPlotText("%-4s|%4s", {"a", "b"}), "a   |   b"},
        {FormatPlotText("%s %5.2f %s", {"Korrelation: ", 98.45, "%"}), "Korrelation:  98.45 %"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.format, c.text);
}

// 2345 keeps the leading 2 and the last 45 and drops the 3; 845 keeps 8 and 5. The empty results
// lack even the bracket, and the leading blank belongs to the text.
TEST(PlotText, FirmwareTextFromFirstAndThirdGroup) {
    struct Case {
        int version;
        const char* text;
    } cases[] = {{2345, " [FW:2.45]"}, {845, " [FW:8.5]"}, {999, " [FW:9.9]"},
                 {1000, ""},           {105, ""},          {0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(FirmwareVersionText(c.version), c.text);
    }
}

TEST(PlotText, TextBoxDrawsASingleLineInItsStyle) {
    vexo::test::RecordingCanvas dc(100, 50);
    TextStyle style{vexo::Font{"Arial", 13, 7}, vexo::Rgb(1, 2, 3), vexo::Rgb(4, 5, 6)};
    CPlotTextBox box;
    const struct {
        int format;
        unsigned flags;
    } cases[] = {{0, vexo::DT_SINGLELINE},
                 {1, vexo::DT_CENTER | vexo::DT_SINGLELINE},
                 {2, vexo::DT_RIGHT | vexo::DT_SINGLELINE}};
    for (const auto& c : cases) {
        // The edges are cut, not rounded: 60.7 becomes 60 and 20.5 becomes 20.
        box.Set(dc, 1.9, 2.2, 60.7, 20.5, c.format, style);
        box.Draw(dc, "µm");
        // Looks at the last recorded operation, so the text must be the last thing Draw puts on
        // the canvas.
        const vexo::test::CanvasOp& op = dc.Ops().back();
        EXPECT_EQ(op.rect, (vexo::Rect{1, 2, 60, 20}));
        EXPECT_EQ(op.format, c.flags);
        EXPECT_EQ(op.font, style.font);
        EXPECT_EQ(op.textColour, style.text);
        EXPECT_EQ(op.backColour, style.back);
        EXPECT_EQ(op.text, "µm");
    }
}

}  // namespace
}  // namespace zem

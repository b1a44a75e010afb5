/*
 * Builds the plotter's complete set of pens, brushes and text styles in one constructor, with
 * small helpers turning width, colour and font values into the stored objects. The constructor
 * reads the system colours once and bakes them into styles, a pen and FaceColour. The two
 * system-colour brushes are built anew on each call, so after a change of system colours they can
 * differ from the stored items until a new set is made. SelectTextStyle is the step that puts a
 * stored style onto a canvas.
 */
#include "zem/charts/plot_resources.h"

namespace zem {

using vexo::Brush;
using vexo::Colour;
using vexo::Font;
using vexo::Pen;
using vexo::PenStyle;
using vexo::Rgb;

namespace {

constexpr Colour kBlack = Rgb(0, 0, 0);
constexpr Colour kWhite = Rgb(255, 255, 255);

Pen Solid(int width, Colour c) { return {PenStyle::Solid, width, c}; }
Pen Dotted(int width, Colour c) { return {PenStyle::Dot, width, c}; }

// Builds a style from plain values; font attributes not assigned here keep the defaults of Font.
// The defaults of the last two parameters give normal weight without underline, so most calls
// below leave them out.
TextStyle Style(const char* face, int height, int width, Colour text, Colour back, int weight = 400,
                bool underline = false) {
    Font f;
    f.face = face;
    f.height = height;
    f.width = width;
    f.weight = weight;
    f.underline = underline;
    return {f, text, back};
}

// Indexes 17 to 21 and 24 have no colour of their own in the run charts;
// they get fixed ones here.
constexpr std::array<Colour, CPlotResources::kSeriesCount> kSeriesColours = {
    Rgb(125, 0, 0),     Rgb(255, 0, 0),     Rgb(255, 0, 125),   Rgb(255, 0, 255),   Rgb(125, 0, 125),
    Rgb(0, 125, 0),     Rgb(0, 255, 0),     Rgb(255, 125, 0),   Rgb(125, 255, 0),   Rgb(0, 125, 125),
    Rgb(0, 125, 125),   Rgb(0, 255, 255),   Rgb(125, 125, 0),   Rgb(255, 255, 0),   Rgb(125, 255, 125),
    Rgb(255, 255, 125), Rgb(125, 125, 255), Rgb(125, 125, 125), Rgb(255, 125, 125), Rgb(125, 255, 255),
    Rgb(255, 125, 255), Rgb(0, 255, 125),   Rgb(0, 0, 125),     Rgb(0, 0, 255),     Rgb(125, 0, 255),
};

}  // namespace

// Leaves the style selected: the previous font and colours are not saved, so a caller that needs
// them back must restore them itself.
void SelectTextStyle(vexo::ICanvas& canvas, const TextStyle& style) {
    canvas.SelectFont(style.font);
    canvas.SetTextColour(style.text);
    canvas.SetBackColour(style.back);
}

// Returns a new brush by value, made from the colour that is current at the call. A stored member
// would keep the old colour, as TextArial13Panel and TextArial16Panel do.
vexo::Brush CPlotResources::PanelBrush() const {
    return Brush::SolidBrush(vexo::GetSysColour(vexo::COLOR_SCROLLBAR));
}
vexo::Brush CPlotResources::FaceBrush() const {
    return Brush::SolidBrush(vexo::GetSysColour(vexo::COLOR_BTNFACE));
}

CPlotResources::CPlotResources() {
    // Read once here; the two Panel text styles keep this value as their background for the life
    // of the set.
    const Colour panel = vexo::GetSysColour(vexo::COLOR_SCROLLBAR);
    const Colour face = vexo::GetSysColour(vexo::COLOR_BTNFACE);
    // Shared by text styles and pens, so an edit here moves both together: green, for example,
    // feeds TextTimes13Green, Pen1Green and PenDot3Green.
    const Colour green = Rgb(0, 200, 0), orchid = Rgb(215, 112, 214), orange = Rgb(255, 165, 0);
    const Colour mint = Rgb(200, 225, 180);

    BlackBrush = Brush::SolidBrush(kBlack);
    WhiteBrush = Brush::SolidBrush(kWhite);

    TextTimes13Green = Style("Times new Roman", 13, 7, green, kBlack);
    TextTimes13Orchid = Style("Times new Roman", 13, 7, orchid, kBlack);
    TextTimes13Orange = Style("Times new Roman", 13, 7, orange, kBlack);
    // The background equals the colour of ChartBrush, 204 in each channel. Change both together,
    // or the text cells will stand out on a surface filled with that brush.
    TextArial14Grey = Style("Arial", 14, 8, Rgb(40, 40, 40), Rgb(204, 204, 204));
    TextArial12Navy = Style("Arial", 12, 7, Rgb(20, 20, 150), kBlack);
    TextArial13Panel = Style("Arial", 13, 7, kBlack, panel);
    TextArial16Panel = Style("Arial", 16, 8, kBlack, panel);
    TextTimes12Yellow = Style("Times new Roman", 12, 7, Rgb(255, 255, 0), kBlack);
    TextTimes12Red = Style("Times new Roman", 12, 7, Rgb(200, 0, 0), kBlack);
    TextTimes12Green = Style("Times new Roman", 12, 7, green, kBlack);
    TextTimes16Green = Style("Times new Roman", 16, 7, green, kBlack);
    TextTimes16Orchid = Style("Times new Roman", 16, 7, orchid, kBlack);
    TextTimes16Orange = Style("Times new Roman", 16, 7, orange, kBlack);
    TextArial23Mint = Style("Arial", 23, 10, mint, kBlack);
    TextArial13Mint = Style("Arial", 13, 7, mint, kBlack);
    TextArial30 = Style("Arial", 30, 12, kBlack, kWhite);
    TextArial20 = Style("Arial", 20, 8, kBlack, kWhite);
    // Differs from TextArial20 only in the weight, 700 instead of 400.
    TextArial20Bold = Style("Arial", 20, 8, kBlack, kWhite, 700);
    TextArial16 = Style("Arial", 16, 8, kBlack, kWhite);
    // The weight of 400 is only the default, but it has to be written out because the underline
    // flag comes after it.
    TextArial16Underline = Style("Arial", 16, 8, kBlack, kWhite, 400, true);
    TextTahoma15 = Style("Tahoma", 15, 5, kBlack, kWhite);
    TextTahoma11Bold = Style("Tahoma", 11, 4, kBlack, kWhite, 700);

    Pen1Scarlet = Solid(1, Rgb(250, 20, 10));
    Pen1White = Solid(1, kWhite);
    // This darker red is also the one of Pen2Red and the dotted red pens; Pen1BrightRed is the
    // full 255 red.
    Pen1Red = Solid(1, Rgb(200, 0, 0));
    Pen1DarkGrey = Solid(1, Rgb(65, 65, 65));
    Pen1BrightGreen = Solid(1, Rgb(20, 240, 50));
    Pen1Black = Solid(1, kBlack);
    Pen3LightGrey = Solid(3, Rgb(225, 225, 220));
    Pen2Grey = Solid(2, Rgb(155, 140, 140));
    Pen1LightGrey = Solid(1, Rgb(225, 225, 220));
    Pen1Green = Solid(1, green);
    Pen3Green = Solid(3, green);
    Pen1Grey = Solid(1, Rgb(155, 140, 140));
    Pen4Blue = Solid(4, Rgb(0, 0, 220));
    Pen6DarkBlue = Solid(6, Rgb(0, 0, 170));
    Pen1Slate = Solid(1, Rgb(110, 115, 125));
    Pen1Yellow = Solid(1, Rgb(255, 255, 0));
    Pen1White2 = Solid(1, kWhite);
    Pen3White = Solid(3, kWhite);
    Pen8OrangeRed = Solid(8, Rgb(255, 69, 0));
    Pen3BrightBlue = Solid(3, Rgb(0, 0, 255));
    Pen4LightGreen = Solid(4, Rgb(20, 250, 20));
    Pen4Lime = Solid(4, Rgb(200, 250, 20));
    // Not a wider Pen1Red: the colour here is (250, 20, 20), that of Pen1Red is (200, 0, 0). The
    // green and lime pens of width 4, by contrast, share their colours with Pen1LightGreen and
    // Pen1Lime.
    Pen4Red = Solid(4, Rgb(250, 20, 20));
    Pen1LightGreen = Solid(1, Rgb(20, 250, 20));
    Pen1Lime = Solid(1, Rgb(200, 250, 20));
    Pen1BrightRed = Solid(1, Rgb(255, 0, 0));
    PenDot1Green = Dotted(1, green);
    PenDot1Red = Dotted(1, Rgb(200, 0, 0));
    PenDot1Mustard = Dotted(1, Rgb(200, 200, 20));
    PenDot1Blue = Dotted(1, Rgb(0, 0, 200));
    PenDot3Green = Dotted(3, green);
    PenDot3Red = Dotted(3, Rgb(200, 0, 0));
    PenDot3Mustard = Dotted(3, Rgb(200, 200, 20));
    PenDot3Blue = Dotted(3, Rgb(0, 0, 200));
    // The same three colours follow twice, at width 6 and at width 2, so a changed shade has to be
    // edited in both groups.
    Pen6DarkGreen = Solid(6, Rgb(20, 175, 20));
    Pen6Olive = Solid(6, Rgb(150, 175, 20));
    Pen6DarkRed = Solid(6, Rgb(175, 20, 20));
    Pen2DarkGreen = Solid(2, Rgb(20, 175, 20));
    Pen2Olive = Solid(2, Rgb(150, 175, 20));
    Pen2DarkRed = Solid(2, Rgb(175, 20, 20));
    Pen1Face = Solid(1, face);
    BrushYellowGreen = Brush::SolidBrush(Rgb(220, 240, 20));
    BrushScarlet = Brush::SolidBrush(Rgb(220, 20, 10));
    BrushBlue = Brush::SolidBrush(Rgb(0, 0, 220));
    ChartBrush = Brush::SolidBrush(Rgb(204, 204, 204));
    BrushGreen = Brush::SolidBrush(Rgb(0, 204, 0));
    BrushYellow = Brush::SolidBrush(Rgb(255, 255, 0));
    BrushRed = Brush::SolidBrush(Rgb(255, 0, 0));
    Pen1NearBlack = Solid(1, Rgb(30, 40, 35));
    Pen1Chartreuse = Solid(1, Rgb(200, 255, 0));
    Pen2Red = Solid(2, Rgb(200, 0, 0));
    Pen4Navy = Solid(4, Rgb(20, 20, 150));
    Pen2Blue = Solid(2, Rgb(0, 0, 250));
    // Must come before the loop, which reads SeriesColour to make the pens.
    SeriesColour = kSeriesColours;
    // Pen i gets colour i, so one index serves both arrays. Valid indexes are 0 to 24, and users
    // of SeriesPen have to check theirs against kSeriesCount.
    for (int i = 0; i < kSeriesCount; ++i) SeriesPen[size_t(i)] = Solid(1, SeriesColour[size_t(i)]);
    Pen1Orchid = Solid(1, orchid);
    Pen1Orange = Solid(1, orange);
    PenDot1Orange = Dotted(1, orange);
    PenDot1Orchid = Dotted(1, orchid);
    PenDot3Orange = Dotted(3, orange);
    PenDot3Orchid = Dotted(3, orchid);
    Pen3Orchid = Solid(3, orchid);
    Pen3Orange = Solid(3, orange);
    FaceColour = face;
}

}  // namespace zem

// Pens, brushes and text styles of the plotter, made once per plotter. A
// text style is a font with its text and background colour; drawing a text
// selects all three. System colours are read when the set is made, except
// the two system-colour brushes, which follow the table.
#pragma once

#include <array>

#include "platform/canvas.h"

namespace zem {

struct TextStyle {
    vexo::Font font;
    vexo::Colour text = 0;
    vexo::Colour back = 0;
};

// Selects a text style's font and colours on a canvas.
void SelectTextStyle(vexo::ICanvas& canvas, const TextStyle& style);

class CPlotResources {
public:
    static constexpr int kSeriesCount = 25;

    CPlotResources();

    // System-colour brushes: the colour of the table at the time of use.
    vexo::Brush PanelBrush() const;  // COLOR_SCROLLBAR
    vexo::Brush FaceBrush() const;   // COLOR_BTNFACE

    vexo::Brush BlackBrush;
    vexo::Brush WhiteBrush;

    TextStyle TextTimes13Green;
    TextStyle TextTimes13Orchid;
    TextStyle TextTimes13Orange;
    TextStyle TextArial14Grey;
    TextStyle TextArial12Navy;
    TextStyle TextArial13Panel;
    TextStyle TextArial16Panel;
    TextStyle TextTimes12Yellow;
    TextStyle TextTimes12Red;
    TextStyle TextTimes12Green;
    TextStyle TextTimes16Green;
    TextStyle TextTimes16Orchid;
    TextStyle TextTimes16Orange;
    TextStyle TextArial23Mint;
    TextStyle TextArial13Mint;
    TextStyle TextArial30;
    TextStyle TextArial20;
    TextStyle TextArial20Bold;
    TextStyle TextArial16;
    TextStyle TextArial16Underline;
    TextStyle TextTahoma15;
    TextStyle TextTahoma11Bold;

    vexo::Pen Pen1Scarlet;
    vexo::Pen Pen1White;
    vexo::Pen Pen1Red;
    vexo::Pen Pen1DarkGrey;
    vexo::Pen Pen1BrightGreen;
    vexo::Pen Pen1Black;
    vexo::Pen Pen3LightGrey;
    vexo::Pen Pen2Grey;
    vexo::Pen Pen1LightGrey;
    vexo::Pen Pen1Green;
    vexo::Pen Pen3Green;
    vexo::Pen Pen1Grey;
    vexo::Pen Pen4Blue;
    vexo::Pen Pen6DarkBlue;
    vexo::Pen Pen1Slate;
    vexo::Pen Pen1Yellow;
    vexo::Pen Pen1White2;
    vexo::Pen Pen3White;
    vexo::Pen Pen8OrangeRed;
    vexo::Pen Pen3BrightBlue;
    vexo::Pen Pen4LightGreen;
    vexo::Pen Pen4Lime;
    vexo::Pen Pen4Red;
    vexo::Pen Pen1LightGreen;
    vexo::Pen Pen1Lime;
    vexo::Pen Pen1BrightRed;
    vexo::Pen PenDot1Green;
    vexo::Pen PenDot1Red;
    vexo::Pen PenDot1Mustard;
    vexo::Pen PenDot1Blue;
    vexo::Pen PenDot3Green;
    vexo::Pen PenDot3Red;
    vexo::Pen PenDot3Mustard;
    vexo::Pen PenDot3Blue;
    vexo::Pen Pen6DarkGreen;
    vexo::Pen Pen6Olive;
    vexo::Pen Pen6DarkRed;
    vexo::Pen Pen2DarkGreen;
    vexo::Pen Pen2Olive;
    vexo::Pen Pen2DarkRed;
    vexo::Pen Pen1Face;
    vexo::Brush BrushYellowGreen;
    vexo::Brush BrushScarlet;
    vexo::Brush BrushBlue;
    vexo::Brush ChartBrush;
    vexo::Brush BrushGreen;
    vexo::Brush BrushYellow;
    vexo::Brush BrushRed;
    vexo::Pen Pen1NearBlack;
    vexo::Pen Pen1Chartreuse;
    vexo::Pen Pen2Red;
    vexo::Pen Pen4Navy;
    vexo::Pen Pen2Blue;
    std::array<vexo::Pen, kSeriesCount> SeriesPen;
    vexo::Pen Pen1Orchid;
    vexo::Pen Pen1Orange;
    vexo::Pen PenDot1Orange;
    vexo::Pen PenDot1Orchid;
    vexo::Pen PenDot3Orange;
    vexo::Pen PenDot3Orchid;
    vexo::Pen Pen3Orchid;
    vexo::Pen Pen3Orange;
    std::array<vexo::Colour, kSeriesCount> SeriesColour;
    vexo::Colour FaceColour;
};

}  // namespace zem

// Page layout and drawing resources of the plotter.
#include "zem/charts/plotter.h"

#include <gtest/gtest.h>

#include "platform/canvas.h"
#include "zem/charts/visible_curves.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::Rgb;

// On the screen each band is 1200 / 3 - 1 = 399 px high and charts end 1 px before the next band.
// The right column of 250 px holds the info box with a 100 px value box below it. In the report
// the height becomes 399 x 0.6 = 239 px, so with the 50 px gap the bands start 289 px apart: 120,
// then 409.
TEST(PlotterLayout, ScreenAndReportVariantsOfA1800By1200Page) {
    CPlotter p;
    p.Layout(1800, 1200, false);
    EXPECT_EQ(p.pageWidth, 1800u);
    EXPECT_EQ(p.pageHeight, 1200);
    // Band 1 (top) holds panel 1, band 2 panel 0, band 3 panel 2.
    EXPECT_EQ(p.infoBoxes[0][1], (Rect{1550, 0, 1800, 299}));
    EXPECT_EQ(p.valueBoxes[0][1], (Rect{1550, 299, 1800, 399}));
    EXPECT_EQ(p.chartAreas[0][1], (Rect{0, 0, 1549, 398}));
    EXPECT_EQ(p.chartAreas[0][0], (Rect{0, 399, 1549, 797}));
    EXPECT_EQ(p.chartAreas[0][2], (Rect{0, 798, 1549, 1196}));
    EXPECT_EQ(p.shiftedChartAreas[0][1], (Rect{0, 30, 1549, 428}));
    // The report variant: scaled to 0.6, shifted by 120, 50 px between bands.
    EXPECT_EQ(p.chartAreas[1][1], (Rect{0, 120, 1524, 358}));
    EXPECT_EQ(p.chartAreas[1][0], (Rect{0, 409, 1524, 647}));
    EXPECT_EQ(p.valueBoxes[1][1], (Rect{1550, 259, 1800, 359}));
    EXPECT_EQ(p.shiftedChartAreas[1][1], (Rect{0, 150, 1524, 388}));
    // The flag changes only the report variant, whose shift becomes (1200 / 2) x 0.6 / 2 = 180.
    // Its height stays 238.
    p.Layout(1800, 1200, true);
    EXPECT_EQ(p.chartAreas[1][1], (Rect{0, 180, 1524, 418}));
    EXPECT_EQ(p.chartAreas[0][1], (Rect{0, 0, 1549, 398}));  // the screen variant has no shift
}

TEST(PlotterLayout, PrintedPageAndSmallViews) {
    CPlotter p;
    p.Layout(1800, 1450, true);
    // d = (1450 / 2) x 0.6 / 2 = 217.5, truncated when stored.
    EXPECT_EQ(p.chartAreas[1][1].top, 217);
    // The band height keeps its fraction until the edges are stored: 3 x 482.33 - 100 = 1347,
    // whereas a band cut to 482 would give 1346.
    EXPECT_EQ(p.infoBoxes[0][2].bottom, 1347);
    // 3 / 3 - 1 = 0 px per band, and a page narrower than the 250 px column puts that column at
    // -50. Such rectangles come out inverted, so code that draws into them must cope with a right
    // or bottom edge below zero.
    p.Layout(200, 3, false);  // no height left: every band is empty
    EXPECT_EQ(p.chartAreas[0][0], (Rect{0, 0, -51, -1}));
    EXPECT_EQ(p.infoBoxes[0][0].left, -50);
}

TEST(PlotResources, CreatedOnceWithTheirColoursAndStyles) {
    vexo::ResetSysColours();
    CPlotter p;
    EXPECT_EQ(p.Resources(), nullptr);
    p.CreateResources();
    const CPlotResources* first = p.Resources();
    ASSERT_NE(first, nullptr);
    // A second call must keep the existing object, because a pointer from Resources() may still be
    // in use.
    p.CreateResources();
    EXPECT_EQ(p.Resources(), first);

    const CPlotResources& r = *first;
    EXPECT_EQ(r.Pen3LightGrey, (vexo::Pen{vexo::PenStyle::Solid, 3, Rgb(225, 225, 220)}));
    EXPECT_EQ(r.PenDot1Mustard, (vexo::Pen{vexo::PenStyle::Dot, 1, Rgb(200, 200, 20)}));
    EXPECT_EQ(r.ChartBrush, vexo::Brush::SolidBrush(Rgb(204, 204, 204)));
    EXPECT_EQ(r.TextArial14Grey.font.face, "Arial");
    EXPECT_EQ(r.TextArial14Grey.font.height, 14);
    EXPECT_EQ(r.TextArial14Grey.font.width, 8);
    EXPECT_EQ(r.TextArial14Grey.text, Rgb(40, 40, 40));
    // The same grey as ChartBrush, so text drawn with its background blends into the chart.
    EXPECT_EQ(r.TextArial14Grey.back, Rgb(204, 204, 204));
    EXPECT_EQ(r.TextArial20Bold.font.weight, 700);
    EXPECT_TRUE(r.TextArial16Underline.font.underline);
    EXPECT_EQ(r.TextTimes16Orchid.font.face, "Times new Roman");
    EXPECT_EQ(r.TextTahoma11Bold.font.width, 4);
}

TEST(PlotResources, SeriesColoursIncludingTheFixedOnes) {
    CPlotter p;
    p.CreateResources();
    const CPlotResources& r = *p.Resources();
    // Indexes 9 and 10 share one colour, so series colours are not unique. The pen of each index
    // must match its colour.
    const std::pair<int, vexo::Colour> pinned[] = {
        {0, Rgb(125, 0, 0)},      {9, Rgb(0, 125, 125)},    {10, Rgb(0, 125, 125)},
        {16, Rgb(125, 125, 255)}, {17, Rgb(125, 125, 125)}, {18, Rgb(255, 125, 125)},
        {19, Rgb(125, 255, 255)}, {20, Rgb(255, 125, 255)}, {21, Rgb(0, 255, 125)},
        {22, Rgb(0, 0, 125)},     {23, Rgb(0, 0, 255)},     {24, Rgb(125, 0, 255)},
    };
    for (const auto& [index, colour] : pinned) {
        SCOPED_TRACE(index);
        EXPECT_EQ(r.SeriesColour[size_t(index)], colour);
        EXPECT_EQ(r.SeriesPen[size_t(index)], (vexo::Pen{vexo::PenStyle::Solid, 1, colour}));
    }
}

// The system colours are changed after creation to tell copies from live reads: colours, pens and
// text styles keep the first values, while FaceBrush() and PanelBrush() ask for the colour at each
// call.
TEST(PlotResources, SystemColoursAreTakenAtCreationExceptTheSystemBrushes) {
    vexo::ResetSysColours();
    vexo::SetSysColour(vexo::COLOR_BTNFACE, Rgb(1, 2, 3));
    vexo::SetSysColour(vexo::COLOR_SCROLLBAR, Rgb(4, 5, 6));
    CPlotter p;
    p.CreateResources();
    vexo::SetSysColour(vexo::COLOR_BTNFACE, Rgb(7, 8, 9));
    vexo::SetSysColour(vexo::COLOR_SCROLLBAR, Rgb(10, 11, 12));
    const CPlotResources& r = *p.Resources();
    EXPECT_EQ(r.FaceColour, Rgb(1, 2, 3));
    EXPECT_EQ(r.Pen1Face.colour, Rgb(1, 2, 3));
    EXPECT_EQ(r.TextArial16Panel.back, Rgb(4, 5, 6));
    EXPECT_EQ(r.FaceBrush(), vexo::Brush::SolidBrush(Rgb(7, 8, 9)));
    EXPECT_EQ(r.PanelBrush(), vexo::Brush::SolidBrush(Rgb(10, 11, 12)));
    // The system colours are global, so they are put back for the tests that follow.
    vexo::ResetSysColours();
}

// The first check reads global state, so it holds only while each test that changes the count
// restores it. A negative count is stored unchanged; the drawing code has to deal with it.
TEST(VisibleCurves, SeventyFiveUntilTheDisplaySetsThem) {
    EXPECT_EQ(GetVisibleCurves(), 75);
    SetVisibleCurves(-2);
    EXPECT_EQ(GetVisibleCurves(), -2);
    SetVisibleCurves(kDefaultVisibleCurves);
}

}  // namespace
}  // namespace zem

// The report pages of a run held against their charts drawn on their own:
// the chart of a layout and panel is drawn alone on a white page of the
// report's size with the run's session context; a written page (a JPEG file
// or a PDF page rendered by pdftoppm) must show that chart's pixels in the
// chart's rectangle.
#pragma once

#include <QImage>
#include <QRect>
#include <string>

namespace zem {

class CSessionContext;

namespace test {

// One chart alone and the rectangle it belongs to on the page.
struct ChartAlone {
    QImage image;  // 1800 x 1200, white around the chart
    QRect area;
    int ink = 0;  // pixels of the chart inside the area
};

// The chart of a layout for a panel, drawn as a report page draws it:
// 0 the tolerance scale and the bars of the peak values, 1 the curve chart,
// 2 the value list, 3 the frame, histogram and normal curve.
ChartAlone DrawChartAlone(CSessionContext& context, int layout, int panel);

// The share of the chart's pixels that the page shows, each within 2 pixels
// of its place and close to its colour. The page image is placed with its
// top left corner at (offsetX, offsetY) of `page` (the margin of a PDF page).
double ChartShownShare(const ChartAlone& chart, const QImage& page, int offsetX = 0, int offsetY = 0);

// The pages of a PDF file as pdftoppm renders them, scaled so that a page
// image pixel is one pixel: (1800 / 0.96) x (1200 / 0.96). Empty on failure.
std::vector<QImage> RenderPdfPages(const std::string& pdf, const std::string& folder);
// Where the page image starts on such a rendered page.
constexpr int kPdfPageOffsetX = 37;
constexpr int kPdfPageOffsetY = 25;

}  // namespace test
}  // namespace zem

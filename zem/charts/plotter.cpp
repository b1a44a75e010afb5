/*
 * Creates the drawing resources on first request and divides a page into three bands, each with a
 * chart area on the left and an info box above a value box on the right. Layout fills the
 * rectangles of both variants at once and must run again when the page size changes.
 */
#include "zem/charts/plotter.h"

namespace zem {

CPlotter::CPlotter() = default;
CPlotter::~CPlotter() = default;

void CPlotter::CreateResources() {
    if (!resources_) resources_ = std::make_unique<CPlotResources>();
}

void CPlotter::Layout(unsigned width, int height, bool wideShift) {
    pageWidth = width;
    pageHeight = height;
    const int W = static_cast<int>(width);
    const double h = height - 3;
    // Band j (1 top, 2 middle, 3 bottom) holds panel 1, 0, 2.
    constexpr int kPanelOfBand[3] = {1, 0, 2};
    for (int v = 0; v < kVariants; ++v) {
        const double s = v ? 0.6 : 1.0;
        const double d = v ? (wideShift ? height / 2 : height / 3) * 0.6 / 2 : 0.0;
        for (int j = 1; j <= 3; ++j) {
            const double g = 50.0 * v * (j - 1);
            // On a page 903 high, h / 3 is 300, so the middle band spans 300 to 600 on the screen.
            const double y0 = (j - 1) * h / 3 * s + d + g;
            const double y1 = j * h / 3 * s + d + g;
            const int p = kPanelOfBand[j - 1];
            infoBoxes[v][p] = {W - 250, static_cast<int>(y0), W, static_cast<int>(y1 - 100)};
            valueBoxes[v][p] = {W - 250, static_cast<int>(y1 - 100), W, static_cast<int>(y1)};
            const vexo::Rect chart{0, static_cast<int>(y0), W - 251 - 25 * v, static_cast<int>(y1 - 1)};
            chartAreas[v][p] = chart;
            shiftedChartAreas[v][p] = {chart.left, chart.top + 30, chart.right, chart.bottom + 30};
        }
    }
}

}  // namespace zem

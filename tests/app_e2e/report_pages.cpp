/*
 * Measures how much of a chart survives on a finished report page. A chart is first drawn by
 * itself on a white canvas, and its dark or coloured pixels are counted inside its rectangle. That
 * image, rectangle and count then serve as the reference: the page is searched near the place of
 * each counted pixel, and the hits are divided by the count. PDF pages are first turned into
 * images by an external command, while JPEG pages can be compared as loaded.
 */
#include "tests/app_e2e/report_pages.h"

#include <sys/wait.h>

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/qt/qpainter_canvas.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/print_style.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"

namespace zem::test {
namespace {

constexpr int kWidth = 1800;
constexpr int kHeight = 1200;
// JPEG and the PDF renderer soften one-pixel lines and dots: a shown pixel
// is near when no colour channel is off by more than this.
constexpr int kNear = 160;

// One channel below 200 is enough, so pure yellow (255, 255, 0) counts through its blue, while
// white and very light greys do not.
bool IsInk(QRgb c) { return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200; }

// The largest single channel difference, not the sum: black against grey 160 gives 160 and is
// still near, black against white gives 255 and is not.
int Distance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Curves are numbered from 1. A null session, an index below 1 or one past the count gives null.
CDataObject* CurveAt(CDataObject* session, int index) {
    DBChildren* curves = session && index >= 1 ? session->GetChildListByName("CURVES") : nullptr;
    return curves && index <= curves->GetCount() ? curves->GetItem(index) : nullptr;
}

}  // namespace

ChartAlone DrawChartAlone(CSessionContext& context, int layout, int panel) {
    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas(&factory);
    canvas.InitForTarget(nullptr, kWidth, kHeight, false, false);
    const vexo::Brush white = vexo::Brush::SolidBrush(vexo::Rgb(255, 255, 255));
    canvas.Clear(&white);
    CPlotter plotter;
    plotter.sessionContext = &context;
    plotter.Layout(kWidth, kHeight, layout != kLayoutPeakHistory);
    plotter.CreateResources();
    // The run measures: the newest session and its selected curve.
    CDataObject* newest = context.GetNewestSession();
    CDataObject* measured = CurveAt(newest, context.Selection().MeasuredCurve);
    CDataObject* compare = CurveAt(context.CompareSession(), context.Selection().CompareCurve);
    switch (layout) {
        case kLayoutPeakHistory:
            plotter.DrawPanelScale(canvas, panel, true, layout);
            canvas.RestoreBackground();
            plotter.DrawValuePanel(canvas, panel, measured, newest, compare, measured == nullptr, true, true,
                                   layout, false);
            break;
        case kLayoutActualCurves:
            canvas.RestoreBackground();
            plotter.DrawReportCurveChart(canvas, newest, panel);
            break;
        case kLayoutStatistics:
            plotter.DrawCurveList(canvas, newest, panel);
            canvas.RestoreBackground();
            break;
        case kLayoutGaussianDistributions:
            canvas.RestoreBackground();
            plotter.DrawReportGaussian(canvas, newest, panel);
            break;
        default:
            break;
    }
    ChartAlone chart;
    vexo::CanvasImage pixels;
    // A failed read returns a null image with ink 0, which ChartShownShare scores as 0.
    if (!canvas.Composed().ReadPixels(pixels)) return chart;
    chart.image = vexo::qt::ToQImage(pixels).convertToFormat(QImage::Format_RGB32);
    // The value list fills the chart area and writes its header above it;
    // the other charts sit in the area 30 pixels lower.
    const vexo::Rect r = layout == kLayoutStatistics ? plotter.chartAreas[1][size_t(panel)]
                                                     : plotter.shiftedChartAreas[1][size_t(panel)];
    const int top = layout == kLayoutStatistics ? r.top - 25 : r.top;
    // QRect takes both corners as inclusive, hence the -1: left 100 and right 300 cover columns
    // 100 to 299. Clipping to the image keeps the pixel reads below in range.
    chart.area =
        QRect(QPoint(r.left, top), QPoint(r.right - 1, r.bottom - 1)).intersected(chart.image.rect());
    for (int y = chart.area.top(); y <= chart.area.bottom(); ++y)
        for (int x = chart.area.left(); x <= chart.area.right(); ++x)
            if (IsInk(chart.image.pixel(x, y))) ++chart.ink;
    return chart;
}

double ChartShownShare(const ChartAlone& chart, const QImage& page, int offsetX, int offsetY) {
    // Without ink there is nothing to divide by, and a page that failed to load is a null image;
    // both count as not shown.
    if (chart.ink == 0 || page.isNull()) return 0.0;
    const QImage shown = page.convertToFormat(QImage::Format_RGB32);
    int found = 0;
    for (int y = chart.area.top(); y <= chart.area.bottom(); ++y)
        for (int x = chart.area.left(); x <= chart.area.right(); ++x) {
            const QRgb want = chart.image.pixel(x, y);
            if (!IsInk(want)) continue;
            bool near = false;
            // With offset (37, 25), chart pixel (100, 200) is looked for at x 135 to 139 and y 223
            // to 227, until the first match.
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const QPoint p(x + offsetX + dx, y + offsetY + dy);
                    near = shown.rect().contains(p) && Distance(shown.pixel(p), want) <= kNear;
                }
            if (near) ++found;
        }
    // Counting uses the same area and ink test as DrawChartAlone, so the share stays within 0 and
    // 1; 450 of 500 gives 0.9.
    return double(found) / chart.ink;
}

std::vector<QImage> RenderPdfPages(const std::string& pdf, const std::string& folder) {
    const std::string prefix = folder + "/page";
    const std::string command =
        "pdftoppm -png -scale-to-x 1875 -scale-to-y 1250 '" + pdf + "' '" + prefix + "'";
    std::vector<QImage> pages;
    const int status = std::system(command.c_str());
    // The exit code is only meaningful after a normal exit. A missing pdftoppm makes the shell
    // exit with 127, so the result is empty.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return pages;
    std::vector<std::string> files;
    // The prefix skips other files in the folder, but page images already there would be collected
    // too.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("page-", 0) == 0) files.push_back(entry.path().string());
    // Directory order is unspecified; sorting by name puts page-1 to page-4 in page order.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) pages.emplace_back(QString::fromStdString(file));
    return pages;
}

}  // namespace zem::test

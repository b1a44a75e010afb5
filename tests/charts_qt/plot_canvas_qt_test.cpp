// The plot canvas on QImage surfaces and in its widget, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "platform/qt/qpainter_canvas.h"
#include "tests/charts/plot_canvas_layers.h"
#include "tests/support/recording_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/qt/plot_canvas_widget.h"

namespace zem::test {
namespace {

// Runs the shared PlotCanvasLayers tests on two surface backends and checks that the canvas
// reaches the screen through PlotCanvasWidget. In the widget test, panels are drawn on the
// background layer, RestoreBackground brings them into the composed layer, a value text goes on
// top, and Present shows the result. Pixels are then read back from a grab of the widget. A second
// test destroys the widget before its canvas and checks that the canvas lets go of it.
INSTANTIATE_TEST_SUITE_P(
    Both, PlotCanvasLayers,
    ::testing::Values(
        SurfaceBackend{"qimage", [] { return std::make_unique<vexo::qt::QImageSurfaceFactory>(); }},
        SurfaceBackend{"recording", [] { return std::make_unique<vexo::test::RecordingSurfaceFactory>(); }}),
    BackendName);

// A panel frame as the curve page draws it, enough to see the layers at work.
void DrawPanel(CPlotCanvas& canvas, const CPlotter& plotter, int panel) {
    // The plotter must have run CreateResources and Layout first: the resource pointer is
    // dereferenced here and the boxes below come from the layout.
    const CPlotResources& r = *plotter.Resources();
    vexo::ICanvas& bg = canvas.Background();
    const vexo::Rect value = plotter.valueBoxes[0][panel];
    const vexo::Rect chart = plotter.chartAreas[0][panel];
    bg.FillRect(value, r.PanelBrush());
    bg.FillRect(chart, r.ChartBrush);
    SelectTextStyle(bg, r.TextArial14Grey);
    bg.DrawText("Force [ZEM Device]", vexo::Rect{chart.left + 50, chart.top, chart.right, chart.bottom}, 0);
    bg.SelectPen(r.Pen1Grey);
    bg.MoveTo({chart.left, chart.bottom});
    bg.LineTo({chart.left, chart.top});
    bg.LineTo({chart.right, chart.top});
    bg.SelectPen(r.Pen1LightGrey);
    // There is no MoveTo after the pen change, so this edge carries on from the top right corner
    // where the grey line ended.
    bg.LineTo({chart.right, chart.bottom});
    bg.LineTo({chart.left, chart.bottom});
    bg.SelectPen(r.Pen1Red);
    for (int x = chart.left + 10; x < chart.right - 10; x += 4) {
        // A sawtooth that keeps 10 px clear of the top and bottom edges. With a chart height of
        // 180 the remainder runs from 0 to 159; a height of 20 would divide by zero.
        const int y = chart.bottom - 10 - (x * 7 % (chart.Height() - 20));
        if (x == chart.left + 10)
            bg.MoveTo({x, y});
        else
            bg.LineTo({x, y});
    }
    SelectTextStyle(bg, r.TextArial16Panel);
    bg.DrawText("Actual", vexo::Rect{value.left, value.top + 6, value.left + 125, value.top + 25},
                vexo::DT_CENTER);
}

TEST(PlotCanvasWidget, PresentRepaintsAtOnceAndShowsTheComposedLayer) {
    vexo::qt::QImageSurfaceFactory factory;
    qt::PlotCanvasWidget widget;
    widget.resize(900, 600);
    CPlotCanvas canvas(&factory);
    widget.SetCanvas(&canvas);
    canvas.InitForWindow(&widget, 900, 600, false, false);
    CPlotter plotter;
    plotter.CreateResources();
    // Same size as the widget and the canvas, so that the fixed pixel positions below fall into
    // the intended boxes.
    plotter.Layout(900, 600, false);
    const vexo::Brush black = plotter.Resources()->BlackBrush;
    canvas.Clear(&black);
    for (int p = 0; p < 3; ++p) DrawPanel(canvas, plotter, p);
    // The panels so far exist only on the background layer. The value text has to follow this
    // call, as it belongs on the composed layer above them.
    canvas.RestoreBackground();
    SelectTextStyle(canvas.Composed(), plotter.Resources()->TextArial12Navy);
    canvas.Composed().DrawText("12.345", vexo::Rect{665, 160, 745, 180}, vexo::DT_RIGHT);
    widget.show();
    QCoreApplication::processEvents();  // the window exists; from now on a repaint is immediate
    int paints = 0;
    widget.SetPaintHandler([&] {
        ++paints;
        canvas.PaintTo();
    });
    canvas.Present();
    // Counted before grab(), which renders the widget itself and would run the handler again.
    EXPECT_EQ(paints, 1);  // no event loop needed
    const QImage shot = widget.grab().toImage();
    if (const char* out = std::getenv("ZEM_SHOT_DIR")) shot.save(QString(out) + "/plot_canvas_widget.png");
    // The chart area of the top band is grey, the value box the panel colour.
    EXPECT_EQ(vexo::qt::FromQRgb(shot.pixel(300, 300)), vexo::Rgb(204, 204, 204));
    EXPECT_EQ(vexo::qt::FromQRgb(shot.pixel(890, 390)), vexo::GetSysColour(vexo::COLOR_SCROLLBAR));
    EXPECT_EQ(vexo::qt::FromQRgb(shot.pixel(660, 10)), vexo::Rgb(0, 0, 0));  // an info box stays black
    // Without a handler the widget has to paint its bound canvas by itself; the checks on the
    // moved picture depend on that.
    widget.SetPaintHandler(nullptr);
    canvas.paintOffsetX = -100;
    canvas.Present();
    const QImage moved = widget.grab().toImage();
    // The picture moved 100 px to the left, so the value box pixel seen at x = 890 is now at 790,
    // and the chart pixel from 300 is at 200.
    EXPECT_EQ(vexo::qt::FromQRgb(moved.pixel(790, 390)), vexo::GetSysColour(vexo::COLOR_SCROLLBAR));
    EXPECT_EQ(vexo::qt::FromQRgb(moved.pixel(200, 300)), vexo::Rgb(204, 204, 204));
}

TEST(PlotCanvasWidget, ADestroyedWidgetUnbindsItsCanvas) {
    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas(&factory);
    {
        // Declared in an inner scope so that the widget dies while the canvas is still alive.
        qt::PlotCanvasWidget widget;
        widget.SetCanvas(&canvas);
        canvas.InitForWindow(&widget, 10, 10, true, false);
    }
    EXPECT_EQ(canvas.window, nullptr);
    canvas.Present();  // nothing to show in
}

}  // namespace
}  // namespace zem::test

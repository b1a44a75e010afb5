// The window of a plot canvas: a widget that shows the canvas's composed
// layer. Its paint runs the owner's paint handler (by default
// CPlotCanvas::PaintTo) with a canvas on the widget; Present repaints at once.
#pragma once

#include <QWidget>
#include <functional>

#include "zem/charts/plot_canvas.h"

namespace zem::qt {

class PlotCanvasWidget : public QWidget, public IPlotWindow {
public:
    explicit PlotCanvasWidget(QWidget* parent = nullptr);
    ~PlotCanvasWidget() override;

    // The canvas that the default paint shows (not owned).
    void SetCanvas(CPlotCanvas* canvas) { canvas_ = canvas; }
    CPlotCanvas* Canvas() const { return canvas_; }
    // Replaces the default paint; an empty handler brings it back.
    void SetPaintHandler(std::function<void()> handler) { paintHandler_ = std::move(handler); }

    void RepaintNow() override;
    vexo::ICanvas* PaintSurface() override { return paintSurface_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPlotCanvas* canvas_ = nullptr;
    std::function<void()> paintHandler_;
    vexo::ICanvas* paintSurface_ = nullptr;
};

}  // namespace zem::qt

#include "zem/charts/qt/plot_canvas_widget.h"

#include "platform/qt/qpainter_canvas.h"

namespace zem::qt {

PlotCanvasWidget::PlotCanvasWidget(QWidget* parent) : QWidget(parent) {
    // The canvas covers what it shows: no erase before the paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PlotCanvasWidget::~PlotCanvasWidget() {
    if (canvas_ && canvas_->window == this) canvas_->window = nullptr;
}

void PlotCanvasWidget::RepaintNow() { repaint(); }

void PlotCanvasWidget::paintEvent(QPaintEvent*) {
    vexo::qt::QPainterCanvas surface(this);
    paintSurface_ = &surface;
    if (paintHandler_)
        paintHandler_();
    else if (canvas_)
        canvas_->PaintTo();
    paintSurface_ = nullptr;
}

}  // namespace zem::qt

// The force-curve chart frame: paints the chart model with QPainter (axes,
// series, zone and slope lines, legend, title), the measuring cursor as a
// yellow line at the mouse x with the delta F labels, zoom by dragging a
// rectangle (dragging the other way shows the whole chart again), and the
// popup menu "Cursor", "Points", "Copy To ClipBoard".
#pragma once

#include <QImage>
#include <QWidget>

#include "vekstation/vek/ChartForceCurve.h"

class QAction;
class QLabel;
class QMenu;

namespace vek {

class TfraChartForceCurveView : public QWidget {
    Q_OBJECT
public:
    explicit TfraChartForceCurveView(QWidget* parent = nullptr);

    TfraChartForceCurve& Model() { return model_; }
    // Shows what the model holds: labels, menu checks, the chart.
    void Refresh();
    // The chart's plot rectangle, in the chart's coordinates.
    QRect PlotRect() const;
    // The chart as a picture ("Copy To ClipBoard" puts it there).
    QImage Picture();
    // The chart's size; the frame grows around it.
    void SetChartSize(QSize size);

    QLabel* lblDeltaFText = nullptr;
    QLabel* lblDeltaF = nullptr;
    QWidget* Chart = nullptr;
    QMenu* PopupMenuChart = nullptr;
    QAction* miCursor = nullptr;
    QAction* miPoints = nullptr;
    QAction* miCopy = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TChartArea;
    void ChartMouseMove(QPoint at);

    TfraChartForceCurve model_;
};

}  // namespace vek

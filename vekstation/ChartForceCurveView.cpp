/*
 * Draws force curves over two axes and turns mouse and menu actions into changes of the chart's
 * model. The frame holds the model, the labels and the menu; the chart area inside it reads the
 * model through the frame on every paint and keeps just the state of a drag. Painting and mouse
 * handling ask for the same plot rectangle, so a pixel means the same axis value to both. The
 * labels and check marks follow a change of the model when Refresh is called, which also schedules
 * the repaint.
 */
#include "vekstation/ChartForceCurveView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vek {

namespace {

// Sizes in pixels. kLabelHeight is the strip above the chart area, the others are reserved inside
// it. The plot rectangle and the painting both build on them, so a change moves both.
constexpr int kLabelHeight = 20;
constexpr int kTitleHeight = 22;
constexpr int kLegendHeight = 24;
constexpr int kBottomAxisHeight = 38;
constexpr int kRightAxisWidth = 64;
constexpr int kLeftMargin = 12;

// Takes 0xRRGGBB: 0xFF8000 gives 255, 128, 0. The top byte is ignored.
QColor ColourOf(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Six significant digits without trailing zeros: 1500 stays "1500", 1234567 becomes "1.23457e+06".
QString Label(double v) { return QString::number(v, 'g', 6); }

// What the margins leave of the chart area. An area of 555 x 417 without a title gives 479 x 347
// starting at (12, 8); with a title the top is 30 and the height 325. The lower limit of 10 keeps
// the size positive in a very small window, as the axis conversions are given it as their length.
QRect PlotRectOf(const QSize& size, bool title) {
    const int top = 8 + (title ? kTitleHeight : 0);
    return QRect(kLeftMargin, top, std::max(size.width() - kLeftMargin - kRightAxisWidth, 10),
                 std::max(size.height() - top - kBottomAxisHeight - kLegendHeight, 10));
}

}  // namespace

// The chart area: paints the model and takes the mouse.
class TChartArea : public QWidget {
public:
    explicit TChartArea(TfraChartForceCurveView& frame) : QWidget(&frame), frame_(frame) {
        setObjectName("Chart");
        // Moves must arrive without a pressed button too, or the cursor line would follow the
        // mouse only during a drag.
        setMouseTracking(true);
        // Qt no longer clears the background, so paintEvent has to fill the whole area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    // The frame hears of the move during a drag as well, so the cursor line keeps following while
    // a zoom rectangle is drawn.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_) {
            dragTo_ = e->position().toPoint();
            update();
        }
        frame_.ChartMouseMove(e->position().toPoint());
    }
    // A drag starts with the left button inside the plot. Both corners are set to the same point,
    // so that no rectangle from an earlier drag appears.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !frame_.PlotRect().contains(e->position().toPoint())) return;
        dragging_ = true;
        dragFrom_ = dragTo_ = e->position().toPoint();
    }
    // Dragging to the lower right zooms, any other direction takes a zoom back: (100, 100) to
    // (200, 150) zooms in, (100, 100) to (200, 90) undoes.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !dragging_) return;
        dragging_ = false;
        const QPoint to = e->position().toPoint();
        const QPoint d = to - dragFrom_;
        // Up to 3 pixels in both directions count as a click with an unsteady hand and change
        // nothing.
        if (std::abs(d.x()) > 3 || std::abs(d.y()) > 3) {
            TfraChartForceCurve& m = frame_.model_;
            const QRect plot = frame_.PlotRect();
            if (d.x() > 0 && d.y() > 0) {
                // Turns the corners into axis values: left and right for the bottom axis, upper
                // and lower for the right one. The last argument is true for the vertical axis,
                // here as in the painting.
                m.ZoomTo(m.BottomAxis.FromPixel(dragFrom_.x(), plot.left(), plot.width(), false),
                         m.BottomAxis.FromPixel(to.x(), plot.left(), plot.width(), false),
                         m.RightAxis.FromPixel(dragFrom_.y(), plot.top(), plot.height(), true),
                         m.RightAxis.FromPixel(to.y(), plot.top(), plot.height(), true));
            } else {
                m.UndoZoom();
            }
        }
        // Also needed when the zoom did not change, to remove the dotted rectangle.
        update();
    }
    void contextMenuEvent(QContextMenuEvent* e) override { frame_.PopupMenuChart->exec(e->globalPos()); }
    // (-1, -1) lies outside the plot, which starts at x = 12, so the frame takes the cursor line
    // away.
    void leaveEvent(QEvent*) override { frame_.ChartMouseMove(QPoint(-1, -1)); }

private:
    void PaintAxes(QPainter& p, const QRect& plot);
    void PaintSeries(QPainter& p, const QRect& plot);
    void PaintLegend(QPainter& p);

    TfraChartForceCurveView& frame_;
    bool dragging_ = false;
    QPoint dragFrom_, dragTo_;
};

// The order decides what covers what: background, axes, curves, legend, then the cursor line and
// the drag rectangle on top.
void TChartArea::paintEvent(QPaintEvent*) {
    const TfraChartForceCurve& m = frame_.model_;
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect plot = frame_.PlotRect();
    if (m.TitleVisible) {
        QFont f = p.font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 6, width(), kTitleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::fromStdString(m.Title));
        // Back to the normal font, since the axes and the legend measure their texts with the
        // painter's current font.
        p.setFont(font());
    }
    PaintAxes(p, plot);
    PaintSeries(p, plot);
    PaintLegend(p);
    // -1 stands for no cursor line. The position is a pixel of this area, not an axis value.
    if (m.CursorX != -1) {
        p.setPen(QPen(Qt::yellow, 1, Qt::SolidLine));
        p.drawLine(m.CursorX, plot.top(), m.CursorX, plot.bottom());
    }
    if (dragging_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // A drag to the left or upwards gives a negative size, which normalized turns into a
        // proper rectangle.
        p.drawRect(QRect(dragFrom_, dragTo_).normalized());
    }
}

void TChartArea::PaintAxes(QPainter& p, const QRect& plot) {
    const TfraChartForceCurve& m = frame_.model_;
    const QFontMetrics fm(p.font());
    const QPen grid(QColor(192, 192, 192), 1, Qt::DotLine);
    const QPen axis(Qt::black, 1);

    // Bottom axis: grid, ticks with their minor ticks, labels, title.
    const std::vector<double> xs = m.BottomAxis.Ticks(plot.width(), 48);
    for (size_t i = 0; i < xs.size(); ++i) {
        const int x =
            static_cast<int>(std::lround(m.BottomAxis.ToPixel(xs[i], plot.left(), plot.width(), false)));
        p.setPen(grid);
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(axis);
        p.drawLine(x, plot.bottom(), x, plot.bottom() + 5);
        const QString text = Label(xs[i]);
        // A box of 80 pixels around the tick centres the label on it.
        p.drawText(QRect(x - 40, plot.bottom() + 6, 80, fm.height()), Qt::AlignHCenter, text);
        // Minor ticks lie between two neighbouring ticks, so the last tick has none after it.
        // Between 100 and 200 with MinorTicks 4 the step is 100 / 5 = 20: 120, 140, 160 and 180.
        if (i + 1 < xs.size() && m.BottomAxis.MinorTicks > 0) {
            const double step = (xs[i + 1] - xs[i]) / (m.BottomAxis.MinorTicks + 1);
            for (int k = 1; k <= m.BottomAxis.MinorTicks; ++k) {
                const int mx = static_cast<int>(
                    std::lround(m.BottomAxis.ToPixel(xs[i] + k * step, plot.left(), plot.width(), false)));
                p.drawLine(mx, plot.bottom(), mx, plot.bottom() + 2);
            }
        }
    }
    p.drawText(QRect(plot.left(), plot.bottom() + 6 + fm.height(), plot.width(), fm.height()),
               Qt::AlignHCenter, QString::fromStdString(m.BottomAxis.Title));

    // Right axis: grid, ticks, labels, title turned by its angle.
    const std::vector<double> ys = m.RightAxis.Ticks(plot.height(), fm.height() + 4);
    int labelWidth = 0;
    for (double v : ys) {
        const int y = static_cast<int>(std::lround(m.RightAxis.ToPixel(v, plot.top(), plot.height(), true)));
        p.setPen(grid);
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(axis);
        p.drawLine(plot.right(), y, plot.right() + 5, y);
        const QString text = Label(v);
        // The widest label decides how far to the right the axis title has to stand.
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(text));
        p.drawText(QRect(plot.right() + 7, y - fm.height() / 2, kRightAxisWidth, fm.height()), Qt::AlignLeft,
                   text);
    }
    p.save();
    // Beyond the widest label, but at least half a text height from the window's edge, so that the
    // turned title is not cut off there.
    const int tx = std::min(plot.right() + 12 + labelWidth + fm.height() / 2, width() - fm.height() / 2);
    p.translate(tx, plot.center().y());
    // Only an angle of 90 turns the title; with any other value it stays horizontal. The rectangle
    // below is centred on the moved origin and as long as the plot is high, because the turned
    // text runs along the plot's height.
    p.rotate(m.RightAxis.TitleAngle == 90 ? 90 : 0);
    p.drawText(QRect(-plot.height() / 2, -fm.height() / 2, plot.height(), fm.height()), Qt::AlignCenter,
               QString::fromStdString(m.RightAxis.Title));
    // Takes back the shift and the turn; the frame below is drawn in normal coordinates again,
    // over the ends of the grid lines.
    p.restore();

    p.setPen(axis);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
}

void TChartArea::PaintSeries(QPainter& p, const QRect& plot) {
    const TfraChartForceCurve& m = frame_.model_;
    p.save();
    // After a zoom many points lie outside the plot and must not run over the labels. The extra
    // pixel right and below is where drawRect puts the frame's edge.
    p.setClipRect(plot.adjusted(0, 0, 1, 1));
    for (const TChartSeries& s : m.Series) {
        if (!s.Active || s.Points.empty()) continue;
        QPen pen(ColourOf(s.Color), s.PenWidth, s.Dashed ? Qt::DashLine : Qt::SolidLine);
        p.setPen(pen);
        QPainterPath path;
        bool open = false;
        std::vector<QPointF> at;
        for (const TChartPoint& pt : s.Points) {
            if (!std::isfinite(pt.X) || !std::isfinite(pt.Y)) {
                open = false;
                continue;
            }
            const QPointF q(m.BottomAxis.ToPixel(pt.X, plot.left(), plot.width(), false),
                            m.RightAxis.ToPixel(pt.Y, plot.top(), plot.height(), true));
            if (open)
                path.lineTo(q);
            else
                path.moveTo(q);
            open = true;
            if (s.PointersVisible) at.push_back(q);
        }
        p.drawPath(path);
        // The crosses come after the line with a thin solid pen, so the width and dashes of the
        // series do not apply to them.
        p.setPen(QPen(ColourOf(s.Color), 1));
        for (const QPointF& q : at) {
            p.drawLine(q + QPointF(-1.5, -1.5), q + QPointF(1.5, 1.5));
            p.drawLine(q + QPointF(-1.5, 1.5), q + QPointF(1.5, -1.5));
        }
    }
    p.restore();
}

void TChartArea::PaintLegend(QPainter& p) {
    const TfraChartForceCurve& m = frame_.model_;
    const QFontMetrics fm(p.font());
    std::vector<const TChartSeries*> items;
    int total = 0;
    for (const TChartSeries& s : m.Series)
        if (s.Active) {
            items.push_back(&s);
            // 28 for the line sample and the gap, the text, and 12 to the next entry; a title of
            // 50 pixels takes 90. The step at the end of the drawing loop must be the same, or the
            // entries would not fit the box.
            total += 28 + fm.horizontalAdvance(QString::fromStdString(s.Title)) + 12;
        }
    // Without an active series there is no empty box either.
    if (items.empty()) return;
    // Centred, with 4 pixels more on both sides: a total of 90 in a width of 555 gives a box from
    // x = 228, 98 wide.
    const QRect box((width() - total) / 2 - 4, height() - kLegendHeight + 2, total + 8, kLegendHeight - 5);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(box);
    int x = box.left() + 8;
    const int y = box.center().y();
    for (const TChartSeries* s : items) {
        p.setPen(QPen(ColourOf(s->Color), s->PenWidth, s->Dashed ? Qt::DashLine : Qt::SolidLine));
        p.drawLine(x, y, x + 20, y);
        p.setPen(Qt::black);
        const QString title = QString::fromStdString(s->Title);
        p.drawText(QRect(x + 26, box.top(), fm.horizontalAdvance(title) + 4, box.height()), Qt::AlignVCenter,
                   title);
        x += 28 + fm.horizontalAdvance(title) + 12;
    }
}

TfraChartForceCurveView::TfraChartForceCurveView(QWidget* parent) : QWidget(parent) {
    setObjectName("fraChartForceCurve");
    lblDeltaFText = new QLabel(QString::fromStdString(model_.DeltaFTextCaption), this);
    lblDeltaFText->setObjectName("lblDeltaFText");
    lblDeltaF = new QLabel(QString::fromStdString(model_.DeltaFCaption), this);
    lblDeltaF->setObjectName("lblDeltaF");
    Chart = new TChartArea(*this);

    PopupMenuChart = new QMenu(this);
    PopupMenuChart->setObjectName("PopupMenuChart");
    miCursor = PopupMenuChart->addAction("Cursor");
    miPoints = PopupMenuChart->addAction("Points");
    miCopy = PopupMenuChart->addAction("Copy To ClipBoard");
    miCursor->setCheckable(true);
    miPoints->setCheckable(true);
    // The item's check mark says the state before the click.
    connect(miCursor, &QAction::triggered, this, [this] {
        // The new state comes from the model, not from the action, whose mark Qt has already
        // changed by now. Refresh then sets the mark from the model. This does not come back here,
        // because setChecked emits toggled but not triggered.
        model_.SetCursorOn(!model_.CursorChecked);
        Refresh();
    });
    connect(miPoints, &QAction::triggered, this, [this] {
        model_.SetPointsOn(!model_.PointsChecked);
        Refresh();
    });
    connect(miCopy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setImage(Picture()); });
    resize(555, 437);
    Refresh();
}

// The delta labels stick to the right edge of the strip; the chart area takes the rest below it.
void TfraChartForceCurveView::resizeEvent(QResizeEvent*) {
    lblDeltaF->setGeometry(width() - 64, 2, 60, kLabelHeight - 4);
    lblDeltaFText->setGeometry(width() - 64 - 110, 2, 106, kLabelHeight - 4);
    lblDeltaFText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Chart->setGeometry(0, kLabelHeight, width(), std::max(height() - kLabelHeight, 10));
}

// The size is meant for the chart area, so the strip is added: 400 x 300 makes a frame of 400 x
// 320.
void TfraChartForceCurveView::SetChartSize(QSize size) { resize(size.width(), size.height() + kLabelHeight); }

// In coordinates of the chart area, not of the frame. It is worked out anew on each call, so a
// title switched on or off counts at once for painting and mouse alike.
QRect TfraChartForceCurveView::PlotRect() const { return PlotRectOf(Chart->size(), model_.TitleVisible); }

// Renders the area as it would be painted now, with the cursor line if there is one.
QImage TfraChartForceCurveView::Picture() { return Chart->grab().toImage(); }

void TfraChartForceCurveView::Refresh() {
    lblDeltaFText->setText(QString::fromStdString(model_.DeltaFTextCaption));
    lblDeltaF->setText(QString::fromStdString(model_.DeltaFCaption));
    lblDeltaFText->setVisible(model_.DeltaLabelsVisible);
    lblDeltaF->setVisible(model_.DeltaLabelsVisible);
    miCursor->setChecked(model_.CursorChecked);
    miPoints->setChecked(model_.PointsChecked);
    Chart->update();
}

// The point is in coordinates of the chart area. With the cursor off nothing changes; otherwise
// the line follows the mouse, and the model gets the bottom axis value under it for the delta.
void TfraChartForceCurveView::ChartMouseMove(QPoint at) {
    if (!model_.CursorOn) return;
    const QRect plot = PlotRect();
    if (plot.contains(at)) {
        model_.CursorX = at.x();
        model_.CursorY = at.y();
        model_.ShowDeltaAt(model_.BottomAxis.FromPixel(at.x(), plot.left(), plot.width(), false));
    } else {
        // Out of the plot: the line goes, the last delta stays shown.
        model_.CursorX = -1;
    }
    // Needed in both cases: the delta label and the line have to follow the model.
    Refresh();
}

}  // namespace vek

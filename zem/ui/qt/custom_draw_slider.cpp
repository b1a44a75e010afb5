/*
 * Draws a slider in two layers: the widget style contributes the tick marks, then DrawSlider
 * paints the rest over them through a canvas. The constructors all end in the one that calls
 * SetColor, so the shades exist before the first paint. Geometry asks the style where groove and
 * handle lie, which keeps the painted thumb where the mouse finds it.
 */
#include "zem/ui/qt/custom_draw_slider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "platform/qt/qpainter_canvas.h"

namespace zem::qt {

namespace {

// Right and bottom lie one past the last pixel, unlike QRect::right() and bottom(): left 10 and
// width 5 give 15, not 14.
vexo::Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

CCustomDrawSliderCtrl::CCustomDrawSliderCtrl(QWidget* parent)
    : CCustomDrawSliderCtrl(kDefaultSliderColour, parent) {}

CCustomDrawSliderCtrl::CCustomDrawSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : CCustomDrawSliderCtrl(kDefaultSliderColour, parent) {
    setOrientation(orientation);
}

CCustomDrawSliderCtrl::CCustomDrawSliderCtrl(vexo::Colour base, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
    SetColor(base);
}

void CCustomDrawSliderCtrl::SetColor(vexo::Colour base) {
    colours_ = MakeSliderColours(base);
    update();
}

unsigned CCustomDrawSliderCtrl::TrackStyle() const {
    if (orientation() == Qt::Vertical) return TBS_VERT | (tickPosition() == TicksLeft ? TBS_LEFT : 0u);
    return tickPosition() == TicksAbove ? TBS_TOP : 0u;
}

SliderGeometry CCustomDrawSliderCtrl::Geometry() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    SliderGeometry g;
    g.width = width();
    g.height = height();
    g.style = TrackStyle();
    g.channel = ToRect(style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this));
    g.thumb = ToRect(style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this));
    g.focused = hasFocus();
    return g;
}

void CCustomDrawSliderCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderTickmarks;
    opt.activeSubControls = QStyle::SC_None;
    // DrawSlider learns of the focus through Geometry, so the style must not show it as well.
    opt.state &= ~QStyle::State_HasFocus;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
    vexo::qt::QPainterCanvas canvas(painter, width(), height());
    DrawSlider(canvas, Geometry(), colours_);
}

}  // namespace zem::qt

/*
 * Paints one LED from its model and repaints when the model reports a change. The model is either
 * the caller's or one made here.
 */
#include "vekstation/Led.h"

#include <QPainter>
#include <QPen>

namespace vek {

QColor ToQColor(Colour colour) {
    return QColor(vexo::RedOf(colour), vexo::GreenOf(colour), vexo::BlueOf(colour));
}

TfraLed::TfraLed(QWidget* parent, TLed* model) : QWidget(parent) {
    if (!model) {
        own_ = std::make_unique<TLed>();
        model = own_.get();
    }
    model_ = model;
    model_->OnChanged = [this] { update(); };
    setMinimumSize(17, 17);
}

// A model passed in can outlive the widget, so its hook to this object has to go.
TfraLed::~TfraLed() { model_->OnChanged = nullptr; }

void TfraLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(QColor(128, 128, 128));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(ToQColor(model_->Fill()));
    painter.drawRect(1, 1, 14, 14);  // the 15 x 15 square, its pen inside
}

}  // namespace vek

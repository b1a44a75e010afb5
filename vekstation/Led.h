// One status LED: a 15 x 15 square with a grey two-pixel pen at the top
// left, filled with the colour of its model's state.
#pragma once

#include <QWidget>
#include <memory>

#include "vekstation/vek/VekPanelModel.h"

namespace vek {

class TfraLed : public QWidget {
    Q_OBJECT
public:
    // Shows `model` (not owned) or, without one, a model of its own.
    explicit TfraLed(QWidget* parent = nullptr, TLed* model = nullptr);
    ~TfraLed() override;

    TLed& Model() { return *model_; }
    // Convenience for an LED of its own.
    void SetOnColor(Colour colour) { model_->SetOnColor(colour); }
    void SetOffColor(Colour colour) { model_->SetOffColor(colour); }
    void SetState(uint8_t state) { model_->SetState(state); }

    QSize sizeHint() const override { return {133, 21}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TLed> own_;
    TLed* model_;
};

QColor ToQColor(Colour colour);

}  // namespace vek

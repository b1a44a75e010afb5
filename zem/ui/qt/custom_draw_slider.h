// The program's slider: a QSlider whose style draws only the tick marks; the
// channel edge, the round thumb and the end markers are drawn in shades of
// one base colour (green by default).
#pragma once

#include <QSlider>

#include "zem/ui/slider_draw.h"

namespace zem::qt {

class CCustomDrawSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CCustomDrawSliderCtrl(QWidget* parent = nullptr);
    CCustomDrawSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);
    CCustomDrawSliderCtrl(vexo::Colour base, QWidget* parent = nullptr);

    // Stores the colour, makes its shades and brushes and repaints.
    void SetColor(vexo::Colour base);
    vexo::Colour GetColor() const { return colours_.base; }
    vexo::Colour GetLightColor() const { return colours_.light; }
    vexo::Colour GetOutlineColor() const { return colours_.outline; }
    const SliderColours& Colours() const { return colours_; }

    // TBS_VERT for a vertical slider; TBS_TOP (TBS_LEFT) with ticks above
    // (on the left).
    unsigned TrackStyle() const;
    // Client size, channel (groove) and thumb (handle) as the style places them.
    SliderGeometry Geometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SliderColours colours_;
};

}  // namespace zem::qt

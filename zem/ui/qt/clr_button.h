// Push button with a text and a background colour of its own, drawn in the
// classic three-dimensional frame in the system colours. The device state
// buttons show each device's state with it.
#pragma once

#include <QPushButton>

#include "zem/ui/clr_button_draw.h"

namespace zem::qt {

class CClrButton : public QPushButton {
    Q_OBJECT
public:
    explicit CClrButton(QWidget* parent = nullptr);
    explicit CClrButton(const QString& text, QWidget* parent = nullptr);

    // Text and background; the disabled background becomes the system face colour.
    void SetColors(vexo::Colour text, vexo::Colour background);
    void SetColors(vexo::Colour text, vexo::Colour background, vexo::Colour disabledBackground);
    // All seven colours from the system colour table again.
    void ResetColors();
    const ClrButtonColours& Colors() const { return colours_; }

    // ODS_SELECTED while down, ODS_DISABLED, ODS_FOCUS, ODS_DEFAULT.
    unsigned ItemState() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClrButtonColours colours_;
};

}  // namespace zem::qt

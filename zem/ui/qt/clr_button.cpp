/*
 * Paints a push button in chosen colours instead of the Qt style. The setters change the stored
 * colours and request a repaint; paintEvent then passes these with the button's state, font and
 * label to DrawClrButton.
 */
#include "zem/ui/qt/clr_button.h"

#include "platform/qt/qpainter_canvas.h"

namespace zem::qt {

CClrButton::CClrButton(QWidget* parent) : CClrButton(QString(), parent) {}

CClrButton::CClrButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), colours_(SystemClrButtonColours()) {
    // The drawing covers the whole button: nothing is erased before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CClrButton::SetColors(vexo::Colour text, vexo::Colour background) {
    // The button-face colour is read at this call and stored, so a later change of the system
    // colour is not followed.
    SetColors(text, background, vexo::GetSysColour(vexo::COLOR_BTNFACE));
}

void CClrButton::SetColors(vexo::Colour text, vexo::Colour background, vexo::Colour disabledBackground) {
    colours_.text = text;
    colours_.background = background;
    colours_.disabledBackground = disabledBackground;
    update();
}

void CClrButton::ResetColors() {
    colours_ = SystemClrButtonColours();
    update();
}

// The flags add up: a focused button held down gives ODS_SELECTED | ODS_FOCUS.
unsigned CClrButton::ItemState() const {
    unsigned state = 0;
    if (isDown()) state |= ODS_SELECTED;
    if (!isEnabled()) state |= ODS_DISABLED;
    if (hasFocus()) state |= ODS_FOCUS;
    if (isDefault()) state |= ODS_DEFAULT;
    return state;
}

void CClrButton::paintEvent(QPaintEvent*) {
    vexo::qt::QPainterCanvas canvas(this);
    canvas.SelectFont(vexo::qt::QPainterCanvas::FontOf(font()));
    DrawClrButton(canvas, {0, 0, width(), height()}, ItemState(), text().toStdString(), colours_);
}

}  // namespace zem::qt

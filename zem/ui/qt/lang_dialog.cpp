/*
 * Sizes, initialises and translates dialogs laid out in dialog units. DialogUnits turns template
 * coordinates into pixels by measuring the font, so derived dialogs can place their controls in
 * their constructors. The first setVisible(true) runs OnInitDialog, which fills the controls, then
 * translates them and takes the focus. Derived classes hook in by overriding DoDataExchange or
 * OnInitDialog.
 */
#include "zem/ui/qt/lang_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

#include "platform/qt/control_id.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {

QFont DialogFont() {
    QFont font = QApplication::font();
    font.setFamilies(
        {QStringLiteral("MS Shell Dlg"), QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    return font;
}

namespace {

// value * numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
    // The product is formed in 64 bits so it cannot overflow. For 7, 6 and 4 it is 42; adding 2
    // gives 44, and 44 / 4 makes 11 out of 10.5. With -7 the result is -11.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

// If the letters are 338 pixels wide together, 338 / 26 is 13 and (13 + 1) / 2 gives 7 for an
// average of 6.5.
QRect DialogUnits(const QFont& font, int x, int y, int width, int height) {
    const QFontMetrics metrics(font);
    // Average width of the 52 letters, rounded; the height of a line.
    const int cx =
        (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
             26 +
         1) /
        2;
    const int cy = metrics.height();
    return QRect(MulDiv(x, cx, 4), MulDiv(y, cy, 8), MulDiv(width, cx, 4), MulDiv(height, cy, 8));
}

QRect DialogUnits(int x, int y, int width, int height) {
    return DialogUnits(DialogFont(), x, y, width, height);
}

CLangDialog::CLangDialog(int dialogId, QWidget* parent) : QDialog(parent), dialogId_(dialogId) {
    vexo::qt::SetControlId(this, dialogId);
}

QWidget* CLangDialog::GetDlgItem(int id) const {
    QObject* found = vexo::qt::FindByControlId(const_cast<CLangDialog*>(this), id);
    // The dialog carries a control id too, so the search can find the dialog itself, which does
    // not count as one of its controls.
    return found == this ? nullptr : qobject_cast<QWidget*>(found);
}

void CLangDialog::SetBackgroundColor(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    setAutoFillBackground(true);
    hasBackground_ = true;
    // Static texts show the dialog's colour through; lists and trees paint
    // their own base colour.
    for (QLabel* label : findChildren<QLabel*>()) label->setAutoFillBackground(false);
}

void CLangDialog::setVisible(bool visible) {
    if (visible && !initialised_) {
        // Set before the call, so that a setVisible from inside OnInitDialog does not start it
        // again.
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

bool CLangDialog::OnInitDialog() {
    const bool result = UpdateData(false);
    TranslateWindow(this, dialogId_);
    setFocus();
    return result;
}

void CLangDialog::DoDataExchange(bool) {}

bool CLangDialog::UpdateData(bool save) {
    DoDataExchange(save);
    return true;
}

}  // namespace zem::qt

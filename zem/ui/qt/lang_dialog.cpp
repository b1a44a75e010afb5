#include "zem/ui/qt/lang_dialog.h"

#include <QLabel>
#include <QPalette>

#include "platform/qt/control_id.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {

QRect DialogUnits(int x, int y, int width, int height) {
    // 8-point dialog font: 6 x 13 pixels per 4 x 8 dialog units.
    auto h = [](int v) { return v * 6 / 4; };
    auto v = [](int u) { return u * 13 / 8; };
    return QRect(h(x), v(y), h(width), v(height));
}

CLangDialog::CLangDialog(int dialogId, QWidget* parent) : QDialog(parent), dialogId_(dialogId) {
    vexo::qt::SetControlId(this, dialogId);
}

QWidget* CLangDialog::GetDlgItem(int id) const {
    QObject* found = vexo::qt::FindByControlId(const_cast<CLangDialog*>(this), id);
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

/*
 * Shows a short text with an OK button, modal or modeless as the model says. The text lives in the
 * CMessageModel; the first showing and UpdateText copy it to the label, and OK copies it back.
 * MessageWindowFactory hands out plain pointers: such a window ends through OnOK, which tells the
 * owner first, or through Destroy.
 */
#include "zem/ui/qt/message_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/control_id.h"

namespace zem::qt {

CMessage::CMessage(QWidget* parent) : CLangDialog(kMessageDialogId, parent) {
    // Caption and frame, no system menu and so no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("ZEM - Message"));
    setFixedSize(DialogUnits(0, 0, 419, 34).size());

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    vexo::qt::SetControlId(ok_, kMessageOkId);
    ok_->setGeometry(DialogUnits(361, 10, 48, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });

    text_ = new QLabel(QStringLiteral("Test Message"), this);
    vexo::qt::SetControlId(text_, kMessageTextId);
    text_->setGeometry(DialogUnits(18, 7, 307, 17));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setWordWrap(true);
}

bool CMessage::OnInitDialog() {
    const bool result = CLangDialog::OnInitDialog();
    // The base step translates the controls and may have replaced this text, so the model's text
    // is put in again.
    text_->setText(QString::fromStdString(model_.GetText()));
    if (model_.IsOkDisabled()) ok_->setEnabled(false);
    return result;
}

void CMessage::DoDataExchange(bool save) {
    if (save)
        model_.SetText(text_->text().toStdString().c_str());
    else
        text_->setText(QString::fromStdString(model_.GetText()));
}

void CMessage::UpdateText() {
    DoDataExchange(false);
    repaint();
}

void CMessage::Show() {
    if (!parentWidget())
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // The size taken here is that of the client area, without the window frame.
            QRect frame(QPoint(0, 0), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    show();
    raise();
    activateWindow();
    // Paints at once, so the text appears even if the caller keeps the event loop waiting.
    repaint();
}

// Requires a window made with new, and nothing may use it afterwards.
void CMessage::Destroy() { delete this; }

void CMessage::OnOK() {
    if (onOk_) {
        // Moved out first, so a nested OK does not call it twice. The code below still uses the
        // window, so the callback must not delete it.
        auto onOk = std::move(onOk_);
        onOk_ = nullptr;
        onOk();
    }
    UpdateData(true);
    if (model_.IsModal()) {
        done(QDialog::Accepted);
        return;
    }
    hide();
    deleteLater();
}

void CMessage::reject() {
    if (model_.IsModal()) QDialog::reject();
}

void CMessage::closeEvent(QCloseEvent* event) {
    if (model_.IsModal())
        CLangDialog::closeEvent(event);
    else
        event->ignore();
}

CMessageSlot::Factory MessageWindowFactory(QWidget* parent) {
    return [parent](std::function<void()> onOk) -> IMessageWindow* {
        auto* message = new CMessage(parent);
        message->SetOnOk(std::move(onOk));
        return message;
    };
}

}  // namespace zem::qt

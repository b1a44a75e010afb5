/*
 * Shows text lines in a modeless window and settles who ends it. CDebug keeps the lines in a
 * CDebugLines model beside the list widget, and AddLine and OnClear change both together.
 * CreateDebugWindow wraps the dialog in a handle that the caller owns, and new lines and languages
 * pass through it. Ok reaches OnOk, which calls the owner's callback if there is one and otherwise
 * closes the window itself.
 */
#include "zem/ui/qt/debug_dialog.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "platform/qt/control_id.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {

CDebug::CDebug(QWidget* parent) : CLangDialog(kDebugDialogId, parent) {
    setWindowTitle(QString::fromUtf8(kDebugCaption));
    resize(DialogUnits(0, 0, 450, 262).size());

    group_ = new QGroupBox(QString::fromUtf8(kDebugGroupText), this);
    vexo::qt::SetControlId(group_, kDebugGroupBoxId);
    group_->setGeometry(DialogUnits(7, 7, 436, 226));

    list_ = new QListWidget(this);
    vexo::qt::SetControlId(list_, kDebugListBoxId);
    list_->setGeometry(DialogUnits(14, 19, 422, 208));

    clear_ = new QPushButton(QString::fromUtf8(kDebugClearText), this);
    vexo::qt::SetControlId(clear_, kDebugClearButtonId);
    clear_->setGeometry(DialogUnits(334, 240, 50, 14));
    // Keeps this button from becoming the default when it gets the focus, so Enter stays with Ok.
    clear_->setAutoDefault(false);
    connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });

    ok_ = new QPushButton(QString::fromUtf8(kDebugOkText), this);
    vexo::qt::SetControlId(ok_, kDebugOkButtonId);
    ok_->setGeometry(DialogUnits(393, 240, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
}

void CDebug::AddLine(const std::string& text) {
    lines_.AddLine(text);
    list_->addItem(QString::fromStdString(text));
    list_->setCurrentRow(lines_.GetSelection());
}

void CDebug::OnClear() {
    lines_.OnClear();
    list_->clear();
}

void CDebug::OnOk() {
    UpdateData(true);
    if (onOk_) {
        // Moved out first, because the owner may delete the window during the call and the running
        // function must not die with its member. For the same reason nothing after the call
        // touches the window.
        auto onOk = std::move(onOk_);
        onOk_ = nullptr;
        onOk();  // the owner deletes the window
        return;
    }
    g_debugWindowOpen = false;
    hide();
    deleteLater();
}

namespace {

// The slot's hold on the dialog. The dialog goes with a deferred delete, so
// "Ok" can hand over from inside its own click handler.
class DebugWindowHandle final : public IDebugWindow {
public:
    explicit DebugWindowHandle(CDebug* dialog) : dialog_(dialog) {}
    ~DebugWindowHandle() override {
        if (dialog_) {
            dialog_->hide();
            dialog_->deleteLater();
        }
    }
    void AddLine(const std::string& text) override {
        if (dialog_) dialog_->AddLine(text);
    }
    void Retranslate(int textId) override {
        if (dialog_) TranslateWindow(dialog_, textId);
    }

private:
    // Turns null when the dialog is destroyed first, for instance with its parent; the handle's
    // calls then do nothing.
    QPointer<CDebug> dialog_;
};

}  // namespace

std::unique_ptr<IDebugWindow> CreateDebugWindow(QWidget* parent, std::function<void()> onOk) {
    auto* dialog = new CDebug(parent);
    dialog->SetOnOk(std::move(onOk));
    dialog->show();
    return std::make_unique<DebugWindowHandle>(dialog);
}

}  // namespace zem::qt

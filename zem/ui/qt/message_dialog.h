// The message window: one line of text and an OK button (dialog 113).
#pragma once

#include <functional>

#include "zem/ui/message_window.h"
#include "zem/ui/qt/lang_dialog.h"

class QLabel;
class QPushButton;

namespace zem::qt {

class CMessage : public CLangDialog, public IMessageWindow {
public:
    explicit CMessage(QWidget* parent = nullptr);

    void SetText(const char* text) { model_.SetText(text); }
    void SetTextById(int id, const char* replacement) { model_.SetTextById(id, replacement); }
    // Before the window is shown: the OK button starts disabled.
    void DisableOk() { model_.DisableOk(); }
    // Set by a caller that runs the window with exec(); OK then ends the
    // modal loop instead of deleting the window.
    void SetModal(bool modal) { model_.SetModal(modal); }
    // Called from OK before the window goes (the owner forgets it there).
    void SetOnOk(std::function<void()> onOk) { onOk_ = std::move(onOk); }

    QLabel* TextControl() const { return text_; }
    QPushButton* OkButton() const { return ok_; }

    // IMessageWindow
    CMessageModel& Model() override { return model_; }
    void UpdateText() override;
    void Show() override;
    void Destroy() override;

    virtual void OnOK();

    // OK is the only way out of a modeless window: Escape and the window
    // manager's close do nothing (modal windows end on Escape).
    void accept() override { OnOK(); }
    void reject() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CMessageModel model_;
    std::function<void()> onOk_;
    QLabel* text_;
    QPushButton* ok_;
};

// Factory of the main view's message slot: modeless windows without parent
// (or with the given one).
CMessageSlot::Factory MessageWindowFactory(QWidget* parent = nullptr);

}  // namespace zem::qt

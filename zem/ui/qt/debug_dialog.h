// The "Debug - Information" window (dialog 102): a list of text lines with
// "Clear" and "Ok".
#pragma once

#include <functional>
#include <memory>

#include "zem/base/debug_window.h"
#include "zem/ui/qt/lang_dialog.h"

class QGroupBox;
class QListWidget;
class QPushButton;

namespace zem::qt {

class CDebug : public CLangDialog, public IDebugWindow {
public:
    explicit CDebug(QWidget* parent = nullptr);

    // Appends the line and selects the last line.
    void AddLine(const std::string& text) override;
    virtual void OnClear();
    // Takes the dialog data and hands over to the owner, which deletes the
    // window; without an owner the window clears the open flag and goes itself.
    virtual void OnOk();
    void SetOnOk(std::function<void()> onOk) { onOk_ = std::move(onOk); }

    const CDebugLines& Lines() const { return lines_; }
    QListWidget* List() const { return list_; }

    void accept() override { OnOk(); }

private:
    CDebugLines lines_;
    std::function<void()> onOk_;
    QGroupBox* group_;
    QListWidget* list_;
    QPushButton* clear_;
    QPushButton* ok_;
};

// For CDebugWindowSlot: creates and shows a modeless CDebug child of the
// parent; its "Ok" calls `onOk` (the slot's OnOk). Deleting the returned
// window closes the dialog.
std::unique_ptr<IDebugWindow> CreateDebugWindow(QWidget* parent, std::function<void()> onOk);

}  // namespace zem::qt

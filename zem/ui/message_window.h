// The message window's rules without a screen: its text (plain or a language
// text with "$$$" filled in), the disable-OK and modal members, and the main
// view's hold on its one modeless message window.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zem {

constexpr int kMessageDialogId = 113;
constexpr int kMessageTextId = 1198;
constexpr int kMessageOkId = 1;

class CLanguageStore;

// State of one message window.
class CMessageModel {
public:
    explicit CMessageModel(CLanguageStore* store = nullptr);

    void SetText(const char* text) { text_ = text ? text : ""; }
    // The language text of the id with every "$$$" replaced by the replacement
    // when one is given; an unknown id gives an empty text.
    void SetTextById(int id, const char* replacement);
    const std::string& GetText() const { return text_; }

    void DisableOk() { disableOk_ = true; }
    bool IsOkDisabled() const { return disableOk_; }
    void SetModal(bool modal) { modal_ = modal; }
    bool IsModal() const { return modal_; }

private:
    CLanguageStore* store_;
    bool disableOk_ = false;
    bool modal_ = false;
    std::string text_;
};

// What the view needs of a modeless message window.
class IMessageWindow {
public:
    virtual ~IMessageWindow() = default;
    virtual CMessageModel& Model() = 0;
    // Puts the stored text into the text control and redraws at once.
    virtual void UpdateText() = 0;
    // Creates the window (the model's text in place) and shows it.
    virtual void Show() = 0;
    // Closes and deletes the window (the owner's way out).
    virtual void Destroy() = 0;
};

// The main view's one modeless message window: created on the first message,
// reused (text replaced) while it exists, forgotten when its OK is pressed.
class CMessageSlot {
public:
    // Makes a window that calls `onOk` from its OK handler before it deletes
    // itself.
    using Factory = std::function<IMessageWindow*(std::function<void()> onOk)>;
    explicit CMessageSlot(Factory factory);
    // Deletes a window that is still open.
    ~CMessageSlot();
    CMessageSlot(const CMessageSlot&) = delete;
    CMessageSlot& operator=(const CMessageSlot&) = delete;

    void ShowMessage(int textId);
    void ShowMessageText(const char* text);
    // Deletes the window when one is open (the owner's close at shutdown).
    void Close();
    // The view's mark: a message window exists.
    bool HasWindow() const { return window_ != nullptr; }
    IMessageWindow* GetWindow() const { return window_; }

private:
    // Null when the window cannot be made.
    IMessageWindow* Prepare(bool* created);

    Factory factory_;
    IMessageWindow* window_ = nullptr;
    // Lets a window outlive the slot without calling back into it.
    std::shared_ptr<CMessageSlot*> self_;
};

}  // namespace zem

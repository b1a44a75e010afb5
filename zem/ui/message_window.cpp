/*
 * Holds a message window's text and manages one modeless window that successive messages share.
 * Each message obtains the window, stores the text in its model, then shows a new window or
 * refreshes the existing one.
 */
#include "zem/ui/message_window.h"

#include <memory>

#include "zem/ui/language_store.h"

namespace zem {

CMessageModel::CMessageModel(CLanguageStore* store) : store_(store ? store : &g_languageStore) {}

// A null replacement leaves "$$$" in the text, while an empty string removes it.
void CMessageModel::SetTextById(int id, const char* replacement) {
    std::string text = store_->GetText(id);
    if (replacement) text = ReplaceAllOccurrences(text, "$$$", replacement);
    text_ = text;
}

CMessageSlot::CMessageSlot(Factory factory)
    : factory_(std::move(factory)), self_(std::make_shared<CMessageSlot*>(this)) {}

// The shared cell is cleared first, so an OK callback arriving during or after the close finds no
// slot to write to.
CMessageSlot::~CMessageSlot() {
    *self_ = nullptr;
    Close();
}

void CMessageSlot::Close() {
    if (IMessageWindow* window = window_) {
        // Forgotten before it is destroyed, so a nested call to Close finds nothing to destroy a
        // second time.
        window_ = nullptr;
        window->Destroy();
    }
}

IMessageWindow* CMessageSlot::Prepare(bool* created) {
    *created = false;
    if (window_ || !factory_) return window_;
    // The callback holds the cell weakly and reads the slot through it, instead of capturing a
    // slot pointer that could dangle.
    std::weak_ptr<CMessageSlot*> weak = self_;
    IMessageWindow* window = factory_([weak] {
        if (auto self = weak.lock())
            if (*self) (*self)->window_ = nullptr;
    });
    window_ = window;
    *created = window != nullptr;
    return window_;
}

void CMessageSlot::ShowMessage(int textId) {
    bool created = false;
    IMessageWindow* window = Prepare(&created);
    if (!window) return;
    window->Model().SetTextById(textId, nullptr);
    if (created)
        window->Show();
    else
        window->UpdateText();
}

void CMessageSlot::ShowMessageText(const char* text) {
    bool created = false;
    IMessageWindow* window = Prepare(&created);
    if (!window) return;
    window->Model().SetText(text);
    if (created)
        window->Show();
    else
        window->UpdateText();
}

}  // namespace zem

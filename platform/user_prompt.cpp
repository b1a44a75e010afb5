/*
 * Keeps one program-wide prompt pointer, swapped atomically, which starts at a built-in prompt
 * that needs no user.
 */
#include "platform/user_prompt.h"

#include <atomic>

#include "platform/debug_sink.h"

namespace vexo {

namespace {

// Without a window system: log the message and take the first button.
class DefaultPrompt final : public IUserPrompt {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        DebugOutput("[message] " + caption + ": " + text);
        // The low four bits select the button set: MB_YESNO | MB_ICONQUESTION is 0x24, which masks
        // to 4 and answers IDYES.
        switch (flags & 0xF) {
            case MB_OKCANCEL:
                return IDOK;
            case MB_ABORTRETRYIGNORE:
                return IDABORT;
            case MB_YESNOCANCEL:
            case MB_YESNO:
                return IDYES;
            case MB_RETRYCANCEL:
                return IDRETRY;
            default:
                return IDOK;
        }
    }
};

DefaultPrompt g_default;
std::atomic<IUserPrompt*> g_prompt{&g_default};

}  // namespace

IUserPrompt& UserPrompt() { return *g_prompt.load(); }
// The pointer is not owned, so a prompt must outlive its time here.
void SetUserPrompt(IUserPrompt* prompt) { g_prompt.store(prompt ? prompt : &g_default); }

}  // namespace vexo

// A page's button or Show action: a press exception ends it in an error box
// with its text; what was read before it stays shown.
#pragma once

#include <exception>

#include "platform/user_prompt.h"

namespace vek {

template <class Fn>
bool RunPageAction(vexo::IUserPrompt* prompt, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        vexo::IUserPrompt& p = prompt ? *prompt : vexo::UserPrompt();
        p.MessageBox(e.what(), "vekStation", vexo::MB_OK | vexo::MB_ICONERROR);
        return false;
    }
}

}  // namespace vek

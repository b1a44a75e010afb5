/*
 * Both fakes record the call first and then take the next answer off the front of a queue; an
 * empty queue gives the fallback or an empty path.
 */
#include "tests/support/scripted_prompt.h"

namespace vexo::test {

int ScriptedPrompt::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    shown_.push_back({text, caption, flags});
    if (answers_.empty()) return fallback_;
    int a = answers_.front();
    answers_.pop_front();
    return a;
}

std::string ScriptedFileChooser::Next(const std::string& title) {
    titles.push_back(title);
    if (answers.empty()) return {};
    std::string a = answers.front();
    answers.pop_front();
    return a;
}

}  // namespace vexo::test

// Message-box fake: answers from a script and records every box shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/user_prompt.h"

namespace vexo::test {

class ScriptedPrompt final : public IUserPrompt {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned flags;
    };

    // Answers are used in order; when they run out, `fallback` is returned.
    explicit ScriptedPrompt(std::vector<int> answers = {}, int fallback = IDOK)
        : answers_(answers.begin(), answers.end()), fallback_(fallback) {}

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;

    void Answer(int id) { answers_.push_back(id); }
    const std::vector<Shown>& shown() const { return shown_; }
    size_t count() const { return shown_.size(); }
    const Shown& last() const { return shown_.back(); }

private:
    std::deque<int> answers_;
    int fallback_;
    std::vector<Shown> shown_;
};

// Installs a prompt as the program-wide one for a scope.
class ScopedPrompt {
public:
    explicit ScopedPrompt(IUserPrompt& p) { SetUserPrompt(&p); }
    ~ScopedPrompt() { SetUserPrompt(nullptr); }
};

class ScriptedFileChooser final : public IFileChooser {
public:
    std::deque<std::string> answers;  // "" = cancel
    std::vector<std::string> titles;
    std::string ChooseOpenFile(const std::string& title, const std::string&,
                               const std::vector<FileFilter>&) override {
        return Next(title);
    }
    std::string ChooseSaveFile(const std::string& title, const std::string&,
                               const std::vector<FileFilter>&) override {
        return Next(title);
    }
    std::string ChooseFolder(const std::string& title, const std::string&) override { return Next(title); }

private:
    std::string Next(const std::string& title);
};

}  // namespace vexo::test

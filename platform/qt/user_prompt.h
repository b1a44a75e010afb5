// Message boxes and file choosers of the programs (QMessageBox, QFileDialog).
#pragma once

#include <QMessageBox>
#include <QString>
#include <string>
#include <vector>

#include "platform/user_prompt.h"

namespace vexo::qt {

// How a MessageBox call looks: buttons in the Windows order, the default
// button, the button that Escape and the close box answer (NoButton: the box
// cannot be closed without a choice, as with Yes/No and Abort/Retry/Ignore).
struct MessageBoxLayout {
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    QMessageBox::StandardButton escapeButton = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool topmost = false;
};

MessageBoxLayout MessageBoxLayoutFor(unsigned flags);
// ID* answer for a clicked button; a button outside the set (box closed some
// other way) gives the escape answer, else the first button's.
int AnswerFor(QMessageBox::StandardButton clicked, const MessageBoxLayout& layout);

class QtUserPrompt final : public IUserPrompt {
public:
    // Modal to the application, with no owner window; callable from any thread.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
};

// "Name (*.a *.b);;..." for QFileDialog; "*.*" becomes "*". Empty list: "".
QString FileDialogFilter(const std::vector<FileFilter>& filters);

class QtFileChooser final : public IFileChooser {
public:
    std::string ChooseOpenFile(const std::string& title, const std::string& initialPath,
                               const std::vector<FileFilter>& filters) override;
    std::string ChooseSaveFile(const std::string& title, const std::string& initialPath,
                               const std::vector<FileFilter>& filters) override;
    std::string ChooseFolder(const std::string& title, const std::string& initialPath) override;
};

}  // namespace vexo::qt

// Modal message boxes and file choosers, behind interfaces so tests script them.
#pragma once

#include <string>
#include <vector>

namespace vexo {

// Button sets, icons and answers keep the Windows values callers compare.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_TASKMODAL = 0x2000,
    MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // Shows a modal message box; returns the ID* of the answer.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
};

struct FileFilter {
    std::string description;  // "Database files"
    std::string patterns;     // "*.db;*.mdb"
};

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // Empty result: cancelled.
    virtual std::string ChooseOpenFile(const std::string& title, const std::string& initialPath,
                                       const std::vector<FileFilter>& filters) = 0;
    virtual std::string ChooseSaveFile(const std::string& title, const std::string& initialPath,
                                       const std::vector<FileFilter>& filters) = 0;
    virtual std::string ChooseFolder(const std::string& title, const std::string& initialPath) = 0;
};

// The program-wide prompt (set by the program at start; a default that
// answers IDCANCEL/IDNO-free "first button" and writes to the debug sink).
IUserPrompt& UserPrompt();
void SetUserPrompt(IUserPrompt* prompt);  // null restores the default

}  // namespace vexo

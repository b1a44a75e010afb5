/*
 * Checks the translation between Windows message-box flags and Qt message boxes without opening a
 * window. Flags first become a layout of buttons, default, escape button and icon; the button that
 * was clicked is then turned back into a Windows id with the help of that same layout. A separate
 * part turns Windows-style file filters into the single string that Qt file dialogs take.
 */
#include "platform/qt/user_prompt.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

namespace vexo::qt {
namespace {

using B = QMessageBox::StandardButton;

// One flag word and the layout expected from it. Button order matters, because the default-button
// flags count positions in it.
struct LayoutCase {
    unsigned flags;
    std::vector<B> buttons;
    // MB_DEFBUTTON2 picks the second entry, so a Yes, No, Cancel set defaults to No; without such
    // a flag it is the first.
    B defaultButton;
    // Cancel where the set has one, Ok for a lone OK button, otherwise NoButton, as for Yes/No and
    // Abort/Retry/Ignore.
    B escapeButton;
    QMessageBox::Icon icon;
};

TEST(MessageBoxLayout, ButtonSetsIconsAndDefaults) {
    const LayoutCase cases[] = {
        {MB_OK, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::NoIcon},
        {MB_OKCANCEL | MB_ICONQUESTION,
         {QMessageBox::Ok, QMessageBox::Cancel},
         QMessageBox::Ok,
         QMessageBox::Cancel,
         QMessageBox::Question},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR,
         {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
         QMessageBox::Abort,
         QMessageBox::NoButton,
         QMessageBox::Critical},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
         QMessageBox::No,
         QMessageBox::Cancel,
         QMessageBox::Warning},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::No,
         QMessageBox::NoButton,
         QMessageBox::Question},
        {MB_RETRYCANCEL | MB_ICONINFORMATION | MB_TASKMODAL,
         {QMessageBox::Retry, QMessageBox::Cancel},
         QMessageBox::Retry,
         QMessageBox::Cancel,
         QMessageBox::Information},
        // MB_DEFBUTTON3 (0x200) on a two-button set falls back to the first button.
        {MB_YESNO | 0x200,
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::Yes,
         QMessageBox::NoButton,
         QMessageBox::NoIcon},
        {MB_YESNOCANCEL | 0x200,
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
         QMessageBox::Cancel,
         QMessageBox::Cancel,
         QMessageBox::NoIcon},
        // Sets this system has no buttons for show OK.
        {0x6 | MB_ICONHAND, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        const MessageBoxLayout l = MessageBoxLayoutFor(c.flags);
        EXPECT_EQ(l.buttons, c.buttons);
        EXPECT_EQ(l.defaultButton, c.defaultButton);
        EXPECT_EQ(l.escapeButton, c.escapeButton);
        EXPECT_EQ(l.icon, c.icon);
        // None of the table's flags includes MB_TOPMOST, and MB_TASKMODAL must not be mistaken for
        // it.
        EXPECT_FALSE(l.topmost);
    }
    EXPECT_TRUE(MessageBoxLayoutFor(MB_OK | MB_TOPMOST).topmost);
}

TEST(MessageBoxLayout, AnswersAreTheWindowsIds) {
    struct Case {
        unsigned flags;
        B clicked;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
        {MB_ABORTRETRYIGNORE, QMessageBox::Abort, IDABORT},
        {MB_ABORTRETRYIGNORE, QMessageBox::Retry, IDRETRY},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE},
        {MB_YESNOCANCEL, QMessageBox::Yes, IDYES},
        {MB_YESNOCANCEL, QMessageBox::No, IDNO},
        {MB_YESNOCANCEL, QMessageBox::Cancel, IDCANCEL},
        {MB_YESNO, QMessageBox::Yes, IDYES},
        {MB_YESNO, QMessageBox::No, IDNO},
        {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY},
        {MB_RETRYCANCEL, QMessageBox::Cancel, IDCANCEL},
        // Closed without a button of the set: the escape answer, else the first button.
        {MB_OK, QMessageBox::NoButton, IDOK},
        {MB_YESNOCANCEL, QMessageBox::NoButton, IDCANCEL},
        {MB_RETRYCANCEL, QMessageBox::Close, IDCANCEL},
        {MB_YESNO, QMessageBox::NoButton, IDYES},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ok, IDABORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flags 0x" << std::hex << c.flags << " button 0x" << int(c.clicked));
        // The answer depends on the layout too: with no button clicked, Yes/No/Cancel gives
        // IDCANCEL through its escape button, while Yes/No has none and gives IDYES, its first.
        EXPECT_EQ(AnswerFor(c.clicked, MessageBoxLayoutFor(c.flags)), c.answer);
    }
}

TEST(FileDialogFilter, MapsDescriptionsAndPatterns) {
    struct Case {
        std::vector<FileFilter> filters;
        const char* expected;
    };
    // Semicolons separate patterns, and blanks and empty pieces are dropped: " *.txt ; ;*.csv;"
    // becomes "*.txt *.csv". The pattern *.* and an empty one both become *, and an empty
    // description is replaced by its pattern.
    const Case cases[] = {
        {{}, ""},
        {{{"Database files", "*.db;*.mdb"}}, "Database files (*.db *.mdb)"},
        {{{"Database files", "*.db"}, {"All files", "*.*"}}, "Database files (*.db);;All files (*)"},
        {{{"Text", " *.txt ; ;*.csv;"}}, "Text (*.txt *.csv)"},
        {{{"", "*.ini"}, {"Anything", ""}}, "*.ini (*.ini);;Anything (*)"},
        {{{"Fichiers \xc3\xa9tat", "*.zem"}}, "Fichiers \xc3\xa9tat (*.zem)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileDialogFilter(c.filters), QString::fromUtf8(c.expected));
}

}  // namespace
}  // namespace vexo::qt

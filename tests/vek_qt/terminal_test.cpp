// The terminal window, offscreen, against a pseudo-terminal playing the
// press ("COM6"); the component's calls run through a pumped dispatcher and
// the timers on a virtual clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/device_simulator.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "vekstation/uTerminal.h"

namespace vek {
namespace {

using vexo::test::ToText;

// The form and the simulated device must use the same number, or they do not meet.
constexpr int kCom = 6;

// Binary, so that CR LF reaches the comparison unchanged. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The form is declared last because it holds on to the dispatcher, timers, prompt and file
// chooser. It is therefore built after them and destroyed before them.
class TerminalTest : public ::testing::Test {
protected:
    TerminalTest() { frm.SetPort(kCom); }

    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
        // A round runs the port's queued calls, then Qt's events, and then asks for the condition.
        // Between rounds it waits up to 5 ms for new calls; after 5 seconds without success the
        // result is a failure.
        return vexo::test::WaitUntil("the condition, the port's calls and Qt's events run",
                                     [&] {
                                         dispatcher.Pump();
                                         QApplication::processEvents();
                                         return done();
                                     },
                                     {.limit = std::chrono::seconds(5), .step = [&] {
                                          dispatcher.WaitForPending(std::chrono::milliseconds(5));
                                      }});
    }
    // Goes straight to the terminal's editor, so the test does not depend on which widget has the
    // focus.
    void Key(int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(frm.reTerminal, &press);
    }
    // The answer check, 100 ms after hiding.
    void AnswerCheck(bool open = true) {
        // Moves the virtual clock in two steps, 99 ms and 1 ms, to catch a check that comes too
        // early. The parameter says whether the port was open at all; after a failed opening it is
        // false.
        EXPECT_TRUE(timers.IsRunning(TfrmTerminal::kTimer1));
        clock.AdvanceMs(99);
        timers.Fire();
        EXPECT_EQ(frm.CommCtrl.Active(), open);  // closed only after the check
        clock.AdvanceMs(1);
        timers.Fire();
    }
    QString View() const { return frm.reTerminal->toPlainText(); }

    vexo::test::ScopedRegistry registry;
    vexo::VirtualClock clock;
    vexo::VirtualTimerHost timers{clock};
    vexo::PumpedDispatcher dispatcher;
    vexo::test::ScriptedPrompt prompt;
    vexo::test::ScriptedFileChooser files;
    vexo::test::PtyDevice device{kCom, std::make_unique<vexo::test::ByteSplitter>()};
    TfrmTerminal frm{dispatcher, timers, prompt, files};
};

TEST_F(TerminalTest, TalksToThePressWhileShown) {
    EXPECT_EQ(frm.windowTitle(), "Terminal");
    EXPECT_FALSE(frm.CommCtrl.Active());
    EXPECT_EQ(frm.CommCtrl.Baudrate(), 38400);
    EXPECT_FALSE(frm.tbScript->isVisibleTo(&frm));

    // Showing the form opens the port; until here it was closed, though its settings could already
    // be read.
    frm.show();
    EXPECT_TRUE(frm.CommCtrl.Active());
    EXPECT_TRUE(frm.Connected());
    Key(Qt::Key_A, "A");
    Key(Qt::Key_mu, QString::fromUtf8("\xC2\xB5"));  // goes out as Windows-1252
    // The second character leaves when the first one's "transmit queue empty" is handled.
    ASSERT_TRUE(PumpUntil([&] { return device.Received().size() >= 2; }));
    EXPECT_EQ(device.Received(), (vexo::test::Bytes{0x41, 0xB5}));
    EXPECT_EQ(View(), QString::fromUtf8("A\xC2\xB5"));  // local echo by the view itself

    // CR LF starts a new line, 0x80 is the euro sign in Windows-1252, the backspace removes the
    // "X", and the lone LF before "Z" leaves no trace. The last line is therefore "YZ".
    device.Send("\r\nok \x80\r\nX\bY\nZ");
    // The bytes may come in several portions, so the test waits for the last character before it
    // compares the whole text.
    ASSERT_TRUE(PumpUntil([&] { return View().endsWith("Z"); }));
    EXPECT_EQ(View(), QString::fromUtf8("A\xC2\xB5\nok \xE2\x82\xAC\nYZ"));
    EXPECT_EQ(frm.reTerminal->document()->blockCount(), 3);  // CR LF is one line break

    // ESC closes with OK; the ESC the press sees comes from hiding.
    Key(Qt::Key_Escape, "\x1b");
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    ASSERT_TRUE(device.WaitForBytes(3));
    // Exactly three bytes: the ESC key itself is not sent as well, otherwise there would be a
    // second 0x1B.
    EXPECT_EQ(ToText(device.Received()), "A\xB5\x1b");
    AnswerCheck();
    // The device has sent no ACK, so the check ends in the error box, and the port is closed.
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(prompt.last().text, "No Response from vek Device");
    EXPECT_EQ(prompt.last().flags, vexo::MB_OK | vexo::MB_ICONERROR);
    EXPECT_FALSE(frm.CommCtrl.Active());

    // Next showing: the press acknowledges; the ACK is not shown.
    device.ClearRecord();
    frm.show();
    EXPECT_FALSE(frm.Acknowledged());
    // 0x06 is the ASCII character ACK.
    device.Send("\x06");
    // The ACK has to be handled before the form is closed, as the answer check below must find it.
    ASSERT_TRUE(PumpUntil([&] { return frm.Acknowledged(); }));
    frm.FileExitItem->trigger();
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    ASSERT_TRUE(device.WaitForBytes(1));
    EXPECT_EQ(ToText(device.Received()), "\x1b");
    AnswerCheck();
    // Still the one box from the first closing: with the ACK received the check closes the port
    // silently.
    EXPECT_EQ(prompt.count(), 1u);
    EXPECT_FALSE(frm.CommCtrl.Active());
    EXPECT_TRUE(View().endsWith("YZ"));  // the text stays from one showing to the next
}

TEST_F(TerminalTest, PortThatCannotBeOpenedIsReported) {
    // Replaces the port set by the fixture with one that cannot be opened.
    frm.SetPort(0);
    frm.show();
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(prompt.last().text, "Cannot open port 'COM0'");
    EXPECT_FALSE(frm.Connected());
    Key(Qt::Key_B, "b");  // not connected: an editor like any other
    EXPECT_EQ(View(), "b");
    frm.hide();
    // The check runs although the port was not open, and finding no answer it raises the second
    // box.
    AnswerCheck(false);
    EXPECT_EQ(prompt.count(), 2u);
}

TEST_F(TerminalTest, SaveOpenAndPrint) {
    vexo::test::TempDir dir;
    frm.reTerminal->setPlainText("line one\nline two");
    // A new text has no name: "&Save" asks for one, and ".trf" is the default.
    files.answers = {dir.File("session")};
    frm.FileSaveItem->trigger();
    // The chosen name had no extension, so the default one was added.
    EXPECT_EQ(frm.FileName(), dir.File("session.trf"));
    // The editor's line breaks are written as CR LF; no break is added after the last line.
    EXPECT_EQ(ReadFile(dir.File("session.trf")), "line one\r\nline two");
    EXPECT_TRUE(prompt.shown().empty());
    frm.reTerminal->appendPlainText("three");
    frm.FileSaveItem->trigger();  // now without asking
    EXPECT_EQ(ReadFile(dir.File("session.trf")), "line one\r\nline two\r\nthree");
    // The single scripted answer was used up by the first save.
    EXPECT_TRUE(files.answers.empty());

    // An .rtf name holds plain text; old Windows-1252 text is read as such.
    {
        // The inner block closes the file, so that its content is written out before the form
        // reads it.
        std::ofstream out(dir.File("old.rtf"), std::ios::binary);
        out << "Kraft \xB5m\r\nzwei";
    }
    files.answers = {dir.File("old.rtf")};
    frm.FileOpenItem->trigger();
    // The byte 0xB5 becomes the micro sign, and CR LF one line break.
    EXPECT_EQ(View(), QString::fromUtf8("Kraft \xC2\xB5m\nzwei"));
    // Loading must not count as an edit, and the cursor belongs at the start of the text.
    EXPECT_FALSE(frm.reTerminal->document()->isModified());
    EXPECT_EQ(frm.reTerminal->textCursor().position(), 0);
    files.answers = {""};  // cancelled: nothing changes
    frm.FileOpenItem->trigger();
    EXPECT_EQ(frm.FileName(), dir.File("old.rtf"));

    // "&Print" to a PDF file, answering the print dialog with OK.
    const std::string pdf = dir.File("terminal.pdf");
    frm.reTerminal->setPlainText("first printed line\nsecond printed line");
    frm.Printer().setOutputFormat(QPrinter::PdfFormat);
    frm.Printer().setOutputFileName(QString::fromStdString(pdf));
    bool answered = false;
    // The trigger below does not return while the modal print dialog is open. This timer fires
    // inside the dialog's own event loop and closes it; without it the test would hang there.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            answered = true;
            dialog->done(QDialog::Accepted);
        }
    });
    frm.FilePrintItem->trigger();
    // Without an accepted dialog there is no PDF, and the checks that follow would have nothing to
    // read.
    ASSERT_TRUE(answered);
    if (const char* keep = std::getenv("VEK_KEEP_PNG"))
        std::system(("pdftoppm -png -r 50 -f 1 -l 1 '" + pdf + "' '" + keep + "/terminal_print'").c_str());
    const std::string txt = dir.File("terminal.txt");
    // Needs the pdftotext program on the machine. The text is compared through it, because the
    // bytes of a PDF need not hold the lines in readable form.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    const std::string printed = ReadFile(txt);
    // A search, not an exact comparison: the layout output may add blanks and line breaks around
    // the text.
    EXPECT_NE(printed.find("first printed line"), std::string::npos);
    EXPECT_NE(printed.find("second printed line"), std::string::npos);
}

TEST_F(TerminalTest, ScriptPaneAndReset) {
    frm.show();
    frm.reTerminal->setPlainText("ready\nvek> ");
    frm.ScriptOn->trigger();
    EXPECT_TRUE(frm.ScriptOn->isChecked());
    EXPECT_TRUE(frm.reScript->isVisible());
    EXPECT_TRUE(frm.tbScript->isVisible());
    frm.reScript->setPlainText("first\nsecond");
    // New script text alone does not allow a run; the reset below enables the buttons and marks
    // the first line.
    EXPECT_FALSE(frm.tbScriptRun->isEnabled());
    frm.tbScriptReset->trigger();
    EXPECT_TRUE(frm.tbScriptSingleStep->isEnabled());
    EXPECT_TRUE(frm.tbScriptRun->isEnabled());
    const QTextBlock first = frm.reScript->document()->firstBlock();
    // The first fragment of a line carries the format of its first characters. Both lines have
    // text, so both have a fragment. Blue marks the line at which the script stands after the
    // reset.
    EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(first.next().begin().fragment().charFormat().foreground().color(), QColor(Qt::black));

    QTemporaryDir dir;
    ASSERT_TRUE(frm.grab().save(dir.filePath("terminal.png")));
    if (const char* keep = std::getenv("VEK_KEEP_PNG")) frm.grab().save(QString(keep) + "/terminal.png");

    // The same action again takes the tick away and hides both the pane and its tool bar.
    frm.ScriptOn->trigger();
    EXPECT_FALSE(frm.reScript->isVisible());
    EXPECT_FALSE(frm.tbScript->isVisible());
}

}  // namespace
}  // namespace vek

/*
 * Turns Windows-style message box and file chooser requests into Qt dialogs. The flags are first
 * decoded into a plain layout, the dialog is then built from it on the GUI thread, and the clicked
 * button is mapped back to a Windows ID. Decoding, answer mapping and filter building touch no
 * widget, so they also work without an application object. Without a QApplication a prompt logs
 * its text and answers with the first button, and a chooser returns an empty string.
 */
#include "platform/qt/user_prompt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "platform/debug_sink.h"
#include "platform/qt/gui_thread.h"

namespace vexo::qt {

namespace {

using Button = QMessageBox::StandardButton;

// A message box that ignores Escape and the close box when the button set
// has no answer for them.
class PromptBox final : public QMessageBox {
public:
    explicit PromptBox(bool closable) : closable_(closable) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The key event is accepted although nothing happens, so that it does not travel on to a
        // parent widget.
        if (!closable_ && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!closable_) {
            // Ignoring a close event tells Qt to keep the window open, so exec() goes on until a
            // button is clicked.
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }

private:
    bool closable_;
};

// Covers the buttons that MessageBoxLayoutFor can place in a set; another button, NoButton
// included, gives 0.
int IdForButton(Button b) {
    switch (b) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Abort:
            return IDABORT;
        case QMessageBox::Retry:
            return IDRETRY;
        case QMessageBox::Ignore:
            return IDIGNORE;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return 0;
    }
}

}  // namespace

// Decodes the flags by nibble: bits 0-3 choose the buttons, 4-7 the icon and 8-11 the default. For
// example 0x124 gives Yes and No from the 4, the question icon from the 0x20, and index 1, so No,
// as the default. Each case fills at least one button, which the calls to front() here and in the
// callers depend on.
MessageBoxLayout MessageBoxLayoutFor(unsigned flags) {
    MessageBoxLayout l;
    switch (flags & 0xF) {
        case MB_OKCANCEL:
            l.buttons = {QMessageBox::Ok, QMessageBox::Cancel};
            l.escapeButton = QMessageBox::Cancel;
            break;
        case MB_ABORTRETRYIGNORE:
            l.buttons = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
            l.escapeButton = QMessageBox::NoButton;
            break;
        case MB_YESNOCANCEL:
            l.buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
            l.escapeButton = QMessageBox::Cancel;
            break;
        case MB_YESNO:
            l.buttons = {QMessageBox::Yes, QMessageBox::No};
            l.escapeButton = QMessageBox::NoButton;
            break;
        case MB_RETRYCANCEL:
            l.buttons = {QMessageBox::Retry, QMessageBox::Cancel};
            l.escapeButton = QMessageBox::Cancel;
            break;
        default:  // MB_OK and sets this system does not use
            l.buttons = {QMessageBox::Ok};
            l.escapeButton = QMessageBox::Ok;
            break;
    }
    // MB_DEFBUTTON1..4 in bits 8-11; a default beyond the set falls back to the first.
    const size_t def = (flags >> 8) & 0xF;
    // The index is zero-based: a value of 2 with OK and Cancel is not below the size of 2, so OK
    // becomes the default.
    l.defaultButton = def < l.buttons.size() ? l.buttons[def] : l.buttons.front();
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            l.icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            l.icon = QMessageBox::Question;
            break;
        case MB_ICONWARNING:
            l.icon = QMessageBox::Warning;
            break;
        case MB_ICONINFORMATION:
            l.icon = QMessageBox::Information;
            break;
        default:
            l.icon = QMessageBox::NoIcon;
            break;
    }
    l.topmost = (flags & MB_TOPMOST) != 0;
    return l;
}

int AnswerFor(Button clicked, const MessageBoxLayout& layout) {
    // Membership is tested first because a box can end with NoButton or a button that was not
    // offered, and IdForButton would turn NoButton into 0, which is no valid answer.
    if (std::find(layout.buttons.begin(), layout.buttons.end(), clicked) != layout.buttons.end())
        return IdForButton(clicked);
    if (layout.escapeButton != QMessageBox::NoButton) return IdForButton(layout.escapeButton);
    return IdForButton(layout.buttons.front());
}

// Blocks until the box is answered.
int QtUserPrompt::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    const MessageBoxLayout layout = MessageBoxLayoutFor(flags);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No widgets without the application object: log and take the first button.
        DebugOutput("[message] " + caption + ": " + text);
        // This is the first button of the set, not the default one: flags 0x124 give IDYES here
        // even though No is the default.
        return IdForButton(layout.buttons.front());
    }
    // The lambda borrows the arguments and the layout by reference, so it has to finish before
    // this function returns.
    return RunOnGuiThread([&] {
        PromptBox box(layout.escapeButton != QMessageBox::NoButton);
        box.setWindowTitle(QString::fromStdString(caption));
        box.setText(QString::fromStdString(text));
        // Plain text keeps Qt from guessing the format and rendering a message that contains tags
        // as rich text.
        box.setTextFormat(Qt::PlainText);
        box.setIcon(layout.icon);
        box.setWindowModality(Qt::ApplicationModal);
        // Window flags are changed before exec() because Qt hides a visible widget when its flags
        // change.
        if (layout.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        for (Button b : layout.buttons) box.addButton(b);
        box.setDefaultButton(layout.defaultButton);
        // An escape button is set only where the layout has one; for the other sets PromptBox
        // itself holds off Escape and the close box.
        if (layout.escapeButton != QMessageBox::NoButton) box.setEscapeButton(layout.escapeButton);
        box.exec();
        return AnswerFor(box.standardButton(box.clickedButton()), layout);
    });
}

// Converts semicolon-separated patterns to Qt's space-separated form. A description "Text" with
// the patterns "*.txt; *.*" becomes "Text (*.txt *)".
QString FileDialogFilter(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const QString& p : QString::fromStdString(f.patterns).split(';', Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            // A blank between two semicolons survives SkipEmptyParts and is only found empty after
            // trimming.
            if (t.isEmpty()) continue;
            patterns << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
        }
        // A filter without patterns matches everything, since empty parentheses would leave Qt
        // nothing to match.
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        const QString joined = patterns.join(' ');
        QString name = QString::fromStdString(f.description).trimmed();
        // Without a description the patterns serve as the name, so "*.a;*.b" gives "*.a *.b (*.a
        // *.b)".
        if (name.isEmpty()) name = joined;
        parts << name + QStringLiteral(" (") + joined + QStringLiteral(")");
    }
    return parts.join(QStringLiteral(";;"));
}

namespace {

// Tests for QApplication rather than QCoreApplication, because a console or QtGui-only application
// object cannot carry widgets.
bool HaveWidgets(const std::string& title) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    DebugOutput("[file chooser] no application object: " + title);
    return false;
}

}  // namespace

std::string QtFileChooser::ChooseOpenFile(const std::string& title, const std::string& initialPath,
                                          const std::vector<FileFilter>& filters) {
    if (!HaveWidgets(title)) return {};
    // A cancelled dialog gives an empty string, so callers cannot tell it from a missing
    // application object. The save and folder choosers answer the same way.
    return RunOnGuiThread([&] {
        return QFileDialog::getOpenFileName(nullptr, QString::fromStdString(title),
                                            QString::fromStdString(initialPath), FileDialogFilter(filters))
            .toStdString();
    });
}

std::string QtFileChooser::ChooseSaveFile(const std::string& title, const std::string& initialPath,
                                          const std::vector<FileFilter>& filters) {
    if (!HaveWidgets(title)) return {};
    return RunOnGuiThread([&] {
        return QFileDialog::getSaveFileName(nullptr, QString::fromStdString(title),
                                            QString::fromStdString(initialPath), FileDialogFilter(filters))
            .toStdString();
    });
}

std::string QtFileChooser::ChooseFolder(const std::string& title, const std::string& initialPath) {
    if (!HaveWidgets(title)) return {};
    return RunOnGuiThread([&] {
        return QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title),
                                                 QString::fromStdString(initialPath))
            .toStdString();
    });
}

}  // namespace vexo::qt

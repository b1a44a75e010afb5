/*
 * Runs a terminal dialog on a serial port, with file, print and script panels around the text
 * view. Showing the dialog opens the port; typed keys pass through the event filter to the port,
 * and received chunks go through PrepareReceived into the view. Hiding sends an escape character
 * and leaves the port open for another 100 ms, so that the acknowledgement can arrive before
 * Timer1Timer closes it. The flags connected_ and acknowledged_ carry this state between the
 * handlers.
 */
#include "vekstation/uTerminal.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "platform/encoding.h"
#include "platform/timer_host.h"
#include "platform/user_prompt.h"
#include "platform/whole_file.h"
#include "vekstation/vek/TerminalText.h"

namespace vek {

namespace {

// Qt reads and writes no rich text files: the view is loaded and saved as
// plain text whatever the extension.
const std::vector<vexo::FileFilter> kViewFilters = {
    {"Rich text files", "*.rtf"}, {"Plain text files", "*.txt"}, {"All files", "*.*"}};
// 64 MiB (64 * 1,048,576 bytes), the size limit handed to ReadWholeFile when a file is opened.
constexpr uint64_t kMaxFileBytes = 64u << 20;

// The style hint matters when the named family is not installed: Qt then looks for a fixed-width
// substitute.
QFont PixelFont(const char* family, int pixels, bool fixed) {
    QFont font(family);
    font.setPixelSize(pixels);
    if (fixed) font.setStyleHint(QFont::Monospace);
    return font;
}

// A null hint leaves the action without a status tip, as for "On" in the script menu.
QAction* AddItem(QMenu* menu, const char* name, const char* text, const char* hint) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (hint) action->setStatusTip(hint);
    return action;
}

// The hint serves twice, as the action's text and as its tool tip.
QAction* AddButton(QToolBar* bar, const char* name, QStyle::StandardPixmap icon, const char* hint) {
    QAction* action = bar->addAction(bar->style()->standardIcon(icon), hint);
    action->setObjectName(name);
    action->setToolTip(hint);
    return action;
}

// The view's text with CR LF line ends.
std::string ViewText(const QPlainTextEdit& view) {
    std::string text = view.toPlainText().toStdString();
    std::string out;
    // The 64 extra bytes leave room for some added CRs; a text with more lines just makes the
    // string grow.
    out.reserve(text.size() + 64);
    for (char c : text) {
        // "a\nb" becomes "a\r\nb".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TfrmTerminal::TfrmTerminal(vexo::IUiDispatcher& dispatcher, vexo::ITimerHost& timers,
                           vexo::IUserPrompt& prompt, vexo::IFileChooser& files, QWidget* parent)
    : QDialog(parent), CommCtrl(dispatcher, timers, 1), timers_(timers), prompt_(prompt), files_(files) {
    setObjectName("frmTerminal");
    setWindowTitle("Terminal");
    setFont(PixelFont("Tahoma", 11, false));

    // The press's terminal line: 38400 8N1, DTR and RTS on, no flow control,
    // direct receive mode.
    CommCtrl.SetBaudrate(38400);
    CommCtrl.SetByteSize(8);
    CommCtrl.SetParity(TParity::ptNone);
    CommCtrl.SetStopBits(TStopBits::sbOne);
    CommCtrl.FlowCtrl().SetRxDtrControl(TDtrControl::dtrEnable);
    CommCtrl.FlowCtrl().SetRxRtsControl(TRtsControl::rtsEnable);
    CommCtrl.SetLineEnd("\r\n");
    CommCtrl.SetRxBuffer(8192);
    CommCtrl.SetTxBuffer(8192);
    CommCtrl.OnDataAvailable = [this](TPruComPort* sender) { CommCtrlDataAvailable(sender); };
    // Errors signalled this way are dropped. Failures to open or write arrive as EPruComPort
    // exceptions and are handled where the calls are made.
    CommCtrl.OnError = [](TPruComPort*, uint32_t) {};

    auto* menu = new QMenuBar(this);
    menu->setObjectName("MainMenu");
    QMenu* file = menu->addMenu("&File");
    FileNewItem = AddItem(file, "FileNewItem", "&New", "Create a new file");
    FileOpenItem = AddItem(file, "FileOpenItem", "&Open...", "Open an existing file");
    FileSaveItem = AddItem(file, "FileSaveItem", "&Save", "Save current file");
    FileSaveAsItem = AddItem(file, "FileSaveAsItem", "Save &As...", "Save current file under a new name");
    file->addSeparator();
    FilePrintItem = AddItem(file, "FilePrintItem", "&Print", "Print current file");
    FilePrintSetupItem = AddItem(file, "FilePrintSetupItem", "P&rint Setup...", "Change printer setup");
    file->addSeparator();
    FileExitItem = AddItem(file, "FileExitItem", "E&xit", "Exit this application");
    QMenu* script = menu->addMenu("Script");
    ScriptOn = AddItem(script, "ScriptOn", "On", nullptr);
    ScriptOn->setCheckable(true);
    QMenu* help = menu->addMenu("&Help");
    HelpAboutItem = AddItem(help, "HelpAboutItem", "&About...", "Show program information");

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    ToolButton1 = new QToolButton(ToolBar1);
    ToolButton1->setObjectName("ToolButton1");
    ToolButton1->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    ToolButton1->setToolTip("Clear Screen");
    ToolButton1->setFixedWidth(25);
    ToolBar1->addWidget(ToolButton1);

    reTerminal = new QPlainTextEdit(this);
    reTerminal->setObjectName("reTerminal");
    reTerminal->setFont(PixelFont("Courier New", 15, true));
    reTerminal->setLineWrapMode(QPlainTextEdit::NoWrap);
    reTerminal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reTerminal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The keys of the view are caught in eventFilter, which decides whether the view gets to see
    // them.
    reTerminal->installEventFilter(this);

    tbScript = new QToolBar(this);
    tbScript->setObjectName("tbScript");
    tbScript->setIconSize(QSize(16, 16));
    tbOpenFile = AddButton(tbScript, "tbOpenFile", QStyle::SP_DialogOpenButton, "Open Script File");
    tbSaveScriptfile =
        AddButton(tbScript, "tbSaveScriptfile", QStyle::SP_DialogSaveButton, "Save Script File");
    tbScript->addSeparator();
    tbScriptReset = AddButton(tbScript, "tbScriptReset", QStyle::SP_BrowserReload, "Reset Script");
    tbScriptSingleStep =
        AddButton(tbScript, "tbScriptSingleStep", QStyle::SP_MediaSkipForward, "Sdript Single Step");
    tbScriptRun = AddButton(tbScript, "tbScriptRun", QStyle::SP_MediaPlay, "Run Script");
    // Both stay disabled until tbScriptResetClick has set the current script line.
    tbScriptSingleStep->setEnabled(false);
    tbScriptRun->setEnabled(false);

    reScript = new QPlainTextEdit(this);
    reScript->setObjectName("reScript");
    reScript->setFont(PixelFont("Courier New", 15, true));
    reScript->setFixedHeight(134);
    reScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    StatusLine = new QStatusBar(this);
    StatusLine->setObjectName("StatusLine");
    StatusLine->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu);
    layout->addWidget(ToolBar1);
    layout->addWidget(reTerminal, 1);
    layout->addSpacing(1);
    layout->addWidget(tbScript);
    layout->addWidget(reScript);
    layout->addWidget(StatusLine);
    resize(798, 569);

    connect(FileNewItem, &QAction::triggered, this, &TfrmTerminal::FileNewItemClick);
    connect(FileOpenItem, &QAction::triggered, this, &TfrmTerminal::FileOpenItemClick);
    connect(FileSaveItem, &QAction::triggered, this, &TfrmTerminal::FileSaveItemClick);
    connect(FileSaveAsItem, &QAction::triggered, this, &TfrmTerminal::FileSaveAsItemClick);
    connect(FilePrintItem, &QAction::triggered, this, &TfrmTerminal::FilePrintItemClick);
    connect(FilePrintSetupItem, &QAction::triggered, this, &TfrmTerminal::FilePrintSetupItemClick);
    connect(FileExitItem, &QAction::triggered, this, &TfrmTerminal::FileExitItemClick);
    connect(ScriptOn, &QAction::triggered, this, &TfrmTerminal::ScriptOnClick);
    connect(tbScriptReset, &QAction::triggered, this, &TfrmTerminal::tbScriptResetClick);
    connect(ToolButton1, &QToolButton::clicked, this, &TfrmTerminal::ToolButton1Click);

    // FormCreate.
    SetConnected(false);
    // With local echo a typed key is sent and also left to the view; see the return value of
    // reTerminalKeyPress.
    localEcho_ = true;
    tbScript->hide();
    reScript->hide();
}

// The timer and the data callback both hold a pointer to this window, so they go before the port
// is closed. An exception must not leave a destructor, so a failing close is swallowed.
TfrmTerminal::~TfrmTerminal() {
    timers_.StopTimer(kTimer1);
    CommCtrl.OnDataAvailable = nullptr;
    try {
        CommCtrl.SetActive(false);
    } catch (...) {
    }
}

void TfrmTerminal::SetPort(int port) {
    port_ = port;
    CommCtrl.SetPort(port);
}

// Sets the flag before touching the port, so when SetActive throws, connected_ already has the new
// value and the caller has to correct it, as FormShow does. A port already in the wanted state is
// left alone.
void TfrmTerminal::SetConnected(bool connected) {
    connected_ = connected;
    if (CommCtrl.Active() != connected) CommCtrl.SetActive(connected);
}

// Spontaneous events come from the window system, for example when the window is restored after
// being minimised. They must not open the port again, and in hideEvent they must not end the
// session.
void TfrmTerminal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmTerminal::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TfrmTerminal::FormShow() {
    // A port that cannot be opened is reported; the window stays disconnected.
    try {
        SetConnected(true);
    } catch (const EPruComPort& e) {
        connected_ = false;
        ShowError(e.what());
    }
    // Each session waits for its own acknowledgement; one from an earlier session must not count.
    acknowledged_ = false;
}

// Sends the escape character and returns at once. The port stays open so that
// CommCtrlDataAvailable can still note the answer, and Timer1Timer closes it 100 ms later. A
// failed write is not reported here; the missing acknowledgement then leads to the timer's
// message.
void TfrmTerminal::FormHide() {
    if (CommCtrl.Active()) {
        try {
            CommCtrl.WriteString(std::string(1, kTerminalEsc));
        } catch (const EPruComPort&) {
        }
    }
    timers_.StartTimer(kTimer1, 100, [this] { Timer1Timer(); });
}

void TfrmTerminal::Timer1Timer() {
    // Stopped before the message box, which may stay open for longer than the 100 ms interval.
    timers_.StopTimer(kTimer1);
    if (!acknowledged_)
        prompt_.MessageBox("No Response from vek Device", "Error", vexo::MB_OK | vexo::MB_ICONERROR);
    SetConnected(false);
}

bool TfrmTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == reTerminal && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // While connected, Esc closes the dialog and is not sent from here: done hides the window,
        // and FormHide sends the escape character itself.
        if (key->key() == Qt::Key_Escape && connected_) {
            done(QDialog::Accepted);
            return true;
        }
        // Keys without text, such as the arrows, are not sent and just move the cursor in the
        // view.
        if (!key->text().isEmpty() && reTerminalKeyPress(key->text())) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// True when the key is swallowed.
bool TfrmTerminal::reTerminalKeyPress(const QString& text) {
    // Without a connection the key is left to the view, which then works as a plain editor.
    if (!connected_) return false;
    try {
        // The line carries Windows-1252: "é" is two bytes in UTF-8 (C3 A9) and goes out as the
        // single byte E9.
        CommCtrl.WriteString(vexo::Utf8ToCp1252(text.toStdString()));
    } catch (const EPruComPort& e) {
        ShowError(e.what());
        // Swallowed, so the view does not show a character that was not sent.
        return true;
    }
    return !localEcho_;
}

// Takes what the port has received and lets PrepareReceived turn it into an edit of the view. An
// acknowledgement only sets the flag that Timer1Timer checks; nothing of that chunk is displayed.
void TfrmTerminal::CommCtrlDataAvailable(TPruComPort* sender) {
    std::string chunk;
    sender->ReadString(chunk);
    const ReceivedEdit edit = PrepareReceived(chunk);
    if (edit.acknowledged) {
        acknowledged_ = true;
        return;
    }
    reTerminal->setFocus();
    // textCursor returns a copy, so the view's own cursor moves only with setTextCursor below.
    QTextCursor cursor = reTerminal->textCursor();
    // characterCount includes the closing paragraph mark. For "abc" it is 4, so end is 3 and the
    // selection from 2 to 3 covers "c", which insertText then replaces. An empty document gives
    // end 0 and has nothing to replace.
    const int end = reTerminal->document()->characterCount() - 1;
    if (edit.replaceLast && end > 0) {
        cursor.setPosition(end - 1);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    // The view shows each CR LF as one line break.
    QString insert = QString::fromStdString(edit.insert);
    insert.replace("\r\n", "\n");
    cursor.insertText(insert);
    reTerminal->setTextCursor(cursor);
    reTerminal->ensureCursorVisible();
}

void TfrmTerminal::ShowError(const std::string& text) {
    prompt_.MessageBox(text, "Error", vexo::MB_OK | vexo::MB_ICONERROR);
}

void TfrmTerminal::ToolButton1Click() { reTerminal->clear(); }

void TfrmTerminal::FileNewItemClick() { reTerminal->clear(); }

void TfrmTerminal::FileOpenItemClick() {
    const std::string name = files_.ChooseOpenFile("Open", fileName_, kViewFilters);
    // An empty name means that no file was chosen; text and file name stay as they are.
    if (name.empty()) return;
    fileName_ = name;
    std::string bytes;
    if (!vexo::ReadWholeFile(name, bytes, kMaxFileBytes)) {
        ShowError("Cannot open file \"" + name + "\".");
        return;
    }
    reTerminal->setPlainText(QString::fromStdString(vexo::ToUtf8(bytes)));
    reTerminal->document()->setModified(false);
    reTerminal->moveCursor(QTextCursor::Start);
}

void TfrmTerminal::FileSaveItemClick() {
    // A text never saved has no name yet: it is saved as a new file.
    if (fileName_.empty() || fileName_ == "Untitled") {
        FileSaveAsItemClick();
        return;
    }
    const std::string text = ViewText(*reTerminal);
    // The result is 0 on success, otherwise an error number that strerror can put into words. The
    // document counts as saved only in the first case.
    const int error =
        vexo::ReplaceFileContents(fileName_, [&](int fd) { return vexo::WriteAllBytes(fd, text); });
    if (error != 0) {
        ShowError("Cannot create file \"" + fileName_ + "\". " + std::strerror(error));
        return;
    }
    reTerminal->document()->setModified(false);
}

void TfrmTerminal::FileSaveAsItemClick() {
    std::string name = files_.ChooseSaveFile("Save As", fileName_, kViewFilters);
    if (name.empty()) return;
    // Looks for a dot only after the last slash, so dots in folder names do not count: in
    // "/data.d/log" the slash is at 7, the search starts at 8, and the name is found to have no
    // extension.
    const size_t slash = name.find_last_of('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".trf";
    fileName_ = name;
    // Cannot come back here in a loop, because fileName_ is no longer empty or "Untitled" by now.
    FileSaveItemClick();
}

// Uses the same printer_ as the setup dialog, so settings made there apply here and last as long
// as the window.
void TfrmTerminal::FilePrintItemClick() {
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    printer_.setDocName(QString::fromStdString(fileName_));
    reTerminal->print(&printer_);
}

void TfrmTerminal::FilePrintSetupItemClick() {
    QPageSetupDialog dialog(&printer_, this);
    dialog.exec();
}

// Hides the dialog, so the session ends through FormHide just as with Esc.
void TfrmTerminal::FileExitItemClick() { done(QDialog::Accepted); }

void TfrmTerminal::ScriptOnClick() {
    // The action has toggled its own check mark already.
    const bool on = ScriptOn->isChecked();
    reScript->setVisible(on);
    tbScript->setVisible(on);
}

void TfrmTerminal::tbScriptResetClick() {
    reScript->setFocus();
    scriptLine_ = 0;
    QTextCursor all(reScript->document());
    all.select(QTextCursor::Document);
    QTextCharFormat black;
    black.setForeground(Qt::black);
    all.mergeCharFormat(black);
    const QTextBlock first = reScript->document()->findBlockByNumber(scriptLine_);
    if (first.isValid()) {
        QTextCursor line(first);
        // The cursor starts at the beginning of the block; keeping the anchor there selects the
        // line up to its end.
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat blue;
        blue.setForeground(Qt::blue);
        line.mergeCharFormat(blue);
    }
    tbScriptSingleStep->setEnabled(true);
    tbScriptRun->setEnabled(true);
}

}  // namespace vek

/*
 * Builds the command page and keeps its widgets and the model in step. What the user types, picks
 * or sets goes into the model through signal handlers, and the model answers through OnChanged,
 * which runs ShowModel to redraw the edits, the result box and the mode buttons. ShowModel blocks
 * the edits' signals, so a redraw does not write back into the model. Show and Send run their
 * model calls inside RunPageAction with the page's prompt. The callback is hooked up last in the
 * constructor and cleared first in the destructor.
 */
#include "vekstation/VekCmdView.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "vekstation/PageAction.h"

namespace vek {

namespace {

QFont Courier(int points) {
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(points);
    return f;
}

// Keeps an edit's text in upper case as it is typed.
void UpperCase(QLineEdit* edit) {
    // textEdited comes from the user's edits and not from setText, so the setText below cannot
    // start this handler again. setText moves the cursor to the end, hence the saved position:
    // typing "b" into "A|C" gives "AbC" with the cursor at 2, and it is put back to 2 in "ABC".
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int at = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(at);
    });
}

}  // namespace

TVekCmdView::TVekCmdView(vexo::IUserPrompt* prompt, QWidget* parent) : QWidget(parent), prompt_(prompt) {
    setObjectName("fraVekCmd");
    setFixedSize(720, 457);
    auto* title = new QLabel("Vek Command", this);
    QFont bold("Tahoma");
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(8, 4, 200, 20);

    lbPredefinedCmds = new QListWidget(this);
    lbPredefinedCmds->setObjectName("lbPredefinedCmds");
    lbPredefinedCmds->setGeometry(8, 32, 200, 417);
    // Rows are added in the order of Predefined(), so a row number doubles as the index the model
    // works with.
    for (const TPredefinedCmd& c : model_.Predefined())
        lbPredefinedCmds->addItem(QString::fromStdString(c.Name));
    // Set before currentRowChanged is connected, so this first selection is not written back to
    // the model.
    lbPredefinedCmds->setCurrentRow(model_.Selected);
    Button1 = new QPushButton(">>", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(216, 32, 40, 25);

    auto label = [this](const char* text, int x, int y, int w = 100) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, w, 17);
    };
    label("Command", 268, 14);
    edCmd = new QLineEdit(this);
    edCmd->setObjectName("edCmd");
    edCmd->setMaxLength(TfraVekCmd::kCommandMaxLength);
    edCmd->setFont(Courier(13));
    edCmd->setGeometry(268, 32, 70, 28);
    edCmd->installEventFilter(this);
    UpperCase(edCmd);
    label("Parameter", 348, 14);
    edParameter = new QLineEdit(this);
    edParameter->setObjectName("edParameter");
    edParameter->setFont(Courier(10));
    edParameter->setGeometry(348, 32, 280, 28);
    UpperCase(edParameter);
    label("Result Size", 638, 14, 80);
    seResultSize = new QSpinBox(this);
    seResultSize->setObjectName("seResultSize");
    seResultSize->setRange(0, TfraVekCmd::kResultSizeMax);
    seResultSize->setGeometry(638, 32, 70, 28);
    btSend = new QPushButton("Send", this);
    btSend->setObjectName("btSend");
    btSend->setGeometry(633, 70, 75, 25);

    label("Result", 268, 82);
    memResult = new QPlainTextEdit(this);
    memResult->setObjectName("memResult");
    memResult->setReadOnly(true);
    memResult->setFont(Courier(10));
    memResult->setStyleSheet("QPlainTextEdit { background: #FFFBF0; }");
    memResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memResult->setGeometry(268, 100, 440, 320);
    // The display modes: the button's tag is the mode it sets.
    auto mode = [this](const char* text, const char* name, int x, uint8_t tag) {
        auto* rb = new QRadioButton(text, this);
        rb->setObjectName(name);
        rb->setGeometry(x, 428, 60, 20);
        // clicked follows a user's click but not setChecked, so ShowModel can set the buttons
        // without calling SetDisplayMode again.
        connect(rb, &QRadioButton::clicked, this, [this, tag] { model_.SetDisplayMode(tag); });
        return rb;
    };
    rbHex = mode("Hex", "rbHex", 268, kModeHex);
    rbDec = mode("Dec", "rbDec", 338, kModeDec);
    rbAscii = mode("Ascii", "rbAscii", 408, kModeAscii);

    connect(lbPredefinedCmds, &QListWidget::currentRowChanged, this,
            [this](int row) { model_.Selected = row; });
    connect(lbPredefinedCmds, &QListWidget::itemDoubleClicked, this, [this] { TakePredefinedCmd(); });
    connect(Button1, &QPushButton::clicked, this, [this] { TakePredefinedCmd(); });
    connect(btSend, &QPushButton::clicked, this, [this] { Send(); });
    connect(edCmd, &QLineEdit::textChanged, this, [this](const QString& t) { model_.Cmd = t.toStdString(); });
    connect(edParameter, &QLineEdit::textChanged, this,
            [this](const QString& t) { model_.Parameter = t.toStdString(); });
    connect(seResultSize, &QSpinBox::valueChanged, this, [this](int v) { model_.SetResultSize(v); });

    // Comes after all widgets are made, because ShowModel uses every edit and mode button without
    // a null check.
    model_.OnChanged = [this] { ShowModel(); };
    ShowModel();
}

// The model is destroyed only after this body has run; without the callback it can no longer call
// ShowModel on a page that is being taken down.
TVekCmdView::~TVekCmdView() { model_.OnChanged = nullptr; }

// Returning true eats the key press before the edit sees it. Keys that carry no text, such as the
// arrows, skip the loop and work as usual.
bool TVekCmdView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCmd && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        for (QChar c : text)
            if (!CommandKeyPasses(c.unicode())) return true;  // dropped
    }
    return QWidget::eventFilter(watched, event);
}

// Redraws after the action in any case, so the page does not depend on the model having called
// OnChanged.
void TVekCmdView::Show(TVekController* controller) {
    RunPageAction(prompt_, [&] { model_.Show(controller); });
    ShowModel();
}

void TVekCmdView::TakePredefinedCmd() { model_.TakePredefinedCmd(lbPredefinedCmds->currentRow()); }

// Copies the edits first, so the command goes out as displayed. Cmd and Parameter are set before
// SetResultSize: should that call fire OnChanged, ShowModel finds the texts equal and leaves the
// edits alone. The result box is refreshed only through OnChanged here.
void TVekCmdView::Send() {
    model_.Cmd = edCmd->text().toStdString();
    model_.Parameter = edParameter->text().toStdString();
    model_.SetResultSize(seResultSize->value());
    RunPageAction(prompt_, [&] { model_.Send(); });
}

void TVekCmdView::ShowModel() {
    const QSignalBlocker b1(edCmd), b2(edParameter), b3(seResultSize);
    // Equal text is not set again, since setText would throw the cursor to the end while the user
    // is typing.
    if (edCmd->text().toStdString() != model_.Cmd) edCmd->setText(QString::fromStdString(model_.Cmd));
    if (edParameter->text().toStdString() != model_.Parameter)
        edParameter->setText(QString::fromStdString(model_.Parameter));
    seResultSize->setValue(model_.ResultSize());
    // The three buttons share a parent and so exclude each other. Qt refuses to uncheck the
    // checked one directly; going from Hex to Ascii, Hex goes off when Ascii is checked in the
    // last line.
    rbDec->setChecked(model_.DisplayMode() == kModeDec);
    rbHex->setChecked(model_.DisplayMode() == kModeHex);
    rbAscii->setChecked(model_.DisplayMode() == kModeAscii);
    QStringList lines;
    for (const std::string& line : model_.Result) lines << QString::fromStdString(line);
    memResult->setPlainText(lines.join('\n'));
}

}  // namespace vek

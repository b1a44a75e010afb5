/*
 * Puts Qt widgets around three session models: choosing sessions to compare, saving a session and
 * editing its notes. Each constructor lays out the controls and connects the buttons, OnInitDialog
 * lets the model prepare itself and then copies its state to the widgets, and OnOK closes the
 * dialog only when the model agrees. The first view lends its tree and itself to the model, which
 * works on them directly; the other two exchange texts through DoDataExchange. A view keeps a
 * reference to its model, so the model must outlive it. The factories at the end check the model's
 * dynamic type before they build a view.
 */
#include "zem/app/qt/session_dialog_views.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "platform/qt/control_id.h"
#include "platform/qt/qpainter_canvas.h"
#include "platform/user_prompt.h"
#include "zem/app/qt/dialog_controls.h"
#include "zem/ui/qt/object_tree_view.h"

namespace zem::qt {
namespace {

// Model texts are taken as UTF-8, the encoding that fromStdString expects and toStdString gives
// back.
QString Q(const std::string& text) { return QString::fromStdString(text); }

QLabel* Static(QWidget* parent, int id, const char* text, const QRect& geometry) {
    return PlaceControl(new QLabel(text, parent), id, geometry);
}

}  // namespace

// ---- CSessionsView ----

CSessionsView::CSessionsView(CSessions& model, QWidget* parent)
    : CLangDialog(CSessions::kTemplateId, parent), model_(model) {
    setWindowTitle("Open Curves");
    setFixedSize(503, 298);
    UseDialogFont(this);

    PlaceControl(new QGroupBox("Sessions:", this), 1255, QRect(8, 6, 262, 252));
    tree_ = PlaceControl(new CObjectTreeView(this), CSessions::kTreeId, QRect(16, 26, 246, 222));
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_->setRootIsDecorated(true);
    Static(this, 1221, "Preview:", QRect(CSessions::kPreviewX, 28, 120, 16));
    Static(this, 1179, "Gain/Samplrate:", QRect(278, 196, 100, 16));
    gain_ = Static(this, CSessions::kGainId, "", QRect(368, 196, 128, 16));
    Static(this, 1196, "Max Force: ", QRect(278, 216, 100, 16));
    force_ = Static(this, CSessions::kForceId, "", QRect(368, 216, 128, 16));
    Static(this, 1154, "Creation Date: ", QRect(278, 236, 100, 16));
    date_ = Static(this, CSessions::kDateId, "", QRect(368, 236, 128, 16));

    QPushButton* ok = DialogButton(this, 1, "Ok", QRect(278, 266, 66, 24));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    delete_ = DialogButton(this, CSessions::kDeleteId, "Delete", QRect(352, 266, 66, 24));
    connect(delete_, &QPushButton::clicked, this, [this] {
        // Deleting can move the tree's current item, and Qt reports that at once through
        // currentItemChanged. The flag keeps that handler from calling OnSelectionChanged while
        // OnDelete is still at work; the texts are brought up to date once, afterwards.
        modelBusy_ = true;
        model_.OnDelete();
        modelBusy_ = false;
        ShowTexts();
        tree_->repaint();
    });
    QPushButton* cancel = DialogButton(this, 2, "Cancel", QRect(427, 266, 66, 24));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    // Selection changes made by the user go to the model first, because ShowTexts reads the
    // strings the model has prepared for the new item.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        if (modelBusy_) return;
        model_.OnSelectionChanged();
        ShowTexts();
    });
    // A double click ends the dialog just as the Ok button does, so the model can refuse it too.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });

    // The model gets plain pointers into this view. They are valid only as long as the view lives,
    // and the destructor takes them back.
    model_.m_tree = &tree_->Tree();
    model_.m_window = this;
}

CSessionsView::~CSessionsView() {
    // The preview may have been given another window since, so its pointer is cleared only if it
    // still names this view. The destructor body runs before Qt deletes the child widgets, so the
    // tree still exists while the model lets go of it.
    if (model_.m_preview.window == this) model_.m_preview.window = nullptr;
    model_.m_window = nullptr;
    model_.m_tree = nullptr;
}

bool CSessionsView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // Changes the model makes to the tree while it sets up must not come back as selections by the
    // user, hence the flag around the call. The button state and the texts are read after it, when
    // the model has settled them.
    modelBusy_ = true;
    model_.OnInitDialog();
    modelBusy_ = false;
    delete_->setEnabled(model_.m_deleteEnabled);
    ShowTexts();
    return true;
}

void CSessionsView::ShowTexts() {
    gain_->setText(Q(model_.m_gainText));
    force_->setText(Q(model_.m_forceText));
    date_->setText(Q(model_.m_dateText));
}

void CSessionsView::RepaintNow() {
    // repaint() paints before it returns, unlike update(), which waits for the event loop. It
    // leads straight into paintEvent, limited to the preview's rectangle.
    repaint(QRect(CSessions::kPreviewX, CSessions::kPreviewY, CSessions::kPreviewWidth,
                  CSessions::kPreviewHeight));
}

void CSessionsView::paintEvent(QPaintEvent* event) {
    {
        // The canvas lives only in this inner block, so it is gone before the base class paints:
        // Qt allows one active painter on a widget at a time. PaintSurface() returns the canvas
        // while OnPaint runs and null at other times.
        vexo::qt::QPainterCanvas surface(this);
        paintSurface_ = &surface;
        model_.OnPaint();
        paintSurface_ = nullptr;
    }
    CLangDialog::paintEvent(event);
}

void CSessionsView::OnOK() {
    // When the model refuses, the dialog simply stays open with its selection unchanged by the
    // view.
    if (model_.OnOK()) done(vexo::IDOK);
}

void CSessionsView::reject() {
    // Qt sends the Escape key and the close box through reject() as well, so the override makes
    // sure the model hears of every such cancel, not just of the button.
    model_.OnCancel();
    done(vexo::IDCANCEL);
}

// ---- CSaveSessionView ----

CSaveSessionView::CSaveSessionView(CSaveSession& model, QWidget* parent)
    : CLangDialog(CSaveSession::kTemplateId, parent), model_(model) {
    setWindowTitle("Save current session:");
    setFixedSize(DialogUnits(0, 0, 200, 100).size());
    UseDialogFont(this);

    question_ = Static(this, CSaveSession::kQuestionId, "Do you wish to save existing curves?",
                       DialogUnits(7, 4, 186, 28));
    question_->setWordWrap(true);
    question_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Static(this, 1239, "Save as:", DialogUnits(7, 40, 50, 8));
    name_ = PlaceControl(new QLineEdit(this), CSaveSession::kNameId, DialogUnits(60, 38, 133, 12));
    name_->setMaxLength(CSaveSession::kNameLimit);
    Static(this, 1822, "Test done by:", DialogUnits(7, 58, 52, 8));
    operator_ = PlaceControl(new QComboBox(this), CSaveSession::kOperatorId, DialogUnits(60, 56, 133, 12));
    operator_->setEditable(true);
    operator_->setInsertPolicy(QComboBox::NoInsert);  // the list is the OPERATORS rows, in their order

    ok_ = DialogButton(this, 1, "Ok", DialogUnits(40, 78, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    QPushButton* cancel = DialogButton(this, 2, "Cancel", DialogUnits(110, 78, 50, 14));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool CSaveSessionView::OnInitDialog() {
    // The model comes first here, unlike in the sessions view: the base class then loads the name
    // field from the model, which must already hold it.
    model_.OnInitDialog();
    CLangDialog::OnInitDialog();  // the name into 1254, then the texts
    if (!model_.m_question.empty()) question_->setText(Q(model_.m_question));
    operator_->clear();
    for (const std::string& name : model_.m_operatorNames) operator_->addItem(Q(name));
    // The order matters. Filling the list and choosing a row both change the edit text, and a
    // selection of -1 would leave it empty; setting the text last lets an operator who is not in
    // the list still show.
    operator_->setCurrentIndex(model_.m_operatorSelection);
    operator_->setEditText(Q(model_.m_operator));
    // When the model does not allow Ok, the fields are locked with it and Cancel is what remains.
    ok_->setEnabled(model_.m_okEnabled);
    name_->setEnabled(model_.m_okEnabled);
    operator_->setEnabled(model_.m_okEnabled);
    return true;
}

void CSaveSessionView::DoDataExchange(bool save) {
    if (save) {
        model_.m_name = name_->text().toStdString();
        model_.m_operator = operator_->currentText().toStdString();
    } else {
        // Only the name is loaded back. The operator is set once in OnInitDialog, so what the user
        // typed there survives a refused Ok.
        name_->setText(Q(model_.m_name));
    }
}

void CSaveSessionView::OnOK() {
    // The model checks its own members, so the fields have to be copied into it first.
    UpdateData(true);
    if (model_.OnOK()) {
        done(vexo::IDOK);
        return;
    }
    UpdateData(false);  // a proposed name shows
}

void CSaveSessionView::reject() {
    model_.OnCancel();
    done(vexo::IDCANCEL);
}

// ---- CSessionNotesView ----

CSessionNotesView::CSessionNotesView(CSESSIONNOTES& model, QWidget* parent)
    : CLangDialog(CSESSIONNOTES::kTemplateId, parent), model_(model) {
    setWindowTitle("Session Notes");
    setFixedSize(DialogUnits(0, 0, 220, 172).size());
    UseDialogFont(this);

    Static(this, 1207, "Notes:", DialogUnits(7, 7, 60, 8));
    notes_ = PlaceControl(new QPlainTextEdit(this), CSESSIONNOTES::kNotesId, DialogUnits(7, 17, 206, 100));
    notes_->setLineWrapMode(QPlainTextEdit::NoWrap);
    notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    notes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The edit's only drawing of its own: black text on yellow.
    const uint32_t rgb = CSESSIONNOTES::kNotesBackground;
    QPalette palette = notes_->palette();
    // The colours are set for each group, so that the field looks the same when the window loses
    // the focus or the control is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The constant holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; 0xFFFF00,
        // for example, would give 255, 255, 0.
        palette.setColor(group, QPalette::Base, QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    notes_->setPalette(palette);
    Static(this, 1130, "Author:", DialogUnits(7, 125, 40, 8));
    author_ = PlaceControl(new QLineEdit(this), CSESSIONNOTES::kAuthorId, DialogUnits(50, 123, 100, 12));
    author_->setMaxLength(CSESSIONNOTES::kAuthorLimit);
    Static(this, 1139, "Changed:", DialogUnits(7, 141, 40, 8));
    date_ = Static(this, CSESSIONNOTES::kDateId, "", DialogUnits(50, 141, 100, 8));

    ok_ = DialogButton(this, 1, "Ok", DialogUnits(50, 153, 50, 14));
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    QPushButton* cancel = DialogButton(this, 2, "Cancel", DialogUnits(120, 153, 50, 14));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool CSessionNotesView::OnInitDialog() {
    model_.OnInitDialog();
    CLangDialog::OnInitDialog();
    ok_->setEnabled(model_.m_okEnabled);
    // Read-only rather than disabled: the user can still scroll, select and copy the texts.
    notes_->setReadOnly(!model_.m_okEnabled);
    author_->setReadOnly(!model_.m_okEnabled);
    // Only the user's changes count from here on.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { OnNotesChanged(); });
    // textEdited does not fire on setText, so this field needs no signal blocking, while the
    // notes' textChanged fires on program changes too.
    connect(author_, &QLineEdit::textEdited, this, [this] { model_.OnTextChanged(); });
    return true;
}

void CSessionNotesView::DoDataExchange(bool save) {
    if (save) {
        model_.m_notes = notes_->toPlainText().toStdString();
        model_.m_author = author_->text().toStdString();
    } else {
        notes_->setPlainText(Q(model_.m_notes));
        author_->setText(Q(model_.m_author));
        // The date goes one way, from the model to the label; saving does not read it back.
        date_->setText(Q(model_.m_date));
    }
}

void CSessionNotesView::OnNotesChanged() {
    model_.OnTextChanged();
    const std::string text = notes_->toPlainText().toStdString();
    // The limit counts UTF-8 bytes, not characters: an umlaut takes two. A text of exactly
    // kNotesBytes is left alone.
    if (text.size() <= CSESSIONNOTES::kNotesBytes) return;
    // Without the blocker, setPlainText would raise textChanged and call this method again from
    // within itself.
    const QSignalBlocker blocker(notes_);
    notes_->setPlainText(Q(CSESSIONNOTES::ClipNotes(text)));
    // setPlainText puts the cursor at the start and drops the undo history; moving to the end lets
    // the user go on where the text was cut.
    notes_->moveCursor(QTextCursor::End);
}

void CSessionNotesView::OnOK() {
    UpdateData(true);
    if (model_.OnOK()) accept();
}

// ---- factories ----

std::unique_ptr<QDialog> MakeSessionsView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CSessions*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    return std::make_unique<CSessionsView>(*dialog, parent);
}

std::unique_ptr<QDialog> MakeSaveSessionView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CSaveSession*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    return std::make_unique<CSaveSessionView>(*dialog, parent);
}

std::unique_ptr<QDialog> MakeSessionNotesView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CSESSIONNOTES*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    return std::make_unique<CSessionNotesView>(*dialog, parent);
}

}  // namespace zem::qt

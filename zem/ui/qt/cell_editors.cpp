/*
 * Implements the widgets laid over a list cell while it is edited, and two radio-button dialogs of
 * the same look. An editor is a Qt widget and an ICellEditor in one object; CellEditorBase does
 * the placing, showing, hiding and focusing through a pointer to that same widget. Key events go
 * to the Qt base class first, and the keys that end an edit are then accepted so that they do not
 * travel on to the parent. The button and check-text editors wrap a single child control, record a
 * click in their own state and then hand the focus to the return window, if one is set.
 */
#include "zem/ui/qt/cell_editors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>

#include "platform/qt/control_id.h"
#include "zem/ui/qt/lang_dialog.h"
#include "zem/ui/qt/msg_hook_qt.h"

namespace zem::qt {
namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// Qt reports the keypad's Enter apart from Return, so both are tested.
bool IsEndKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

}  // namespace

// ---- shared ----

HookWindow CellEditorBase::Window() const { return HookId(widget_); }

void CellEditorBase::Place(const CellRect& rect) {
    // A rectangle turned inside out gives a negative side, which is limited to 0.
    widget_->setGeometry(rect.left, rect.top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
}

void CellEditorBase::Show() {
    widget_->show();
    // Sibling widgets in the same parent may lie higher in the stack and would cover the editor.
    widget_->raise();
}

void CellEditorBase::Hide() {
    // A focused widget that hides passes the focus on by Tab navigation; the
    // focus goes to the list instead (the viewport's scroll area).
    QWidget* focus = QApplication::focusWidget();
    // In the button and check-text editors the focus sits on the child control, hence the test for
    // descendants.
    if (focus && (focus == widget_ || widget_->isAncestorOf(focus))) {
        QWidget* viewport = widget_->parentWidget();
        // An editor's parent is the viewport, and the viewport's parent is the list. Without a
        // grandparent the viewport itself takes the focus; without a parent the focus is not moved
        // here.
        QWidget* list = viewport && viewport->parentWidget() ? viewport->parentWidget() : viewport;
        if (list) list->setFocus(Qt::OtherFocusReason);
    }
    // Hiding comes last: done earlier, Qt would already have passed the focus to another widget.
    widget_->hide();
}

void CellEditorBase::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

// ---- edit box ----

CCellEdit::CCellEdit(QWidget* parent) : QLineEdit(parent), CellEditorBase(this) {
    vexo::qt::SetControlId(this, kEditBoxId);
    setGeometry(0, 0, 100, 100);
    setFrame(false);
    // Qt shows a child along with its parent unless it was hidden explicitly, so this keeps the
    // box out of sight until Show.
    hide();
}

std::string CCellEdit::GetText() const { return text().toStdString(); }

void CCellEdit::SetText(const std::string& text) { setText(ToQ(text)); }

void CCellEdit::SetAlignment(int format) {
    const Qt::Alignment horizontal = format == LVCFMT_RIGHT
                                         ? Qt::AlignRight
                                         : (format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
    setAlignment(horizontal | Qt::AlignVCenter);
}

// Reads the format back from the widget; the vertical flag that SetAlignment adds is not looked
// at, and anything neither right nor centred counts as left.
int CCellEdit::GetAlignment() const {
    if (alignment() & Qt::AlignRight) return LVCFMT_RIGHT;
    if (alignment() & Qt::AlignHCenter) return LVCFMT_CENTER;
    return LVCFMT_LEFT;
}

void CCellEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    // Accepting has to follow the base call, because QLineEdit leaves Return and Escape ignored
    // and they would go to the parent.
    if (IsEndKey(event)) event->accept();
}

// ---- combo boxes ----

CCellCombo::CCellCombo(QWidget* parent, bool editable, int id, std::function<void()> onPick)
    : QComboBox(parent), CellEditorBase(this) {
    vexo::qt::SetControlId(this, id);
    setEditable(editable);
    // Without this, Return in an editable box would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setGeometry(0, 0, 100, 24);
    // Qt sends activated for a choice by the user, not for setCurrentIndex, so SetCurSel and
    // SetText do not run onPick.
    if (onPick) connect(this, &QComboBox::activated, this, [onPick](int) { onPick(); });
    hide();
}

std::string CCellCombo::GetText() const { return currentText().toStdString(); }

// An editable box takes any text. A drop-list can only select an entry: for a text it does not
// hold, findText gives -1, the selection is cleared and GetText then returns an empty string.
void CCellCombo::SetText(const std::string& text) {
    if (isEditable())
        setEditText(ToQ(text));
    else
        setCurrentIndex(findText(ToQ(text), Qt::MatchExactly));
}

// Returns the index of the new last entry. Qt makes the first entry added to an empty box the
// current one, so set the selection after filling.
int CCellCombo::AddString(const std::string& text) {
    addItem(ToQ(text));
    return count() - 1;
}

std::string CCellCombo::GetLBText(int index) const { return itemText(index).toStdString(); }

void CCellCombo::keyPressEvent(QKeyEvent* event) {
    QComboBox::keyPressEvent(event);
    if (IsEndKey(event)) event->accept();
}

// ---- dialog 239 ----

CDlgButton::CDlgButton(QWidget* parent) : QWidget(parent), CellEditorBase(this) {
    vexo::qt::SetControlId(this, kButtonDialogId);
    setAutoFillBackground(true);
    resize(DialogUnits(0, 0, 127, 12).size());
    button_ = new QPushButton(this);
    vexo::qt::SetControlId(button_, kButtonId);
    button_->setGeometry(DialogUnits(0, 0, 30, 14));
    // Within a QDialog, an auto-default button could be pressed by a Return meant for the edit.
    button_->setAutoDefault(false);
    // SetFocus on the editor thereby reaches the button.
    setFocusProxy(button_);
    connect(button_, &QPushButton::clicked, this, [this] { OnClicked(); });
    ready_ = true;
}

// The cell text is kept as the window title, which a child widget does not display; the button's
// caption is separate.
std::string CDlgButton::GetText() const { return windowTitle().toStdString(); }

void CDlgButton::SetText(const std::string& text) { setWindowTitle(ToQ(text)); }

void CDlgButton::SetButtonCaption(const std::string& caption) { button_->setText(ToQ(caption)); }

void CDlgButton::OnClicked() {
    // Set before the focus moves: the focus leaving the editor can end the edit synchronously, and
    // the press must be readable by then.
    pressed_ = 1;
    if (focusReturn_) focusReturn_->setFocus(Qt::OtherFocusReason);
}

// The size given at creation (its event comes when the dialog is first
// shown) leaves the control where the layout put it.
void CDlgButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->oldSize().isValid()) FillClientArea();
}

void CDlgButton::Place(const CellRect& rect) {
    CellEditorBase::Place(rect);
    // Qt holds back the resize event of a hidden widget until it is shown, and resizeEvent skips
    // the first one, so the button is fitted here.
    FillClientArea();
}

void CDlgButton::FillClientArea() {
    // Guards against a resize that arrives while the constructor has not finished setting up the
    // button.
    if (!ready_) return;
    button_->setGeometry(0, 0, width(), height());
    button_->repaint();
}

void CDlgButton::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
    // QWidget ignores the key, so keys other than Return, Enter and Escape go on to the parent.
    if (IsEndKey(event)) event->accept();
}

// ---- dialog 238 ----

CDlgCheckText::CDlgCheckText(QWidget* parent) : QWidget(parent), CellEditorBase(this) {
    vexo::qt::SetControlId(this, kCheckTextDialogId);
    setAutoFillBackground(true);  // covers the cell text
    resize(DialogUnits(0, 0, 127, 12).size());
    check_ = new QCheckBox(this);
    vexo::qt::SetControlId(check_, kCheckBoxId);
    check_->setGeometry(DialogUnits(0, 1, 16, 10));
    check_->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(check_);
    timer_.setSingleShot(true);
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(kCheckTimerId); });
    // clicked comes from the user's action and not from setChecked, so SetCheckValue does not run
    // OnClicked.
    connect(check_, &QCheckBox::clicked, this, [this] { OnClicked(); });
    // Needs check_ and the timer already set up; the box therefore starts out disabled until the
    // timer first fires.
    SetCheckValue(0);
    ready_ = true;
}

std::string CDlgCheckText::GetText() const { return windowTitle().toStdString(); }

void CDlgCheckText::SetText(const std::string& text) { setWindowTitle(ToQ(text)); }

// Only stores the texts; the box shows them at the next SetCheckValue or click, so set them before
// the value.
void CDlgCheckText::SetCaptions(const std::string& checked, const std::string& unchecked) {
    checked_ = ToQ(checked);
    unchecked_ = ToQ(unchecked);
}

void CDlgCheckText::ShowCaption() { check_->setText(state_ != 0 ? checked_ : unchecked_); }

void CDlgCheckText::SetCheckValue(int value) {
    // The value is kept as given: after SetCheckValue(2) the box is checked and GetCheckState
    // returns 2, until a click unchecks it and stores 0.
    state_ = value;
    check_->setChecked(value != 0);
    ShowCaption();
    check_->setEnabled(false);
    // A second call within the 10 ms restarts the wait.
    timer_.start();
}

void CDlgCheckText::OnTimer(int id) {
    if (id != kCheckTimerId) return;
    // Cancels a pending timeout when OnTimer is called directly.
    timer_.stop();
    check_->setEnabled(true);
}

void CDlgCheckText::OnClicked() {
    // The state and caption are updated before the focus moves, since that can end the edit at
    // once and the new state is what should be read.
    state_ = check_->isChecked() ? 1 : 0;
    ShowCaption();
    if (focusReturn_) focusReturn_->setFocus(Qt::OtherFocusReason);
}

// The size given at creation (its event comes when the dialog is first
// shown) leaves the control where the layout put it.
void CDlgCheckText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->oldSize().isValid()) FillClientArea();
}

void CDlgCheckText::Place(const CellRect& rect) {
    CellEditorBase::Place(rect);
    // Fits the check box at once, for the same reason as in CDlgButton::Place.
    FillClientArea();
}

void CDlgCheckText::FillClientArea() {
    if (!ready_) return;
    check_->setGeometry(0, 0, width(), height());
    check_->repaint();
}

void CDlgCheckText::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
    if (IsEndKey(event)) event->accept();
}

// ---- dialogs 235 and 236 ----

CRadioCellDialog::CRadioCellDialog(QWidget* parent, int dialogId, QSize units,
                                   std::initializer_list<RadioSpec> radios, bool returnToList)
    : QWidget(parent), returnToList_(returnToList) {
    vexo::qt::SetControlId(this, dialogId);
    setAutoFillBackground(true);
    resize(DialogUnits(0, 0, units.width(), units.height()).size());
    for (const RadioSpec& spec : radios) {
        auto* radio = new QRadioButton(QString::fromLatin1(spec.text), this);
        vexo::qt::SetControlId(radio, spec.id);
        radio->setGeometry(
            DialogUnits(spec.units.x(), spec.units.y(), spec.units.width(), spec.units.height()));
        // The position in this list is the radio index; the buttons themselves belong to the
        // dialog as their Qt parent.
        radios_.push_back(radio);
    }
    if (!radios_.empty()) setFocusProxy(radios_.front());
    UpdateData(true);
}

QRadioButton* CRadioCellDialog::Radio(int index) const {
    return index >= 0 && index < RadioCount() ? radios_[size_t(index)] : nullptr;
}

// SetRadioIndex changes only the stored number, so UpdateData(false) has to follow before the
// buttons show it.
void CRadioCellDialog::UpdateData(bool save) {
    if (save) {
        radio_ = -1;
        for (int i = 0; i < RadioCount(); ++i)
            if (radios_[size_t(i)]->isChecked()) radio_ = i;
        return;
    }
    // Auto-exclusive buttons keep one checked: the group is cleared without it first.
    for (QRadioButton* radio : radios_) radio->setAutoExclusive(false);
    // An index matching no button, such as -1, leaves them all unchecked; index 1 of three sets
    // off, on, off.
    for (int i = 0; i < RadioCount(); ++i) radios_[size_t(i)]->setChecked(i == radio_);
    for (QRadioButton* radio : radios_) radio->setAutoExclusive(true);
}

void CRadioCellDialog::keyPressEvent(QKeyEvent* event) {
    const bool ret = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With Ctrl held, or in a dialog built without returnToList, Return takes the path below and
    // is kept.
    if (ret && returnToList_ && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();  // on to the list
        return;
    }
    // Every other key stays with the dialog, Ctrl+Tab and Ctrl+Return among them.
    QWidget::keyPressEvent(event);
    event->accept();
}

CDlgColor::CDlgColor(QWidget* parent)
    : CRadioCellDialog(parent, kColorDialogId, {103, 12},
                       {{kFirstRadioId, "NOK", {0, 1, 30, 10}},
                        {kSecondRadioId, "OK", {35, 1, 29, 10}},
                        {kThirdRadioId, "NA", {73, 1, 25, 10}}},
                       false) {}

CDlgParameter::CDlgParameter(QWidget* parent)
    : CRadioCellDialog(parent, kParameterDialogId, {127, 12},
                       {{kFirstRadioId, "No", {0, 1, 53, 10}}, {kSecondRadioId, "Yes", {59, 1, 56, 10}}},
                       true) {}

}  // namespace zem::qt

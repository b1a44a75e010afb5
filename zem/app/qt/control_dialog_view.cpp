/*
 * Builds a dialog from a table of control specs and keeps its widgets in step with a model that
 * knows controls only by id. The constructor creates each widget by kind, records it by id and
 * connects its signals. Later handlers follow one cycle: Collect copies the widgets into the
 * model, the model's handler runs, and Show copies the model back. Both walk the same spec table
 * and cast each widget by its kind, so creation, Collect and Show must agree on the widget class
 * for a kind.
 */
#include "zem/app/qt/control_dialog_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "platform/qt/control_id.h"

namespace zem::qt {

namespace {

using S = ControlSpec;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The offsets leave 7 units between the buttons and 7 at the right edge. With width 200, OK spans
// 86 to 136 and Cancel 143 to 193.
void AddOkCancel(std::vector<ControlSpec>& controls, int width, int y) {
    controls.push_back({S::kOk, CControlDialog::kIdOk, "OK", width - 114, y, 50, 14});
    controls.push_back({S::kCancel, CControlDialog::kIdCancel, "Cancel", width - 57, y, 50, 14});
}

CControlDialogView::CControlDialogView(CControlDialog& model, const char* caption, int width, int height,
                                       const std::vector<ControlSpec>& controls, QWidget* parent)
    : CLangDialog(model.TemplateId(), parent), model_(model), controls_(controls) {
    setWindowTitle(QString::fromUtf8(caption));
    setFixedSize(DialogUnits(0, 0, width, height).size());
    setFont(DialogFont());  // the template's font, which the dialog units are measured in
    for (const ControlSpec& s : controls_) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(s.text);
        const int id = s.id;
        switch (s.kind) {
            case S::kLabel:
                w = new QLabel(text, this);
                break;
            case S::kPicture:
                w = new QLabel(this);
                break;
            case S::kStatic: {
                auto* label = new QLabel(this);
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                w = label;
                break;
            }
            case S::kEdit:
                w = new QLineEdit(this);
                break;
            case S::kDigits: {
                auto* edit = new QLineEdit(this);
                // The pattern also matches an empty text and sets no length limit, so the model
                // may receive an empty string or a very long number.
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
                w = edit;
                break;
            }
            case S::kList:
            case S::kEditList: {
                auto* box = new QComboBox(this);
                box->setEditable(s.kind == S::kEditList);
                // Only the fixed list reports a selection at once. A choice in an editable list
                // reaches the model with the next Collect.
                if (s.kind == S::kList)
                    connect(box, &QComboBox::currentIndexChanged, this, [this, id] { OnSelChange(id); });
                w = box;
                break;
            }
            case S::kCheck: {
                auto* check = new QCheckBox(text, this);
                // clicked comes from the user's action and not from setChecked, so Show can set
                // the box without starting this handler.
                connect(check, &QCheckBox::clicked, this, [this, id] { OnClicked(id); });
                w = check;
                break;
            }
            case S::kGroup:
                w = new QGroupBox(text, this);
                break;
            case S::kOk:
            case S::kCancel:
            case S::kButton: {
                auto* button = new QPushButton(text, this);
                button->setDefault(s.kind == S::kOk);
                // Push buttons in a QDialog are auto-default unless told otherwise, and Enter
                // would press whichever has the focus. Switching it off for the others keeps Enter
                // with OK.
                button->setAutoDefault(s.kind == S::kOk);
                if (s.kind == S::kOk)
                    connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
                else if (s.kind == S::kCancel)
                    connect(button, &QPushButton::clicked, this, [this] { OnCancel(); });
                else
                    connect(button, &QPushButton::clicked, this, [this, id] { OnClicked(id); });
                w = button;
                break;
            }
        }
        vexo::qt::SetControlId(w, s.id);
        // Controls with id 0 are not recorded. If a nonzero id occurs twice, the later control
        // replaces the earlier one in the map.
        if (s.id) items_[s.id] = w;
        w->setGeometry(DialogUnits(s.x, s.y, s.width, s.height));
        // A group box is a sibling of the controls inside its frame; lowering it keeps it from
        // covering those created before it.
        if (s.kind == S::kGroup) w->lower();
    }
}

QWidget* CControlDialogView::Item(int id) const {
    const auto it = items_.find(id);
    return it == items_.end() ? GetDlgItem(id) : it->second;
}

bool CControlDialogView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // The model sets its initial values before Show, which would otherwise display the state from
    // before initialisation.
    model_.OnInitDialog();
    Show();
    return true;
}

void CControlDialogView::Collect() {
    for (const ControlSpec& s : controls_) {
        QWidget* w = Item(s.id);
        if (!w) continue;
        switch (s.kind) {
            case S::kEdit:
            case S::kDigits:
                model_.SetText(s.id, static_cast<QLineEdit*>(w)->text().toStdString());
                break;
            case S::kEditList:
                model_.SetText(s.id, static_cast<QComboBox*>(w)->currentText().toStdString());
                break;
            case S::kList:
                // The index is -1 when nothing is selected, and it is passed on as it is.
                model_.SelectEntry(s.id, static_cast<QComboBox*>(w)->currentIndex());
                break;
            case S::kCheck:
                model_.SetChecked(s.id, static_cast<QCheckBox*>(w)->isChecked());
                break;
            default:
                break;
        }
    }
}

void CControlDialogView::Show() {
    // While this flag is set OnSelChange returns at once; otherwise a list changed here could
    // start Collect in the middle of the update and read half-filled controls back into the model.
    showing_ = true;
    for (const ControlSpec& s : controls_) {
        QWidget* w = Item(s.id);
        // Cancel is passed over, so the model's enabled and visible flags do not affect it.
        if (!w || s.kind == S::kCancel) continue;
        w->setEnabled(model_.IsEnabled(s.id));
        if (!model_.IsVisible(s.id)) w->hide();
        switch (s.kind) {
            case S::kLabel:
            case S::kStatic:
                if (model_.HasText(s.id)) static_cast<QLabel*>(w)->setText(Q(model_.Text(s.id)));
                break;
            case S::kEdit:
            case S::kDigits:
                if (model_.HasText(s.id)) static_cast<QLineEdit*>(w)->setText(Q(model_.Text(s.id)));
                break;
            case S::kList:
            case S::kEditList: {
                auto* box = static_cast<QComboBox*>(w);
                // Refilling moves the index several times. For a selection of 2 it can go to -1 on
                // clear, 0 on the first entry and then 2, and each step would emit
                // currentIndexChanged.
                const QSignalBlocker block(box);
                if (model_.HasCombo(s.id)) {
                    const ComboControl& combo = model_.Combo(s.id);
                    box->clear();
                    for (const std::string& entry : combo.entries) box->addItem(Q(entry));
                    box->setCurrentIndex(combo.selected);
                }
                // The typed text goes in after the index, because selecting an entry replaces the
                // edit text.
                if (s.kind == S::kEditList && model_.HasText(s.id)) box->setEditText(Q(model_.Text(s.id)));
                break;
            }
            case S::kCheck: {
                auto* check = static_cast<QCheckBox*>(w);
                check->setChecked(model_.IsChecked(s.id));
                if (model_.HasText(s.id)) check->setText(Q(model_.Text(s.id)));
                break;
            }
            default:
                break;
        }
    }
    showing_ = false;
}

void CControlDialogView::OnOK() {
    // Checked before Collect, so a disabled OK leaves the model's values as they were.
    if (!model_.IsEnabled(CControlDialog::kIdOk)) return;
    Collect();
    if (model_.OnOK()) {
        accept();
        return;
    }
    // The model refused: its state is shown again, then the control it names gets the focus. A
    // line edit is also selected whole, so that typing replaces the refused value.
    Show();
    if (QWidget* w = Item(model_.FocusControl())) {
        w->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    }
}

void CControlDialogView::OnCancel() {
    // No Collect here: what was typed since the last handler does not reach the model.
    model_.OnCancel();
    reject();
}

void CControlDialogView::OnSelChange(int id) {
    if (showing_) return;
    Collect();
    model_.OnSelChange(id);
    Show();
}

void CControlDialogView::OnClicked(int id) {
    // clicked is emitted after a check box has changed, so the model's handler already sees the
    // new state.
    Collect();
    model_.OnClicked(id);
    Show();
}

}  // namespace zem::qt

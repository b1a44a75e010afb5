/*
 * Answers modal dialogs while the test's own call is held in a dialog's event loop. Expect queues
 * a dialog id with an answer; a repeating timer looks for the dialog at the front of the queue and
 * runs its answer with an AnswerContext, which finds controls by id and operates them. Problems
 * become non-fatal test failures, so the test goes on. Each front entry has its own deadline,
 * after which the active modal widget is closed to free the loop. All of this needs an application
 * object and a running event loop.
 */
#include "tests/support/qt/modal_answerer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "zem/ui/qt/lang_dialog.h"

namespace zem::test {
namespace {

constexpr int kPollMs = 5;

// The shown modal CLangDialog with the id; the innermost when nested.
zem::qt::CLangDialog* FindModalDialog(int dialogId) {
    zem::qt::CLangDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<zem::qt::CLangDialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal()) continue;
        if (dialog->GetDialogId() != dialogId) continue;
        // Without a match that is the active modal widget, the last one in the list is taken.
        found = dialog;
        if (QApplication::activeModalWidget() == dialog) break;
    }
    return found;
}

QString Describe(const QWidget* widget) {
    return widget == nullptr ? QStringLiteral("none") : QString::fromUtf8(widget->metaObject()->className());
}

}  // namespace

// Records the failure but still returns null, so callers must check the result.
QWidget* AnswerContext::Control(int id) const {
    QWidget* widget = dialog_.GetDlgItem(id);
    if (widget == nullptr) ADD_FAILURE() << "dialog " << dialog_.GetDialogId() << " has no control " << id;
    return widget;
}

// Asks the dialog directly, because Control would record a failure for a missing id.
bool AnswerContext::Has(int id) const { return dialog_.GetDlgItem(id) != nullptr; }

bool AnswerContext::IsEnabled(int id) const {
    QWidget* widget = Control(id);
    return widget != nullptr && widget->isEnabled();
}

void AnswerContext::SetText(int id, const QString& text) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    // An editable combo box is handled through its line edit; a fixed one ends in the failure
    // below.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr && combo->isEditable()) {
        widget = combo->lineEdit();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Inserting over the selection replaces the old text and, unlike setText, runs the
        // validator.
        edit->selectAll();
        edit->insert(text);
    } else if (auto* textEdit = qobject_cast<QTextEdit*>(widget)) {
        textEdit->setPlainText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(text);
    } else {
        ADD_FAILURE() << "control " << id << " (" << Describe(widget).toStdString() << ") takes no text";
    }
}

// Sends key events character by character, without clearing the old text first as SetText does.
void AnswerContext::Type(int id, const QString& text) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    QTest::keyClicks(widget, text);
}

void AnswerContext::Select(int id, int index) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Index -1 is allowed here and leaves the combo box with no current line; lists below
        // refuse it.
        if (index < -1 || index >= combo->count()) {
            ADD_FAILURE() << "combo box " << id << " has no line " << index << " of " << combo->count();
            return;
        }
        combo->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, so setCurrentIndex alone would not reach
        // slots connected to it.
        emit combo->activated(index);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        QAbstractItemModel* model = view->model();
        if (model == nullptr || index < 0 || index >= model->rowCount()) {
            ADD_FAILURE() << "list " << id << " has no row " << index;
            return;
        }
        view->setCurrentIndex(model->index(index, 0));
    } else {
        ADD_FAILURE() << "control " << id << " (" << Describe(widget).toStdString() << ") has no lines";
    }
}

void AnswerContext::Check(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (button == nullptr || !button->isCheckable()) {
        ADD_FAILURE() << "control " << id << " is no check box";
        return;
    }
    if (!button->isEnabled()) {
        ADD_FAILURE() << "check box " << id << " is disabled";
        return;
    }
    // Clicking runs the clicked handlers, which setChecked would not. A partially checked
    // three-state box needs two clicks to become unchecked; the limit ends the loop for a button
    // that refuses, such as a checked radio button in an exclusive group.
    for (int i = 0; i < 3 && button->isChecked() != checked; ++i) button->click();
    EXPECT_EQ(button->isChecked(), checked) << "check box " << id;
}

// A missing control fails every cast and yields an empty text, with the one failure recorded by
// Control.
std::string AnswerContext::Text(int id) const {
    QWidget* widget = Control(id);
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    else if (auto* textEdit = qobject_cast<QTextEdit*>(widget))
        text = textEdit->toPlainText();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        text = plain->toPlainText();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        text = combo->currentText();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // A list without a current item gives an empty text and no failure.
        if (list->currentItem() != nullptr) text = list->currentItem()->text();
    } else if (widget != nullptr) {
        ADD_FAILURE() << "control " << id << " (" << Describe(widget).toStdString() << ") shows no text";
    }
    return text.toStdString();
}

void AnswerContext::Press(int id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (button == nullptr) {
        ADD_FAILURE() << "dialog " << dialog_.GetDialogId() << " has no button " << id;
        return;
    }
    // Qt ignores click() on a disabled button, so without this check the press would be lost
    // silently.
    if (!button->isEnabled()) {
        ADD_FAILURE() << "button " << id << " of dialog " << dialog_.GetDialogId() << " is disabled";
        return;
    }
    // If the click opens a nested modal dialog with exec(), this returns only after that one has
    // closed.
    button->click();
}

// Closes the dialog with this result code without going through a button.
void AnswerContext::End(int code) { dialog_.done(code); }

ModalAnswerer::ModalAnswerer(std::chrono::milliseconds timeout)
    : timeout_(timeout), timer_(std::make_unique<QTimer>()) {
    if (QApplication::instance() == nullptr)
        ADD_FAILURE() << "the modal answerer needs the application object";
    timer_->setInterval(kPollMs);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Poll(); });
}

ModalAnswerer::~ModalAnswerer() {
    timer_->stop();
    for (const Pending& pending : pending_) {
        ADD_FAILURE() << "dialog " << pending.dialogId << " was expected but never answered";
    }
}

// Only the first entry starts the clock; later ones get a full timeout when they reach the front.
void ModalAnswerer::Expect(int dialogId, Answer answer) {
    pending_.push_back({dialogId, std::move(answer)});
    if (pending_.size() == 1) Restart();
}

void ModalAnswerer::Restart() {
    deadline_ = std::chrono::steady_clock::now() + timeout_;
    timer_->start();
}

// Only the front entry is looked for, so dialogs must appear in the order they were expected.
void ModalAnswerer::Poll() {
    if (pending_.empty()) {
        timer_->stop();
        return;
    }
    if (zem::qt::CLangDialog* dialog = FindModalDialog(pending_.front().dialogId)) {
        // Leaves the queue before its answer runs, so that an entry for a nested dialog is already
        // at the front.
        Pending pending = std::move(pending_.front());
        pending_.pop_front();
        ++answered_;
        if (pending_.empty())
            timer_->stop();
        else
            Restart();
        // The answer runs from its own timer event, so that a button opening
        // a nested modal dialog leaves the polling free to answer that one.
        QPointer<zem::qt::CLangDialog> guard(dialog);
        QTimer::singleShot(
            0, dialog,
            [this, alive = std::weak_ptr<bool>(alive_), guard, answer = std::move(pending.answer)] {
                // Checked again after the answer, which may have destroyed the dialog. There alive
                // is tested first, because the answerer itself may be gone and pending_ with it.
                if (guard.isNull()) return;
                AnswerContext context(*guard);
                answer(context);
                // A dialog left open with nothing more to answer would hold the test.
                if (!alive.expired() && !guard.isNull() && guard->isVisible() && pending_.empty()) {
                    ADD_FAILURE() << "the answer left dialog " << guard->GetDialogId() << " open";
                    // Rejecting ends the dialog's loop and returns control to the test.
                    guard->reject();
                }
            });
        return;
    }
    // Reached only when the search found nothing, so a dialog that shows up late but before this
    // poll is still answered.
    if (std::chrono::steady_clock::now() >= deadline_) {
        Pending pending = std::move(pending_.front());
        pending_.pop_front();
        FailAndUnwind(pending);
        if (pending_.empty())
            timer_->stop();
        else
            Restart();
    }
}

// Closes just the active modal widget. With none open, the failure says "none" and nothing is
// closed.
void ModalAnswerer::FailAndUnwind(const Pending& pending) {
    QWidget* open = QApplication::activeModalWidget();
    ADD_FAILURE() << "no modal dialog " << pending.dialogId << " within " << timeout_.count()
                  << " ms (open: " << Describe(open).toStdString() << ")";
    // Close whatever modal dialog holds the loop, so that the test goes on.
    if (auto* dialog = qobject_cast<QDialog*>(open))
        dialog->reject();
    else if (open != nullptr)
        open->close();
}

}  // namespace zem::test

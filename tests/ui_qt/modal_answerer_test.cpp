// The modal answerer fills in, reads and ends the modal dialogs of a test.
#include "tests/support/qt/modal_answerer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/qt/control_id.h"
#include "zem/ui/qt/lang_dialog.h"

namespace zem::test {
namespace {

using namespace std::chrono_literals;

// Button ids the answers press. In this dialog only the first two end it; the third opens another
// dialog and leaves this one open.
constexpr int kOk = 1, kCancel = 2, kNested = 3;
constexpr int kEdit = 1001, kCombo = 1002, kCheck = 1003, kList = 1004;

// A dialog with one control of each kind; button 3 runs `nested` modally.
struct FormDialog : zem::qt::CLangDialog {
    // The fields are filled here once; afterwards they are read by the button handlers and, once
    // exec() has returned, by the tests.
    explicit FormDialog(int id, QWidget* parent = nullptr) : CLangDialog(id, parent) {
        edit = Add<QLineEdit>(kEdit);
        // The first test relies on this limit: of "a much longer text" only the first 8
        // characters, "a much l", come back.
        edit->setMaxLength(8);
        combo = Add<QComboBox>(kCombo);
        combo->addItems({"red", "green", "blue"});
        // Qt emits activated for a choice by the user and not for setCurrentIndex(), so this
        // records whether Select acts as a user would.
        QObject::connect(combo, &QComboBox::activated, [this](int index) { activated = index; });
        check = Add<QCheckBox>(kCheck);
        list = Add<QListWidget>(kList);
        list->addItems({"one", "two"});
        auto* ok = Add<QPushButton>(kOk);
        QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto* cancel = Add<QPushButton>(kCancel);
        QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto* more = Add<QPushButton>(kNested);
        QObject::connect(more, &QPushButton::clicked, [this] {
            // The id is one above the outer one, so dialog 600 opens 601 and an answer can name
            // the inner dialog. exec() keeps the click handler waiting, and the text is read
            // before inner is destroyed.
            FormDialog inner(GetDialogId() + 1, this);
            nestedResult = inner.exec();
            nestedText = inner.edit->text();
        });
    }
    template <class T>
    T* Add(int id) {
        // The parent owns the widget, so nothing here is deleted by hand. The id is what SetText,
        // Press and the other calls find it by.
        auto* widget = new T(this);
        vexo::qt::SetControlId(widget, id);
        return widget;
    }
    QLineEdit* edit;
    QComboBox* combo;
    QCheckBox* check;
    QListWidget* list;
    // Starts at -1, which no line of the combo has; nestedResult does the same because Rejected is
    // 0 and Accepted is 1.
    int activated = -1;
    int nestedResult = -1;
    QString nestedText;
};

TEST(ModalAnswerer, FillsInReadsBackAndPresses) {
    FormDialog dialog(500);
    ModalAnswerer answerer;
    std::string readBack, comboText;
    // The answer has to be registered before exec(), which blocks until a button ends the dialog.
    // The strings captured by reference live on past that call.
    answerer.Expect(500, [&](AnswerContext& dlg) {
        dlg.SetText(kEdit, "a much longer text");  // the length limit holds, as for a paste
        dlg.Select(kCombo, 2);
        dlg.Check(kCheck, true);
        dlg.Select(kList, 1);
        readBack = dlg.Text(kEdit);
        comboText = dlg.Text(kCombo);
        dlg.Press(kOk);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(answerer.Finished());
    EXPECT_EQ(readBack, "a much l");
    EXPECT_EQ(comboText, "blue");
    EXPECT_EQ(dialog.activated, 2);
    EXPECT_TRUE(dialog.check->isChecked());
    EXPECT_EQ(dialog.list->currentRow(), 1);
}

TEST(ModalAnswerer, AnswersANestedDialogWhileTheOuterWaits) {
    FormDialog dialog(600);
    ModalAnswerer answerer;
    answerer.Expect(600, [](AnswerContext& dlg) {
        dlg.Press(kNested);  // returns when the inner dialog has ended
        dlg.Press(kCancel);
    });
    // Registered before the outer dialog runs, because the inner one opens while the first answer
    // is still inside Press(kNested).
    answerer.Expect(601, [](AnswerContext& dlg) {
        dlg.Type(kEdit, "typed");
        dlg.Press(kOk);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.nestedResult, QDialog::Accepted);
    EXPECT_EQ(dialog.nestedText, "typed");
    EXPECT_EQ(answerer.Answered(), 2);
}

TEST(ModalAnswerer, AMissingDialogFailsAndTheOpenOneIsClosed) {
    FormDialog dialog(700);
    // Neither Accepted nor Rejected, so the last check also proves that exec() came back.
    int result = -1;
    // The macro wants exactly one non-fatal failure with this text. The answerer is created inside
    // the statement, so its destructor runs there too.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalAnswerer answerer(50ms);
            answerer.Expect(999, [](AnswerContext& dlg) { dlg.Press(kOk); });
            result = dialog.exec();
        },
        "no modal dialog 999");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ModalAnswerer, FaultsOfTheAnswerFailTheTest) {
    struct Case {
        const char* message;
        std::function<void(AnswerContext&)> answer;
    };
    // The first three answers go on after the fault and press a button that ends the dialog, so
    // each yields one failure and not also the one for a dialog left open, which is the last case.
    const Case cases[] = {
        {"has no control 4711",
         [](AnswerContext& dlg) {
             dlg.SetText(4711, "x");
             dlg.Press(kOk);
         }},
        {"is disabled",
         [](AnswerContext& dlg) {
             // With OK disabled, only Cancel can still end the dialog.
             dlg.Control(kOk)->setEnabled(false);
             dlg.Press(kOk);
             dlg.Press(kCancel);
         }},
        {"has no line 5",
         [](AnswerContext& dlg) {
             dlg.Select(kCombo, 5);
             dlg.Press(kOk);
         }},
        {"left dialog 800 open", [](AnswerContext& dlg) { dlg.SetText(kEdit, "x"); }},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, since one of them leaves its OK button disabled.
        FormDialog dialog(800);
        EXPECT_NONFATAL_FAILURE(
            {
                ModalAnswerer answerer;
                answerer.Expect(800, c.answer);
                dialog.exec();
            },
            c.message);
    }
    // No dialog 900 opens, so the empty answer is not called. The temporary dies at the end of the
    // statement, still inside the macro.
    EXPECT_NONFATAL_FAILURE({ ModalAnswerer(50ms).Expect(900, {}); }, "never answered");
}

}  // namespace
}  // namespace zem::test

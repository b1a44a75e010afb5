// Answers the modal dialogs that the code under test opens: each expectation
// waits (bounded) for the next modal CLangDialog of its dialog id, then fills
// in and reads its controls by control id and presses a button, as a user
// would. A dialog that does not come within the time-out fails the test and
// whatever modal dialog is open is closed, so that the test never hangs.
//
//   ModalAnswerer answerer;
//   answerer.Expect(119, [](AnswerContext& dlg) {
//       dlg.SetText(1001, "Line 4");
//       dlg.Press(IDOK);
//   });
//   host.DoModal(model);   // runs the dialog; the answer comes from the loop
#pragma once

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QTimer;
class QWidget;

namespace zem::qt {
class CLangDialog;
}

namespace zem::test {

// The dialog being answered; controls are found by control id. A control
// that is missing or of a kind the call does not handle fails the test.
class AnswerContext {
public:
    explicit AnswerContext(zem::qt::CLangDialog& dialog) : dialog_(dialog) {}

    zem::qt::CLangDialog& Dialog() const { return dialog_; }
    // The control with the id; a test failure and null when there is none.
    QWidget* Control(int id) const;
    template <class T>
    T* Control(int id) const;
    bool Has(int id) const;
    bool IsEnabled(int id) const;

    // Replaces the text as one paste (line edits keep their validator and
    // length limit): line edits, text edits, editable combo boxes.
    void SetText(int id, const QString& text);
    void SetText(int id, const std::string& text) { SetText(id, QString::fromStdString(text)); }
    void SetText(int id, const char* text) { SetText(id, QString::fromUtf8(text)); }
    // Types the text key by key at the caret (line edits and the like).
    void Type(int id, const QString& text);
    // Picks a row as the user does: combo boxes (index, then activated),
    // lists and trees (top-level row made current and selected).
    void Select(int id, int index);
    // Clicks a check box or radio button until it shows the state.
    void Check(int id, bool checked);
    // Text of line edits, text edits, combo boxes (current text), buttons,
    // labels, lists (current row).
    std::string Text(int id) const;
    // Clicks the button with the id; a missing or disabled button fails.
    void Press(int id);
    // Ends the dialog with a code without a button.
    void End(int code);

private:
    zem::qt::CLangDialog& dialog_;
};

class ModalAnswerer {
public:
    using Answer = std::function<void(AnswerContext&)>;

    explicit ModalAnswerer(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Expectations still open at the end fail the test.
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // Queues an answer for the next modal dialog with the id; expectations
    // are met in order. The answer runs from the event loop once the dialog
    // shows; the time-out counts from when the expectation comes first. An
    // answer must end its dialog unless a later expectation takes it over.
    void Expect(int dialogId, Answer answer);
    bool Finished() const { return pending_.empty(); }
    // Answers given so far.
    int Answered() const { return answered_; }

private:
    struct Pending {
        int dialogId;
        Answer answer;
    };
    void Poll();
    void Restart();
    void FailAndUnwind(const Pending& pending);

    std::chrono::milliseconds timeout_;
    std::deque<Pending> pending_;
    std::chrono::steady_clock::time_point deadline_{};
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int answered_ = 0;
};

template <class T>
T* AnswerContext::Control(int id) const {
    return dynamic_cast<T*>(Control(id));
}

}  // namespace zem::test

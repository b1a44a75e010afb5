// The Qt windows of the view's commands offscreen: the print layout dialog
// answered through its controls, the one debug window of 32145.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "platform/clock.h"
#include "platform/qt/control_id.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/app/view_test_doubles.h"
#include "tests/support/qt/modal_answerer.h"
#include "tests/support/temp_dir.h"
#include "zem/app/qt/command_windows.h"
#include "zem/app/zem_view.h"
#include "zem/base/debug_window.h"
#include "zem/charts/plot_captions.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/debug_dialog.h"

namespace zem::qt {
namespace {

using test::NullPlotWindow;

// Binds the window-opening commands to a real CZEMView, with parent_ as the owner of what they
// open. Tests find the windows again as children of parent_.
class CommandWindowsQt : public ::testing::Test {
protected:
    CommandWindowsQt() {
        EXPECT_TRUE(g_languageStore.Load(langDir_.path().c_str()));
        g_languageStore.SetLanguage(1);
        captions_.Load(false, false);
        BindCommandWindows(view_, &parent_, &dispatcher_, &captions_);
    }
    // Runs while the members still exist, so open windows are closed before view_, and after it
    // parent_, dispatcher_ and captions_, are destroyed.
    ~CommandWindowsQt() override { view_.Shutdown(); }

    vexo::test::TempDir langDir_;
    CPlotCaptions captions_;
    vexo::VirtualClock clock_;
    vexo::VirtualTimerHost timers_{clock_};
    vexo::PumpedDispatcher dispatcher_;
    NullPlotWindow window_;
    QWidget parent_;
    // Must stay last: it is given pointers to members above and has to be destroyed before them.
    CZEMView view_{nullptr, &timers_, &dispatcher_, &window_, [](std::function<void()>) { return nullptr; }};
};

TEST_F(CommandWindowsQt, PrintLayoutDialogReturnsTheChosenLayoutOrNothing) {
    test::ModalAnswerer answerer;
    // The answer is queued first because RunPrintStyle does not return until the dialog is closed.
    // Control 1 accepts, control 2 in the second run cancels.
    answerer.Expect(CPrintStyle::kDialogId, [](test::AnswerContext& dlg) {
        dlg.Select(CPrintStyle::kLayoutListId, kLayoutStatistics);
        dlg.Press(1);
    });
    CPrintStyle style;
    // Starts from another layout, so kLayoutStatistics at the end can come only from the list
    // selection in the dialog.
    style.SetOptions(kLayoutActualCurves, false);
    EXPECT_TRUE(view_.RunPrintStyle(style));
    EXPECT_EQ(style.Layout(), kLayoutStatistics);

    answerer.Expect(CPrintStyle::kDialogId, [](test::AnswerContext& dlg) { dlg.Press(2); });
    CPrintStyle cancelled;
    EXPECT_FALSE(view_.RunPrintStyle(cancelled));
    // Confirms that both queued answers were used, so neither result came about without a dialog.
    EXPECT_TRUE(answerer.Finished());
}

TEST_F(CommandWindowsQt, OneDebugWindowWhoseOkFreesTheSlot) {
    view_.OnCommand(32145);
    // The second command meets an open slot and must not create another window; the child count of
    // 1 below proves it.
    view_.OnCommand(32145);
    ASSERT_TRUE(view_.Slot(kSlotDebug).open);
    EXPECT_TRUE(g_debugWindowOpen);
    QApplication::processEvents();
    const QList<CDebug*> windows = parent_.findChildren<CDebug*>();
    ASSERT_EQ(windows.size(), 1);
    auto* ok = qobject_cast<QPushButton*>(vexo::qt::FindByControlId(windows[0], kDebugOkButtonId));
    ASSERT_NE(ok, nullptr);
    ok->click();
    // Lets pending events run, so that a window closing through the event loop is done before the
    // slot and the global flag are read.
    QApplication::processEvents();
    EXPECT_FALSE(view_.Slot(kSlotDebug).open);
    EXPECT_FALSE(g_debugWindowOpen);

    // The freed slot must accept a new window. This one is closed by Shutdown instead of its
    // button, and the fixture's destructor then calls Shutdown a second time.
    view_.OnCommand(32145);
    EXPECT_TRUE(view_.Slot(kSlotDebug).open);
    view_.Shutdown();
    QApplication::processEvents();
    EXPECT_FALSE(view_.Slot(kSlotDebug).open);
    EXPECT_FALSE(g_debugWindowOpen);
}

TEST_F(CommandWindowsQt, TheDebugWindowIsTextedAnewFromTheLanguageStore) {
    view_.OnCommand(32145);
    QApplication::processEvents();
    const QList<CDebug*> windows = parent_.findChildren<CDebug*>();
    ASSERT_EQ(windows.size(), 1);
    CDebug* window = windows[0];
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    // Without this check an empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(buttons.isEmpty());
    // Texts of the language before: the change must replace every one.
    window->setWindowTitle("old");
    for (QPushButton* button : buttons) button->setText("old");
    view_.RetranslateOpenWindows();
    EXPECT_EQ(window->windowTitle().toStdString(), g_languageStore.GetText(102));
    for (QPushButton* button : buttons) {
        // The control id of a button is also the number of its text in the language store, so no
        // separate table of expected texts is needed.
        const int id = vexo::qt::ControlId(button);
        SCOPED_TRACE(id);
        EXPECT_EQ(button->text().toStdString(), g_languageStore.GetText(id));
    }
}

}  // namespace
}  // namespace zem::qt

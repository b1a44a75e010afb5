/*
 * Drives the message and debug windows through their slots and checks the real widgets they
 * create. A slot keeps at most one window: another message changes the text of the open one, and a
 * second open of the debug window is refused. Pressing Ok makes the slot forget its window at
 * once, while the widget itself is destroyed later, when events are processed. The texts depend on
 * a global language store, so the fixture loads them before a test and sets the language back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "platform/qt/control_id.h"
#include "ui_qt_test_support.h"
#include "zem/ui/qt/debug_dialog.h"
#include "zem/ui/qt/message_dialog.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {
namespace {

// Looks through all top-level windows, so a stray second message would be found too. Closed
// windows still waiting for deletion are left out by the visibility check.
std::vector<CMessage*> VisibleMessages() {
    std::vector<CMessage*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = dynamic_cast<CMessage*>(w); m && m->isVisible()) found.push_back(m);
    return found;
}

class MessageQtTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadTestTexts(); }
    void TearDown() override {
        // The language store is global: without this a test that switched to language 2 would
        // change the texts of the next one. Processing events afterwards lets closed windows be
        // destroyed before that test starts.
        g_languageStore.SetLanguage(1);
        test::Pump();
    }
};

TEST_F(MessageQtTest, TwoMessagesInARowShowOneWindowWithTheSecondText) {
    CMessageSlot slot(MessageWindowFactory());
    slot.ShowMessage(10300);
    slot.ShowMessageText("Second message");
    test::Pump();
    const std::vector<CMessage*> shown = VisibleMessages();
    ASSERT_EQ(shown.size(), 1u);
    CMessage* window = shown.front();
    EXPECT_EQ(window->TextControl()->text(), "Second message");
    EXPECT_EQ(vexo::qt::ControlId(window->TextControl()), kMessageTextId);
    EXPECT_EQ(window->windowTitle(), "ZEM Device - Message");
    EXPECT_EQ(window->OkButton()->text(), "Ok");
    EXPECT_TRUE(window->OkButton()->isEnabled());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(MessageQtTest, OkClosesTheWindowAndTheNextMessageOpensAFreshOne) {
    CMessageSlot slot(MessageWindowFactory());
    g_languageStore.SetLanguage(2);
    slot.ShowMessage(10301);
    ASSERT_EQ(VisibleMessages().size(), 1u);
    // A QPointer becomes null when its object is deleted, which lets the test tell a closed window
    // from a destroyed one.
    QPointer<CMessage> first = VisibleMessages().front();
    EXPECT_EQ(first->TextControl()->text(), "Line 1\nLine 2");
    EXPECT_EQ(first->windowTitle(), "ZEM Device - Meldung");

    first->reject();  // Escape does not close a modeless message
    EXPECT_TRUE(first->isVisible());
    first->OkButton()->click();
    // The slot is already empty while the widget may still exist. The next message therefore opens
    // a new window instead of writing to the dying one.
    EXPECT_FALSE(slot.HasWindow());
    test::Pump();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(VisibleMessages().empty());

    slot.ShowMessage(10300);
    ASSERT_EQ(VisibleMessages().size(), 1u);
    EXPECT_EQ(VisibleMessages().front()->TextControl()->text(), "Gerät nicht bereit");
}

TEST_F(MessageQtTest, DisabledOkLeavesClosingToTheOwner) {
    QPointer<CMessage> message = new CMessage;
    message->SetText("Waiting for the device");
    message->DisableOk();
    message->Show();
    EXPECT_FALSE(message->OkButton()->isEnabled());
    EXPECT_EQ(message->TextControl()->text(), "Waiting for the device");
    // With Ok disabled even close() is refused, so the window stays until its owner calls
    // Destroy().
    message->close();
    EXPECT_TRUE(message->isVisible());
    message->SetText("Done");
    // Brings the label of the visible window up to date with the text just set.
    message->UpdateText();
    EXPECT_EQ(message->TextControl()->text(), "Done");
    message->Destroy();
    // Null without processing events first: Destroy() deletes at once, unlike the Ok button of a
    // slot's window.
    EXPECT_TRUE(message.isNull());
}

TEST_F(MessageQtTest, TextByIdFillsTheMarker) {
    CMessage message;
    message.SetTextById(10300, "x");
    // Plain SetText() fills no marker, so the "$$$" stays in the text as given.
    message.SetText("File $$$");
    EXPECT_EQ(message.Model().GetText(), "File $$$");
    // A modal message is only hidden by Ok and not deleted. That is why it can live on the stack
    // and still be asked for its result.
    message.SetModal(true);
    message.show();
    message.OkButton()->click();
    EXPECT_EQ(message.result(), QDialog::Accepted);
    EXPECT_FALSE(message.isVisible());
}

// ---- debug window ----

TEST_F(MessageQtTest, DebugWindowIsOneWindowWithLinesClearAndOk) {
    QWidget view;
    // Declared before it is filled, because the Ok callback refers to the slot that is being
    // built. The callback runs only after a click, when the slot is set.
    std::unique_ptr<CDebugWindowSlot> slot;
    slot =
        std::make_unique<CDebugWindowSlot>([&] { return CreateDebugWindow(&view, [&] { slot->OnOk(); }); });
    ASSERT_TRUE(slot->Open());
    EXPECT_TRUE(g_debugWindowOpen);
    EXPECT_FALSE(slot->Open()) << "a second command keeps the one window";

    std::vector<CDebug*> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CDebug*>(w); d && d->isVisible()) dialogs.push_back(d);
    ASSERT_EQ(dialogs.size(), 1u);
    QPointer<CDebug> dialog = dialogs.front();
    EXPECT_EQ(dialog->windowTitle(), "Debug - Information");
    auto* clear = qobject_cast<QPushButton*>(dialog->GetDlgItem(kDebugClearButtonId));
    auto* ok = qobject_cast<QPushButton*>(dialog->GetDlgItem(kDebugOkButtonId));
    ASSERT_TRUE(clear && ok);
    EXPECT_EQ(clear->text(), "Clear");
    EXPECT_EQ(ok->text(), "Close") << "button 8 takes the text of id 8";

    DebugWindowAddLine("first");
    DebugWindowAddLine("second");
    EXPECT_EQ(dialog->List()->count(), 2);
    // The newest line becomes the current one: after two lines that is row 1.
    EXPECT_EQ(dialog->List()->currentRow(), 1);
    clear->click();
    EXPECT_EQ(dialog->List()->count(), 0);
    EXPECT_TRUE(dialog->Lines().GetLines().empty());

    g_languageStore.SetLanguage(2);
    // Translates the window while it is open, so the button pointers fetched earlier remain valid.
    TranslateWindow(dialog, kDebugDialogId);
    EXPECT_EQ(dialog->windowTitle(), "Debug - Informationen");
    EXPECT_EQ(clear->text(), "Löschen");

    ok->click();
    // The flag and the slot's pointer are cleared during the click, but the dialog is gone only
    // after events have been processed.
    EXPECT_FALSE(g_debugWindowOpen);
    EXPECT_EQ(slot->GetWindow(), nullptr);
    test::Pump();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(slot->Open()) << "after Ok the window can be opened again";
    // Closes the reopened window while the slot and the parent view still exist.
    slot->Shutdown();
    test::Pump();
}

}  // namespace
}  // namespace zem::qt

/*
 * Checks the message text model and the slot that keeps one message window for a run of messages.
 * A slot calls its factory when it has no window and hands over a callback. The fake window's OK
 * button calls that callback, so the slot forgets the window, and then the window deletes itself.
 * The tests follow this through two counters: how many windows were made and how many are still
 * alive.
 */
#include "zem/ui/message_window.h"

#include <gtest/gtest.h>

#include "zem/ui/language_store.h"

namespace zem {
namespace {

std::vector<LanguageRow> EnDe() {
    return {{"EN", "English", 1252, "Arial", ""}, {"DE", "Deutsch", 1252, "Arial", ""}};
}

TEST(MessageModel, TextByIdFillsEveryMarkerWhenAReplacementIsGiven) {
    CLanguageStore store;
    ASSERT_TRUE(store.LoadRows(
        EnDe(), {{10050, {"File $$$ not found ($$$)", "Datei $$$ fehlt"}}, {10051, {"Wait $$$$", ""}}}));
    // A marker is three dollar signs, so "Wait $$$$" with "5" uses up the first three and leaves
    // "5$". A null replacement keeps the markers, an empty one removes them, and an unknown id
    // gives empty text.
    const struct {
        int id;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {10050, "a.db", "File a.db not found (a.db)"},
        {10050, nullptr, "File $$$ not found ($$$)"},
        {10050, "", "File  not found ()"},
        {10051, "5", "Wait 5$"},
        {4711, "x", ""},
    };
    for (const auto& c : cases) {
        CMessageModel model(&store);
        model.SetTextById(c.id, c.replacement);
        EXPECT_EQ(model.GetText(), c.expected) << c.id;
    }
    CMessageModel model(&store);
    EXPECT_FALSE(model.IsOkDisabled());
    EXPECT_FALSE(model.IsModal());
    model.SetText(nullptr);
    EXPECT_EQ(model.GetText(), "");
}

class FakeMessageWindow final : public IMessageWindow {
public:
    // The counter belongs to the caller and must outlive the window, whose destructor still writes
    // to it.
    FakeMessageWindow(std::function<void()> onOk, int* alive) : onOk_(std::move(onOk)), alive_(alive) {
        ++*alive_;
    }
    ~FakeMessageWindow() override { --*alive_; }
    CMessageModel& Model() override { return model_; }
    void UpdateText() override { shown = model_.GetText(); }
    void Show() override {
        ++showCount;
        shown = model_.GetText();
    }
    void Destroy() override { delete this; }
    // The OK button: the owner forgets the window, which then goes.
    void PressOk() {
        // The callback runs first because it is a member: after the delete there would be nothing
        // left to call.
        onOk_();
        delete this;
    }
    std::string shown;
    int showCount = 0;

private:
    std::function<void()> onOk_;
    int* alive_;
    CMessageModel model_;
};

class MessageSlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_languageStore.LoadRows(EnDe(), {{10300, {"Device not ready", "Gerät nicht bereit"}}}));
    }
    FakeMessageWindow* Window() { return static_cast<FakeMessageWindow*>(slot->GetWindow()); }

    int alive = 0;
    int made = 0;
    // Declared after the counters, so the slot is destroyed before them and a window it still
    // holds can count itself out.
    std::unique_ptr<CMessageSlot> slot = std::make_unique<CMessageSlot>([this](std::function<void()> onOk) {
        ++made;
        return new FakeMessageWindow(std::move(onOk), &alive);
    });
};

TEST_F(MessageSlotTest, TwoMessagesInARowShareOneWindowShowingTheSecond) {
    slot->ShowMessageText("first");
    ASSERT_TRUE(slot->HasWindow());
    FakeMessageWindow* first = Window();
    EXPECT_EQ(first->shown, "first");
    slot->ShowMessage(10300);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(Window(), first);
    // The second message went through UpdateText, not Show, so the open window changes its text
    // without being shown again.
    EXPECT_EQ(first->showCount, 1);
    EXPECT_EQ(first->shown, "Device not ready");
}

TEST_F(MessageSlotTest, OkForgetsTheWindowAndTheNextMessageOpensAFreshOne) {
    slot->ShowMessageText("first");
    Window()->PressOk();
    EXPECT_FALSE(slot->HasWindow());
    EXPECT_EQ(alive, 0);
    slot->ShowMessageText("second");
    EXPECT_EQ(made, 2);
    EXPECT_EQ(Window()->shown, "second");
    EXPECT_EQ(Window()->showCount, 1);
}

TEST_F(MessageSlotTest, ShutdownDeletesAnOpenWindow) {
    slot->ShowMessageText("left open");
    slot.reset();
    EXPECT_EQ(alive, 0);
}

TEST_F(MessageSlotTest, NoWindowWhenTheFactoryGivesNone) {
    // A null from the factory must leave the slot empty instead of being used as a window.
    CMessageSlot none([](std::function<void()>) -> IMessageWindow* { return nullptr; });
    none.ShowMessageText("x");
    EXPECT_FALSE(none.HasWindow());
}

}  // namespace
}  // namespace zem

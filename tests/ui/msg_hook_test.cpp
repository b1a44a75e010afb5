/*
 * Drives the hook's static event handlers with made-up windows and checks which end-edit messages
 * come out. A registration ties an editor window to a target, and the handlers look up the
 * registration that covers the window of the event, which is the editor itself or a window below
 * it. The target then receives 1 to commit or 0 to cancel, or nothing when the event does not
 * concern the edit. Windows are just addresses of ints here, and the fake platform supplies the
 * parent links and the state of drop-down lists.
 */
#include "zem/ui/msg_hook.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/ui/list_ctrl_fakes.h"

namespace zem {
namespace {

// Records end-edit messages; may run an action inside one.
struct Sink : IEndEditTarget {
    void SendEndEdit(int commit) override {
        commits.push_back(commit);
        // Runs after the value is recorded, so an action that unregisters hooks cannot lose the
        // message that started it.
        if (onEnd) onEnd();
    }
    std::vector<int> commits;
    std::function<void()> onEnd;
};

// Windows: dialog > editor > child; dialog > other; list.
struct HookFixture : ::testing::Test {
    // Each pair maps a window to its parent. The list has no entry, so a walk up from it never
    // meets the editor.
    HookFixture() { platform.parents = {{&editor, &dialog}, {&child, &editor}, {&other, &dialog}}; }
    test::FakeHookPlatform platform;
    int dialog = 0, editor = 0, child = 0, other = 0, list = 0;
    Sink sink;
};

TEST_F(HookFixture, DecisionTable) {
    const struct {
        const char* name;
        std::function<void(HookFixture&)> event;
        std::vector<int> commits;
    } cases[] = {
        {"Return in the editor", [](HookFixture& f) { CMsgHook::OnKeyDown(&f.editor, kVkReturn); }, {1}},
        {"Escape in a child", [](HookFixture& f) { CMsgHook::OnKeyDown(&f.child, kVkEscape); }, {0}},
        {"Return elsewhere", [](HookFixture& f) { CMsgHook::OnKeyDown(&f.other, kVkReturn); }, {}},
        {"another key", [](HookFixture& f) { CMsgHook::OnKeyDown(&f.child, 'A'); }, {}},
        {"focus to own child", [](HookFixture& f) { CMsgHook::OnFocusChange(&f.editor, &f.child); }, {}},
        {"focus child to editor", [](HookFixture& f) { CMsgHook::OnFocusChange(&f.child, &f.editor); }, {}},
        {"focus to the list", [](HookFixture& f) { CMsgHook::OnFocusChange(&f.child, &f.list); }, {1}},
        {"focus to nowhere", [](HookFixture& f) { CMsgHook::OnFocusChange(&f.editor, nullptr); }, {1}},
        {"focus elsewhere to elsewhere",
         [](HookFixture& f) { CMsgHook::OnFocusChange(&f.other, &f.list); },
         {}},
        {"click outside", [](HookFixture& f) { CMsgHook::OnOutsideInput(&f.other); }, {1}},
        {"click inside", [](HookFixture& f) { CMsgHook::OnOutsideInput(&f.child); }, {}},
        {"dropped, focus leaves",
         [](HookFixture& f) {
             // An open drop-down list holds the edit open: neither the focus change nor the
             // outside click that follows may end it.
             CMsgHook::OnDropDown(&f.child, true);
             CMsgHook::OnFocusChange(&f.child, &f.list);
             CMsgHook::OnOutsideInput(&f.other);
         },
         {}},
        {"closed up again",
         [](HookFixture& f) {
             CMsgHook::OnDropDown(&f.child, true);
             // Opening was reported for the child and closing for the editor, yet the two cancel
             // out, because the state belongs to the registration that covers both windows.
             CMsgHook::OnDropDown(&f.editor, false);
             CMsgHook::OnFocusChange(&f.child, &f.list);
         },
         {1}},
        {"combo list shown",
         [](HookFixture& f) {
             // Nothing was reported to the hook here. It has to ask the platform whether the
             // editor's own list is showing.
             f.platform.dropped[&f.editor] = true;
             CMsgHook::OnOutsideInput(&f.list);
         },
         {}},
        {"destroyed, then focus leaves",
         [](HookFixture& f) {
             CMsgHook::OnDestroy(&f.child);  // not the registered window itself
             // Destroying the registered window drops the registration, so the two events after it
             // find no target.
             CMsgHook::OnDestroy(&f.editor);
             CMsgHook::OnFocusChange(&f.editor, &f.list);
             CMsgHook::OnKeyDown(&f.editor, kVkReturn);
         },
         {}},
    };
    for (const auto& c : cases) {
        // The platform is shared by all cases, so a list left dropped by one would silence the
        // next. The hook and target are fresh each time, with the hook declared last so that it
        // goes before the target it points to.
        platform.dropped.clear();
        Sink target;
        CMsgHook hook;
        ASSERT_TRUE(hook.Register(&editor, &target));
        c.event(*this);
        EXPECT_EQ(target.commits, c.commits) << c.name;
    }
}

TEST_F(HookFixture, RegistrationIsAToken) {
    CMsgHook hook;
    EXPECT_FALSE(hook.Register(nullptr, &sink));
    EXPECT_FALSE(hook.Register(&editor, nullptr));
    EXPECT_FALSE(hook.Unregister());
    ASSERT_TRUE(hook.Register(&editor, &sink));
    // A second window replaces the first.
    ASSERT_TRUE(hook.Register(&other, &sink));
    // The hook now stands for the other window, so a key in the old editor is no longer its
    // concern.
    CMsgHook::OnKeyDown(&editor, kVkReturn);
    EXPECT_TRUE(sink.commits.empty());
    // The notify window gets the message instead of the list.
    Sink notify;
    ASSERT_TRUE(hook.Register(&editor, &sink, &notify));
    CMsgHook::OnKeyDown(&child, kVkEscape);
    EXPECT_EQ(notify.commits, (std::vector<int>{0}));
    EXPECT_TRUE(sink.commits.empty());
    EXPECT_TRUE(hook.Unregister());
    // Unregister tells whether there was something to remove, so a second call is harmless and
    // returns false.
    EXPECT_FALSE(hook.Unregister());
}

TEST_F(HookFixture, AClickOutsideEndsEveryOpenEditWhileTheWalkLosesEntries) {
    int editor2 = 0, editor3 = 0;
    CMsgHook first, second, third;
    Sink s1, s2, s3;
    ASSERT_TRUE(first.Register(&editor, &s1));
    ASSERT_TRUE(second.Register(&editor2, &s2));
    ASSERT_TRUE(third.Register(&editor3, &s3));
    // Ending each edit unregisters it, and the first also ends the third.
    s1.onEnd = [&] {
        first.Unregister();
        third.Unregister();
    };
    s2.onEnd = [&] { second.Unregister(); };
    CMsgHook::OnOutsideInput(&list);
    // The first edit gets its message and takes the third out before the walk gets there, so the
    // sum is 1 + 0. A walk over a stale copy would reach the third as well and give 2.
    EXPECT_EQ(s1.commits.size() + s3.commits.size(), 1u);
    EXPECT_EQ(s2.commits, (std::vector<int>{1}));
    // No other action unregisters the third hook, so this also proves that the first edit was the
    // one that ended.
    EXPECT_EQ(CMsgHook::FindCovering(&editor3), nullptr);
}

TEST(MsgHookLifetime, InstalledOnceForAnyNumberOfHooks) {
    test::FakeHookPlatform platform;
    {
        CMsgHook a;
        {
            CMsgHook b, c;
            EXPECT_EQ(platform.installs, 1);
        }
        // Two of the three hooks are gone, but the platform hook must stay until the last one
        // goes.
        EXPECT_EQ(platform.removes, 0);
    }
    EXPECT_EQ(platform.removes, 1);
    // A platform set while hooks live is installed at once.
    CMsgHook early;
    test::FakeHookPlatform late;
    EXPECT_EQ(late.installs, 1);
}

}  // namespace
}  // namespace zem

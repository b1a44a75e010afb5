/*
 * Checks the small platform services one by one: text encodings, paths, clocks, posted calls,
 * timers, debug output, prompts, embedded resources and window message ids. The timed tests mostly
 * run on a VirtualClock that moves when told to, so they need no real waiting, and timers and
 * posted calls run only when the test fires or pumps them. Some services are shared by the whole
 * process, such as the system clock and the program folder, so a test that replaces one puts it
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/resources.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "platform/window_messages.h"
#include "tests/support/scripted_prompt.h"

namespace vexo {
namespace {

TEST(Encoding, Cp1252AndUtf8RoundTrip) {
    // The literal is split because a hex escape takes in every hex digit after it: written
    // together, the "e" would become part of \xDF.
    const std::string cp =
        "Gr\xF6\xDF"
        "e \x80 \x84"
        "x\x9F";
    const std::string utf8 = Cp1252ToUtf8(cp);
    EXPECT_EQ(utf8,
              "Gr\xC3\xB6\xC3\x9F"
              "e \xE2\x82\xAC \xE2\x80\x9Ex\xC5\xB8");
    EXPECT_EQ(Utf8ToCp1252(utf8), cp);
    EXPECT_EQ(Utf8ToCp1252("\xE2\x98\x83"), "?");  // snowman has no 1252 form
    // Only the character without a 1252 form is replaced. The question mark that was in the text
    // stays as it is.
    EXPECT_EQ(Utf8ToCp1252("a\xE2\x98\x83?", '_'), "a_?");
    EXPECT_FALSE(IsValidUtf8(cp));
    // Text that is not valid UTF-8 is taken as 1252 and converted, while valid UTF-8 passes
    // through, so converting twice does no harm.
    EXPECT_EQ(ToUtf8(cp), utf8);
    EXPECT_EQ(ToUtf8(utf8), utf8);
    // The length counts characters and not bytes: 11, the same as the number of bytes in the 1252
    // text.
    EXPECT_EQ(Utf8Length(utf8), 11u);
}

TEST(Encoding, Utf16) {
    const std::string s = "a\xC3\xA4\xF0\x9F\x98\x80";  // a, ä, emoji
    std::u16string w = Utf8ToUtf16(s);
    // One unit each for the two letters and a surrogate pair for the emoji make 4.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1], 0xE4);
    EXPECT_EQ(Utf16ToUtf8(w), s);
    // A surrogate without its partner becomes U+FFFD, as does the invalid byte on the next line.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToUtf16("\xFF").at(0), 0xFFFD);
    // Overlong and surrogate encodings are not valid UTF-8.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    // These bytes would decode to U+D800, a surrogate.
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
}

TEST(Paths, BothSeparatorsSplit) {
    // The extension starts at the last dot, so file.tar.gz splits into file.tar and .gz. A leading
    // dot does not start one, and a file in the root keeps "/" as its folder.
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\ZEM\\projects.mdb", "C:/ZEM", "projects", ".mdb"},
        {"/home/u/data/projects.db", "/home/u/data", "projects", ".db"},
        {"sub\\dir/file.tar.gz", "sub/dir", "file.tar", ".gz"},
        {"noext", "", "noext", ""},
        {"/root.txt", "/", "root", ".txt"},
        {".hidden", "", ".hidden", ""},
    };
    for (auto& c : cases) {
        auto p = SplitPath(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.extension, c.ext) << c.path;
    }
    EXPECT_EQ(FileNameOf("a\\b/c.txt"), "c.txt");
    // Separators at the end of the folder and the start of the name collapse into one.
    EXPECT_EQ(JoinPath("/opt/zem/", "\\Languages.db"), "/opt/zem/Languages.db");
    EXPECT_EQ(ToSlashes("pics\\logo.bmp"), "pics/logo.bmp");
    EXPECT_TRUE(IsAbsolutePath("C:\\x"));
    EXPECT_FALSE(IsAbsolutePath("x/y"));
}

TEST(ProgramFolder, IsTheExecutablesFolder) {
    EXPECT_EQ(ProgramFolder() + "/" + FileNameOf(ProgramPath()), ProgramPath());
    OverrideProgramFolder("/tmp/zem/");
    EXPECT_EQ(ProgramFolder(), "/tmp/zem");
    OverrideProgramFolder("");
}

TEST(VirtualClock, AutoAdvanceAndBlockingSleep) {
    VirtualClock clock;
    const uint64_t t0 = clock.NowMs();
    // With automatic advance a sleep moves the clock itself and does not block.
    clock.SleepMs(250);
    EXPECT_EQ(clock.NowMs(), t0 + 250);

    clock.SetAutoAdvance(false);
    std::atomic<bool> woke = false;
    std::thread sleeper([&] {
        clock.SleepMs(100);
        woke = true;
    });
    while (clock.Sleepers() == 0) std::this_thread::yield();
    // The loop above has waited until the sleeper is registered. Were the clock advanced earlier,
    // the sleeper would measure its 100 ms from a later start, the two steps would not reach its
    // end and the join would hang.
    clock.AdvanceMs(99);
    EXPECT_FALSE(woke);
    clock.AdvanceMs(1);
    sleeper.join();
    EXPECT_TRUE(woke);
}

// A worker still asleep on a test's clock when the test ends (a database's
// idle watcher) must leave the clock before it is gone.
TEST(VirtualClock, DestroyingItWaitsForItsSleepersToLeave) {
    auto clock = std::make_unique<VirtualClock>(false);
    std::atomic<bool> woke = false;
    // The thread gets a reference to the clock itself, so it does not read the unique_ptr while
    // this thread resets it.
    std::thread sleeper([&, &c = *clock] {
        c.SleepMs(10'000);
        woke = true;
    });
    while (clock->Sleepers() == 0) std::this_thread::yield();
    const auto before = std::chrono::steady_clock::now();
    clock.reset();
    sleeper.join();
    EXPECT_TRUE(woke);
    // Woken by the destruction, not by the sleep's 30 s bound in real time.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
}

TEST(SystemClock, CanBeReplaced) {
    VirtualClock v;
    SetSystemClock(&v);
    EXPECT_EQ(&SystemClock(), &v);
    // The replacement is a local, so it must be taken out before it is destroyed.
    SetSystemClock(nullptr);
    EXPECT_NE(&SystemClock(), &v);
}

TEST(Dispatcher, RunsInOrderIncludingNestedPosts) {
    PumpedDispatcher d;
    std::vector<int> order;
    d.Post([&] {
        order.push_back(1);
        // Posted while the queue is being pumped, this call goes behind the one already waiting,
        // and the same Pump still runs it.
        d.Post([&] { order.push_back(3); });
    });
    std::thread t([&] { d.Post([&] { order.push_back(2); }); });
    t.join();
    EXPECT_EQ(d.Pending(), 2u);
    EXPECT_EQ(d.Pump(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TimerHost, FiresOnVirtualTime) {
    VirtualClock clock;
    VirtualTimerHost timers(clock);
    int ticks = 0, slow = 0;
    timers.StartTimer(1001, 250, [&] { ++ticks; });
    timers.StartTimer(1002, 1000, [&] {
        ++slow;
        // A timer may stop itself from inside its own callback.
        timers.StopTimer(1002);
    });
    EXPECT_EQ(timers.Fire(), 0);
    clock.AdvanceMs(250);
    EXPECT_EQ(timers.Fire(), 1);
    clock.AdvanceMs(750);
    timers.Fire();
    // The first tick came at 250. By 1000 the ticks for 500, 750 and 1000 are all due, but Fire
    // makes up only one, so the count is 2 and not 4.
    EXPECT_EQ(ticks, 2);  // a late timer fires once
    EXPECT_EQ(slow, 1);
    EXPECT_FALSE(timers.IsRunning(1002));
    EXPECT_EQ(timers.Period(1001), 250u);
}

TEST(DebugSink, CapturesLines) {
    DebugCapture cap;
    DebugOutput("one");
    DebugPrintf("n=%d", 5);
    EXPECT_EQ(cap.Lines(), (std::vector<std::string>{"one", "n=5"}));
    EXPECT_TRUE(cap.Contains("n=5"));
}

TEST(Prompt, ScriptedAnswersAndRecords) {
    // The listed answers are given first, then the second argument answers each further prompt.
    test::ScriptedPrompt prompt({IDNO}, IDYES);
    test::ScopedPrompt scope(prompt);
    EXPECT_EQ(UserPrompt().MessageBox("Convert?", "ZEM", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(UserPrompt().MessageBox("Again?", "ZEM", MB_YESNO), IDYES);
    ASSERT_EQ(prompt.count(), 2u);
    EXPECT_EQ(prompt.shown()[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(prompt.last().text, "Again?");
}

TEST(Resources, EmbeddedFileFoundByTypeAndId) {
    auto data = FindResource("binary", 999);
    // The text has 14 characters and a newline, 15 bytes.
    ASSERT_EQ(data.size(), 15u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()), "hello resource\n");
    EXPECT_TRUE(FindResource("BINARY", 998).empty());
    EXPECT_FALSE(HasResource("BITMAP", 999));
}

TEST(WindowMessages, StableIdsPerName) {
    const uint32_t com1 = RegisterWindowMessage("CSerialWnd_DefaultComMsg");
    EXPECT_EQ(com1, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("CSerialWnd_DefaultComMsg2"), 0xC001u);
    const uint32_t other = RegisterWindowMessage("SomethingElse");
    // Other names get ids above 0xC002, and asking again for the same name gives the same id.
    EXPECT_GT(other, 0xC002u);
    EXPECT_EQ(RegisterWindowMessage("SomethingElse"), other);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

}  // namespace
}  // namespace vexo

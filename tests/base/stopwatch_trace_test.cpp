/*
 * Checks elapsed-time measurement, trace output and the debug window without waiting in real time.
 * A virtual clock is moved by hand and a capture object collects debug lines, so results are
 * exact. The program clock and the trace log are shared by the whole program, so a test that
 * installs a clock must remove it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "zem/base/debug_window.h"
#include "zem/base/stopwatch.h"
#include "zem/base/trace_log.h"

namespace zem {
namespace {

TEST(Stopwatch, MeasuresTruncatedMillisecondsOnTheGivenClock) {
    vexo::VirtualClock clock;
    CStopwatch watch(clock);
    EXPECT_EQ(watch.GetElapsedMs(), 0);
    EXPECT_EQ(watch.GetElapsedMs(), 0);
    clock.AdvanceUs(1500);
    EXPECT_EQ(watch.GetElapsedMs(), 1);
    // The total is 1999 microseconds, still 1 ms after truncation; one more microsecond reaches 2.
    clock.AdvanceUs(499);
    EXPECT_EQ(watch.GetElapsedMs(), 1);
    clock.AdvanceUs(1);
    EXPECT_EQ(watch.GetElapsedMs(), 2);
    // 400 days are 34,560,000,000 ms, more than 32 bits can hold.
    clock.AdvanceMs(86'400'000ull * 400);  // no overflow over long runs
    EXPECT_EQ(watch.GetElapsedMs(), 86'400'000ll * 400 + 2);
}

TEST(Stopwatch, StartOfDayMatchesTheStartTime) {
    vexo::VirtualClock clock;
    CStopwatch watch(clock);
    const SystemTime& t = watch.GetStartTime();
    EXPECT_GE(t.wYear, 2024);
    EXPECT_EQ(watch.GetStartOfDayMs(),
              t.wHour * 3600000LL + t.wMinute * 60000LL + t.wSecond * 1000LL + t.wMilliseconds);
    EXPECT_LT(watch.GetStartOfDayMs(), 86'400'000);
}

TEST(Stopwatch, SleepMicrosecondsUsesTheProgramClock) {
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    const uint64_t before = clock.NowUs();
    SleepMicroseconds(2500);
    // The clock is a local object, so it must be uninstalled before the test ends. Its own
    // counters remain readable afterwards.
    vexo::SetSystemClock(nullptr);
    EXPECT_EQ(clock.NowUs() - before, 2500u);
    EXPECT_EQ(clock.SleptUs(), 2500u);
}

TEST(TraceLog, TracingIsInertEvenForOverlongTexts) {
    vexo::DebugCapture capture;
    // Two texts of this length make the formatted line longer than 10000 characters.
    const std::string longText(5000, 'x');
    g_traceLog.TraceF("%s %d %s", longText.c_str(), 42, longText.c_str());
    g_traceLog.TraceF("%s", "short");
    EXPECT_EQ(g_traceLog.Trace("line"), 0);
    g_traceLog.WriteToFile("line");
    g_traceLog.ToDebugWindow("nobody listens");
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(TraceLog, TimeDelayReportsCountAndMilliseconds) {
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    {
        // The block ends the log and the capture while the virtual clock is still installed.
        CTraceLog log;
        vexo::DebugCapture capture;
        log.TimeDelay(true);
        clock.AdvanceMs(12);
        log.TimeDelay(false);
        clock.AdvanceMs(30);
        // The time counts from the call with true, not from the previous report: 12 + 30 = 42.
        log.TimeDelay(false);
        const std::vector<std::string> expected = {
            "Time Delay (    0):          0\n",
            "Time Delay (    1):         12\n",
            "Time Delay (    2):         42\n",
        };
        EXPECT_EQ(capture.Lines(), expected);
    }
    vexo::SetSystemClock(nullptr);
}

// Counts its living instances in a variable owned by the test, so destruction can be seen without
// touching the deleted window.
class RecordingWindow : public IDebugWindow {
public:
    explicit RecordingWindow(int* alive) : alive_(alive) { ++*alive_; }
    ~RecordingWindow() override { --*alive_; }
    void AddLine(const std::string& text) override { lines.AddLine(text); }
    CDebugLines lines;

private:
    int* alive_;
};

TEST(DebugWindow, OneWindowAtATimeAndTraceLinesReachIt) {
    // Declared outside the block because the window's destructor still writes to it when the slot
    // goes.
    int alive = 0;
    int created = 0;
    RecordingWindow* last = nullptr;
    {
        // The factory hands ownership to the slot; last is a plain pointer that is valid only
        // while the slot keeps the window.
        CDebugWindowSlot slot([&]() -> std::unique_ptr<IDebugWindow> {
            ++created;
            auto w = std::make_unique<RecordingWindow>(&alive);
            last = w.get();
            return w;
        });
        EXPECT_TRUE(slot.Open());
        EXPECT_TRUE(g_debugWindowOpen);
        EXPECT_FALSE(slot.Open());  // second command: still one window
        EXPECT_EQ(created, 1);
        g_traceLog.ToDebugWindow("first");
        g_traceLog.ToDebugWindow("second");
        EXPECT_EQ(last->lines.GetLines(), (std::vector<std::string>{"first", "second"}));
        // The selection follows the newest line and counts from 0; an empty list has -1.
        EXPECT_EQ(last->lines.GetSelection(), 1);
        last->lines.OnClear();
        EXPECT_TRUE(last->lines.GetLines().empty());
        EXPECT_EQ(last->lines.GetSelection(), -1);

        // Closing deletes the window, so last must not be used from here until Open creates
        // another one.
        slot.OnOk();
        EXPECT_FALSE(g_debugWindowOpen);
        EXPECT_EQ(alive, 0);
        g_traceLog.ToDebugWindow("after close");  // no window: dropped

        EXPECT_TRUE(slot.Open());  // can be opened again
        EXPECT_EQ(created, 2);
        EXPECT_EQ(alive, 1);
    }
    // The view's shutdown deletes a window still open and clears the flag.
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(g_debugWindowOpen);
}

}  // namespace
}  // namespace zem

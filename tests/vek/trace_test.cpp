// The bounded trace shared by the threads of vekStation.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "vekstation/vek/uTrace.h"

namespace vek {
namespace {

// Fills the trace beyond its limit, checks the stamp at its extremes, and lets three writers run
// against a reader. A line is a bracketed tick count padded to ten characters, a comma, a blank
// and the message, so the message normally begins at offset 13. GetLine counts from the oldest
// line still kept and gives an empty string past the end.
TEST(Trace, KeepsTheLast201LinesOldestFirst) {
    vexo::VirtualClock clock;
    TTrace trace(&clock);
    for (int i = 0; i < 300; ++i) trace.Add("m" + std::to_string(i));
    ASSERT_EQ(trace.Count(), 201);
    // Of 300 lines the last 201 stay, so the oldest is number 300 - 201 = 99.
    EXPECT_EQ(trace.GetLine(0).substr(13), "m99");
    EXPECT_EQ(trace.GetLine(200).substr(13), "m299");
    EXPECT_EQ(trace.GetLine(201), "");
    trace.Clear();
    EXPECT_EQ(trace.Count(), 0);
    trace.Add("again");
    ASSERT_EQ(trace.Count(), 1);
    EXPECT_EQ(trace.GetLine(0).substr(13), "again");
}

TEST(Trace, StampIsTheSignedTickCount) {
    vexo::VirtualClock clock;  // starts at 1000 ms
    TTrace trace(&clock);
    clock.AdvanceMs(1234567 - 1000);
    trace.Add("hello");
    trace.Add("");
    // Brings the clock to exactly 0x80000000 ms, which is -2147483648 as a signed 32-bit number.
    // That is eleven characters, one more than the padded width.
    clock.AdvanceMs(0x80000000ull - 1234567);  // the tick count wraps into the negative
    trace.Add("late");
    EXPECT_EQ(trace.GetLine(0), "[  1234567], hello");
    EXPECT_EQ(trace.GetLine(1), "[  1234567], ");
    EXPECT_EQ(trace.GetLine(2), "[-2147483648], late");
}

TEST(Trace, ConcurrentWritersLoseAndBreakNoLine) {
    TTrace trace;
    constexpr int kPerThread = 60;  // 180 lines stay below the limit
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&trace, t] {
            for (int i = 0; i < kPerThread; ++i)
                trace.Add("writer " + std::to_string(t) + " line " + std::to_string(i));
        });
    std::vector<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // The lock spans Count() and the GetLine() calls, so n still fits the lines being read
        // while the writers go on adding.
        trace.Lock();
        const int n = trace.Count();
        for (int k = 0; k < n; ++k) seen.push_back(trace.GetLine(k));
        trace.Unlock();
    }
    for (auto& w : writers) w.join();
    const std::regex shape(R"(\[ *-?\d+\], writer [0-2] line \d+)");
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 3u * kPerThread);
    // Stamps may coincide, so they are cut off and only the messages are compared. 180 distinct
    // messages mean that none was lost or doubled.
    std::set<std::string> messages;
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        messages.insert(line.substr(line.find(", ") + 2));
    }
    EXPECT_EQ(messages.size(), 3u * kPerThread);
    for (const auto& line : seen) EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

}  // namespace
}  // namespace vek

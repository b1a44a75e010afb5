/*
 * Exercises handing calls to the GUI thread, both fire-and-forget and with a wait for the result.
 * A posted call sits in a queue until the Qt event loop runs, so the tests post first and then
 * pump events until the calls have left their trace in local variables. Those variables are
 * captured by reference and have to outlive the pumping.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/qt/application.h"
#include "platform/qt/gui_thread.h"
#include "platform/qt/ui_dispatcher.h"
#include "tests/platform_qt/qt_test_app.h"

namespace vexo::qt {
namespace {

using test::RunEventsUntil;

TEST(QtUiDispatcher, RunsCallsLaterInPostingOrderIncludingNestedPosts) {
    QtUiDispatcher d;
    std::vector<int> order;
    for (int i = 0; i < 50; ++i)
        d.Post([&, i] {
            order.push_back(i);
            // When call 0 runs, the other 49 are already queued, so 100 lands at the end and the
            // total is 51.
            if (i == 0) d.Post([&] { order.push_back(100); });  // queued behind 1..49
        });
    EXPECT_TRUE(order.empty()) << "Post must not run the call at once";
    ASSERT_TRUE(RunEventsUntil([&] { return order.size() == 51; }));
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) expected.push_back(i);
    expected.push_back(100);
    EXPECT_EQ(order, expected);
}

TEST(QtUiDispatcher, CallsFromOtherThreadsRunOnTheGuiThreadInTheirOrder) {
    QtUiDispatcher d;
    constexpr int kPerThread = 300;
    std::vector<std::pair<int, int>> seen;  // (thread, n), only touched on the GUI thread
    std::atomic<int> offGui{0};
    QThread* gui = QCoreApplication::instance()->thread();
    auto worker = [&](int t) {
        for (int n = 0; n < kPerThread; ++n)
            d.Post([&, t, n] {
                if (QThread::currentThread() != gui) ++offGui;
                seen.emplace_back(t, n);
            });
    };
    std::thread a(worker, 1), b(worker, 2);
    // The GUI thread posts as thread 0 while it competes with the two workers. Nothing runs yet,
    // because no events are processed before the joins.
    worker(0);
    a.join();
    b.join();
    d.Post([&] { seen.emplace_back(9, 0); });  // posted after every other call
    ASSERT_TRUE(RunEventsUntil([&] { return seen.size() == 3 * kPerThread + 1; }));
    EXPECT_EQ(offGui, 0);
    int next[3] = {0, 0, 0};
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        auto [t, n] = seen[i];
        // Guards the index into next, which has room for threads 0 to 2; the marker 9 belongs at
        // the very end.
        ASSERT_LT(t, 3);
        EXPECT_EQ(n, next[t]) << "thread " << t << " out of order";
        next[t] = n + 1;
    }
    EXPECT_EQ(seen.back(), std::make_pair(9, 0));
}

TEST(QtUiDispatcher, DroppedWhenDestroyedAndSurvivesAThrowingCall) {
    int ran = 0;
    {
        QtUiDispatcher d;
        d.Post([&] { ++ran; });
    }
    DebugCapture capture;
    QtUiDispatcher d;
    d.Post([] { throw std::runtime_error("broken call"); });
    d.Post([&] { ran += 10; });
    // If the dropped call still ran it would add 1, giving 11 instead of 10.
    ASSERT_TRUE(RunEventsUntil([&] { return ran >= 10; }));
    test::RunEventsFor(5);
    EXPECT_EQ(ran, 10) << "a call of a destroyed dispatcher ran";
    EXPECT_TRUE(capture.Contains("broken call"));
}

TEST(QtUiDispatcher, ApplicationHasOne) {
    int ran = 0;
    Application::Instance()->Dispatcher().Post([&] { ++ran; });
    EXPECT_TRUE(RunEventsUntil([&] { return ran == 1; }));
}

TEST(RunOnGuiThread, WorkerWaitsForTheResultFromTheGuiThread) {
    QThread* gui = QCoreApplication::instance()->thread();
    std::atomic<bool> done{false};
    QThread* ranOn = nullptr;
    int result = 0;
    // The worker blocks until the GUI thread runs its call, so joining before pumping events would
    // deadlock. result is written before done is set and read after the join, which makes a plain
    // int enough.
    std::thread worker([&] {
        result = RunOnGuiThread([&] {
            ranOn = QThread::currentThread();
            return 42;
        });
        done = true;
    });
    const bool finished = RunEventsUntil([&] { return done.load(); });
    if (!finished) RunEventsUntil([&] { return done.load(); }, 10000);  // let the worker go before joining
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, gui);
    EXPECT_EQ(RunOnGuiThread([] { return 7; }), 7);  // on the GUI thread: direct
}

}  // namespace
}  // namespace vexo::qt

/*
 * Runs CDeviceThread against a fake link and checks when a requested connect runs, is dropped,
 * stays pending or holds up a stop. The worker enters the fake through IsConnected and Connect,
 * which update counters and flags under one mutex and signal one condition variable, and the test
 * thread waits on those. Results are read from the thread object once ConnectDone turns true. The
 * fake is set up before Start; a flag the worker may be reading is changed under the mutex.
 */
#include "zem/devices/comm/device_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "tests/support/wait.h"

namespace zem {
namespace {

constexpr auto kBound = std::chrono::seconds(5);  // real-time bound for the worker to act

// A link whose Connect can be held open by the test.
class FakeLink final : public IConnectingLink {
public:
    // The notify makes WaitFor test its predicate again after each look; without it a wait on
    // connectedChecks could run on to its limit.
    bool IsConnected() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++connectedChecks;
        cv.notify_all();
        return connected;
    }
    // The result carries the call number: the first call returns 41 and the second 42, so a test
    // can tell which run it sees.
    int32_t Connect(uint8_t choosePort) override {
        std::unique_lock<std::mutex> lock(mutex);
        ++connects;
        lastParameter = choosePort;
        inConnect = true;
        cv.notify_all();
        cv.wait(lock, [&] { return !holdConnect; });
        inConnect = false;
        cv.notify_all();
        return 40 + connects;
    }
    // The predicate runs with the mutex held, so it may read the fields directly but must not call
    // members that lock it again.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, kBound, pred);
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        holdConnect = false;
        cv.notify_all();
    }

    std::mutex mutex;
    std::condition_variable cv;
    bool connected = false;
    bool holdConnect = false;
    bool inConnect = false;
    int connects = 0;
    int connectedChecks = 0;
    int lastParameter = -1;
};

::testing::AssertionResult WaitDone(CDeviceThread& thread) {
    return vexo::test::WaitUntil("the worker's connect", [&] { return thread.ConnectDone(); },
                                 {.limit = kBound, .pause = std::chrono::microseconds(0)});
}

TEST(DeviceThread, TwoRequestsInARowRunOneConnect) {
    FakeLink link;
    // Holding the connect keeps the first request unfinished when the second arrives, whether or
    // not the worker has already picked it up.
    link.holdConnect = true;
    CDeviceThread thread;
    ASSERT_TRUE(thread.Start(&link));
    EXPECT_TRUE(thread.RequestConnect(1));
    EXPECT_FALSE(thread.RequestConnect(0));  // dropped while the first is pending
    ASSERT_TRUE(link.WaitFor([&] { return link.inConnect; }));
    EXPECT_FALSE(thread.ConnectDone());
    link.Release();
    ASSERT_TRUE(WaitDone(thread));
    EXPECT_EQ(thread.ConnectResult(), 41);
    EXPECT_FALSE(thread.ConnectRequested());
    EXPECT_EQ(link.connects, 1);
    EXPECT_EQ(link.lastParameter, 1);
    // The next request runs again.
    EXPECT_TRUE(thread.RequestConnect(0));
    ASSERT_TRUE(WaitDone(thread));
    EXPECT_EQ(thread.ConnectResult(), 42);
    thread.StopThread();
    EXPECT_TRUE(thread.ThreadStopped());
}

TEST(DeviceThread, ARequestOnAConnectedLinkRunsAfterItIsClosed) {
    FakeLink link;
    link.connected = true;
    CDeviceThread thread;
    ASSERT_TRUE(thread.Start(&link));
    ASSERT_TRUE(thread.RequestConnect(0));
    // The worker looks at it again and again, and leaves it pending.
    ASSERT_TRUE(link.WaitFor([&] { return link.connectedChecks >= 3; }));
    EXPECT_EQ(link.connects, 0);
    EXPECT_TRUE(thread.ConnectRequested());
    EXPECT_FALSE(thread.ConnectDone());
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        link.connected = false;
    }
    thread.Wake();
    ASSERT_TRUE(WaitDone(thread));
    EXPECT_EQ(link.connects, 1);
}

TEST(DeviceThread, StopWaitsForABlockingConnect) {
    FakeLink link;
    link.holdConnect = true;
    CDeviceThread thread;
    ASSERT_TRUE(thread.Start(&link));
    ASSERT_TRUE(thread.RequestConnect(0));
    ASSERT_TRUE(link.WaitFor([&] { return link.inConnect; }));
    // StopThread is expected to block, so it runs on a second thread; the timeout below shows it
    // has not returned while Connect is held.
    auto stopped = std::async(std::launch::async, [&] { thread.StopThread(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    link.Release();
    stopped.get();
    EXPECT_EQ(link.connects, 1);
    EXPECT_TRUE(thread.ThreadStopped());
}

TEST(DeviceThread, AThreadThatNeverStartedOrHasEndedCountsAsStopped) {
    CDeviceThread never;
    EXPECT_FALSE(never.RequestConnect(0));
    never.StopThread();
    EXPECT_TRUE(never.ThreadStopped());

    FakeLink link;
    CDeviceThread ended;
    ASSERT_TRUE(ended.Start(&link));
    ended.StopThread();
    EXPECT_TRUE(ended.ThreadStopped());
    ended.StopThread();
    EXPECT_FALSE(ended.RequestConnect(0));
}

}  // namespace
}  // namespace zem

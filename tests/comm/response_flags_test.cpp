/*
 * Exercises two things: a table of sent and received marks addressed by command and index, and the
 * way a device request owns the nodes that hang from it. The global allocation functions are
 * replaced for the whole program, so g_live follows the number of live heap blocks. The chain test
 * reads that count before and after a release, which works only while nothing else allocates in
 * between.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "zem/devices/comm/cal/cal_response_flags.h"

// Counts live allocations, so a test can see a chain freed.
namespace {
std::atomic<long> g_live{0};
}

// A request for 0 bytes asks malloc for 1, because malloc(0) may return null and would then be
// thrown as out of memory.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) {
        ++g_live;
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// Null was never counted, so it leaves before the decrement. The array and sized forms end here
// too, which takes each block off the count once.
void operator delete(void* p) noexcept {
    if (!p) return;
    --g_live;
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace zem {
namespace {

TEST(ResponseFlags, AnswersAreTakenOnceAndANewSendClearsAnUntakenOne) {
    CResponseFlags flags;
    // An answer to a request never sent is still reported.
    flags.MarkReceived(17, 3);
    EXPECT_TRUE(flags.TakeReceived(17, 3));
    EXPECT_FALSE(flags.TakeReceived(17, 3));

    flags.MarkSent(5, 999);
    EXPECT_TRUE(flags.IsSent(5, 999));
    EXPECT_FALSE(flags.TakeReceived(5, 999));
    flags.MarkReceived(5, 999);
    flags.MarkSent(5, 999);  // the second request of the slot
    EXPECT_FALSE(flags.TakeReceived(5, 999));
    flags.MarkReceived(5, 999);
    EXPECT_TRUE(flags.TakeReceived(5, 999));
    // Once the answer is taken the sent mark is gone too, without a call to Clear.
    EXPECT_FALSE(flags.IsSent(5, 999));

    flags.MarkSent(1023, 0);
    flags.MarkReceived(1023, 0);
    flags.Clear(1023, 0);
    EXPECT_FALSE(flags.TakeReceived(1023, 0));
    EXPECT_FALSE(flags.IsSent(1023, 0));
}

TEST(ResponseFlags, CommandsAndIndexesWithoutASlotChangeNothing) {
    // With a flat slot number of command * 1000 + index, 0/1000 would hit 1/0 and 1/-1 would hit
    // 0/999. Each coordinate therefore needs its own range check.
    struct {
        int command, index;
    } const outside[] = {{0, 1000}, {1, -1}, {0, -1}, {1024, 0}, {-1, 999}, {-1, -1}, {1023, 1000}};
    CResponseFlags flags;
    for (auto c : outside) {
        flags.MarkSent(c.command, c.index);
        flags.MarkReceived(c.command, c.index);
        EXPECT_FALSE(flags.TakeReceived(c.command, c.index)) << c.command << "/" << c.index;
        flags.Clear(c.command, c.index);
    }
    // Their would-be neighbours stay empty.
    for (auto [command, index] : {std::pair{0, 999}, {1, 0}, {0, 0}, {1023, 999}, {2, 0}})
        EXPECT_FALSE(flags.TakeReceived(command, index)) << command << "/" << index;
}

TEST(DeviceRequest, ReleasingTheFirstNodeFreesTheWholeChain) {
    const long before = g_live.load();
    {
        CDeviceRequest first;
        const uint8_t bytes[] = {1, 2, 3};
        first.InitWithData(3, 16, 2, bytes, 3);
        ASSERT_EQ(first.DataLength, 3);
        EXPECT_EQ(first.Data[2], 3);
        // A zero stands behind the payload, outside DataLength.
        EXPECT_EQ(first.Data[3], 0);
        first.Next = std::make_unique<CDeviceRequest>();
        first.Next->InitWithData(3, 16, 3, bytes, 2);
        first.Next->Next = std::make_unique<CDeviceRequest>();
        first.Next->Next->Init(3, 4, 0, 7, 1);
        first.Other = std::make_unique<CDeviceRequest>();
        // A null source gives length 0, whatever length is passed with it.
        first.Other->InitWithData(1, 2, 0, nullptr, 5);
        EXPECT_EQ(first.Other->DataLength, 0);
        EXPECT_GT(g_live.load(), before);
        first.Release();
        EXPECT_FALSE(first.Next);
        EXPECT_FALSE(first.Other);
        EXPECT_FALSE(first.Data);
        EXPECT_EQ(g_live.load(), before);
        // Init on a node with followers releases them too.
        first.Next = std::make_unique<CDeviceRequest>();
        first.Init(0, 1, 2, 3, 4);
        EXPECT_FALSE(first.Next);
        EXPECT_FALSE(first.HasData);
        EXPECT_EQ(g_live.load(), before);
    }
    EXPECT_EQ(g_live.load(), before);
}

// Members destroyed one inside the other would nest a call for each of the 200,000 followers and
// could exhaust the stack. Getting past reset() is the whole check.
TEST(DeviceRequest, ALongChainIsFreedWithoutDeepRecursion) {
    auto first = std::make_unique<CDeviceRequest>();
    CDeviceRequest* last = first.get();
    for (int i = 0; i < 200'000; ++i) {
        last->Next = std::make_unique<CDeviceRequest>();
        last = last->Next.get();
    }
    first.reset();
    SUCCEED();
}

}  // namespace
}  // namespace zem

/*
 * Checks the asynchronous sockets over real loopback connections. A RecordingSocket lists in calls
 * each notification it handles, as an event with its error code, and a notification gets there
 * only when the test pumps the dispatcher given to the socket. A test can therefore act between
 * the queueing of a notification and its delivery, for instance by closing the socket or reusing
 * its descriptor. PumpUntil runs the dispatcher until a condition holds, while WaitForPending only
 * waits for something to be queued. A socket needs a dispatcher and a Create before it can
 * connect, listen or send.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "platform/ui_dispatcher.h"
#include "tests/comm/socket_fixture.h"
#include "tests/support/tcp_device.h"
#include "zem/devices/comm/socket_errors.h"
#include "zem/devices/comm/socket_watcher.h"

namespace zem::test {
namespace {

using Call = RecordingSocket::Call;
using vexo::test::TcpDevice;
using vexo::test::ToBytes;

TEST(SocketErrors, ErrnoAndLookupCodesMapToTheSocketNumbers) {
    // Several errno values may share one number: EAGAIN and EINPROGRESS both become
    // WSAEWOULDBLOCK, so an empty read and a connect under way report the same code.
    const std::pair<int, int32_t> errnos[] = {
        {0, 0},
        {EAGAIN, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEWOULDBLOCK},
        {EALREADY, WSAEALREADY},
        {EINVAL, WSAEINVAL},
        {EBADF, WSAENOTSOCK},
        {ENOTSOCK, WSAENOTSOCK},
        {ENOTCONN, WSAENOTCONN},
        {ECONNREFUSED, WSAECONNREFUSED},
        {ECONNRESET, WSAECONNRESET},
        {ETIMEDOUT, WSAETIMEDOUT},
    };
    for (auto [e, wsa] : errnos) EXPECT_EQ(WsaErrorFromErrno(e), wsa) << "errno " << e;
    // The loop above compares with the constants themselves and would pass whatever their values
    // were, so the numbers are pinned here.
    EXPECT_EQ(WSAEWOULDBLOCK, 10035);
    EXPECT_EQ(WSAEALREADY, 10037);
    EXPECT_EQ(WSAEINVAL, 10022);
    EXPECT_EQ(WSAENOTSOCK, 10038);
    EXPECT_EQ(WSAENOTCONN, 10057);
    EXPECT_EQ(WSAECONNREFUSED, 10061);
    EXPECT_EQ(WsaErrorFromEai(EAI_NONAME), 11001);
    EXPECT_EQ(WsaErrorFromEai(EAI_AGAIN), WSATRY_AGAIN);
    // EAI_SYSTEM says that the cause is in errno, which is passed as the second argument and
    // mapped like any other errno.
    EXPECT_EQ(WsaErrorFromEai(EAI_SYSTEM, ECONNREFUSED), WSAECONNREFUSED);
}

TEST(AsyncSocket, DottedConnectWouldBlockThenConnectsAndMayWrite) {
    TcpDevice device;
    vexo::PumpedDispatcher dispatcher;
    RecordingSocket s(&dispatcher);
    ASSERT_TRUE(s.Create());
    // False with WSAEWOULDBLOCK is the normal start of a connect, not a failure; the outcome
    // follows as FD_CONNECT.
    EXPECT_FALSE(s.Connect("127.0.0.1", device.Port()));
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_TRUE(s.calls.empty());  // nothing before the dispatcher runs
    // Waits for the later of the two events, so that the comparison below sees both and their
    // order.
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return s.Count(FD_WRITE) > 0; }));
    EXPECT_EQ(s.calls, (std::vector<Call>{{FD_CONNECT, 0}, {FD_WRITE, 0}}));
    EXPECT_TRUE(device.WaitForPeers(1));
}

TEST(AsyncSocket, PortNobodyListensOnReportsRefusedOnce) {
    vexo::PumpedDispatcher dispatcher;
    RecordingSocket s(&dispatcher);
    ASSERT_TRUE(s.Create());
    EXPECT_FALSE(s.Connect("127.0.0.1", UnusedPort()));
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return !s.calls.empty(); }));
    // One more round after the first call, so that a second report of the same failure would show
    // up in calls.
    dispatcher.Pump();
    EXPECT_EQ(s.calls, (std::vector<Call>{{FD_CONNECT, WSAECONNREFUSED}}));
}

TEST(AsyncSocket, HostNamesResolveOnAHelperThread) {
    TcpDevice device;
    // The fake resolver answers for the life of the scope, so the test depends on no name service.
    ResolverScope scope(
        std::make_shared<FakeResolver>(std::map<std::string, std::string>{{"press-7", "127.0.0.1"}}));
    vexo::PumpedDispatcher dispatcher;

    RecordingSocket known(&dispatcher);
    ASSERT_TRUE(known.Create());
    // A name returns true where a dotted address returns false, though the last error is
    // WSAEWOULDBLOCK in both cases. The connect itself can start only after the lookup.
    EXPECT_TRUE(known.Connect("press-7", device.Port()));
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_TRUE(known.LookupPending());
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return known.Count(FD_CONNECT) > 0; }));
    EXPECT_EQ(known.calls.front(), (Call{FD_CONNECT, 0}));
    EXPECT_FALSE(known.LookupPending());
    EXPECT_TRUE(device.WaitForPeers(1));

    RecordingSocket unknown(&dispatcher);
    ASSERT_TRUE(unknown.Create());
    EXPECT_TRUE(unknown.Connect("press-8", device.Port()));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return !unknown.calls.empty(); }));
    // A failed lookup arrives by the same path as a failed connect: one FD_CONNECT that carries
    // the error.
    EXPECT_EQ(unknown.calls, (std::vector<Call>{{FD_CONNECT, WSAHOST_NOT_FOUND}}));
}

TEST(AsyncSocket, CloseDropsAPendingLookup) {
    auto resolver =
        std::make_shared<FakeResolver>(std::map<std::string, std::string>{{"press-7", "127.0.0.1"}}, true);
    ResolverScope scope(resolver);
    vexo::PumpedDispatcher dispatcher;
    RecordingSocket s(&dispatcher);
    ASSERT_TRUE(s.Create());
    EXPECT_TRUE(s.Connect("press-7", 1));
    // Close has to meet a lookup that has begun and has no answer yet. The resolver is let go only
    // afterwards, so its answer comes for a socket that is already closed.
    ASSERT_TRUE(resolver->WaitForStarted(1));
    s.Close();
    EXPECT_FALSE(s.LookupPending());
    resolver->Open();
    // The lookup thread lets the resolver go when it ends: the scope and
    // this test hold the others.
    vexo::test::WaitUntil("the lookup's end", [&] { return resolver.use_count() <= 2; },
                          {.limit = vexo::test::kSimulatorWait, .pause = std::chrono::microseconds(0)});
    ASSERT_EQ(resolver.use_count(), 2);
    // The lookup thread has let go of the resolver, and it has left nothing in the queue for the
    // closed socket.
    EXPECT_EQ(dispatcher.Pump(), 0);
    EXPECT_TRUE(s.calls.empty());
}

// A socket connected to the loopback device, its connect and first write
// notification handled.
class ConnectedSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.Create());
        // The result is not checked, because a connect to a dotted address returns false while it
        // is under way.
        s.Connect("127.0.0.1", device.Port());
        // FD_CONNECT comes before FD_WRITE, so both are already in calls when a test starts. The
        // tests therefore count by event instead of checking the whole list.
        ASSERT_TRUE(PumpUntil(dispatcher, [&] { return s.Count(FD_WRITE) > 0; }));
        ASSERT_TRUE(device.WaitForPeers(1));
    }

    TcpDevice device;
    vexo::PumpedDispatcher dispatcher;
    // Declared after the dispatcher, so it is destroyed before the dispatcher it points to.
    RecordingSocket s{&dispatcher};
};

TEST_F(ConnectedSocketTest, ReadIsNotifiedOnceUntilTheNextReceive) {
    ASSERT_TRUE(device.Send("first"));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return s.Count(FD_READ) == 1; }));
    ASSERT_TRUE(device.Send("second"));
    // Level-triggered poll keeps seeing data; no second read event until
    // the socket reads.
    EXPECT_FALSE(dispatcher.WaitForPending(std::chrono::milliseconds(100)));
    char buffer[64];
    // Takes exactly the five bytes of "first". A stream keeps no message borders, so "second"
    // stays behind, and this receive is what allows the next read event.
    EXPECT_GT(s.Receive(buffer, 5), 0);
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return s.Count(FD_READ) == 2; }));
    EXPECT_EQ(s.Receive(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "second");
    // Nothing left: a read that would block, and no event for it.
    EXPECT_EQ(s.Receive(buffer, sizeof buffer), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // An absent event can only be shown by waiting, so this check takes its full 50 ms when it
    // passes.
    EXPECT_FALSE(dispatcher.WaitForPending(std::chrono::milliseconds(50)));
    EXPECT_EQ(s.Count(FD_READ), 2u);
}

TEST_F(ConnectedSocketTest, PeerCloseComesAfterTheReadableData) {
    ASSERT_TRUE(device.Send("last words"));
    device.ClosePeer();
    // Makes sure that the end of the stream has reached the socket before anything is pumped. The
    // missing FD_CLOSE below is then due to the unread data and not to timing.
    ASSERT_TRUE(WaitForPeerEnd(s.GetHandle()));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return s.Count(FD_READ) == 1; }));
    EXPECT_EQ(s.Count(FD_CLOSE), 0u);  // the data wait
    char buffer[64];
    // All ten bytes of "last words"; only with the data gone may the close be reported.
    EXPECT_EQ(s.Receive(buffer, sizeof buffer), 10);
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return s.Count(FD_CLOSE) == 1; }));
    EXPECT_EQ(s.calls.back(), (Call{FD_CLOSE, 0}));
    // The end of a stream stays readable for poll, so a close that was not switched off after its
    // first report would come again here.
    EXPECT_FALSE(dispatcher.WaitForPending(std::chrono::milliseconds(50)));
    EXPECT_EQ(s.Count(FD_CLOSE), 1u);
}

TEST(AsyncSocket, CreateRulesAndErrors) {
    vexo::PumpedDispatcher dispatcher;
    RecordingSocket s(&dispatcher);
    ASSERT_TRUE(s.Create());
    // A socket that already has a descriptor refuses a second one.
    EXPECT_FALSE(s.Create());
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY);

    RecordingSocket badAddress(&dispatcher);
    // The address to bind must be in dotted form; a host name is not looked up here.
    EXPECT_FALSE(badAddress.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "plant.local"));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // A failed Create leaves neither a descriptor nor a slot behind.
    EXPECT_EQ(badAddress.GetHandle(), INVALID_SOCKET);
    EXPECT_EQ(badAddress.Slot(), -1);

    RecordingSocket noDispatcher;
    EXPECT_FALSE(noDispatcher.Create());
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    // This one has a dispatcher but no Create, so sending fails for want of a descriptor and no
    // event can be posted.
    RecordingSocket never(&dispatcher);
    EXPECT_EQ(never.Send("x", 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_FALSE(never.PostEvent(FD_FORCEREAD));
}

TEST(AsyncSocket, ListenAndAcceptOnLoopback) {
    vexo::PumpedDispatcher dispatcher;
    RecordingSocket server(&dispatcher);
    // Port 0 lets the system choose a free port, which GetSockName then reads for the client.
    ASSERT_TRUE(server.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    ASSERT_TRUE(server.Listen());
    std::string address;
    uint16_t port = 0;
    ASSERT_TRUE(server.GetSockName(address, port));
    EXPECT_EQ(address, "127.0.0.1");

    RecordingSocket client(&dispatcher);
    ASSERT_TRUE(client.Create());
    client.Connect("127.0.0.1", port);
    // One dispatcher serves both ends, so the wait covers both events whichever comes first.
    ASSERT_TRUE(
        PumpUntil(dispatcher, [&] { return server.Count(FD_ACCEPT) == 1 && client.Count(FD_CONNECT) == 1; }));
    // Not created beforehand: Accept gives it the new connection and the server's helper window.
    RecordingSocket accepted(&dispatcher);
    ASSERT_TRUE(server.Accept(accepted));
    EXPECT_EQ(accepted.GetHelperWindow(), server.GetHelperWindow());
    ASSERT_TRUE(accepted.SelectEvents(FD_READ | FD_CLOSE));
    ASSERT_EQ(client.Send("ping", 4), 4);
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return accepted.Count(FD_READ) == 1; }));
    char buffer[8];
    EXPECT_EQ(accepted.Receive(buffer, sizeof buffer), 4);
    std::string peer;
    uint16_t peerPort = 0;
    EXPECT_TRUE(client.GetPeerName(peer, peerPort));
    EXPECT_EQ(peerPort, port);
}

TEST(AsyncSocket, ANotificationForAClosedSocketReachesNoHandler) {
    TcpDevice device;
    vexo::PumpedDispatcher dispatcher;
    auto first = std::make_unique<RecordingSocket>(&dispatcher);
    ASSERT_TRUE(first->Create());
    const SOCKET fd = first->GetHandle();
    first->Connect("127.0.0.1", device.Port());
    // Only waits and does not pump, so the connect notification stays in the queue while the
    // socket is closed.
    ASSERT_TRUE(dispatcher.WaitForPending(vexo::test::kSimulatorWait));  // its connect, queued
    // The device's accept takes a descriptor of its own first, so that it
    // cannot take the one closed below before the second socket does.
    ASSERT_TRUE(device.WaitForPeers(1));
    // Puts a second notification behind the connect, so that two kinds are outstanding for the
    // same descriptor.
    first->PostEvent(FD_FORCEREAD);
    first->Close();

    RecordingSocket second(&dispatcher);
    ASSERT_TRUE(second.Create());
    // The system gives out the lowest free descriptor. The old notifications now carry the number
    // of a live socket, and it must not receive them.
    ASSERT_EQ(second.GetHandle(), fd);  // the descriptor is given out again at once
    dispatcher.Pump();
    // The first object still exists, only closed, so its list can be read.
    EXPECT_TRUE(first->calls.empty());
    EXPECT_TRUE(second.calls.empty());
}

TEST(AsyncSocket, SlotAndDescriptorReusedAfterAWrapStillDropTheOldNotification) {
    vexo::PumpedDispatcher dispatcher;
    RecordingSocket keeper(&dispatcher);
    ASSERT_TRUE(keeper.Create());
    RecordingSocket s(&dispatcher);
    ASSERT_TRUE(s.Create());
    const int slot = s.Slot();
    const SOCKET fd = s.GetHandle();
    ASSERT_TRUE(s.PostEvent(FD_FORCEREAD));  // queued for slot, descriptor and generation
    // Each Close and Create may move the socket to another slot. As many rounds as the array has
    // slots are allowed for the search to wrap around to the first one.
    for (int i = 0; i < CAsyncSocketExHelperWindow::kInitialSlots; ++i) {
        s.Close();
        ASSERT_TRUE(s.Create());
        if (s.Slot() == slot) break;
    }
    ASSERT_EQ(s.Slot(), slot);
    // Slot and descriptor are now both the same as in the queued notification, so only the
    // generation can tell the two apart.
    ASSERT_EQ(s.GetHandle(), fd);
    dispatcher.Pump();
    EXPECT_TRUE(s.calls.empty());
    // The counter-check: a notification of the present generation does arrive. FD_FORCEREAD
    // reaches the handler as FD_READ.
    ASSERT_TRUE(s.PostEvent(FD_FORCEREAD));
    dispatcher.Pump();
    EXPECT_EQ(s.calls, (std::vector<Call>{{FD_READ, 0}}));
}

TEST(AsyncSocket, SocketsOfOneDispatcherShareOneEntry) {
    vexo::PumpedDispatcher dispatcher;
    vexo::PumpedDispatcher other;
    // The count is shared by the whole process, so this also needs earlier sockets to have been
    // destroyed.
    EXPECT_EQ(CAsyncSocketEx::HelperEntryCount(), 0u);
    auto a = std::make_unique<RecordingSocket>(&dispatcher);
    auto b = std::make_unique<RecordingSocket>(&dispatcher);
    EXPECT_EQ(CAsyncSocketEx::HelperEntryCount(), 0u);  // joined at the first Create
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    EXPECT_EQ(CAsyncSocketEx::HelperEntryCount(), 1u);
    EXPECT_EQ(CAsyncSocketEx::HelperUsers(&dispatcher), 2);
    EXPECT_EQ(a->GetHelperWindow(), b->GetHelperWindow());
    EXPECT_NE(a->Slot(), b->Slot());
    {
        // The inner block destroys this socket, and the entry of the second dispatcher goes with
        // its only user.
        RecordingSocket c(&other);
        ASSERT_TRUE(c.Create());
        EXPECT_EQ(CAsyncSocketEx::HelperEntryCount(), 2u);
        EXPECT_NE(c.GetHelperWindow(), a->GetHelperWindow());
    }
    EXPECT_EQ(CAsyncSocketEx::HelperEntryCount(), 1u);
    a->Close();  // closing keeps the entry; destroying releases it
    EXPECT_EQ(CAsyncSocketEx::HelperUsers(&dispatcher), 2);
    a.reset();
    EXPECT_EQ(CAsyncSocketEx::HelperUsers(&dispatcher), 1);
    b.reset();
    EXPECT_EQ(CAsyncSocketEx::HelperEntryCount(), 0u);
    // With the last entry gone the watcher has to stop as well.
    EXPECT_FALSE(SocketWatcher::Instance().Running());
}

TEST(AsyncSocket, TheSlotArrayGrowsBeforeItFills) {
    vexo::PumpedDispatcher dispatcher;
    std::vector<std::unique_ptr<RecordingSocket>> sockets;
    for (int i = 0; i < 503; ++i) {
        sockets.push_back(std::make_unique<RecordingSocket>(&dispatcher));
        ASSERT_TRUE(sockets.back()->Create()) << i;
        // This is the 502nd socket, which still fits into 512 slots. The 503rd doubles the array
        // to 1024 although ten slots were free.
        if (i == 501) {
            EXPECT_EQ(sockets.back()->GetHelperWindow()->Capacity(), 512);
        }
    }
    EXPECT_EQ(sockets.back()->GetHelperWindow()->Capacity(), 1024);
    EXPECT_EQ(sockets.back()->GetHelperWindow()->SocketCount(), 503);
}

}  // namespace
}  // namespace zem::test

/*
 * Runs a device link's TCP transport over loopback against a test device, with a fake link that
 * records what reaches it. Notifications wait at the dispatcher until a test pumps, so a test
 * causes an event, pumps until the link shows it and then checks the record. The rule behind most
 * of the checks is that the end of a connection closes the link once, however many signs of that
 * end arrive.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <random>

#include "platform/debug_sink.h"
#include "platform/ui_dispatcher.h"
#include "tests/comm/socket_fixture.h"
#include "tests/support/tcp_device.h"

namespace zem::test {
namespace {

using vexo::test::TcpDevice;
using vexo::test::ToBytes;

// A device link's TCP transport connected to the loopback device.
class SerialSocketTest : public ::testing::Test {
protected:
    // The connect is non-blocking: it returns false with WSAEWOULDBLOCK, and link.online turns
    // true only while pumping. The host can be connected before the device has accepted, so the
    // wait for the peer must come before a test sends from the device.
    void SetUp() override {
        link.socket = &socket;
        ASSERT_TRUE(socket.Create(0, SOCK_STREAM, FD_ALL_EVENTS));
        EXPECT_FALSE(socket.Connect("127.0.0.1", device.Port()));
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.online; }));
        ASSERT_TRUE(device.WaitForPeers(1));
    }

    TcpDevice device;
    vexo::PumpedDispatcher dispatcher;
    FakeLink link;
    // Declared last and so destroyed first, while the link and the dispatcher it points to still
    // exist.
    CSerialSocket socket{&link, &dispatcher};
};

TEST_F(SerialSocketTest, EachSegmentIsHandedOnAsItArrives) {
    const std::string segments[] = {"$01R0012", "\r0123456789", "AB\r\n"};
    // Each segment is awaited before the next is sent; TCP keeps no boundaries and could otherwise
    // deliver two of them as one chunk.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(device.Send(segments[i]));
        ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.chunks.size() == i + 1; }));
    }
    EXPECT_EQ(link.chunks,
              (std::vector<Bytes>{ToBytes(segments[0]), ToBytes(segments[1]), ToBytes(segments[2])}));
    EXPECT_EQ(link.closes, 0);
}

TEST_F(SerialSocketTest, ABurstArrivesInChunksOfAtMost4096Bytes) {
    Bytes burst(10000);
    // i / 256 shifts the pattern from block to block: bytes 0 and 256 are 0 and 1. Without it the
    // data would repeat every 256 bytes and swapped blocks would go unseen.
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 7 + i / 256);
    ASSERT_TRUE(device.Send(burst));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.bytes.size() == burst.size(); }));
    EXPECT_EQ(link.bytes, burst);
    // 10000 bytes need at least 4096 + 4096 + 1808. TCP may split them further, so only a lower
    // bound can be checked.
    EXPECT_GE(link.chunks.size(), 3u);
    for (auto& chunk : link.chunks) EXPECT_LE(chunk.size(), 4096u);
}

TEST_F(SerialSocketTest, TheLinkSendsOnceOnline) {
    ASSERT_EQ(socket.Send("$01S0000\r\r\n", 11, 0), 11);
    ASSERT_TRUE(device.WaitForBytes(11));
    EXPECT_EQ(vexo::test::ToText(device.Received()), "$01S0000\r\r\n");
}

TEST_F(SerialSocketTest, ThePeersCloseClosesTheLinkOnce) {
    ASSERT_TRUE(device.Send("tail"));
    device.ClosePeer();
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
    EXPECT_EQ(vexo::test::ToText(link.bytes), "tail");  // read before the close
    EXPECT_EQ(socket.Link(), nullptr);
    EXPECT_EQ(socket.GetHandle(), INVALID_SOCKET);
    EXPECT_TRUE(device.WaitForFarSideGone());
    // Whatever is still queued runs now and must find no link, or closes would become 2.
    dispatcher.Pump();
    EXPECT_EQ(link.closes, 1);
    EXPECT_FALSE(link.online);
}

TEST_F(SerialSocketTest, AReceiveOfNothingAfterThePeerClosedClosesTheLink) {
    // The close notification left out: the read alone sees the end.
    ASSERT_TRUE(socket.SelectEvents(FD_ALL_EVENTS & ~FD_CLOSE));
    device.ClosePeer();
    // The end must have reached the host's socket first. A read that comes too early finds merely
    // no data, which leaves the link open.
    ASSERT_TRUE(WaitForPeerEnd(socket.GetHandle()));
    ASSERT_TRUE(socket.PostEvent(FD_FORCEREAD));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
    EXPECT_EQ(link.closes, 1);
}

TEST_F(SerialSocketTest, CloseNotificationAndReceiveOfNothingCloseTheLinkOnce) {
    device.ClosePeer();
    ASSERT_TRUE(WaitForPeerEnd(socket.GetHandle()));
    // Now two signs of the same end are under way, this read and the close notification, and their
    // order is not fixed.
    ASSERT_TRUE(socket.PostEvent(FD_FORCEREAD));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
    // The other of the two, queued or still on its way, finds no link.
    dispatcher.WaitForPending(std::chrono::milliseconds(50));
    dispatcher.Pump();
    EXPECT_EQ(link.closes, 1);
}

TEST_F(SerialSocketTest, AResetClosesTheLink) {
    device.AbortPeer();
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
    dispatcher.Pump();
    EXPECT_EQ(link.closes, 1);
}

TEST_F(SerialSocketTest, NotificationsAfterSetLinkNullDoNothing) {
    // Only the link is detached; the socket stays open, so data and close notifications still
    // arrive and have to be dropped.
    socket.SetLink(nullptr);
    ASSERT_TRUE(device.Send("late"));
    ASSERT_TRUE(dispatcher.WaitForPending(vexo::test::kSimulatorWait));
    dispatcher.Pump();
    device.ClosePeer();
    socket.PostEvent(FD_FORCEREAD);
    socket.PostEvent(FD_CLOSE);
    // Called directly with a failure and then a success, since a connected socket would not report
    // either again.
    socket.OnConnect(WSAECONNREFUSED);
    socket.OnConnect(0);
    dispatcher.Pump();
    EXPECT_TRUE(link.chunks.empty());
    EXPECT_EQ(link.closes, 0);
    EXPECT_TRUE(link.online);  // untouched
}

TEST_F(SerialSocketTest, AReadThatFindsNoDataLeavesTheLinkOpen) {
    // No data yet and the end of the stream are different results of a read: only a receive of 0
    // bytes means that the peer has finished.
    ASSERT_TRUE(socket.PostEvent(FD_FORCEREAD));
    dispatcher.Pump();
    EXPECT_EQ(link.closes, 0);
    EXPECT_TRUE(link.online);
    ASSERT_TRUE(device.Send("still here"));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return !link.bytes.empty(); }));
    EXPECT_EQ(vexo::test::ToText(link.bytes), "still here");
}

TEST(SerialSocket, AFailedConnectClosesTheLink) {
    vexo::PumpedDispatcher dispatcher;
    FakeLink link;
    CSerialSocket socket(&link, &dispatcher);
    link.socket = &socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("127.0.0.1", UnusedPort()));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
    EXPECT_FALSE(link.online);
    EXPECT_EQ(link.closes, 1);
}

TEST(SerialSocket, AnUnknownHostClosesTheLink) {
    // The resolver's map is empty, so the lookup of the name fails without asking a real name
    // service.
    ResolverScope scope(std::make_shared<FakeResolver>(std::map<std::string, std::string>{}));
    vexo::PumpedDispatcher dispatcher;
    FakeLink link;
    CSerialSocket socket(&link, &dispatcher);
    link.socket = &socket;
    ASSERT_TRUE(socket.Create());
    // Unlike the numeric addresses in the other tests, a host name makes Connect return true. The
    // failed lookup shows up only later, as a close during pumping.
    EXPECT_TRUE(socket.Connect("crimp-press", 4001));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
    EXPECT_EQ(link.closes, 1);
}

// Adds nothing: every call and notification passes through.
class PassThroughLayer final : public CAsyncSocketExLayer {};

TEST(SerialSocket, ALayerChainCarriesTheLinkAndReportsEachStateChange) {
    TcpDevice device;
    vexo::PumpedDispatcher dispatcher;
    FakeLink link;
    PassThroughLayer layer;
    CSerialSocket socket(&link, &dispatcher);
    link.socket = &socket;
    vexo::DebugCapture debug;
    // The layer is added before Create, so that it also sees the first change of state, from 0 to
    // 1.
    ASSERT_TRUE(socket.AddLayer(&layer));
    ASSERT_TRUE(socket.Create());
    EXPECT_EQ(layer.GetLayerState(), LAYER_STATE_CREATED);
    EXPECT_EQ(socket.Send("x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_FALSE(socket.Connect("127.0.0.1", device.Port()));
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(layer.GetLayerState(), LAYER_STATE_CONNECTING);
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.online; }));
    EXPECT_EQ(layer.GetLayerState(), LAYER_STATE_CONNECTED);
    ASSERT_TRUE(device.WaitForPeers(1));
    ASSERT_TRUE(device.Send("through"));
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return !link.bytes.empty(); }));
    EXPECT_EQ(vexo::test::ToText(link.bytes), "through");
    device.ClosePeer();
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
    EXPECT_EQ(layer.GetLayerState(), LAYER_STATE_NONE);  // closed with the socket
    // The callback adds the last of the debug lines expected below, even though the socket is
    // already closed.
    EXPECT_TRUE(socket.OnLayerCallback(&layer, LAYERCALLBACK_LAYERSPECIFIC, 0, 0));

    // The debug text names the layer by its address in decimal, so the expected lines are built
    // from the pointer. They hold five changes while the test reads only four states: one is
    // passed through between two reads.
    const std::string at = "Layer Status: Layer @ " + std::to_string(reinterpret_cast<uintptr_t>(&layer));
    EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                                 at + " changed state from 0 to 1\r\n",
                                 at + " changed state from 1 to 2\r\n",
                                 at + " changed state from 2 to 4\r\n",
                                 at + " changed state from 4 to 5\r\n",
                                 at + " changed state from 5 to 0\r\n",
                                 "LAYERCALLBACK_LAYERSPECIFIC\r\n",
                             }));
    EXPECT_EQ(link.closes, 1);
}

// A device that sends random bursts and ends the connection at a random
// point (an orderly close, a reset, or the host closing first): every byte
// arrives in order, nothing after the end, and the link closes once.
TEST(SerialSocket, RandomBurstsAndClosesSeeEveryCloseOnce) {
    TcpDevice device;
    vexo::PumpedDispatcher dispatcher;
    // The fixed seed repeats the same sizes and endings on each run; only the timing of the
    // network differs.
    std::mt19937 random(17);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        FakeLink link;
        auto socket = std::make_unique<CSerialSocket>(&link, &dispatcher);
        link.socket = socket.get();
        ASSERT_TRUE(socket->Create());
        socket->Connect("127.0.0.1", device.Port());
        ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.online; }));
        // The device outlives the rounds and its peers add up, hence round + 1. Its record is
        // cleared afterwards so that Sent() holds this round's bytes alone.
        ASSERT_TRUE(device.WaitForPeers(round + 1));
        device.ClearRecord();

        const int bursts = static_cast<int>(random() % 6);
        const int ending = static_cast<int>(random() % 3);  // 0 close, 1 reset, 2 host
        for (int b = 0; b < bursts; ++b) {
            Bytes burst(1 + random() % 9000);
            for (auto& byte : burst) byte = static_cast<uint8_t>(random());
            ASSERT_TRUE(device.Send(burst));
            // Up to three single notifications run between bursts, so reads meet the socket at
            // varying fill levels.
            for (int p = static_cast<int>(random() % 4); p > 0; --p) dispatcher.PumpOne();
        }
        const Bytes sent = device.Sent();
        if (ending == 0) {
            device.ClosePeer();
            ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
            // Only the orderly close promises all bytes. A reset may discard what was not yet
            // read, and a host that closes first stops reading, so the check for all endings below
            // asks only for a prefix of what was sent.
            EXPECT_EQ(link.bytes, sent);
        } else if (ending == 1) {
            device.AbortPeer();
            ASSERT_TRUE(PumpUntil(dispatcher, [&] { return link.closes > 0; }));
        } else {
            link.Close();
        }
        // This has to stop the test before std::equal, which takes its length from link.bytes and
        // would run past the end of a shorter sent.
        ASSERT_LE(link.bytes.size(), sent.size());
        EXPECT_TRUE(std::equal(link.bytes.begin(), link.bytes.end(), sent.begin()));
        for (auto& chunk : link.chunks) ASSERT_LE(chunk.size(), 4096u);
        // Pumped once with the socket closed and once after it is destroyed: a notification left
        // in the queue must neither close the link again nor reach the deleted object.
        dispatcher.Pump();
        socket.reset();
        dispatcher.Pump();
        ASSERT_EQ(link.closes, 1);
    }
}

}  // namespace
}  // namespace zem::test

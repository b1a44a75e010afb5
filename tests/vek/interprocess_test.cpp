// The inter-process object against the real Nexolink module: the peer
// program plays ZEM in a second process; odd blocks come from a sender
// control of the test process.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "nexolink/create_control.h"
#include "tests/nexolink/nexolink_test_util.h"
#include "tests/vek/ipc_fixture.h"
#include "vekstation/vek/uInterProcessCom.h"

namespace vek {
namespace {

using nexolink::test::Peer;

// Connects a TInterprocessCom to a peer process, in either order of start, and feeds it raw blocks
// from a sender control in this process. The test thread stands for the main thread: calls posted
// to the dispatcher run when it is pumped, so the helpers that wait also pump. Blocks carry
// little-endian 32-bit fields, kind, command and value; the callbacks set by Create count the
// starts and stops that result. The last fixture leaves the module unregistered to see the
// creation fail.
class InterprocessTest : public IpcTest {
protected:
    std::unique_ptr<TInterprocessCom> Create() {
        auto ipc = std::make_unique<TInterprocessCom>(ui, &prompt, &trace);
        ipc->OnStartSeries = [this] { ++starts; };
        ipc->OnStopSeries = [this] { ++stops; };
        return ipc;
    }
    // A peer whose waits keep this process's dispatcher pumped.
    std::unique_ptr<Peer> StartPeer() {
        // The peer's answers are awaited on the thread that also has to serve the dispatcher.
        // Without the idle hook a call from the peer could wait for this thread while this thread
        // waits for the peer.
        auto peer = std::make_unique<Peer>();
        peer->SetIdle([this] { ui.Pump(); });
        EXPECT_EQ(peer->ReadLine(), "ready");
        return peer;
    }
    // Lines of the peer within `ms` of pumping (without a command).
    std::vector<std::string> LinesWithin(Peer& peer, int ms) {
        // An empty line means that the time ran out. The limit starts anew with each line, so the
        // function returns after `ms` of silence.
        std::vector<std::string> lines;
        for (;;) {
            std::string line = peer.ReadLine(ms);
            if (line.empty()) return lines;
            lines.push_back(line);
        }
    }
    // Needs OnConnectedChanged set to fill `shown` beforehand, since the last element is read
    // after the drop.
    void ExpectSendsWhileConnectedOnly(TInterprocessCom& ipc, Peer& peer) {
        ASSERT_TRUE(PumpUntil([&] { return ipc.Connected(); }));
        EXPECT_EQ(ipc.StatusText(), "IPC Connected");
        ipc.SendValue(1234);
        // Twelve bytes: kind 1, command 0, then 1234 = 0x04D2 with the low byte first, d2 04 00
        // 00.
        EXPECT_EQ(peer.ReadLine(), "data 0100000000000000d2040000");
        peer.Command("drop");
        ASSERT_TRUE(PumpUntil([&] { return !ipc.Connected(); }));
        EXPECT_EQ(ipc.StatusText(), "");
        EXPECT_EQ(shown.back(), false);
        ipc.SendValue(99);
        // Nothing arriving can be seen just by waiting, hence the 300 ms.
        EXPECT_EQ(LinesWithin(peer, 300), std::vector<std::string>{});
    }

    int starts = 0, stops = 0;
    std::vector<bool> shown;
};

TEST_F(InterprocessTest, ZemFirstConnectsAtCreation) {
    auto peer = StartPeer();
    peer->Command("join vekStationRemoteProcess");
    peer->Command("callback vekStationHostProcess");
    auto ipc = Create();
    // Set after the connection was made inside Create, so `shown` starts with later changes here.
    // In the test below it is set before the peer exists, and its first entry is the connect.
    ipc->OnConnectedChanged = [this](bool on) { shown.push_back(on); };
    EXPECT_TRUE(ipc->Connected());  // the reply came inside the call at creation
    // ZEM calls back; vekStation's receiver answers and finds itself connected.
    EXPECT_EQ(peer->ReadLine(), "call");
    EXPECT_EQ(peer->ReadLine(), "reply");
    EXPECT_EQ(TraceCount("IPC CallGroup ->"), 1);
    EXPECT_EQ(TraceCount("Get IPCReceiverReceiveCall"), 1);
    ExpectSendsWhileConnectedOnly(*ipc, *peer);
}

TEST_F(InterprocessTest, VekStationFirstConnectsWhenZemCalls) {
    auto ipc = Create();
    ipc->OnConnectedChanged = [this](bool on) { shown.push_back(on); };
    EXPECT_FALSE(ipc->Connected());
    EXPECT_EQ(ipc->StatusText(), "");
    ipc->SendValue(5);  // nobody there: nothing, no error
    ui.Pump();
    auto peer = StartPeer();
    peer->Command("join vekStationRemoteProcess");
    peer->Command("callback vekStationHostProcess");
    const auto lines = peer->Command("call vekStationHostProcess");
    EXPECT_EQ(lines.front(), "reply");
    ExpectSendsWhileConnectedOnly(*ipc, *peer);
    EXPECT_EQ(shown.front(), true);
    // At least one, as the connection may be confirmed from both directions; the disconnect below
    // must be reported exactly once.
    EXPECT_GE(TraceCount("Get IPCSenderonReceiverReply -- IPC Connected"), 1);
    EXPECT_EQ(TraceCount("Get IPCSenderReceiverDestroyed -- IPC Disconnected"), 1);
}

// A sender control of the test process, joined to vekStation's receiver.
class RecordTest : public InterprocessTest {
protected:
    RecordTest() {
        ipc = Create();
        sender = nexolink::CreateControl(nexolink::kSenderClassId);
        EXPECT_TRUE(sender);
        // A constructor cannot use ASSERT, so it returns early and the tests check the sender
        // again before using it.
        if (!sender) return;
        sender->SetDispatcher(&ui);
        sender->AsSender()->CallGroup(TInterprocessCom::kHostGroup);
    }
    ~RecordTest() override {
        // The sender goes while the receiver it is joined to still exists.
        sender.reset();
        ipc.reset();
    }
    // Sends a block; its start or stop runs only once the dispatcher runs it.
    void Send(const std::vector<uint8_t>& block) {
        const int before = starts + stops;
        sender->AsSender()->SendData(block.data(), static_cast<int16_t>(block.size()));
        // The receiver has to post the action instead of running it: a series start inside the
        // call would keep the sending side waiting for it.
        EXPECT_EQ(starts + stops, before) << "ran inside OnReceiveData";
        ui.Pump();
    }
    // Fields go in low byte first, and one that does not fit whole is left out. The rest stays
    // 0xA5, so with {0, 0} and 11 bytes the last three are filler.
    static std::vector<uint8_t> Block(std::vector<int32_t> fields, size_t size) {
        std::vector<uint8_t> b(size, 0xA5);
        for (size_t i = 0; i < fields.size() && 4 * i + 4 <= size; ++i)
            for (int k = 0; k < 4; ++k)
                b[4 * i + k] = static_cast<uint8_t>(static_cast<uint32_t>(fields[i]) >> (8 * k));
        return b;
    }

    std::unique_ptr<TInterprocessCom> ipc;
    std::unique_ptr<nexolink::INexolinkControl> sender;
};

TEST_F(RecordTest, StartAndStopRecordsActAndOthersDoNothing) {
    ASSERT_TRUE(sender);
    struct Case {
        std::vector<int32_t> fields;
        size_t size;
        int starts, stops;
    };
    // Kind 0 with command 0 starts, with command 1 stops. The value plays no part, bytes after the
    // twelfth are ignored, and 11 bytes do nothing although their first eight would read as a
    // start.
    const Case cases[] = {
        {{0, 0, 0}, 12, 1, 0},  {{0, 1, 0}, 12, 0, 1},  {{1, 0, 5}, 12, 0, 0}, {{0, 2, 0}, 12, 0, 0},
        {{}, 0, 0, 0},          {{0}, 4, 0, 0},         {{0, 0}, 11, 0, 0},    {{0, 1, 7, 0}, 16, 0, 1},
        {{0, 0, -1}, 12, 1, 0}, {{0, -1, 0}, 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size << " bytes, command " << (c.fields.size() > 1 ? c.fields[1] : -9));
        starts = stops = 0;
        Send(Block(c.fields, c.size));
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(stops, c.stops);
    }
    EXPECT_EQ(TraceCount("IPC block of 4 bytes dropped"), 1);
}

TEST_F(RecordTest, RandomBlocksActOnlyByAStartOrStopInTheirFirstTwelveBytes) {
    ASSERT_TRUE(sender);
    // A fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(56057);
    int wantStarts = 0, wantStops = 0;
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> block(random() % 65);
        for (auto& b : block) b = static_cast<uint8_t>(random());
        // Half of them carry a command record's head, so both paths are met.
        if (block.size() >= 8 && random() % 2) {
            std::memset(block.data(), 0, 8);
            // Command 0, 1 or 2: a start, a stop, or one that must do nothing.
            block[4] = static_cast<uint8_t>(random() % 3);
        }
        // Shorter blocks are sent as well but add nothing to the expected counts, even when they
        // carry the head of a start. The expectation uses the program's own DecodeRecord; the byte
        // layout itself is pinned by the test before.
        if (block.size() >= 12) {
            IpcRecord r;
            ASSERT_TRUE(TInterprocessCom::DecodeRecord(block.data(), static_cast<int>(block.size()), &r));
            if (r.Kind == 0 && r.Command == 0) ++wantStarts;
            if (r.Kind == 0 && r.Command == 1) ++wantStops;
        }
        Send(block);
    }
    // Keeps the comparison below from passing on 0 = 0.
    EXPECT_GT(wantStarts, 0);
    EXPECT_GT(wantStops, 0);
    EXPECT_EQ(starts, wantStarts);
    EXPECT_EQ(stops, wantStops);
}

TEST_F(RecordTest, AFailedStartIsShownAndTraced) {
    ASSERT_TRUE(sender);
    // Replaces the counter set by Create. The exception must be caught within the posted call,
    // otherwise it would come out of the Pump in Send.
    ipc->OnStartSeries = [] { throw std::runtime_error("vek: No Communication"); };
    Send(Block({0, 0, 0}, 12));
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(prompt.last().text, "vek: No Communication");
    EXPECT_EQ(TraceCount("IPC series start failed: vek: No Communication"), 1);
}

class UnregisteredTest : public IpcTest {
protected:
    // With false the base skips loading and registering the module, and its scoped registry stays
    // without the class.
    UnregisteredTest() : IpcTest(false) {}
};

TEST_F(UnregisteredTest, CreationFailsNamingTheClassAndTheResult) {
    try {
        TInterprocessCom ipc(ui, &prompt, &trace);
        FAIL() << "created without the module";
    } catch (const EIpcCreateFailed& e) {
        // The sender is the class named, so it is the first control whose creation fails.
        EXPECT_EQ(e.ClassId, nexolink::kSenderClassId);
        EXPECT_EQ(e.Result, nexolink::kREGDB_E_CLASSNOTREG);
        const std::string text =
            "Nexolink control {4FDA0D3C-427C-44E5-AFF4-D2C577165AE8} cannot be created (HResult 0x80040154)";
        EXPECT_EQ(std::string(e.what()), text);
        EXPECT_EQ(ReportCreateFailure(e, &prompt), 1);
        ASSERT_EQ(prompt.count(), 1u);
        EXPECT_EQ(prompt.last().text, text);
    }
}

}  // namespace
}  // namespace vek

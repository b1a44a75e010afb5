// Exchanges between this process and the peer program.
#include <grp.h>
#include <sys/stat.h>

#include <chrono>

#include "nexolink_test_util.h"
#include "platform/ui_dispatcher.h"

namespace nexolink::test {
namespace {

using Lines = std::vector<std::string>;

// The recorder is a fixture member, so it outlives the controls and the peer, which are locals of
// the test bodies.
class TwoProcesses : public BusFixture {
protected:
    Recorder rec_;
};

TEST_F(TwoProcesses, CallReplyDataAndGoodbye) {
    auto sender = MakeSender();
    rec_.Listen(sender.get(), "S");
    Peer peer(sender.get());
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.ReadLine(), "ready");
    // An empty list means the peer printed no event for joining the group.
    EXPECT_EQ(peer.Command("join vekStationHostProcess"), Lines{});

    sender->CallGroup("vekStationHostProcess");
    EXPECT_EQ(rec_.events, Lines{"S:reply"});  // before CallGroup returned
    EXPECT_EQ(peer.ReadLine(), "call");

    const int32_t start[3] = {0, 0, 0};
    // Three int32 values make the 12 bytes, which the peer prints as 24 hex digits.
    sender->SendData(start, 12);
    EXPECT_TRUE(peer.LineWaiting());  // the peer's handler ran before SendData returned
    EXPECT_EQ(peer.ReadLine(), "data 000000000000000000000000");
    const int32_t result[3] = {1, 0, -2};
    EXPECT_EQ(sender->window().SendData(result, 12), 1);
    // The peer prints bytes in memory order, so on a little-endian machine 1 shows as 01000000 and
    // -2 as feffffff.
    EXPECT_EQ(peer.ReadLine(), "data 0100000000000000feffffff");

    rec_.Clear();
    EXPECT_EQ(peer.Command("drop"), Lines{"destroyed"});  // its own sender hears it too
    EXPECT_EQ(rec_.events, Lines{"S:destroyed"});
    // Once the receiver has said goodbye, the sender forgets its name, and sending returns 0 where
    // it returned 1 while connected.
    EXPECT_EQ(sender->window().receiver(), "");
    EXPECT_EQ(sender->window().SendData(start, 12), 0);
}

TEST_F(TwoProcesses, ACallAnsweredByACallBackCompletesInsideTheFirst) {
    auto receiver = MakeReceiver();
    auto sender = MakeSender();
    rec_.Listen(receiver.get(), "R");
    rec_.Listen(sender.get(), "S");
    receiver->SetGroupName("vekStationHostProcess");
    Peer peer(sender.get());
    ASSERT_EQ(peer.ReadLine(), "ready");
    peer.Command("join vekStationRemoteProcess");
    // Sets the peer up to answer its next call event with a call to this side's own group.
    peer.Command("callback vekStationHostProcess");

    // The peer calls back from inside its call event, while this side is still in CallGroup.
    sender->CallGroup("vekStationRemoteProcess");
    // The order is part of the check: the outer call is answered before the peer's call back is
    // delivered. Both events must be here by the time CallGroup returns, because nothing serves
    // the controls between the two lines.
    EXPECT_EQ(rec_.events, (Lines{"S:reply", "R:call"}));
    EXPECT_EQ(peer.ReadLine(), "call");
    EXPECT_EQ(peer.ReadLine(), "reply");
}

// Both sides are in a blocking call at once, so each must answer the other's call while waiting
// for its own reply. Three rounds show that one crossing leaves nothing behind that upsets the
// next.
TEST_F(TwoProcesses, CallsCrossingAtTheSameMomentDoNotDeadlock) {
    auto receiver = MakeReceiver();
    auto sender = MakeSender();
    rec_.Listen(receiver.get(), "R");
    rec_.Listen(sender.get(), "S");
    receiver->SetGroupName("A");
    Peer peer(sender.get());
    ASSERT_EQ(peer.ReadLine(), "ready");
    peer.Command("join B");

    for (int round = 0; round < 3; ++round) {
        rec_.Clear();
        const auto t0 = std::chrono::steady_clock::now();
        // Send, unlike Command, does not wait for the peer to finish, since the peer cannot finish
        // until this side answers.
        peer.Send("call A");
        // Wait until the peer is inside its call (its connection waits here), then call it.
        pollfd p{sender->ServiceHandle(), POLLIN, 0};
        // The poll only looks at the handle and takes nothing from it, so the peer's call is still
        // unanswered when CallGroup starts.
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        sender->CallGroup("B");
        // The peer's call event may come after its own call returned ("ok").
        Lines lines;
        // Each round yields three lines: the peer's own call event, the reply to its call, and the
        // "ok" that ends the command. An empty line ends the loop early, and the comparison below
        // then shows what did arrive.
        while (lines.size() < 3) {
            std::string l = peer.ReadLine();
            if (l.empty()) break;
            lines.push_back(l);
        }
        const auto took = std::chrono::steady_clock::now() - t0;
        // Which of the two calls is served first depends on timing, so both lists are sorted
        // before they are compared.
        std::sort(rec_.events.begin(), rec_.events.end());
        EXPECT_EQ(rec_.events, (Lines{"R:call", "S:reply"}));
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (Lines{"call", "ok", "reply"}));
        // A deadlock broken by a time-out would still deliver the right events, only late. Half of
        // one step's limit is low enough to catch that.
        EXPECT_LT(took, std::chrono::milliseconds(kStepTimeoutMs / 2));  // no step waited for its time-out
    }
}

TEST_F(TwoProcesses, APeerThatDiesWithoutAWordBlocksNothing) {
    auto sender = MakeSender();
    rec_.Listen(sender.get(), "S");
    {
        Peer peer(sender.get());
        ASSERT_EQ(peer.ReadLine(), "ready");
        peer.Command("join G");
        sender->CallGroup("G");
        ASSERT_EQ(rec_.events, Lines{"S:reply"});
        // A killed process gets no chance to say goodbye or to remove its folder entries, so the
        // sender still believes it has a receiver.
        peer.Kill();
    }
    EXPECT_FALSE(Entries('r').empty());  // left behind
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sender->window().SendData("abc", 3), 0);  // lost, as to a window that is gone
    rec_.Clear();
    // This call meets the dead peer's entries, gets no answer and clears them away, both the
    // endpoint (r) and the group mark (g), as the checks below show.
    sender->CallGroup("G");
    EXPECT_TRUE(rec_.events.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_TRUE(Entries('r').empty());
    EXPECT_TRUE(Entries('g').empty());

    // The same group name must work again for a new process, with the sender that knew the dead
    // one.
    Peer again(sender.get());
    ASSERT_EQ(again.ReadLine(), "ready");
    again.Command("join G");
    sender->CallGroup("G");
    EXPECT_EQ(rec_.events, Lines{"S:reply"});
}

TEST_F(TwoProcesses, EventsReachTheHostThroughItsDispatcher) {
    vexo::PumpedDispatcher ui;
    auto receiver = MakeReceiver();
    rec_.Listen(receiver.get(), "R");
    receiver->SetDispatcher(&ui);
    receiver->SetGroupName("vekStationRemoteProcess");
    Peer peer;  // this side only pumps its dispatcher
    // The receiver's events run only when the dispatcher is pumped, so it is pumped while this
    // side waits for the peer's output.
    peer.SetIdle([&] { ui.Pump(); });
    ASSERT_EQ(peer.ReadLine(), "ready");
    EXPECT_EQ(peer.Command("call vekStationRemoteProcess"), Lines{"reply"});
    EXPECT_EQ(peer.Command("send 1 0 123456"), Lines{});
    EXPECT_EQ(rec_.events, (Lines{"R:call", "R:data"}));
    ASSERT_EQ(rec_.blocks.size(), 1u);
    // The three numbers of the send command arrive as one block of three native int32 values, 12
    // bytes.
    const int32_t expected[3] = {1, 0, 123456};
    EXPECT_EQ(std::memcmp(rec_.blocks[0].data(), expected, 12), 0);
    receiver->SetDispatcher(nullptr);
}

// A process of another user: the folder is opened up by hand so that only the
// credential check stands in its way.
class OtherUser : public TwoProcesses {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root";
    }
    // Runs in a forked child. Groups go first and the user id last, because after setuid the
    // process may no longer change its groups. Exit code 9 is distinct from the codes the tests
    // use for their own steps.
    static void BecomeNobody() {
        ::setgroups(0, nullptr);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(9);
    }
    // Waits for the child while serving the given control, since the child may itself be waiting
    // for this process. Returns its exit code, -1 if it had to be killed, or -2 if a signal ended
    // it. A killed child is waited for as well, so no zombie stays behind.
    static int ExitCode(pid_t pid, INexolinkControl* serve) {
        int status = 0;
        bool ended = ServeUntil(serve, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
};

TEST_F(OtherUser, IsNotAnsweredByAReceiver) {
    auto receiver = MakeReceiver();
    rec_.Listen(receiver.get(), "R");
    receiver->SetGroupName("G");
    const std::string path = Folder() + "/" + receiver->window().window();
    // Mode 0711 lets another user pass through a folder without listing it, and connecting to a
    // Unix socket needs write permission on its file, hence 0666 below.
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(Folder().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // The length is given because the text holds a zero byte: 20 characters of sender name, the
    // zero and "G" make 22. Without it the string would stop at 20 and lose the group name.
    const std::string payload("s.1.0123456789abcdef\0G", 22);
    wire::Header call;
    call.kind = wire::kCall;
    call.callId = 3;
    call.size = static_cast<uint32_t>(payload.size());
    std::vector<uint8_t> packet = RawPacket(call, payload.size());
    std::memcpy(packet.data() + sizeof call, payload.data(), payload.size());

    pid_t pid = ::fork();
    if (pid == 0) {
        // The user is switched before connecting because the kernel records a Unix socket client's
        // credentials at connect.
        BecomeNobody();
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(2);
        ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) ::_exit(3);
        char buf[128];
        ::_exit(::recv(fd, buf, sizeof buf, 0) > 0 ? 1 : 0);  // 0: closed without a reply
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCode(pid, receiver.get()), 0);
    EXPECT_TRUE(rec_.events.empty());

    // The same receiver still answers its own user.
    auto sender = MakeSender();
    rec_.Listen(sender.get(), "S");
    sender->CallGroup("G");
    EXPECT_EQ(rec_.events, (Lines{"S:reply", "R:call"}));
}

TEST_F(OtherUser, ReceiverEndpointIsNotCalled) {
    auto sender = MakeSender();
    rec_.Listen(sender.get(), "S");
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
    // Here the other user must create a socket file in the folder, so it needs write permission
    // too.
    ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
    const std::string name = "r." + std::to_string(::getpid()) + ".00000000000000ef";
    const std::string path = Folder() + "/" + name;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    pid_t pid = ::fork();
    if (pid == 0) {
        // For a listening socket the credentials are recorded at listen, so the switch comes
        // before it.
        BecomeNobody();
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) ::_exit(3);
        int conn = ::accept(fd, nullptr, nullptr);
        p = {conn, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) ::_exit(4);
        char buf[128];
        ::_exit(::recv(conn, buf, sizeof buf, 0) > 0 ? 1 : 0);  // 0: dropped without a word
    }
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    char c = 0;
    // Waits until the child is listening, so that the call below meets a live endpoint and not a
    // dead entry. This side's write end is already closed, so a child that dies early gives a read
    // of 0 and not a hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // The mark puts the endpoint into group G. Its name reuses the endpoint's without the leading
    // "r.", so r.77.00000000000000ef is marked by g.<hash>.77.00000000000000ef.
    FILE* mark = std::fopen((Folder() + "/g." + GroupHash("G") + "." + name.substr(2)).c_str(), "w");
    ASSERT_NE(mark, nullptr);
    std::fclose(mark);

    sender->CallGroup("G");
    EXPECT_EQ(ExitCode(pid, sender.get()), 0);
    EXPECT_TRUE(rec_.events.empty());
    EXPECT_EQ(sender->window().receiver(), "");
}

}  // namespace
}  // namespace nexolink::test

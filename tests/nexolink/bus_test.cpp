// Controls and the bus inside one process, and misbehaving raw peers.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "nexolink_test_util.h"
#include "platform/clock.h"

namespace nexolink::test {
namespace {

// A listening socket in the bus folder that a test drives by hand.
struct FakeEndpoint {
    Socket listener;
    std::string name;
    std::string path;
    // Full path of the group mark, empty until Join is called.
    std::string mark;

    // Builds a name in the pattern of real endpoints: prefix, process id and a hex number. That
    // number is fixed per prefix, so a folder holds one fake receiver and one fake sender at a
    // time; a second bind to the same path fails while the socket file exists.
    bool Open(const std::string& folder, char prefix) {
        name = std::string(1, prefix) + "." + std::to_string(::getpid()) + ".00000000000000" +
               (prefix == 'r' ? "ab" : "cd");
        path = folder + "/" + name;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        // Sequenced packets keep their boundaries, so one read returns one packet. A stream socket
        // would run them together.
        listener = Socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        return ::bind(listener.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               ::listen(listener.fd(), 8) == 0;
    }
    // Marks this fake receiver as a member of the group.
    void Join(const std::string& folder, const std::string& group) {
        // Membership is the mere presence of an empty file. Its name joins the group's hash and
        // the endpoint name without the "r." in front, so a caller can find the members by listing
        // the folder.
        mark = folder + "/g." + GroupHash(group) + "." + name.substr(2);
        FILE* f = std::fopen(mark.c_str(), "w");
        if (f) std::fclose(f);
    }
    // The time limit keeps a test from hanging when nobody connects; the result is then an empty
    // socket.
    Socket Accept(int timeoutMs = 5000) {
        pollfd p{listener.fd(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return Socket();
        return Socket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    }
    // Polls without waiting and leaves the connection in the queue. Even a peer that connected and
    // sent nothing is noticed, which is what the bystander test relies on.
    bool HasWaitingConnection() {
        pollfd p{listener.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
};

// False covers both a silent peer and a packet that ReadPacket does not accept. The wait runs in
// real time, as poll knows nothing of the virtual clock.
bool ReadOn(int fd, Packet& p, int timeoutMs = 5000) {
    pollfd f{fd, POLLIN, 0};
    if (::poll(&f, 1, timeoutMs) <= 0) return false;
    return ReadPacket(fd, p) == ReadResult::Ok;
}

class Bus_ : public BusFixture {
protected:
    // One recorder serves the controls of a test, so its events stand in a single list in the
    // order they fired. The order checks depend on that.
    Recorder rec_;
};

TEST_F(Bus_, FolderIsPrivateAndEndpointsAreOwnerOnly) {
    auto receiver = MakeReceiver();
    auto sender = MakeSender();
    ASSERT_TRUE(receiver->window().created());
    struct stat st;
    // lstat does not follow links, so a symlink standing in for the folder would fail the
    // directory check.
    ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    for (auto* name : {&receiver->window().window(), &sender->window().window()}) {
        ASSERT_EQ(::lstat((Folder() + "/" + *name).c_str(), &st), 0) << *name;
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(IsEndpointName(receiver->window().window(), 'r'));
    EXPECT_TRUE(IsEndpointName(sender->window().window(), 's'));
    // The names are copied because the windows that own them are gone once the controls are reset.
    const std::string r = receiver->window().window(), s = sender->window().window();
    receiver.reset();
    sender.reset();
    EXPECT_FALSE(Exists(r));
    EXPECT_FALSE(Exists(s));
}

// Takes the choices in turn: no runtime folder at all, a relative one, and then no cache variable
// either. The same rules of ownership and mode 0700 apply to the folder chosen.
TEST_F(Bus_, FolderFallsBackToTheUserCacheFolder) {
    ::unsetenv("XDG_RUNTIME_DIR");
    vexo::test::TempDir cache;
    {
        vexo::test::ScopedEnv xdgCache("XDG_CACHE_HOME", cache.path());
        const std::string expected = cache.path() + "/nexolink";
        std::string error;
        EXPECT_EQ(BusFolder(&error), expected) << error;
        struct stat st;
        ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        // A relative runtime folder is not used either.
        ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
        EXPECT_EQ(BusFolder(), expected);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Without XDG_CACHE_HOME: ~/.cache, made private when missing.
    vexo::test::ScopedEnv noCache("XDG_CACHE_HOME", "");
    vexo::test::ScopedEnv home("HOME", cache.path() + "/home");
    // The home folder gets the usual open mode, so the 0700 found on .cache below comes from
    // BusFolder and is not inherited from its parent.
    ASSERT_EQ(::mkdir((cache.path() + "/home").c_str(), 0755), 0);
    std::string error;
    EXPECT_EQ(BusFolder(&error), cache.path() + "/home/.cache/nexolink") << error;
    struct stat st;
    ASSERT_EQ(::lstat((cache.path() + "/home/.cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Another user who made the old shared fallback folder first no longer
// switches the link off.
TEST_F(Bus_, AnotherUsersFolderInTmpDoesNotStopTheLink) {
    // Only root can create a folder as another user, so the test is skipped for ordinary accounts.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string old = "/tmp/nexolink-" + std::to_string(::geteuid());
    ::rmdir(old.c_str());  // an empty leftover of our own
    struct stat st;
    // rmdir removes nothing but an empty folder. If something is still there it may be in use, and
    // the test leaves it alone.
    if (::lstat(old.c_str(), &st) == 0) GTEST_SKIP() << old << " is in use";
    // The folder is made by a child process under user id 65534, so the test process keeps its own
    // rights.
    ASSERT_EQ(
        std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -m 0755 " + old).c_str()), 0);
    ASSERT_EQ(::lstat(old.c_str(), &st), 0);
    // Confirms the setup: with the wrong owner, the rest would pass without testing anything.
    ASSERT_EQ(st.st_uid, 65534u);

    ::unsetenv("XDG_RUNTIME_DIR");
    vexo::test::TempDir cache;
    vexo::test::ScopedEnv xdgCache("XDG_CACHE_HOME", cache.path());
    {
        auto receiver = MakeReceiver();
        auto sender = MakeSender();
        rec_.Listen(receiver.get(), "R");
        rec_.Listen(sender.get(), "S");
        EXPECT_EQ(receiver->SetGroupName("G"), kS_OK);
        EXPECT_EQ(sender->CallGroup("G"), kS_OK);
        EXPECT_EQ(rec_.events, (std::vector<std::string>{"S:reply", "R:call"}));
        EXPECT_EQ(receiver->window().window().rfind("r.", 0), 0u);
        // The endpoint must lie in the cache folder, which shows that the link went there and did
        // not use the folder in /tmp.
        EXPECT_EQ(::access((cache.path() + "/nexolink/" + receiver->window().window()).c_str(), F_OK), 0);
    }
    ::rmdir(old.c_str());
}

// Runs through a symlink, an own folder that is too open and, as root, a folder of another owner.
// The first and the last are refused with a reason in the error text; the second is corrected and
// used.
TEST_F(Bus_, UnsafeFoldersAreRefused) {
    vexo::test::TempDir other;
    const std::string target = other.path() + "/elsewhere";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);

    // The target is an own folder with mode 0700, so it would pass by itself. The refusal can only
    // come from the link in its place.
    ASSERT_EQ(::symlink(target.c_str(), Folder().c_str()), 0);
    std::string error;
    EXPECT_EQ(BusFolder(&error), "");
    EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
    // No endpoint then: the controls do nothing and do not crash.
    {
        auto receiver = MakeReceiver();
        auto sender = MakeSender();
        EXPECT_FALSE(receiver->window().created());
        // Joining and calling report that they cannot work.
        EXPECT_EQ(receiver->SetGroupName("G"), kE_FAIL);
        EXPECT_EQ(sender->CallGroup("G"), kE_FAIL);
        EXPECT_EQ(receiver->SetGroupName(""), kS_OK);  // no group asked for
        uint8_t b[4] = {};
        // SendData reports no result here; the point is that it returns without an endpoint.
        sender->SendData(b, 4);
    }
    ::unlink(Folder().c_str());

    ASSERT_EQ(::mkdir(Folder().c_str(), 0755), 0);
    EXPECT_EQ(BusFolder(&error), Folder()) << error;  // our own, too open: tightened
    struct stat st;
    ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    if (::geteuid() == 0) {
        // The mode is still 0700 from the step above, so the owner is the only thing wrong with
        // the folder.
        ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
        EXPECT_EQ(BusFolder(&error), "");
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
        // Hands the folder back to the test's user before the fixture ends.
        ASSERT_EQ(::chown(Folder().c_str(), 0, 0), 0);
    }
}

TEST_F(Bus_, CallRepliesBeforeReturningAndDataArrivesBeforeSendDataReturns) {
    auto receiver = MakeReceiver();
    auto sender = MakeSender();
    rec_.Listen(receiver.get(), "R");
    // The listener is kept because a reply handler is attached to it further down.
    auto* s = rec_.Listen(sender.get(), "S");
    EXPECT_FALSE(receiver->IsModified());
    receiver->SetGroupName("vekStationHostProcess");
    EXPECT_TRUE(receiver->IsModified());
    EXPECT_EQ(receiver->GetGroupName(), "vekStationHostProcess");

    // The sender's reply handler runs before the receiver's call event.
    sender->CallGroup("vekStationHostProcess");
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"S:reply", "R:call"}));
    // The reply tells the sender which endpoint answered, and SendData goes there from now on.
    EXPECT_EQ(sender->window().receiver(), receiver->window().window());

    const int32_t record[3] = {0, 0, 0};
    sender->SendData(record, 12);
    // Checked straight after SendData without any waiting: the data event must have fired before
    // the call returned.
    ASSERT_EQ(rec_.blocks.size(), 1u);
    EXPECT_EQ(rec_.blocks[0], std::vector<uint8_t>(12, 0));
    // The handler sees the receiver's own copy, not the caller's memory, even though both controls
    // live in one process here.
    EXPECT_NE(rec_.addresses[0], static_cast<const void*>(record));
    EXPECT_EQ(rec_.addresses[0], receiver->window().copyBuffer());

    // Blocks of one size reuse the copy; the result of a delivered send is 1.
    const int32_t next[3] = {1, 0, 4711};
    EXPECT_EQ(sender->window().SendData(next, 12), 1);
    EXPECT_EQ(rec_.addresses[1], rec_.addresses[0]);
    EXPECT_EQ(std::memcmp(rec_.blocks[1].data(), next, 12), 0);

    // Data sent from inside the reply handler reaches the receiver too.
    rec_.Clear();
    // The handler runs while CallGroup is still in progress. The receiver must already be known to
    // the sender at that point, and the receiving side must take data before it fires its own call
    // event, which therefore comes last.
    s->onReply = [&] { sender->SendData(next, 12); };
    sender->CallGroup("vekStationHostProcess");
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"S:reply", "R:data", "R:call"}));
}

TEST_F(Bus_, SizesOutsideTheRangeSendNothing) {
    auto receiver = MakeReceiver();
    auto sender = MakeSender();
    rec_.Listen(receiver.get(), "R");
    receiver->SetGroupName("G");
    sender->CallGroup("G");
    std::vector<uint8_t> big(40000);
    // The pattern makes a shifted or cut block visible: byte 37 is 259, stored as 3, so
    // neighbouring positions differ.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);

    // The result is what SendData returns and delivered the size that arrives. The limits lie at 0
    // and 32767: 32768 and negative sizes are refused, as is a null pointer with a size of 12,
    // while size 0 counts as a valid block even with a null pointer.
    struct Case {
        const void* data;
        int32_t size;
        int32_t result;
        size_t delivered;
    } cases[] = {
        {big.data(), -1, 0, 0},        {big.data(), -32768, 0, 0}, {nullptr, 12, 0, 0},
        {big.data(), 32768, 0, 0},     {big.data(), 0, 1, 0},      {nullptr, 0, 1, 0},
        {big.data(), 32767, 1, 32767}, {big.data(), 1, 1, 1},
    };
    for (auto& c : cases) {
        rec_.Clear();
        EXPECT_EQ(sender->window().SendData(c.data, c.size), c.result) << c.size;
        // An accepted block of size 0 still fires one data event, with an empty block.
        ASSERT_EQ(rec_.blocks.size(), c.result ? 1u : 0u) << c.size;
        if (c.result) {
            EXPECT_EQ(rec_.blocks[0].size(), c.delivered);
            EXPECT_TRUE(std::equal(rec_.blocks[0].begin(), rec_.blocks[0].end(), big.begin()));
            EXPECT_EQ(receiver->window().copySize(), static_cast<int32_t>(c.delivered));
        }
    }
    // Through the control, a negative 16-bit count is sign-extended and sends nothing.
    rec_.Clear();
    sender->SendData(big.data(), static_cast<int16_t>(-12));
    EXPECT_TRUE(rec_.events.empty());
}

TEST_F(Bus_, GroupNames) {
    auto receiver = MakeReceiver();
    auto sender = MakeSender();
    rec_.Listen(receiver.get(), "R");
    rec_.Listen(sender.get(), "S");
    FakeEndpoint bystander;  // a receiver endpoint of no group: counts what reaches it
    ASSERT_TRUE(bystander.Open(Folder(), 'r'));

    // A fresh receiver answers no call, and a group nobody joined is not called at all.
    sender->CallGroup("G");
    sender->CallGroup("");
    EXPECT_TRUE(rec_.events.empty());
    EXPECT_FALSE(bystander.HasWaitingConnection());
    EXPECT_TRUE(Entries('g').empty());

    receiver->SetGroupName("G");
    // The mark is a file name inside the bus folder, so the path is put together before each stat.
    const std::string mark = receiver->window().groupMark();
    ASSERT_TRUE(Exists(mark));
    struct stat before, after;
    ASSERT_EQ(::stat((Folder() + "/" + mark).c_str(), &before), 0);
    receiver->SetGroupName("G");  // same name: same mark, nothing sent
    ASSERT_EQ(::stat((Folder() + "/" + mark).c_str(), &after), 0);
    // The same inode means the file was left in place. Removing and creating it again would open a
    // moment in which the receiver belongs to no group.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(receiver->window().groupMark(), mark);

    // The cases share one receiver and run in order, so each join starts from the group the
    // previous case left. That is how the H and G row tests that the old group is released.
    struct Case {
        std::string join, call;
        bool answered;
    } cases[] = {
        {"G", "G", true},
        {"G", "g", true},  // group identity ignores case, as atoms do
        {"G", "H", false},
        {"H", "G", false},  // the old name is released
        {"H", "H", true},
        {"", "H", false},  // no group: no call answered
        {std::string(256, 'x'), std::string(256, 'x'), false},
        {std::string(255, 'x'), std::string(255, 'x'), true},
    };
    for (auto& c : cases) {
        // A name of 255 characters is the longest that works. With 256 the join fails and leaves
        // the receiver without a group, and the same long name in the call finds nobody.
        receiver->SetGroupName(c.join);
        rec_.Clear();
        sender->CallGroup(c.call);
        const std::vector<std::string> expected =
            c.answered ? std::vector<std::string>{"S:reply", "R:call"} : std::vector<std::string>{};
        EXPECT_EQ(rec_.events, expected) << c.join.substr(0, 8) << " / " << c.call.substr(0, 8);
        // Changing groups must replace the mark, not add one: the folder holds one mark for a
        // joined receiver and none otherwise.
        EXPECT_EQ(Entries('g').size(), receiver->window().groupMark().empty() ? 0u : 1u);
    }
    EXPECT_FALSE(bystander.HasWaitingConnection());
    receiver.reset();
    // Destroying the receiver removes its mark, so later calls do not try an endpoint that is
    // gone.
    EXPECT_TRUE(Entries('g').empty());
}

TEST_F(Bus_, EachEndpointFiresItsOwnControl) {
    auto a = MakeReceiver();
    auto b = MakeReceiver();
    auto sender = MakeSender();
    rec_.Listen(a.get(), "A");
    rec_.Listen(b.get(), "B");
    rec_.Listen(sender.get(), "S");
    a->SetGroupName("One");
    b->SetGroupName("Two");
    sender->CallGroup("One");
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"S:reply", "A:call"}));
    sender->SendData("x", 1);
    // The block goes to the endpoint that answered the call, so B, in another group, hears
    // nothing.
    EXPECT_EQ(rec_.events.back(), "A:data");

    // Two receivers of one group both answer; data go to the one that answered last.
    b->SetGroupName("One");
    rec_.Clear();
    sender->CallGroup("One");
    // Each receiver adds a pair of events, its reply and then its call, so the replies stand at 0
    // and 2 and the calls at 1 and 3.
    ASSERT_EQ(rec_.events.size(), 4u);
    EXPECT_EQ(rec_.events[0], "S:reply");
    EXPECT_EQ(rec_.events[2], "S:reply");
    // Which receiver is asked first is not fixed. The test therefore takes the letter from the
    // last call event, "A" or "B", and expects the data there.
    const std::string last = rec_.events[3].substr(0, 1);
    rec_.Clear();
    sender->SendData("y", 1);
    EXPECT_EQ(rec_.events, std::vector<std::string>{last + ":data"});
}

TEST_F(Bus_, AnyReceiverGoingAwayTellsEverySender) {
    auto known = MakeReceiver();
    auto other = MakeReceiver();
    auto s1 = MakeSender();
    auto s2 = MakeSender();
    rec_.Listen(known.get(), "K");
    rec_.Listen(s1.get(), "S1");
    rec_.Listen(s2.get(), "S2");
    known->SetGroupName("G");
    other->SetGroupName("Other");
    s1->CallGroup("G");
    rec_.Clear();

    other.reset();  // unknown to both senders
    // The order in which the senders are told is not fixed, so the events are sorted before the
    // comparison.
    std::sort(rec_.events.begin(), rec_.events.end());
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"S1:destroyed", "S2:destroyed"}));
    // The sender forgets its receiver although that one is still alive: a goodbye from another
    // receiver is enough. It has to call the group again before it can send.
    EXPECT_EQ(s1->window().receiver(), "");
    rec_.Clear();
    s1->SendData("z", 1);  // the receiver was forgotten
    EXPECT_TRUE(rec_.events.empty());
}

TEST_F(Bus_, HandlerMayDestroyItsOwnControl) {
    auto receiver = MakeReceiver();
    auto sender = MakeSender();
    auto* r = rec_.Listen(receiver.get(), "R");
    rec_.Listen(sender.get(), "S");
    receiver->SetGroupName("G");
    // The control is destroyed inside its own event, while the sender is still within CallGroup.
    // Code that fires an event must not touch the control afterwards.
    r->onCall = [&] { receiver.reset(); };
    sender->CallGroup("G");
    // The goodbye of the destroyed receiver reaches the sender during the same call, which is why
    // the third event is already there.
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"S:reply", "R:call", "S:destroyed"}));
    EXPECT_EQ(receiver, nullptr);
    EXPECT_EQ(sender->window().SendData("a", 1), 0);
}

// Closing a Unix socket does not remove its file, which is the state a killed process leaves
// behind. The fake names carry the id of this running process, so a stale endpoint shows by nobody
// listening and not by a dead process id.
TEST_F(Bus_, StaleEndpointsOfEndedProcessesAreCleared) {
    auto sender = MakeSender();
    rec_.Listen(sender.get(), "S");
    FakeEndpoint dead;
    ASSERT_TRUE(dead.Open(Folder(), 'r'));
    dead.Join(Folder(), "G");
    dead.listener.Reset();  // the file stays, nobody listens
    // A call goes to receivers of the group only, so this leftover stays until a receiver says
    // goodbye to the senders.
    FakeEndpoint deadSender;
    ASSERT_TRUE(deadSender.Open(Folder(), 's'));
    deadSender.listener.Reset();

    sender->CallGroup("G");
    EXPECT_TRUE(rec_.events.empty());
    EXPECT_FALSE(Exists(dead.name));
    EXPECT_TRUE(Entries('g').empty());

    auto receiver = MakeReceiver();
    receiver->SetGroupName("G");
    sender->CallGroup("G");
    // A single reply shows that the dead member is neither counted nor waited for.
    EXPECT_EQ(rec_.events, std::vector<std::string>{"S:reply"});
    receiver.reset();  // its goodbye clears the dead sender's endpoint
    EXPECT_FALSE(Exists(deadSender.name));
}

// A raw client that got its ticket through a proper call, then sends blocks.
TEST_F(Bus_, ReceiverTakesOnlyWellFormedDataFromSendersItAnswered) {
    auto receiver = MakeReceiver();
    rec_.Listen(receiver.get(), "R");
    receiver->SetGroupName("G");
    const std::string endpoint = receiver->window().window();
    const std::string folder = Folder();

    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(uint64_t token)> packet;
        bool acked;
        bool event;
    };
    // The size in the header and the number of bytes sent are separate arguments, so a packet can
    // claim more or less than it carries.
    auto data = [](uint64_t token, uint32_t dataKind, uint32_t claimed, size_t sent) {
        wire::Header h;
        h.kind = wire::kData;
        h.token = token;
        h.dataKind = dataKind;
        h.size = claimed;
        return RawPacket(h, sent);
    };
    // The first case is the only one that may fire a data event. A data kind of 1 is acknowledged
    // but fires nothing, and the rest get no acknowledgement. The negative size 0xFFFFFFF4 is -12
    // as a signed 32-bit number.
    std::vector<Case> cases = {
        {"answered sender", [&](uint64_t t) { return data(t, 0, 12, 12); }, true, true},
        {"dwData 1", [&](uint64_t t) { return data(t, 1, 12, 12); }, true, false},
        {"unknown ticket", [&](uint64_t t) { return data(t + 1, 0, 12, 12); }, false, false},
        {"no ticket", [&](uint64_t) { return data(0, 0, 12, 12); }, false, false},
        {"size claims more than sent", [&](uint64_t t) { return data(t, 0, 100, 12); }, false, false},
        {"size claims less than sent", [&](uint64_t t) { return data(t, 0, 4, 12); }, false, false},
        {"negative size", [&](uint64_t t) { return data(t, 0, 0xFFFFFFF4u, 12); }, false, false},
        {"oversized block", [&](uint64_t t) { return data(t, 0, 40000, 40000); }, false, false},
        {"cut-short header", [&](uint64_t t) { return std::vector<uint8_t>(10, 0); }, false, false},
        {"wrong magic",
         [&](uint64_t t) {
             auto p = data(t, 0, 12, 12);
             // Flipping the bits of the first byte spoils the magic and leaves the rest of the
             // packet valid, so nothing else can be the cause of the refusal.
             p[0] ^= 0xFF;
             return p;
         },
         false, false},
    };

    // Set by the client thread and read by the serving loop, hence atomic. The two vectors below
    // are plain because the test reads them only after the join.
    std::atomic<bool> done{false};
    std::vector<std::string> failures;
    std::vector<bool> acked(cases.size());
    // The client needs its own thread: it blocks on answers that the receiver gives only while
    // ServeUntil runs on the test's thread.
    std::thread client([&] {
        RawClient c;
        Packet p;
        wire::Header call;
        call.callId = 77;
        // The call carries the sender's name, a zero byte and the group name: 20 + 1 + 1 = 22
        // bytes. The length is spelled out because a string built from the literal alone would end
        // at the zero byte.
        if (!c.Connect(folder, endpoint) ||
            !c.Write(wire::kCall, call, std::string("s.1.0123456789abcdef\0G", 22)) || !c.Read(p) ||
            p.header.kind != wire::kReply || p.header.callId != 77) {
            failures.push_back("no reply to the call");
        } else {
            // The token in the reply is the ticket that data packets must show. Completing the
            // exchange with the acknowledgement lets the receiver fire its call event.
            const uint64_t token = p.header.token;
            wire::Header ack;
            ack.callId = 77;
            c.Write(wire::kReplyAck, ack);
            c.Read(p);  // done
            for (size_t i = 0; i < cases.size(); ++i) {
                // Each packet gets a new connection, so a connection closed over one bad packet
                // does not spoil the next case. It also shows that the ticket holds beyond the
                // connection it was given on.
                RawClient d;
                if (!d.Connect(folder, endpoint)) {
                    failures.push_back(std::string("connect ") + cases[i].what);
                    continue;
                }
                d.WriteRaw(cases[i].packet(token));
                // A closed connection or no answer makes Read fail and counts as not acknowledged.
                acked[i] = d.Read(p) && p.header.kind == wire::kDataAck && p.header.dataKind == 1;
            }
        }
        done = true;
    });
    EXPECT_TRUE(ServeUntil(receiver.get(), [&] { return done.load(); }));
    client.join();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    // One data event for all the packets: the refused ones reached no handler.
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"R:call", "R:data"}));
    ASSERT_EQ(rec_.blocks.size(), 1u);
    EXPECT_EQ(rec_.blocks[0], std::vector<uint8_t>(12, 0x5A));
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(acked[i], cases[i].acked) << cases[i].what;
}

TEST_F(Bus_, SenderTakesOnlyTheReplyToItsOwnCall) {
    auto sender = MakeSender();
    rec_.Listen(sender.get(), "S");
    const std::string folder = Folder();
    struct Case {
        const char* what;
        int64_t callIdOffset;  // the reply's call id relative to the call's
        bool accepted;
    } cases[] = {{"reply to its call", 0, true}, {"reply to another call", 1, false}};
    for (auto& c : cases) {
        FakeEndpoint fake;
        ASSERT_TRUE(fake.Open(folder, 'r'));
        fake.Join(folder, "G");
        // CallGroup blocks until the exchange ends, so the fake receiver has to answer from
        // another thread.
        std::thread peer([&] {
            Socket conn = fake.Accept();
            Packet p;
            if (!ReadOn(conn.fd(), p) || p.header.kind != wire::kCall) return;
            wire::Header reply;
            // With offset 1 the reply is well formed but carries the id of a call the sender did
            // not make.
            reply.callId = p.header.callId + c.callIdOffset;
            reply.token = 5;
            WritePacket(conn.fd(), wire::kReply, reply, nullptr, 0);
            // An accepted reply is acknowledged, and the sender then waits for the closing packet.
            // After a refused reply no acknowledgement comes, and the thread simply ends.
            if (ReadOn(conn.fd(), p) && p.header.kind == wire::kReplyAck) {
                wire::Header done;
                done.callId = p.header.callId;
                WritePacket(conn.fd(), wire::kDone, done, nullptr, 0);
            }
        });
        rec_.Clear();
        sender->CallGroup("G");
        // The thread uses fake and the case by reference, so it must end before this turn of the
        // loop does. The files are removed below because the next turn binds the same name.
        peer.join();
        EXPECT_EQ(rec_.events, c.accepted ? std::vector<std::string>{"S:reply"} : std::vector<std::string>{})
            << c.what;
        // The receiver is taken over only from an accepted reply; a refused one leaves the sender
        // with none.
        EXPECT_EQ(sender->window().receiver(), c.accepted ? fake.name : "") << c.what;
        ::unlink(fake.path.c_str());
        ::unlink(fake.mark.c_str());
    }

    // A reply that nobody asked for, sent to the sender's endpoint.
    std::atomic<bool> done{false};
    std::thread intruder([&] {
        RawClient c;
        wire::Header reply;
        reply.callId = 1;
        if (c.Connect(folder, sender->window().window())) {
            c.Write(wire::kReply, reply);
            Packet p;
            // The limit ends the wait whether the sender closes the connection or just stays
            // silent, so done is set either way.
            c.Read(p, 2000);
        }
        done = true;
    });
    rec_.Clear();
    EXPECT_TRUE(ServeUntil(sender.get(), [&] { return done.load(); }));
    intruder.join();
    EXPECT_TRUE(rec_.events.empty());
    // The refused case above left no receiver, and an unasked reply must not set one.
    EXPECT_EQ(sender->window().receiver(), "");
}

// Moves the virtual clock on from the moment a peer decided to stay silent
// until the waiting side gave up; records how much virtual time passed.
struct Silence {
    vexo::VirtualClock& clock;
    std::atomic<bool>& finished;
    uint64_t* waited;
    void Keep() {
        // The count starts when the peer falls silent, so the handshake before it does not add to
        // the measured time.
        const uint64_t t0 = clock.NowMs();
        while (!finished.load()) {
            // Each turn moves the clock on by 250 ms and then sleeps about 1 ms of real time,
            // using poll with no descriptors. One virtual second thus passes in four turns, while
            // the waiting thread still gets a chance to look at the clock.
            clock.AdvanceMs(250);
            pollfd none{};
            ::poll(&none, 0, 1);
        }
        *waited = clock.NowMs() - t0;
    }
};

// Peers that never answer: every wait ends at its time-out, on the virtual clock.
TEST_F(Bus_, WaitsEndAtTheirTimeOut) {
    vexo::VirtualClock clock;
    // Must come before the first wait, so that the time-outs of the link are measured on the clock
    // that the peers move.
    vexo::SetSystemClock(&clock);
    auto sender = MakeSender();
    rec_.Listen(sender.get(), "S");
    const std::string folder = Folder();

    FakeEndpoint fake;
    ASSERT_TRUE(fake.Open(folder, 'r'));
    fake.Join(folder, "G");
    // The three points at which one side waits for the other: the reply to a call, the
    // acknowledgement of data and that of a goodbye.
    enum Mode { SilentOnCall, SilentOnData, SilentOnGoodbye };
    for (Mode mode : {SilentOnCall, SilentOnData, SilentOnGoodbye}) {
        std::atomic<bool> finished{false};
        uint64_t waited = 0;
        FakeEndpoint deaf;  // a sender endpoint that never acknowledges a goodbye
        if (mode == SilentOnGoodbye) {
            ASSERT_TRUE(deaf.Open(folder, 's'));
        }
        std::thread peer([&] {
            Socket conn = (mode == SilentOnGoodbye ? deaf : fake).Accept();
            Packet p;
            if (!ReadOn(conn.fd(), p)) return;
            // This peer has to be a proper receiver first. It replies, takes the acknowledgement
            // and closes the call, so the sender accepts it and goes on to send data.
            if (mode == SilentOnData) {
                wire::Header reply;
                reply.callId = p.header.callId;
                reply.token = 9;
                WritePacket(conn.fd(), wire::kReply, reply, nullptr, 0);
                ReadOn(conn.fd(), p);
                wire::Header done;
                done.callId = reply.callId;
                WritePacket(conn.fd(), wire::kDone, done, nullptr, 0);
                // Data comes on a connection of its own; the assignment drops the one used for the
                // call.
                conn = fake.Accept();
                if (!ReadOn(conn.fd(), p) || p.header.kind != wire::kData) return;
            }
            Silence{clock, finished, &waited}.Keep();
        });
        rec_.Clear();
        // Neither 0 nor 1, so a result that was never set cannot pass for a returned one.
        int32_t result = -1;
        const auto realStart = std::chrono::steady_clock::now();
        if (mode == SilentOnGoodbye) {
            // The goodbye is sent when the receiver is destroyed. It goes to the deaf endpoint and
            // also to the test's own sender, which therefore still reports the end.
            auto receiver = MakeReceiver();
            receiver.reset();
        } else {
            sender->CallGroup("G");
            if (mode == SilentOnData) result = sender->window().SendData("abc", 3);
        }
        const auto real = std::chrono::steady_clock::now() - realStart;
        // Ends the loop in Keep. The join then has to come before waited is read, as that is a
        // plain number written by the peer thread.
        finished = true;
        peer.join();
        // At least one full step time-out must have passed on the virtual clock. The check also
        // catches a peer that left early over a failed handshake, since waited then stays 0.
        EXPECT_GE(waited, kStepTimeoutMs) << mode;
        // Real time must stay below three quarters of the same time-out, which rules out that the
        // wait ran on the real clock.
        EXPECT_LT(real, std::chrono::milliseconds(kStepTimeoutMs * 3 / 4)) << mode;  // not real time
        if (mode == SilentOnCall) {
            EXPECT_TRUE(rec_.events.empty());
        }
        if (mode == SilentOnData) {
            EXPECT_EQ(rec_.events, std::vector<std::string>{"S:reply"});
            // Without an acknowledgement the send counts as not delivered and returns 0.
            EXPECT_EQ(result, 0);
        }
        if (mode == SilentOnGoodbye) {
            EXPECT_EQ(rec_.events, std::vector<std::string>{"S:destroyed"});
        }
    }
    // The clock is a local of this test, so the global pointer must be taken back before it goes.
    // The sender is destroyed after this line and no longer uses the virtual clock.
    vexo::SetSystemClock(nullptr);
}

}  // namespace
}  // namespace nexolink::test

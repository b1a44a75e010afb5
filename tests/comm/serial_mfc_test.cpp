#include "zem/devices/comm/serial_mfc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/device_simulator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tied_child.h"
#include "tests/support/wait.h"

namespace zem {
namespace {

using namespace vexo::win32;

struct Call {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

class RecordingTarget final : public ISerialMessageTarget {
public:
    intptr_t OnSerialMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        calls.push_back({message, wParam, lParam});
        return 0;
    }
    std::vector<Call> calls;
};

// Real-time bound for the listener thread to post (not a time-out under test).
::testing::AssertionResult WaitForPosts(vexo::PumpedDispatcher& dispatcher, size_t count) {
    return vexo::test::WaitUntil(
        "the listener's posts", [&] { return dispatcher.Pending() >= count; },
        {.limit = vexo::test::kSimulatorWait, .pause = std::chrono::microseconds(0)});
}

// Reads (mode 0) until count bytes came; a pseudo-terminal hands bytes
// over a little later than they were written (bounded in real time).
std::string ReadUntil(CSerial& port, size_t count) {
    std::string got;
    bool failed = false;
    vexo::test::WaitUntil("the bytes at the port",
                          [&] {
                              if (failed || got.size() >= count) return true;
                              char buffer[64];
                              uint32_t n = 0;
                              failed = port.Read(buffer, sizeof buffer, &n, 0) != kSuccess;
                              got.append(buffer, failed ? 0 : n);
                              return failed || got.size() >= count;
                          },
                          {.limit = vexo::test::kSimulatorWait, .pause = std::chrono::microseconds(0)});
    return got;
}

class SerialMfcTest : public ::testing::Test {
protected:
    vexo::test::ScopedRegistry registry;
    vexo::test::PtyDevice device{7};
    vexo::VirtualClock clock;
    vexo::PumpedDispatcher dispatcher;
    RecordingTarget target;
};

TEST_F(SerialMfcTest, OpenAndCloseReportWin32Errors) {
    CSerialMFC port(1, &dispatcher, &clock);
    EXPECT_EQ(port.GetBaudRate(), -1);
    EXPECT_EQ(port.GetLastError(), kInvalidHandle);
    EXPECT_EQ(port.Close(), kSuccess);  // closing a closed port
    EXPECT_EQ(port.Open("COM9", &target), kFileNotFound);
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(port.Open("COM7", &target), kSuccess);
    EXPECT_EQ(port.Open("COM7", &target), kAlreadyInitialized);
    EXPECT_EQ(port.GetLastError(), kAlreadyInitialized);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.GetEventMask(), kDefaultEventMask);
    // Another port object finds it held.
    CSerialMFC other(2, &dispatcher, &clock);
    EXPECT_EQ(other.Open("\\\\.\\COM7", &target), kAccessDenied);
    EXPECT_EQ(CSerial::CheckPort("COM7"), 2);
    EXPECT_EQ(port.Close(), kSuccess);
    EXPECT_EQ(port.Close(), kSuccess);
    EXPECT_EQ(CSerial::CheckPort("COM7"), 0);
    EXPECT_EQ(port.Open("COM7", &target), kSuccess);  // a link reopens the same object
}

// A program started while the port is open (a document viewer, a helper)
// gets no descriptor of it: one would keep the port's lock alive after this
// program ends, and the port would stay in use for its next start.
TEST_F(SerialMfcTest, AProgramStartedWhileThePortIsOpenGetsNoDescriptorOfIt) {
    CSerialMFC port(1, &dispatcher, &clock);
    ASSERT_EQ(port.Open("COM7", &target), kSuccess);  // with its listener
    const pid_t program = vexo::test::StartTiedChild("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(program, 0);
    std::vector<std::string> held;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(program) + "/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec) == device.SlavePath()) held.push_back(fd.path());
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    EXPECT_TRUE(held.empty()) << held.front();
    EXPECT_EQ(port.Close(), kSuccess);
}

TEST_F(SerialMfcTest, FlowControlAndParityAreAnsweredFromTheControlBlock) {
    CSerialMFC port(1, &dispatcher, &clock);
    ASSERT_EQ(port.Open("COM7", &target), kSuccess);
    EXPECT_EQ(port.SetFlowControl(5), kInvalidArg);
    EXPECT_EQ(port.SetFlowControl(-1), kInvalidArg);
    EXPECT_EQ(port.SetReadMode(2), kInvalidArg);
    EXPECT_EQ(port.GetFlowControl(), 0);
    struct {
        int mode, reported;
    } const cases[] = {{3, 1}, {4, 0}, {1, 1}, {2, 2}, {0, 0}};
    for (auto c : cases) {
        ASSERT_EQ(port.SetFlowControl(c.mode), kSuccess) << c.mode;
        EXPECT_EQ(port.GetFlowControl(), c.reported) << c.mode;
    }
    ASSERT_EQ(port.Configure(19200, 7, 2, 2), kSuccess);
    EXPECT_EQ(port.GetParity(), 2);
    EXPECT_EQ(port.GetDataBits(), 7);
    EXPECT_EQ(port.GetStopBits(), 2);
    EXPECT_EQ(port.GetBaudRate(), 19200);
    ASSERT_EQ(port.Configure(250000, 8, 0, 0), kSuccess);
    EXPECT_EQ(port.GetParity(), 0);
    EXPECT_EQ(port.GetBaudRate(), 250000);
    EXPECT_EQ(port.Configure(9600, 8, 5, 0), kInvalidParameter);
}

TEST_F(SerialMfcTest, ReadModesAndTheirTimeOutsRunOnTheClock) {
    CSerialMFC port(1, &dispatcher, &clock);
    ASSERT_EQ(port.Open("COM7", &target), kSuccess);
    char buffer[500];
    uint32_t n = 77;
    const uint64_t start = clock.NowMs();
    ASSERT_EQ(port.SetReadMode(0), kSuccess);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, &n, 300), kSuccess);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(clock.NowMs(), start);
    ASSERT_EQ(port.SetReadMode(1), kSuccess);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, &n, 300), kTimeout);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(clock.NowMs() - start, 300u);
    EXPECT_EQ(port.GetLastError(), kTimeout);

    // What arrives before the time-out is handed over with it.
    ASSERT_TRUE(device.Send("12345"));
    ASSERT_TRUE(WaitForPosts(dispatcher, 1));
    EXPECT_EQ(port.Read(buffer, 8, &n, 150), kTimeout);
    EXPECT_EQ(std::string(buffer, n), "12345");
    uint32_t written = 0;
    EXPECT_EQ(port.Write("$0001", 5, &written, 150), kSuccess);
    EXPECT_EQ(written, 5u);
    ASSERT_TRUE(device.WaitForBytes(5));
}

TEST_F(SerialMfcTest, ReceivedBytesPostOneCallUntilTheConsumerDrains) {
    CSerialMFC port(2, &dispatcher, &clock);
    ASSERT_EQ(port.Open("COM7", &target, 0, 0, 0, 0), kSuccess);
    EXPECT_EQ(port.GetMessageId(), 0xC001u);
    ASSERT_TRUE(device.Send("abc"));
    ASSERT_TRUE(WaitForPosts(dispatcher, 1));
    EXPECT_TRUE(port.IsEventPending());
    // More bytes while the first report waits post nothing; a write that has
    // drained posts EV_TXEMPTY, which also shows that the listener has
    // looked at the port again.
    ASSERT_TRUE(device.Send("def"));
    uint32_t n = 0;
    ASSERT_EQ(port.Write("x", 1, &n, 150), kSuccess);
    ASSERT_TRUE(WaitForPosts(dispatcher, 2));
    dispatcher.Pump();
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].message, 0xC001u);
    EXPECT_EQ(target.calls[0].wParam & 0xFFFF, EV_RXCHAR);
    EXPECT_EQ(target.calls[0].lParam, 0);
    EXPECT_EQ(target.calls[1].wParam & 0xFFFF, EV_TXEMPTY);
    target.calls.clear();

    // The consumer drains and clears: a mask change then posts nothing.
    EXPECT_EQ(ReadUntil(port, 6), "abcdef");
    port.ClearEventPending();
    ASSERT_EQ(port.SetEventMask(kDefaultEventMask), kSuccess);
    ASSERT_EQ(port.Write("y", 1, &n, 150), kSuccess);
    ASSERT_TRUE(WaitForPosts(dispatcher, 1));
    dispatcher.Pump();
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].wParam & 0xFFFF, EV_TXEMPTY);
    target.calls.clear();

    // Bytes that arrive after the clear are reported again.
    ASSERT_TRUE(device.Send("g"));
    ASSERT_TRUE(WaitForPosts(dispatcher, 1));
    dispatcher.Pump();
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].wParam & 0xFFFF, EV_RXCHAR);
}

TEST_F(SerialMfcTest, APostOfAPortClosedMeanwhileReachesNoHandler) {
    CSerialMFC port(1, &dispatcher, &clock);
    ASSERT_EQ(port.Open("COM7", &target, 0, 42), kSuccess);
    EXPECT_EQ(port.GetMessageId(), 0xC000u);
    ASSERT_TRUE(device.Send("late"));
    ASSERT_TRUE(WaitForPosts(dispatcher, 1));
    EXPECT_EQ(port.Close(), kSuccess);
    dispatcher.Pump();
    EXPECT_TRUE(target.calls.empty());
    // Reopened, the port posts to its handler with the new parameter.
    ASSERT_EQ(port.Open("COM7", &target, 0x401, 7), kSuccess);
    ASSERT_TRUE(WaitForPosts(dispatcher, 1));  // "late" is still unread
    dispatcher.Pump();
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].message, 0x401u);
    EXPECT_EQ(target.calls[0].lParam, 7);
}

TEST_F(SerialMfcTest, AWaitingReadIsCancelled) {
    CSerialMFC port(1, &dispatcher, &vexo::SystemClock());
    ASSERT_EQ(port.Open("COM7", &target), kSuccess);
    ASSERT_EQ(port.SetReadMode(1), kSuccess);
    std::atomic<bool> returned{false};
    std::thread canceller([&] {
        while (!returned) {
            port.CancelPendingIo();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    char b[4];
    uint32_t n = 0;
    EXPECT_EQ(port.Read(b, sizeof b, &n, 10'000), kOperationAborted);
    returned = true;
    canceller.join();
}

}  // namespace
}  // namespace zem

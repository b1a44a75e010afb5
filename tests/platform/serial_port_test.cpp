/*
 * Runs the serial port layer against a device simulated on a pseudo-terminal. The fixture gives
 * each test its own registry, a device reachable as COM7 and a virtual clock; a port looks its
 * name up in that registry, opens the node it finds, and timeouts show as exact steps of the
 * clock. The two tests after the fixture's own cover the table of COM numbers and the simulator
 * itself. Return codes follow Win32, so a timeout or a closed port is a value to compare and not
 * an exception.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/settings.h"
#include "tests/support/device_simulator.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

using test::Bytes;
using test::PtyDevice;
using test::ToBytes;

class SerialPortTest : public ::testing::Test {
protected:
    // Declared before the device, so it is constructed first and destroyed last: the COM7 entry
    // belongs to the scoped registry for the device's whole life.
    test::ScopedRegistry registry;
    PtyDevice device{7};
    // A read that times out moves this clock by exactly its limit, which lets tests compare
    // elapsed milliseconds for equality.
    VirtualClock clock;
};

TEST_F(SerialPortTest, PortNamesResolveThroughSerialComm) {
    std::string node;
    EXPECT_EQ(ResolveSerialPort("COM7", &node), win32::kSuccess);
    EXPECT_EQ(node, device.SlavePath());
    EXPECT_EQ(ResolveSerialPort("\\\\.\\COM7", &node), win32::kSuccess);
    // The lookup minds case: COM7 is mapped, yet "com7" is not found.
    EXPECT_EQ(ResolveSerialPort("com7", &node), win32::kFileNotFound);
    EXPECT_EQ(ResolveSerialPort("COM9", &node), win32::kFileNotFound);

    SerialPort port(&clock);
    EXPECT_EQ(port.Open("COM9"), win32::kFileNotFound);
    EXPECT_FALSE(port.IsOpen());
    // The device itself stays alive; only its name goes. Open looks the name up on each call, so
    // it fails now and works again after Map.
    device.Unmap();
    EXPECT_EQ(port.Open("COM7"), win32::kFileNotFound);
    device.Map();
    EXPECT_EQ(port.Open("\\\\.\\COM7"), win32::kSuccess);
}

TEST_F(SerialPortTest, APortIsHeldByOneDescriptorOnly) {
    SerialPort first(&clock), second(&clock);
    ASSERT_EQ(first.Open("COM7"), win32::kSuccess);
    // Opening twice through one object gives another code than a port held by someone else, and
    // the port already open stays open.
    EXPECT_EQ(first.Open("COM7"), win32::kAlreadyInitialized);
    EXPECT_TRUE(first.IsOpen());
    // Tests run as root, where TIOCEXCL bars nothing: the lock does.
    EXPECT_EQ(second.Open("COM7"), win32::kAccessDenied);
    EXPECT_FALSE(second.IsOpen());
    // CheckPort answers 0 for a free port, 1 for a name without a node and 2 for a port that is
    // held.
    EXPECT_EQ(SerialPort::CheckPort("COM7"), 2);
    first.Close();
    // A second Close must do nothing; the first one already gave up the lock.
    first.Close();
    EXPECT_EQ(SerialPort::CheckPort("COM7"), 0);
    EXPECT_EQ(SerialPort::CheckPort("COM9"), 1);
    EXPECT_EQ(second.Open("COM7"), win32::kSuccess);
}

TEST_F(SerialPortTest, RatesWithoutAConstantGoThroughTermios2) {
    SerialPort port(&clock);
    ASSERT_EQ(port.Open("COM7"), win32::kSuccess);
    uint32_t rate = 0;
    // 115200 has a termios constant, the other two have none, so the port goes from a custom rate
    // to a standard one and back.
    for (uint32_t wanted : {250000u, 115200u, 31250u}) {
        ASSERT_EQ(port.SetBaudRate(wanted), win32::kSuccess) << wanted;
        ASSERT_EQ(port.GetBaudRate(&rate), win32::kSuccess);
        EXPECT_EQ(rate, wanted);
    }
    // Later termios changes keep a termios2 rate. (A pseudo-terminal keeps
    // 8 data bits without parity whatever is asked, so only the rate and
    // the stop bits read back here.)
    ASSERT_EQ(port.SetLine({250000, 7, 2, 2}), win32::kSuccess);
    ASSERT_EQ(port.SetFlow(true, false), win32::kSuccess);
    SerialLine line;
    ASSERT_EQ(port.GetLine(&line), win32::kSuccess);
    EXPECT_EQ(line.baudRate, 250000u);
    EXPECT_EQ(line.stopBits, 2);
    // Both start as the opposite of what is expected, so GetFlow has to write both.
    bool rtsCts = false, xonXoff = true;
    ASSERT_EQ(port.GetFlow(&rtsCts, &xonXoff), win32::kSuccess);
    EXPECT_TRUE(rtsCts);
    EXPECT_FALSE(xonXoff);
    EXPECT_EQ(port.SetLine({9600, 9, 0, 0}), win32::kInvalidParameter);
    EXPECT_EQ(port.SetBaudRate(0), win32::kInvalidParameter);
}

TEST_F(SerialPortTest, ReadTimeOutsRunOnTheClock) {
    SerialPort port(&clock);
    ASSERT_EQ(port.Open("COM7"), win32::kSuccess);
    uint8_t buffer[16];
    // 99 cannot be mistaken for a result: the zero below shows that the call set the count.
    size_t got = 99;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer, &got), win32::kSuccess);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(clock.NowMs(), start);
    EXPECT_EQ(port.ReadExact(buffer, sizeof buffer, &got, 300), win32::kTimeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(clock.NowMs() - start, 300u);
    EXPECT_EQ(port.ReadSome(buffer, sizeof buffer, &got, 50), win32::kTimeout);
    // The clock adds up: 300 ms from ReadExact and 50 ms from ReadSome.
    EXPECT_EQ(clock.NowMs() - start, 350u);

    // Bytes that arrive are all taken; a short read keeps what came.
    ASSERT_TRUE(device.Send("abc"));
    short ready = 0;
    // Waits until the bytes are readable (-1: no stop descriptor), so the next read tests the
    // short count and not a race with the device. It asks for 5, gets 3 and times out.
    ASSERT_EQ(port.Wait(POLLIN, 5000, -1, &ready), win32::kSuccess);
    EXPECT_EQ(port.ReadExact(buffer, 5, &got, 100), win32::kTimeout);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "abc");
}

TEST_F(SerialPortTest, AStopDescriptorEndsAWaitWithoutLimit) {
    SerialPort port(&clock);
    ASSERT_EQ(port.Open("COM7"), win32::kSuccess);
    StopEvent stop;
    // Signalled before the wait starts, so the unlimited waits below return at once and no second
    // thread is needed.
    stop.Signal();
    EXPECT_TRUE(stop.IsSignalled());
    short ready = 7;
    EXPECT_EQ(port.Wait(POLLIN, kInfinite, stop.fd(), &ready), win32::kSuccess);
    // Wait reports the stop as success with no events, and overwrites the 7. ReadExact turns the
    // same stop into kOperationAborted. The signal lasts through both calls until Reset.
    EXPECT_EQ(ready, 0);
    uint8_t b;
    size_t got = 0;
    EXPECT_EQ(port.ReadExact(&b, 1, &got, kInfinite, stop.fd()), win32::kOperationAborted);
    stop.Reset();
    EXPECT_FALSE(stop.IsSignalled());
}

TEST_F(SerialPortTest, WritesReachTheDeviceAndClosedPortsReportInvalidHandle) {
    SerialPort port(&clock);
    uint8_t b = 0;
    size_t n = 0;
    EXPECT_EQ(port.Write("x", 1, &n, 150), win32::kInvalidHandle);
    EXPECT_EQ(port.ReadAvailable(&b, 1, &n), win32::kInvalidHandle);
    EXPECT_EQ(port.SetBaudRate(9600), win32::kInvalidHandle);
    ASSERT_EQ(port.Open("COM7"), win32::kSuccess);
    EXPECT_EQ(port.Write("hello\r", 6, &n, 150), win32::kSuccess);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(port.Drain(100), win32::kSuccess);
    // The write can return before the simulator has read its end, so the test waits for all six
    // bytes before comparing.
    ASSERT_TRUE(device.WaitForBytes(6));
    EXPECT_EQ(test::ToText(device.Received()), "hello\r");
    // A pseudo-terminal has no modem lines; the failure is reported.
    int lines = 0;
    EXPECT_NE(port.GetModemLines(&lines), win32::kSuccess);
    EXPECT_EQ(port.TakeLineErrors(), 0u);
}

TEST(SerialComm, RefreshNumbersSystemNodesAndLeavesOtherEntries) {
    test::ScopedRegistry registry;
    {
        auto key = SettingsStore::CreateKey(Hive::LocalMachine, kSerialCommKey);
        key->SetString("/dev/pts/42", "COM1");
        key->SetString("/dev/ttyUSB3", "COM5");
    }
    // COM1 and COM5 are taken, and ttyUSB3 keeps its number. The two new nodes therefore get COM2
    // and COM3.
    RefreshSerialComm({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB3"});
    using Entries = std::vector<std::pair<std::string, std::string>>;
    auto sorted = [] {
        auto e = SerialCommEntries();
        std::sort(e.begin(), e.end());
        return e;
    };
    EXPECT_EQ(sorted(), (Entries{{"/dev/pts/42", "COM1"},
                                 {"/dev/ttyS0", "COM2"},
                                 {"/dev/ttyUSB0", "COM3"},
                                 {"/dev/ttyUSB3", "COM5"}}));
    // A node that went is removed; a new one takes the lowest free number.
    RefreshSerialComm({"/dev/ttyUSB0", "/dev/ttyUSB3", "/dev/ttyACM0"});
    // ttyS0 left and freed COM2, which ttyACM0 takes. The pts entry stays although it is not in
    // the list, because it is not a system node.
    EXPECT_EQ(sorted(), (Entries{{"/dev/pts/42", "COM1"},
                                 {"/dev/ttyACM0", "COM2"},
                                 {"/dev/ttyUSB0", "COM3"},
                                 {"/dev/ttyUSB3", "COM5"}}));
    EXPECT_TRUE(IsSystemSerialNode("/dev/ttyACM12"));
    EXPECT_FALSE(IsSystemSerialNode("/dev/ttyS"));
    EXPECT_FALSE(IsSystemSerialNode("/dev/pts/3"));
    EXPECT_EQ(StripDevicePrefix("\\\\.\\COM12"), "COM12");
}

TEST(DeviceSimulator, RequestsAreCutAnsweredAndRecorded) {
    test::ScopedRegistry registry;
    PtyDevice device(3, std::make_unique<test::TerminatorSplitter>("\r\n", "$"));
    device.QueueReply("first\r\n");
    device.SetResponder([](const Bytes& request) { return std::vector<Bytes>{ToBytes("re:"), request}; });
    SerialPort port;
    ASSERT_EQ(port.Open("COM3"), win32::kSuccess);
    size_t n = 0;
    // Eleven bytes: five of noise before the "$", the complete request "$A" with its line end, and
    // the start of a second one that must wait for the next write.
    ASSERT_EQ(port.Write("noise$A\r\n$B", 11, &n, 150), win32::kSuccess);
    ASSERT_TRUE(device.WaitForRequests(1));
    ASSERT_EQ(port.Write("\r\n", 2, &n, 150), win32::kSuccess);
    ASSERT_TRUE(device.WaitForRequests(2));
    EXPECT_EQ(device.Requests(), (std::vector<Bytes>{ToBytes("$A\r\n"), ToBytes("$B\r\n")}));
    // The queued reply answers the first request; the responder answers the second, in two parts.
    const std::string expected = "first\r\nre:$B\r\n";
    std::string got;
    char buffer[64];
    // A read may return only part of the replies, so they are collected until the expected length
    // is reached.
    while (got.size() < expected.size()) {
        size_t r = 0;
        ASSERT_EQ(port.ReadSome(buffer, sizeof buffer, &r, 5000), win32::kSuccess);
        got.append(buffer, r);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(test::ToText(device.Sent()), expected);
    // 11 + 2 bytes: Received keeps the noise that Requests leaves out.
    EXPECT_EQ(device.Received().size(), 13u);
}

}  // namespace
}  // namespace vexo

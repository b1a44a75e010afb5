/*
 * Drives a CComPortList against a registry that lives for one test and a scripted port probe, and
 * checks which ports come out as present, in use or unavailable. A test writes the SERIALCOMM
 * values, sets a behaviour per port name and steps the scan by hand through ProbeNextPort, so port
 * times come from the virtual clock. Two tests start the list's own scanner and wait on the
 * probe's condition variable instead. The last test runs the real serial probe on
 * pseudo-terminals. List and test share the probe through a shared_ptr, so a scanner that outlives
 * its list still finds it.
 */
#include "zem/devices/comm/com_port_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/settings.h"
#include "tests/support/device_simulator.h"
#include "tests/support/temp_dir.h"

namespace zem {
namespace {

using namespace vexo::win32;

// A probe that plays ports by name: an open result and how long it takes
// on the virtual clock; records opens and probe writes.
class FakeProbe final : public IPortProbe {
public:
    explicit FakeProbe(vexo::IClock& clock) : clock_(clock) {}
    int32_t Open(const std::string& device) override {
        // The scanner thread may run Open while the test thread reads the counters, so both sides
        // take this mutex.
        std::unique_lock<std::mutex> lock(mutex);
        const std::string name = device.substr(4);  // after "\\\\.\\"
        opens[name]++;
        openTimes.push_back(clock_.NowMs());
        // Wakes a waiting test before the next line may block, so it learns of an open that is
        // being held.
        cv.notify_all();
        // The wait releases the mutex while it blocks, which lets the test read openTimes and
        // clear holdOpens.
        cv.wait(lock, [&] { return !holdOpens; });
        // A port without an entry opens at once with success. The copy is made under the lock, so
        // the table may change during a slow open.
        const Behaviour b = behaviour.count(name) ? behaviour[name] : Behaviour{};
        current = name;
        lock.unlock();
        // As the serial core: a port must be listed in SERIALCOMM.
        if (vexo::ResolveSerialPort(name, nullptr) != kSuccess) return kFileNotFound;
        // Time passes only after the registry check: an unlisted port fails without using any.
        if (b.takesMs) clock_.SleepMs(b.takesMs);
        return b.result;
    }
    void WriteProbe() override {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts for the name opened last, so opens and writes must follow one another.
        writes[current]++;
    }
    void Close() override {}

    struct Behaviour {
        int32_t result = kSuccess;
        uint64_t takesMs = 0;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, Behaviour> behaviour;
    std::map<std::string, int> opens;
    std::map<std::string, int> writes;
    std::vector<uint64_t> openTimes;
    bool holdOpens = false;

private:
    vexo::IClock& clock_;
    std::string current;
};

void MapPorts(std::initializer_list<int> numbers) {
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, vexo::kSerialCommKey);
    for (int n : numbers) key->SetString("/dev/fake" + std::to_string(n), "COM" + std::to_string(n));
}

void UnmapPort(int n) {
    auto key = vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, vexo::kSerialCommKey);
    key->DeleteValue("/dev/fake" + std::to_string(n));
}

class ComPortListTest : public ::testing::Test {
protected:
    // Options for a list that only ProbeNextPort moves on. The empty fillSerialComm leaves the
    // registry to MapPorts; tests that want the thread set startScanner afterwards.
    ComPortListOptions Manual() {
        ComPortListOptions o;
        o.clock = &clock;
        o.probe = probe;
        o.fillSerialComm = [] {};
        o.startScanner = false;
        return o;
    }
    // One scan cycle from its start: one call for each port it probes (the
    // first also refreshes from the registry) and one for the wrap.
    void Cycle(CComPortList& list, int probed) {
        // Runs probed + 1 times, so four ports take five calls. A port that sits out its retry
        // time must not be counted in probed.
        for (int i = 0; i <= probed; ++i) list.ProbeNextPort();
    }
    int Number(const ComPortEntry* e) { return e ? e->number : -1; }

    vexo::test::ScopedRegistry registry;
    vexo::VirtualClock clock;
    // Declared after the clock, which the probe holds by reference.
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>(clock);
};

TEST_F(ComPortListTest, FreePortsAreFoundByRankWithoutWrapping) {
    MapPorts({1, 2, 3, 4});
    CComPortList list(Manual());
    EXPECT_EQ(list.GetPresentCount(), 0);  // nothing until the first refresh
    EXPECT_EQ(list.FindFreePort(), nullptr);
    Cycle(list, 4);
    ASSERT_EQ(list.GetPresentCount(), 4);
    // The position goes in as the rank to search behind and comes out as the rank found: from 2
    // the next free port is COM3, rank 3.
    int position = 2;
    EXPECT_EQ(Number(list.FindFreePort(&position)), 3);
    EXPECT_EQ(position, 3);

    probe->behaviour["COM2"] = {kAccessDenied, 0};
    Cycle(list, 4);
    ASSERT_TRUE(list.GetPort(2));
    EXPECT_TRUE(list.GetPort(2)->inUse);
    EXPECT_EQ(Number(list.FindFreePort()), 1);
    position = 1;  // COM2 is in use: it still takes rank 2
    EXPECT_EQ(Number(list.FindFreePort(&position)), 3);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(Number(list.FindFreePort(&position)), 4);
    EXPECT_EQ(position, 4);
    // Nothing free lies behind rank 4, so the result is null and the position keeps its value; the
    // search does not go back to COM1.
    EXPECT_EQ(list.FindFreePort(&position), nullptr);
    EXPECT_EQ(position, 4);

    EXPECT_EQ(list.GetPort(0), nullptr);
    EXPECT_EQ(list.GetPort(257), nullptr);
    EXPECT_EQ(list.GetPort(5), nullptr);  // not present
    // GetPort takes the COM number, GetPresentPort a zero-based index: of four ports, index 3 is
    // COM4 and index 4 is past the end.
    EXPECT_EQ(Number(list.GetPresentPort(3)), 4);
    EXPECT_EQ(list.GetPresentPort(4), nullptr);
    EXPECT_STREQ(list.GetPort(4)->name, "COM4");
    // Free ports got one carriage return each, the held one none.
    EXPECT_EQ(probe->writes["COM1"], 2);
    EXPECT_EQ(probe->writes["COM2"], 1);  // from the first cycle, before it was held
    probe->behaviour["COM2"] = {kGenFailure, 0};
    Cycle(list, 4);
    EXPECT_TRUE(list.GetPort(2)->inUse);
    EXPECT_EQ(probe->writes["COM2"], 1);
}

TEST_F(ComPortListTest, AnOpenThatHangsKeepsThePortOutForThreeTimesAsLong) {
    MapPorts({1, 2});
    CComPortList list(Manual());
    // Exactly 10,000 ms still passes as a normal open, and the port gets its probe byte.
    probe->behaviour["COM1"] = {kSuccess, 10'000};  // not yet a hang
    Cycle(list, 2);
    EXPECT_FALSE(list.GetPort(1)->unavailable);
    EXPECT_EQ(probe->writes["COM1"], 1);

    probe->behaviour["COM1"] = {kOpenFailed, 10'001};
    Cycle(list, 2);
    // COM2 opens in no time, so the clock still stands where COM1's open ended. The retry time is
    // that moment plus 3 x 10,001 = 30,003 ms.
    const uint64_t hungAt = clock.NowMs();
    ASSERT_TRUE(list.GetPort(1)->unavailable);
    EXPECT_EQ(list.GetPort(1)->retryTime.load(), hungAt + 30'003);
    EXPECT_EQ(Number(list.FindFreePort()), 2);
    probe->behaviour["COM1"] = {};
    const int opens = probe->opens["COM1"];
    // Later cycles, with their refreshes, leave it out until its time has come.
    clock.AdvanceMs(30'002);
    // One millisecond is still missing, so COM2 is the only port to probe and the cycle takes two
    // calls.
    Cycle(list, 1);
    EXPECT_EQ(probe->opens["COM1"], opens);
    EXPECT_TRUE(list.GetPort(1)->unavailable);
    // The clock now equals retryTime, and that is enough for a new open.
    clock.AdvanceMs(1);
    Cycle(list, 2);
    EXPECT_EQ(probe->opens["COM1"], opens + 1);
    EXPECT_FALSE(list.GetPort(1)->unavailable);
    EXPECT_EQ(Number(list.FindFreePort()), 1);
}

TEST_F(ComPortListTest, APortThatLeavesSerialCommIsUnavailableUntilItComesBack) {
    MapPorts({3, 5});
    CComPortList list(Manual());
    Cycle(list, 2);
    ASSERT_EQ(list.GetPresentCount(), 2);
    UnmapPort(3);
    Cycle(list, 2);
    ASSERT_TRUE(list.GetPort(3));  // still present
    EXPECT_TRUE(list.GetPort(3)->unavailable);
    EXPECT_FALSE(list.GetPort(3)->inUse);
    EXPECT_EQ(Number(list.FindFreePort()), 5);
    // The clock has not moved: a port that returns to the registry has no retry time to sit out,
    // unlike one whose open hung.
    MapPorts({3});
    Cycle(list, 2);
    EXPECT_FALSE(list.GetPort(3)->unavailable);
    EXPECT_EQ(Number(list.FindFreePort()), 3);
}

TEST_F(ComPortListTest, SettingListsAndRenumbering) {
    MapPorts({1});
    // The checks below compare these pointers, not the characters, so the list must keep the very
    // pointers it was given.
    static const char ch1[] = "Kanal 1", ch2[] = "Kanal 2";
    CComPortList list(Manual());
    list.SetChannelTexts(ch1, ch2);
    const SerialSettingLists& s = list.Settings();
    ASSERT_EQ(s.baudRates.size(), 13u);
    EXPECT_STREQ(s.baudRates.names[12], "921600");
    EXPECT_EQ(s.baudRates.values[12], 921600);
    EXPECT_STREQ(s.stopBits.names[1], "1.5");
    // The values are codes, not amounts: the entry named "1.5" has the value 1.
    EXPECT_EQ(s.stopBits.values[1], 1);
    EXPECT_STREQ(s.parity.names[4], "Space");
    EXPECT_STREQ(s.flowControl.names[2], "Handshake");
    EXPECT_EQ(s.mode.values, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(s.dataBits.values, (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(s.channel.names[0], ch1);
    EXPECT_EQ(s.channel.values, (std::vector<int32_t>{1, 10}));
    Cycle(list, 1);
    ASSERT_TRUE(list.GetPort(1));
    list.FillSettingLists();
    EXPECT_EQ(list.GetPort(1), nullptr);  // flags cleared until the next refresh
    EXPECT_EQ(list.Settings().channel.names[1], ch2);
    Cycle(list, 1);
    EXPECT_TRUE(list.GetPort(1));
}

TEST_F(ComPortListTest, TheScannerProbesFirstOnePeriodAfterConstruction) {
    MapPorts({2});
    auto options = Manual();
    options.startScanner = true;
    const uint64_t built = clock.NowMs();
    {
        CComPortList list(options);
        EXPECT_TRUE(list.IsScanning());
        // Declared after the list, so it is released before the list's destructor stops a scanner
        // that may need this mutex.
        std::unique_lock<std::mutex> lock(probe->mutex);
        ASSERT_TRUE(
            probe->cv.wait_for(lock, vexo::test::kSimulatorWait, [&] { return !probe->openTimes.empty(); }));
        const uint64_t first = probe->openTimes.front() - built;
        EXPECT_GE(first, 500u);
        EXPECT_LE(first, 501u);
    }
}

TEST_F(ComPortListTest, StoppingWithAProbeStuckInItsOpenIsBounded) {
    MapPorts({2});
    auto options = Manual();
    options.startScanner = true;
    probe->holdOpens = true;
    auto list = std::make_unique<CComPortList>(options);
    {
        // Once openTimes has an entry the scanner is inside Open, held by holdOpens. The block
        // gives the mutex back before the list is deleted.
        std::unique_lock<std::mutex> lock(probe->mutex);
        ASSERT_TRUE(
            probe->cv.wait_for(lock, vexo::test::kSimulatorWait, [&] { return !probe->openTimes.empty(); }));
    }
    const auto start = std::chrono::steady_clock::now();
    list.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // The stuck thread ends later on state it shares; nothing it touches is gone.
    {
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->holdOpens = false;
    }
    probe->cv.notify_all();
    std::unique_lock<std::mutex> lock(probe->mutex);
    // The predicate stays false, so the full 200 ms pass whatever is notified; a second open in
    // that time would raise the count above 1.
    probe->cv.wait_for(lock, std::chrono::milliseconds(200), [] { return false; });
    EXPECT_EQ(probe->openTimes.size(), 1u);
}

TEST(ComPortScan, AFreePseudoTerminalGetsOneCarriageReturnAHeldOneNothing) {
    vexo::test::ScopedRegistry registry;
    vexo::test::PtyDevice free(5), held(6);
    const int holder = open(held.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    // The exclusive lock makes this descriptor the holder of COM6; LOCK_NB turns a lock already
    // taken into a failure instead of a hang.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    vexo::VirtualClock clock;
    ComPortListOptions o;
    o.clock = &clock;
    o.probe = MakeSerialPortProbe(&clock);
    o.fillSerialComm = [] {};
    o.startScanner = false;
    CComPortList list(o);
    for (int i = 0; i < 3; ++i) list.ProbeNextPort();  // refresh + COM5, COM6, the wrap
    ASSERT_TRUE(free.WaitForBytes(1));
    EXPECT_EQ(vexo::test::ToText(free.Received()), "\r");
    EXPECT_TRUE(held.Received().empty());
    ASSERT_TRUE(list.GetPort(5) && list.GetPort(6));
    EXPECT_FALSE(list.GetPort(5)->inUse);
    EXPECT_TRUE(list.GetPort(6)->inUse);
    EXPECT_EQ(list.FindFreePort()->number, 5);
    // The probe let go of the free port again.
    EXPECT_EQ(vexo::SerialPort::CheckPort("COM5"), 0);
    close(holder);
}

}  // namespace
}  // namespace zem

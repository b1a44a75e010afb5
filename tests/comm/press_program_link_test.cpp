// The press program link with the real Nexolink module and the stand-in
// press program in a second process: set-up with missing controls, the
// shared COM port in the device row, the call and data round trips, the
// size check of received blocks, and the end of the press program at close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "nexolink/create_control.h"
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/settings.h"
#include "tests/comm/link_fixture.h"
#include "tests/comm/press_fixture.h"
#include "tests/sql/raw_sqlite.h"
#include "zem/devices/comm/qmv/qmv_press_program_link.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

// The view: the four handlers of the press program's control events act on
// the registered remote device, as the application's view does.
class PressHost final : public FakeHost {
public:
    void OnReceiverReply() override { ServiceDevices(10001, 1, Mask()); }
    void OnReceiverDestroyed() override { ServiceDevices(10002, 1, Mask()); }
    void OnReceiveCall() override {
        ++callsReceived;
        if (remoteDevice && !busy && remoteDevice->Link()) remoteDevice->Link()->SendCommand(1);
    }
    void OnReceiveData(const uint8_t* data, size_t size) override {
        blockSizes.push_back(size);
        if (remoteLink && remoteLink->ReceiveRemoteCurve(data, size)) ServiceDevices(0, 0, Mask());
    }

    int32_t Mask() const { return remoteDevice && remoteDevice->GetSlot() == 2 ? 2 : 1; }
    int Count(int32_t event) const {
        int n = 0;
        for (auto& s : services) n += s.event == event ? 1 : 0;
        return n;
    }
    // Pumps the queue until the condition holds (real-time harness bound).
    bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
        return WaitFor(done, limitMs, [this] { dispatcher.Pump(); });
    }

    std::vector<size_t> blockSizes;
    int callsReceived = 0;
    bool busy = false;
};

std::vector<std::string> RemoteEntries(const std::string& busFolder, char prefix) {
    std::vector<std::string> r;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(busFolder, ec)) {
        std::string name = e.path().filename().string();
        if (!name.empty() && name[0] == prefix) r.push_back(name);
    }
    return r;
}

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[3];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

class PressLinkTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        row_ = NewDeviceRow("COM1");
        row_->GetRecord()->SetText("RemoteAppName", "vekStationRemoteProcess", false);
        device_ = std::make_unique<FakeDevice>(kDeviceQmv, 1, row_);
    }
    // A link of the QMV device with the real press program link.
    std::unique_ptr<CDeviceLink> MakeLink(CPressProgramLink** press = nullptr) {
        auto link = std::make_unique<CDeviceLink>();
        auto owned = std::make_unique<CPressProgramLink>(&clock_);
        if (press) *press = owned.get();
        link->SetPressProgramLink(std::move(owned));
        link->SetExchangeFactory(&factory_);
        device_->link = link.get();
        return link;
    }
    // Set up and connected: the press program started; false when not.
    bool Connect(PressHost& host, CDeviceLink& link, CPressProgramLink* press) {
        if (!link.Setup(device_.get(), &host) || link.Connect(0) != 1) return false;
        return press->RemoteApp().ChildPid() > 0 && host.PumpUntil([&] { return host.Count(10001) == 1; });
    }
    std::string StoredPort() { return file::One(path_, "SELECT Port FROM DEVICES"); }

    vexo::VirtualClock clock_;
    CDataObject* row_ = nullptr;
    std::unique_ptr<FakeDevice> device_;
    ExchangeRecord record_;
    TestFactory factory_{&record_};
};

TEST_F(PressLinkTest, MissingControlsShow10110Once) {
    vexo::test::TempDir runtime;
    vexo::test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
    {
        PressHost host;  // empty settings folder: no module registered
        CPressProgramLink* press = nullptr;
        auto link = MakeLink(&press);
        EXPECT_FALSE(link->Setup(device_.get(), &host));
        EXPECT_EQ(host.messages, std::vector<int32_t>{10110});
        EXPECT_FALSE(press->Receiver().IsCreated());
        EXPECT_FALSE(press->Sender().IsCreated());
        EXPECT_EQ(host.remoteDevice, nullptr);
    }
    RegisteredModule module;
    ASSERT_TRUE(module.registered());
    ASSERT_TRUE(vexo::SettingsStore::DeleteKeyTree(vexo::Hive::LocalMachine,
                                                   nexolink::ClassKeyPath(nexolink::kSenderClassId)));
    PressHost host;
    CPressProgramLink* press = nullptr;
    auto link = MakeLink(&press);
    EXPECT_FALSE(link->Setup(device_.get(), &host));
    EXPECT_EQ(host.messages, std::vector<int32_t>{10110});
    EXPECT_TRUE(press->Receiver().IsCreated());
    EXPECT_FALSE(press->Sender().IsCreated());
    const std::string bus = module.bus();
    EXPECT_EQ(RemoteEntries(bus, 'r').size(), 1u);  // the receiver stays ...
    link.reset();
    EXPECT_TRUE(RemoteEntries(bus, 'r').empty());  // ... until the link is deleted
}

TEST_F(PressLinkTest, SetupTakesTheSharedPortIntoTheDeviceRow) {
    RegisteredModule module;
    ASSERT_TRUE(module.registered());
    vexo::test::TempDir programs;  // no press program in it
    vexo::OverrideProgramFolder(programs.path());
    auto key = [] { return vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, CRemoteApp::kKeyPath); };
    struct Case {
        const char* what;
        std::function<void()> before;
        const char* port;
    };
    const Case cases[] = {
        {"no key: created with 0", [] {}, "COM0"},
        {"value 5", [&] { key()->SetDword("ComPort", 5); }, "COM5"},
        {"key without value", [&] { key()->DeleteValue("ComPort"); }, "COM0"},
    };
    for (const Case& c : cases) {
        c.before();
        PressHost host;
        auto link = MakeLink();
        ASSERT_TRUE(link->Setup(device_.get(), &host)) << c.what;
        EXPECT_EQ(row_->GetRecord()->GetString("Port"), c.port) << c.what;
        EXPECT_EQ(StoredPort(), c.port) << c.what;
        if (std::string(c.what).rfind("no key", 0) == 0) EXPECT_EQ(key()->GetDword("ComPort"), 0u);
    }

    // The monitor set-up stores the port and asks for a new connect.
    for (auto [port, stored] : {std::pair{"COM12", 12u}, std::pair{"COM", 0u}}) {
        PressHost host;
        auto link = MakeLink();
        ASSERT_TRUE(link->Setup(device_.get(), &host));
        row_->GetRecord()->SetText("Port", port, false);
        link->ApplyRemotePort();
        EXPECT_EQ(key()->GetDword("ComPort"), stored) << port;
        EXPECT_TRUE(host.PumpUntil([&] { return link->ConnectDone(); })) << port;
        EXPECT_TRUE(link->Connected());
        link->Close();
    }
    vexo::OverrideProgramFolder("");
}

class PressProgramTest : public PressLinkTest {
protected:
    StandInProgramName name_;
    RegisteredModule module_;
};

TEST_F(PressProgramTest, CallsAndRecordsTravelBetweenZemAndThePressProgram) {
    ASSERT_TRUE(module_.registered());
    PressProgramFolder folder({"record 1 0 4567", "block 4", "block 16", "record 2 0 99", "quit"});
    PressHost host;
    CPressProgramLink* press = nullptr;
    auto link = MakeLink(&press);
    // Its call: ZEM calls back the host group, and the answer is 10001.
    ASSERT_TRUE(Connect(host, *link, press));
    const pid_t child = press->RemoteApp().ChildPid();
    EXPECT_EQ(host.callsReceived, 1);
    EXPECT_EQ(press->Receiver().GetGroupName(), "vekStationRemoteProcess");
    EXPECT_EQ(link->Connect(0), 1);  // runs already: nothing started
    EXPECT_EQ(press->RemoteApp().ChildPid(), child);

    ASSERT_TRUE(link->SendCommand(3));
    ASSERT_TRUE(link->SendCommand(2));
    ASSERT_TRUE(host.PumpUntil([&] { return host.Count(10002) == 1; }));
    host.dispatcher.Pump();

    auto log = folder.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "argv " + StandInName() + " --minimized");
    EXPECT_EQ(Count(log, "argv"), 1);
    EXPECT_EQ(Count(log, "call"), 1);  // ZEM's call of "vekStationHostProcess"
    std::vector<std::string> data;
    for (auto& l : log)
        if (l.rfind("data ", 0) == 0) data.push_back(l);
    EXPECT_EQ(data,
              (std::vector<std::string>{"data 000000000100000000000000", "data 000000000000000000000000"}));

    // The blocks of 4 and 16 bytes reached nothing; both 12-byte records
    // reached the exchange, which stores only {1, 0, v} itself.
    EXPECT_EQ(host.blockSizes, (std::vector<size_t>{12, 4, 16, 12}));
    ASSERT_EQ(record_.records.size(), 2u);
    EXPECT_EQ(record_.records[0].Kind, 1);
    EXPECT_EQ(record_.records[0].Command, 0);
    EXPECT_EQ(record_.records[0].Value, 4567);
    EXPECT_EQ(record_.records[1].Kind, 2);
    EXPECT_EQ(host.Count(0), 2);  // a service after each record only
    EXPECT_EQ(host.Count(10001), 1);

    link->Close();
    EXPECT_EQ(press->RemoteApp().ChildPid(), 0);
}

TEST_F(PressProgramTest, CloseEndsOnlyThePressProgramItStarted) {
    ASSERT_TRUE(module_.registered());
    // A differently cased name does not count as running.
    vexo::test::TempDir own;
    CopyProgram("/bin/sleep", own.File("Vekstation"));
    OwnProcess other(own.File("Vekstation"), {"Vekstation", "30"});
    ASSERT_TRUE(WaitFor([&] { return ProcessAlive(other.pid()); }));

    PressProgramFolder folder;
    PressHost host;
    CPressProgramLink* press = nullptr;
    auto link = MakeLink(&press);
    ASSERT_TRUE(Connect(host, *link, press));
    const pid_t child = press->RemoteApp().ChildPid();

    vexo::DebugCapture debug;
    const uint64_t before = clock_.NowMs();
    const size_t services = host.services.size();
    link->Close();
    EXPECT_EQ(host.services.size(), services);  // its goodbye waits for the queue
    EXPECT_LT(clock_.NowMs() - before, CRemoteApp::kTerminateWaitMs);
    EXPECT_TRUE(Contains(folder.Log(), "term"));
    EXPECT_FALSE(ProcessAlive(child));
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_TRUE(ProcessAlive(other.pid()));
    host.dispatcher.Pump();
    EXPECT_EQ(host.Count(10002), 1);

    debug.Clear();
    EXPECT_FALSE(link->SendCommand(3));  // closed: nothing sent, nothing logged
    EXPECT_TRUE(debug.Lines().empty());
    host.dispatcher.Pump();
    EXPECT_EQ(Count(folder.Log(), "data"), 0);
}

TEST_F(PressProgramTest, OnlyTwelveByteBlocksOfRandomTrafficReachTheExchange) {
    ASSERT_TRUE(module_.registered());
    PressProgramFolder folder({"random 1000 19", "quit"});
    PressHost host;
    CPressProgramLink* press = nullptr;
    auto link = MakeLink(&press);
    ASSERT_TRUE(Connect(host, *link, press));
    ASSERT_TRUE(link->SendCommand(2));
    ASSERT_TRUE(host.PumpUntil([&] { return host.Count(10002) == 1; }, 30000));

    std::vector<std::string> sent12;
    size_t sent = 0;
    for (auto& l : folder.Log()) {
        if (l.rfind("sent ", 0) != 0) continue;
        ++sent;
        if (l.size() == 5 + 24) sent12.push_back(l.substr(5));
    }
    EXPECT_EQ(sent, 1000u);
    EXPECT_EQ(host.blockSizes.size(), 1000u);
    ASSERT_EQ(record_.records.size(), sent12.size());
    for (size_t i = 0; i < sent12.size(); ++i) {
        Bytes b(12);
        record_.records[i].ToBytes(b.data());
        EXPECT_EQ(Hex(b), sent12[i]) << i;
    }
    EXPECT_GT(sent12.size(), 0u);
    link->Close();
}

}  // namespace
}  // namespace zem::test

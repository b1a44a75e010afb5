/*
 * Takes CDeviceLink through set-up, connect, sending, receiving and closing, against
 * pseudo-terminals, loopback sockets, a fake press program and a transport scripted in memory.
 * With a real transport the received bytes come through the view's queue, so a test has to pump it
 * before it looks at the link; the scripted tests hand their bytes straight to AppendReceived. The
 * link cuts frames from its buffer and passes them to the exchange made by its factory, whose
 * record the tests read. Pauses run on a virtual clock and can be checked to the millisecond. Some
 * codecs keep a retry state that links share, so the order of sends matters there.
 */
#include "zem/devices/comm/device_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/settings.h"
#include "tests/comm/link_fixture.h"
#include "tests/support/tcp_device.h"
#include "tests/support/wait.h"
#include "tests/support/zem_simulator.h"
#include "zem/base/crc32.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/comm/rz58/rz58_codec.h"
#include "zem/devices/comm/sle/sle_codec.h"

namespace zem::test {
namespace {

using vexo::test::kSimulatorWait;

// Pumps the view's queue until the condition holds (real-time bound: the
// listener thread and the pseudo-terminal hand bytes over a little later).
template <typename Pred>
::testing::AssertionResult PumpUntil(FakeHost& host, Pred pred) {
    // Pumping is the step between two checks of the condition, so posted work runs on the test's
    // own thread and the condition can read the link there.
    return vexo::test::WaitUntil("the condition, the view's queue pumped", pred,
                                 {.limit = kSimulatorWait, .step = vexo::test::Pumping(host.dispatcher)});
}

::testing::AssertionResult WaitConnectDone(CDeviceLink& link) {
    // Needed after RequestConnect and ApplyRemotePort, whose connect may still be running when
    // they return. Connect itself returns its result directly.
    return vexo::test::WaitUntil("the link's connect", [&] { return link.ConnectDone(); });
}

// The press program side of a kind-4 link.
class FakePress final : public IPressProgramLink {
public:
    bool CreateReceiver(ILinkHost&) override { return receiver; }
    bool CreateSender(ILinkHost&) override { return sender; }
    bool LoadComPort(int32_t* port) override {
        *port = comPort;
        return true;
    }
    bool SaveComPort(int32_t port) override {
        comPort = port;
        return true;
    }
    void SetGroupName(std::string_view group) override { this->group = group; }
    void Start() override { ++starts; }
    void TerminateAll() override { ++terminations; }
    void CallGroup(std::string_view group) override { calls.emplace_back(group); }
    void SendData(const uint8_t* data, size_t size) override { sent.emplace_back(data, data + size); }

    // Set apart from each other, so that a test can let one control be made and the other fail.
    bool receiver = true, sender = true;
    // LoadComPort hands this number to the link, which is how a row set up with "COM1" ends up
    // with "COM5".
    int32_t comPort = 5;
    std::string group;
    int starts = 0, terminations = 0;
    std::vector<std::string> calls;
    std::vector<Bytes> sent;
};

// ---- set-up ----

struct KindCase {
    int32_t type;
    bool bypassUse, tcpUse;
    int32_t kind;
};

TEST_F(LinkTest, SetupChoosesTheKindFromTheTypeTableAndTheSettings) {
    // A QMV is a remote app with both settings on or both off. A TORVA follows the settings, and
    // the bypass wins when both are on. A ZEM7101 stays serial even with BYPASSUSE set.
    const KindCase cases[] = {
        {kDeviceQmv, true, true, kLinkRemoteApp},
        {kDeviceQmv, false, false, kLinkRemoteApp},
        {kDeviceTorva, false, false, kLinkSerial},
        {kDeviceTorva, false, true, kLinkTcp},
        {kDeviceTorva, true, true, kLinkBypass},
        {kDeviceZem7101, true, false, kLinkSerial},
        {kDeviceExternalCfm, false, false, kLinkExternalCfm},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " bypass " << c.bypassUse << " tcp " << c.tcpUse);
        CDataObject* row = NewDeviceRow();
        SetBool(row, "BYPASSUSE", c.bypassUse);
        SetBool(row, "TCPIPUSE", c.tcpUse);
        FakeDevice device(c.type, 2, row);
        FakeHost host;
        CDeviceLink link;
        // Setup of a remote-app link returns false without a press program link, so each case gets
        // one.
        auto press = std::make_unique<FakePress>();
        link.SetPressProgramLink(std::move(press));
        ASSERT_TRUE(link.Setup(&device, &host));
        EXPECT_EQ(link.ConnectionKind(), c.kind);
        // Set-up creates the transport of its own kind and no other, and opens nothing: both
        // Connected and Accepted are still false. A serial link is also registered with the view,
        // under the device's slot number 2.
        EXPECT_EQ(link.SerialPort() != nullptr, c.kind == kLinkSerial);
        EXPECT_EQ(link.Socket() != nullptr, c.kind == kLinkTcp);
        EXPECT_EQ(host.serial.count(2) == 1, c.kind == kLinkSerial);
        EXPECT_FALSE(link.Connected());
        EXPECT_FALSE(link.Accepted());
    }
}

TEST_F(LinkTest, SetupWithoutAViewMakesNoTransport) {
    FakeDevice device(kDeviceTorva, 2, NewDeviceRow());
    CDeviceLink link;
    EXPECT_TRUE(link.Setup(&device, nullptr));
    // The kind is settled even though no transport is made for it, so Setup still succeeds.
    EXPECT_EQ(link.ConnectionKind(), kLinkSerial);
    EXPECT_EQ(link.SerialPort(), nullptr);
    EXPECT_EQ(link.Connect(0), 0);  // no port object: the connect fails
}

TEST_F(LinkTest, RemoteAppSetupStoresTheSharedPortAndReportsMissingControls) {
    CDataObject* row = NewDeviceRow("COM1");
    FakeDevice device(kDeviceQmv, 1, row);
    {
        FakeHost host;
        CDeviceLink link;
        EXPECT_FALSE(link.Setup(&device, &host));  // no press program link: controls missing
        EXPECT_EQ(host.messages, std::vector<int32_t>{10110});
    }
    {
        FakeHost host;
        CDeviceLink link;
        auto press = std::make_unique<FakePress>();
        // A missing sender alone is enough to fail the set-up, with the same single message as
        // when both controls are missing.
        press->sender = false;
        link.SetPressProgramLink(std::move(press));
        EXPECT_FALSE(link.Setup(&device, &host));
        EXPECT_EQ(host.messages, std::vector<int32_t>{10110});
        EXPECT_EQ(host.remoteLink, &link);  // the receiver stays registered
    }
    FakeHost host;
    CDeviceLink link;
    auto owned = std::make_unique<FakePress>();
    // The link takes ownership in the next call; this plain pointer stays good for as long as the
    // link lives.
    FakePress* press = owned.get();
    link.SetPressProgramLink(std::move(owned));
    ASSERT_TRUE(link.Setup(&device, &host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.remoteDevice, &device);
    // The press program's port number 5 replaces the row's COM1, in the record in memory and in
    // the database file as well.
    EXPECT_EQ(row->GetRecord()->GetString("Port"), "COM5");
    EXPECT_EQ(file::Query(path_, "SELECT Port FROM DEVICES"), std::vector<std::string>{"COM5"});

    // Commands only while open; connect sets the group and starts the program.
    EXPECT_FALSE(link.SendCommand(2));
    row->GetRecord()->SetText("RemoteAppName", "vekStationRemoteProcess", false);
    EXPECT_EQ(link.Connect(0), 1);
    EXPECT_EQ(press->group, "vekStationRemoteProcess");
    EXPECT_EQ(press->starts, 1);
    // Three commands are accepted: one becomes a group call and two become 12-byte records, which
    // differ in their fifth byte. Command 4 is refused and leaves nothing in either list.
    EXPECT_TRUE(link.SendCommand(1));
    EXPECT_TRUE(link.SendCommand(2));
    EXPECT_TRUE(link.SendCommand(3));
    EXPECT_FALSE(link.SendCommand(4));
    EXPECT_EQ(press->calls, std::vector<std::string>{"vekStationHostProcess"});
    ASSERT_EQ(press->sent.size(), 2u);
    EXPECT_EQ(press->sent[0], Bytes(12, 0));
    EXPECT_EQ(press->sent[1], (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

    ExchangeRecord record;
    TestFactory factory(&record);
    link.SetExchangeFactory(&factory);
    // The kind is read from the start and the value from offset 8, low byte first: D7 11 is 0x11D7
    // = 4567. Four bytes are too few for a result, so the second call returns false and records
    // nothing.
    const uint8_t result[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0xD7, 0x11, 0, 0};
    EXPECT_TRUE(link.ReceiveRemoteCurve(result, 12));
    EXPECT_FALSE(link.ReceiveRemoteCurve(result, 4));
    ASSERT_EQ(record.records.size(), 1u);
    EXPECT_EQ(record.records[0].Kind, 1);
    EXPECT_EQ(record.records[0].Value, 4567);

    row->GetRecord()->SetText("Port", "COM12", false);
    link.ApplyRemotePort();
    // "COM12" in the row reaches the press program as the number 12. The program has to be ended
    // and started again to take it, hence one termination and a second start.
    EXPECT_EQ(press->comPort, 12);
    EXPECT_EQ(press->terminations, 1);  // the connected link was closed first
    EXPECT_TRUE(WaitConnectDone(link));
    EXPECT_EQ(press->starts, 2);
}

// ---- ZEM over a pseudo-terminal ----

class ZemLinkTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // A failed ASSERT leaves only the function it stands in, so without this check the set-up
        // would go on without its base.
        if (HasFatalFailure()) return;
        sim_ = std::make_unique<vexo::test::ZemSimulator>(7);
        device_ = std::make_unique<FakeDevice>(kDeviceZem7101, 1, NewDeviceRow("COM7"));
        link_ = std::make_unique<CDeviceLink>(&clock_);
        device_->link = link_.get();
        link_->SetExchangeFactory(&factory_);
        ASSERT_TRUE(link_->Setup(device_.get(), &host_));
        // Connects by request, as opposed to the direct Connect of other tests; the outcome is
        // then read from ConnectResult. Each test starts with a link that is connected and online
        // but not yet accepted.
        link_->RequestConnect(0);
        ASSERT_TRUE(WaitConnectDone(*link_));
        ASSERT_EQ(link_->ConnectResult(), 1);
        ASSERT_TRUE(link_->Connected());
        ASSERT_TRUE(link_->Online());
    }
    void TearDown() override {
        // The link goes first, while the far end of its port still exists. The simulator is null
        // when SetUp stopped early.
        link_.reset();
        if (sim_) sim_->Stop();
    }
    // Sends from the device and pumps until the link holds or parsed them.
    void DeviceSends(const Bytes& bytes, size_t processed) {
        ASSERT_TRUE(sim_->Send(bytes));
        // The count is the total since the test began, not the number of frames in this one send.
        ASSERT_TRUE(PumpUntil(host_, [&] { return record_.processed.size() >= processed; }));
    }
    static Bytes StatusFrame() { return vexo::test::ZemFrame('a', 'A', "0420000100050021001200"); }

    vexo::VirtualClock clock_;
    FakeHost host_;
    ExchangeRecord record_;
    TestFactory factory_{&record_};
    std::unique_ptr<vexo::test::ZemSimulator> sim_;
    std::unique_ptr<FakeDevice> device_;
    std::unique_ptr<CDeviceLink> link_;
};

TEST_F(ZemLinkTest, RequestsAndRepliesTravelOverThePort) {
    sim_->Answer('A', StatusFrame(), {5, 20});
    ASSERT_TRUE(link_->SendCommand('A', 1));
    // The ten bytes checked next read "$aA0000" and then CR CR LF.
    ASSERT_TRUE(sim_->WaitForRequests(1));
    EXPECT_EQ(sim_->Requests()[0], (Bytes{0x24, 0x61, 0x41, 0x30, 0x30, 0x30, 0x30, 0x0D, 0x0D, 0x0A}));

    // Before the link is accepted the first reply only accepts it.
    ASSERT_TRUE(PumpUntil(host_, [&] { return record_.processed.size() == 1 && link_->RxLength() == 0; }));
    EXPECT_EQ(record_.processed[0], 'A');
    EXPECT_TRUE(link_->Accepted());
    EXPECT_TRUE(host_.services.empty());
    EXPECT_EQ(device_->replies, 1);

    // Two frames and half of the third in one chunk: two services, 16 bytes kept.
    const Bytes frame = StatusFrame();
    ASSERT_EQ(frame.size(), 32u);
    Bytes chunk = frame;
    chunk.insert(chunk.end(), frame.begin(), frame.end());
    chunk.insert(chunk.end(), frame.begin(), frame.begin() + 16);
    DeviceSends(chunk, 3);
    ASSERT_TRUE(PumpUntil(host_, [&] { return link_->RxLength() == 16; }));
    const ServiceCall service{0, 1, 1};
    // The first reply only accepted the link and brought no service, so from here on the services
    // stay one behind the processed frames: 2 against 3, then 3 against 4.
    EXPECT_EQ(host_.services, (std::vector<ServiceCall>{service, service}));
    EXPECT_EQ(record_.processed.size(), 3u);
    // The 16 bytes kept from the last chunk and these 16 make the fourth frame whole.
    DeviceSends(Bytes(frame.begin() + 16, frame.end()), 4);
    EXPECT_EQ(host_.services.size(), 3u);
    EXPECT_EQ(link_->RxLength(), 0);

    // Noise before "$" goes with the next frame; CR LF without "$" is cut.
    Bytes noisy = B("xy\x01");
    noisy.insert(noisy.end(), frame.begin(), frame.end());
    DeviceSends(noisy, 5);
    EXPECT_EQ(link_->RxLength(), 0);
    ASSERT_TRUE(sim_->Send(B("noise\r\n")));
    ASSERT_TRUE(PumpUntil(host_, [&] { return host_.dispatcher.Pending() == 0 && link_->RxLength() == 0; }));
    EXPECT_EQ(record_.processed.size(), 5u);
    EXPECT_EQ(host_.services.size(), 4u);
}

TEST_F(ZemLinkTest, AChunkThatWouldFillTheBufferIsDropped) {
    link_->SetAccepted(true);
    // The filler holds neither "$" nor CR LF, so the parser finds nothing to cut and the bytes
    // pile up.
    const Bytes noise(9000, 'x');
    EXPECT_FALSE(link_->AppendReceived(noise.data(), noise.size()));
    EXPECT_EQ(link_->RxLength(), 9000);
    // 9000 + 1000 = 10,000 would leave no byte free. The chunk is dropped as a whole, with no part
    // of it stored, so the length stays 9000 and the byte behind it stays zero.
    const Bytes more(1000, 'y');
    EXPECT_FALSE(link_->AppendReceived(more.data(), more.size()));
    EXPECT_EQ(link_->RxLength(), 9000);
    EXPECT_EQ(link_->RxBuffer()[9000], 0);
    // 9000 + 999 = 9999 still fits: that is the longest content the buffer takes here, with one
    // zero byte left behind it.
    const Bytes less(999, 'y');
    link_->AppendReceived(less.data(), less.size());
    EXPECT_EQ(link_->RxLength(), 9999);
}

TEST_F(ZemLinkTest, SerialCloseWaitsBeforePurgingButDeletionDoesNot) {
    // Measured as time slept on the virtual clock, so the 250,000 microseconds of the close cost
    // the test no real time.
    const uint64_t before = clock_.SleptUs();
    link_->Close();
    EXPECT_GE(clock_.SleptUs() - before, 250'000u);
    EXPECT_FALSE(link_->Connected());
    // Close ends the connection but keeps the port object, which the next connect request can use
    // again.
    EXPECT_FALSE(link_->SerialPort()->IsOpen());

    link_->RequestConnect(0);
    ASSERT_TRUE(WaitConnectDone(*link_));
    ASSERT_TRUE(link_->Connected());
    const uint64_t open = clock_.SleptUs();
    // Deleted while connected: the port has to be closed here too, but without the quarter of a
    // second that Close waits.
    link_.reset();
    EXPECT_LT(clock_.SleptUs() - open, 250'000u);
}

TEST_F(ZemLinkTest, ALinkWithoutAFactoryRemovesFramesUnprocessed) {
    link_->SetExchangeFactory(nullptr);
    link_->SetAccepted(true);
    // Without a factory there is no exchange to fill a frame, yet the command counts as done. The
    // last check of the test confirms that no byte reached the far side within 50 ms.
    EXPECT_TRUE(link_->SendCommand('A', 1));
    const Bytes frame = StatusFrame();
    // The frame is still cut from the buffer, so it cannot block later ones. The result is false
    // because nothing processed it.
    EXPECT_FALSE(link_->AppendReceived(frame.data(), frame.size()));
    EXPECT_EQ(link_->RxLength(), 0);
    EXPECT_TRUE(record_.processed.empty());
    EXPECT_FALSE(sim_->WaitForBytes(1, std::chrono::milliseconds(50)));
}

// ---- each family's ways on a serial line ----

TEST_F(LinkTest, EachFamilyOpensAndReadsItsSerialLineItsOwnWay) {
    struct Case {
        int32_t type;
        bool dtrHandshake;  // the port opens in handshaking mode 4 (DTR handshake, RTS low)
        uint64_t pauseUs;   // after a chunk is read, before and after the link is accepted
        uint64_t acceptedPauseUs;
        bool toggles;  // every arrival turns the handshaking between XON/XOFF and none
    };
    const Case cases[] = {
        {kDeviceZem7101, false, 0, 0, false},  {kDeviceTorva, false, 0, 0, false},
        {kDeviceRz58, true, 10'000, 0, false}, {kDeviceCfmVela, false, 25'000, 25'000, false},
        {kDeviceSle, false, 0, 0, true},       {kDeviceZem7200, false, 0, 0, false},
        {kDeviceBb07, false, 0, 0, false},
    };
    // A default control block to compare with: families without the DTR handshake leave these two
    // fields at their defaults when they open the port.
    const SerialControlBlock untouched;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        vexo::test::PtyDevice pty(7);
        FakeDevice device(c.type, 2, NewDeviceRow("COM7"));
        FakeHost host;
        vexo::VirtualClock clock;
        CDeviceLink link(&clock);
        device.link = &link;
        ExchangeRecord record;
        TestFactory factory(&record);
        link.SetExchangeFactory(&factory);
        ASSERT_TRUE(link.Setup(&device, &host));
        ASSERT_EQ(link.Connect(0), 1);
        // A reference, so it shows every later change of the port's settings.
        const SerialControlBlock& block = link.SerialPort()->ControlBlock();
        EXPECT_EQ(block.fDtrControl, c.dtrHandshake ? DTR_CONTROL_HANDSHAKE : untouched.fDtrControl);
        EXPECT_EQ(block.fRtsControl, c.dtrHandshake ? RTS_CONTROL_DISABLE : untouched.fRtsControl);
        // A copy of the settings right after the connect, against which the live block is compared
        // after each arrival.
        const SerialControlBlock opened = block;

        // One noise byte an arrival (no family's frame): it is read in one
        // chunk and stays in the buffer.
        int32_t held = 0;
        // Both states are tried on one link, as the pause may depend on them: an RZ58 waits 10 ms
        // a chunk until it is accepted and not at all afterwards, a CFMVELA waits 25 ms in both.
        for (const bool accepted : {false, true}) {
            link.SetAccepted(accepted);
            const uint64_t before = clock.SleptUs();
            ASSERT_TRUE(pty.Send(B("z")));
            ++held;
            ASSERT_TRUE(PumpUntil(host, [&] { return link.RxLength() == held; }));
            EXPECT_EQ(clock.SleptUs() - before, accepted ? c.acceptedPauseUs : c.pauseUs) << accepted;
            // The SLE's setting flips with each chunk: the first arrival (held 1) turns XON/XOFF
            // on, the second (held 2) turns it off again.
            EXPECT_EQ(block.fOutX, c.toggles ? held % 2 == 1 : opened.fOutX) << held;
            EXPECT_EQ(block.fInX, c.toggles ? held % 2 == 1 : opened.fInX) << held;
            if (!c.toggles) EXPECT_EQ(block.fDtrControl, opened.fDtrControl);
        }
        EXPECT_TRUE(record.processed.empty());
    }
}

// ---- port search ----

TEST_F(ZemLinkTest, AHalfDuplexLinkTurnsToReceivingOnlyOnceItsFrameHasLeft) {
    // A reference to the live block, so the checks below see each change of mode without fetching
    // it again.
    const SerialControlBlock& dcb = link_->SerialPort()->ControlBlock();
    const Bytes frame(96, 'x');

    // Full duplex: no pause, and the transmit-empty event changes nothing.
    ASSERT_TRUE(link_->Write(frame.data(), frame.size()));
    EXPECT_FALSE(link_->PausePending());
    const uint8_t dtr = dcb.fDtrControl;
    const int64_t before = link_->ElapsedMs();
    link_->FinishTransmit();
    EXPECT_EQ(link_->ElapsedMs(), before);
    EXPECT_EQ(dcb.fDtrControl, dtr);

    // Half duplex: sent with mode 0, 96 bytes x 15000 / 9600 = 150 ms.
    link_->SetHalfDuplex(true);
    ASSERT_TRUE(link_->Write(frame.data(), frame.size()));
    ASSERT_TRUE(link_->PausePending());
    EXPECT_EQ(link_->PauseLengthMs(), 150);
    // Kept now, because the end of the pause sets the start time back to 0.
    const int64_t start = link_->SendStartMs();
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_DISABLE);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_DISABLE);
    // The port's transmit-empty event, routed by the view.
    ASSERT_TRUE(PumpUntil(host_, [&] { return !link_->PausePending(); }));
    // What is left of the pause is waited out on the virtual clock, so the elapsed time ends
    // exactly 150 ms after the start. Turning round sooner would cut off the end of the frame.
    EXPECT_EQ(link_->ElapsedMs(), start + 150);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_HANDSHAKE);  // mode 4: receiving
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_DISABLE);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    // Both values return to 0, so the next write finds no pause to wait for.
    EXPECT_EQ(link_->SendStartMs(), 0);
    EXPECT_EQ(link_->PauseLengthMs(), 0);

    // A frame written while the last one's pause is pending waits it out first.
    ASSERT_TRUE(link_->Write(frame.data(), 32));
    // 32 bytes x 15000 / 9600 = 50 ms. The second write may therefore start no sooner than first +
    // 50, and then gets its own 150 ms for 96 bytes.
    const int64_t first = link_->SendStartMs();
    ASSERT_TRUE(link_->Write(frame.data(), frame.size()));
    EXPECT_GE(link_->SendStartMs(), first + 50);
    EXPECT_EQ(link_->PauseLengthMs(), 150);
}

class AllFreeProbe final : public IPortProbe {
public:
    // Every port opens at once, so after one scan cycle all the ports listed in the registry count
    // as free.
    int32_t Open(const std::string&) override { return vexo::win32::kSuccess; }
    void WriteProbe() override {}
    void Close() override {}
};

TEST_F(LinkTest, PortSearchTakesTheFreePortsInTurnAndStartsAgain) {
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, vexo::kSerialCommKey);
    for (int n = 1; n <= 4; ++n) key->SetString("/dev/fake" + std::to_string(n), "COM" + std::to_string(n));
    vexo::VirtualClock clock;
    ComPortListOptions options;
    options.clock = &clock;
    options.probe = std::make_shared<AllFreeProbe>();
    options.fillSerialComm = [] {};
    options.startScanner = false;
    CComPortList ports(options);
    // Five calls: one for each of the four ports and one for the wrap that ends the cycle.
    for (int i = 0; i <= 4; ++i) ports.ProbeNextPort();
    ASSERT_EQ(ports.GetPresentCount(), 4);

    CDataObject* row = NewDeviceRow("COM9");
    FakeDevice device(kDeviceZem7101, 1, row);
    FakeHost host;
    host.ports = &ports;
    CDeviceLink link(&clock);
    ASSERT_TRUE(link.Setup(&device, &host));
    link.SetPortSearch(true);
    // The search goes up by rank and passes over the row's own COM9. Behind COM4 nothing is left,
    // so the row gets an empty port and the device is told; the connect after that begins again
    // with COM1.
    const char* expected[] = {"COM1", "COM2", "COM3", "COM4", "", "COM1"};
    for (const char* port : expected) {
        SCOPED_TRACE(port);
        EXPECT_EQ(link.Connect(1), 0);  // the fake ports cannot be opened
        EXPECT_EQ(row->GetRecord()->GetString("Port"), port);
        EXPECT_EQ(device.noFreePort, std::string(port).empty());
    }
    // Without the choose-port flag the configured port is taken.
    row->GetRecord()->SetText("Port", "", false);
    // This connect fails as well, but as an ordinary failure: with the flag at 0 no search runs,
    // so an empty port does not raise noFreePort.
    EXPECT_EQ(link.Connect(0), 0);
    EXPECT_FALSE(device.noFreePort);
}

// ---- sending through a scripted transport ----

class ScriptedTest : public LinkTest {
protected:
    // Sets up a device and its link without a view, so no real transport is made and the writes
    // end in the link's own list. The vectors hold pointers, so the reference returned here stays
    // valid when later calls make them grow. links_ is declared after devices_, so the links are
    // destroyed before the devices they use.
    ScriptedLink& MakeLink(int32_t type, int32_t slot = 2) {
        devices_.push_back(std::make_unique<FakeDevice>(type, slot, NewDeviceRow()));
        links_.push_back(std::make_unique<ScriptedLink>(&clock_));
        ScriptedLink& link = *links_.back();
        devices_.back()->link = &link;
        link.SetExchangeFactory(&factory_);
        EXPECT_TRUE(link.Setup(devices_.back().get(), nullptr));
        return link;
    }
    vexo::VirtualClock clock_;
    ExchangeRecord record_;
    TestFactory factory_{&record_};
    std::vector<std::unique_ptr<FakeDevice>> devices_;
    std::vector<std::unique_ptr<ScriptedLink>> links_;
};

TEST_F(ScriptedTest, TwoAttemptWritersResetTheLineAfterEachFailure) {
    ScriptedLink& zem = MakeLink(kDeviceZem7101, 1);
    // The scripted outcomes are used up one per write; a write after the last of them succeeds.
    zem.results = {false, false};
    EXPECT_FALSE(zem.SendCommand('A', 1));
    EXPECT_EQ(zem.writes.size(), 2u);
    // The line is reset after each failed write, the last one included. The next command fails
    // once before it succeeds, which makes three.
    EXPECT_EQ(zem.resets, 2);
    zem.results = {false, true};
    EXPECT_TRUE(zem.SendCommand('A', 1));
    EXPECT_EQ(zem.resets, 3);
    EXPECT_EQ(S(zem.writes.back()), "$aA0000\r\r\n");
}

TEST_F(ScriptedTest, RetryFlagsAreSharedByBothSlots) {
    ScriptedLink& first = MakeLink(kDeviceRz58, 2);
    ScriptedLink& second = MakeLink(kDeviceRz58, 1);
    // Here only the first failure resets the line. The second one gives up and leaves the codec in
    // its retry state, which the next command of either link then meets.
    first.results = {false, false};
    EXPECT_FALSE(first.SendCommand(4));
    EXPECT_EQ(first.writes.size(), 2u);
    EXPECT_EQ(first.resets, 1);
    EXPECT_TRUE(Rz58Codec().Retrying());
    // The codec is still retrying because of the first link, so this one gets a single write and
    // no reset, although it has not failed before. Its failure also ends the retry state.
    second.results = {false};
    EXPECT_FALSE(second.SendCommand(4));
    EXPECT_EQ(second.writes.size(), 1u);
    EXPECT_EQ(second.resets, 0);
    // Back to a fresh start: the write succeeds and the codec is left without a pending retry for
    // whatever uses it next.
    EXPECT_TRUE(second.SendCommand(4));
    EXPECT_FALSE(Rz58Codec().Retrying());
    // One frame of header, payload, end sign and checksum.
    EXPECT_EQ(S(second.writes.back()).substr(0, 32), "#PROMC,0041,004,01,00,00,000,000");
    // The header's length field 0041 counts the whole frame: 32 bytes of header and 9 bytes behind
    // it.
    EXPECT_EQ(second.writes.back().size(), 41u);

    ScriptedLink& uvo = MakeLink(kDeviceUvo);
    EXPECT_TRUE(uvo.SendCommand(7));
    // A UVO command takes two writes, first the pair of 21 and the command number, then four more
    // bytes.
    ASSERT_EQ(uvo.writes.size(), 2u);
    EXPECT_EQ(uvo.writes[0], (Bytes{21, 7}));
    EXPECT_EQ(uvo.writes[1].size(), 4u);
    ScriptedLink& sle = MakeLink(kDeviceSle);
    EXPECT_TRUE(sle.SendCommand('R'));
    // An SLE command takes three writes, the last of them a lone carriage return.
    ASSERT_EQ(sle.writes.size(), 3u);
    EXPECT_EQ(sle.writes[2], Bytes{13});
    // The second part fails, so the line is reset and the frame is sent again from its first part:
    // 2 writes and then 3, on top of the 3 from before.
    sle.results = {true, false, true, true, true};
    EXPECT_TRUE(sle.SendCommand('R'));
    EXPECT_EQ(sle.writes.size(), 3u + 2u + 3u);
    EXPECT_EQ(sle.resets, 1);
    EXPECT_FALSE(SleCodec().Retrying());
}

TEST_F(ScriptedTest, KindsWithoutFramesAndLinksWithoutAFactorySendNothing) {
    for (int32_t type : {kDeviceHidden, kDeviceBb07, kDeviceExternalCfm}) {
        ScriptedLink& link = MakeLink(type);
        // A kind without frames of its own reports success, so a caller cannot tell from the
        // result whether anything was written.
        EXPECT_TRUE(link.SendCommand(1));
        EXPECT_TRUE(link.writes.empty());
    }
    ScriptedLink& zem = MakeLink(kDeviceZem7101, 1);
    zem.SetExchangeFactory(nullptr);
    EXPECT_TRUE(zem.SendCommand('A'));
    EXPECT_TRUE(zem.writes.empty());
}

TEST_F(ScriptedTest, CalRequestsAreMarkedSentOnlyWhenWritten) {
    ScriptedLink& cal = MakeLink(kDeviceZem7200, 1);
    // Both attempts fail, so the request must not be marked: no reply can come to something that
    // never left.
    cal.results = {false, false};
    EXPECT_FALSE(cal.SendCommand(12, 0, 3));
    EXPECT_FALSE(cal.ResponseFlags().IsSent(12, 3));
    EXPECT_TRUE(cal.SendCommand(7, 0, 0, 5, 1));
    // The command number is padded to three digits, followed by the index and the value: 7, 0 and
    // 5 give "S007I0=5". The sent mark is kept for the same pair of command and index.
    EXPECT_EQ(S(cal.writes.back()), "S007I0=5\r");
    EXPECT_TRUE(cal.ResponseFlags().IsSent(7, 0));
}

TEST_F(ScriptedTest, TheHandshakeFallsBackToTheListenText) {
    struct Case {
        int32_t type;
        const char* listen;
        size_t size;
    };
    // The sizes are given separately because the RZ58 text ends in a zero byte, which a string
    // length would miss: 8 + 1 = 9, against 8 + 2 = 10 with CR LF.
    for (const Case c : {Case{kDeviceTorva, "<LISTEN>\r\n", 10}, Case{kDeviceRz58, "<LISTEN>\0", 9}}) {
        ScriptedLink& link = MakeLink(c.type);
        // The first write fails, the listen text goes out, and then the first frame is repeated;
        // that is why writes 0 and 2 are equal.
        link.results = {false, true, true};
        EXPECT_TRUE(link.InitNetwork());
        ASSERT_EQ(link.writes.size(), 3u);
        EXPECT_EQ(link.writes[1], Bytes(c.listen, c.listen + c.size));
        EXPECT_EQ(link.writes[0], link.writes[2]);
        link.SetAccepted(true);
        // Listening starts the handshake over: the bare text without any ending is sent and the
        // link stops being accepted.
        EXPECT_TRUE(link.SendListen());
        EXPECT_EQ(S(link.writes.back()), "<LISTEN>");
        EXPECT_FALSE(link.Accepted());
    }
}

TEST_F(ScriptedTest, ABypassLinkTravelsThroughTheZem7200) {
    ScriptedLink& host = MakeLink(kDeviceZem7200, 1);
    // The device that MakeLink has just added; its taskState decides whether the bypass may open
    // or close.
    FakeDevice& hostDevice = *devices_.back();
    CDataObject* row = NewDeviceRow();
    SetBool(row, "BYPASSUSE", true);
    FakeDevice device(kDeviceTorva, 2, row);
    // Ties the two together: the bypass link reaches the ZEM7200's link through this pointer.
    device.first = &host;
    FakeHost view;
    CDeviceLink link(&clock_);
    link.SetExchangeFactory(&factory_);
    ASSERT_TRUE(link.Setup(&device, &view));
    ASSERT_EQ(link.ConnectionKind(), kLinkBypass);

    EXPECT_EQ(link.Connect(0), 0);  // the ZEM7200 is not ready (task state 0)
    hostDevice.taskState = 10;
    // The open is taken only while the ZEM7200 task is at 10 and moves it on to 20, so a second
    // request cannot slip in between.
    EXPECT_EQ(link.Connect(0), 1);
    EXPECT_EQ(hostDevice.taskState, 20);
    EXPECT_FALSE(link.SendCommand(5));  // not online until the ZEM7200 task says so
    EXPECT_TRUE(host.writes.empty());
    link.SetOnline(true);
    EXPECT_TRUE(link.SendCommand(5));
    ASSERT_EQ(host.writes.size(), 1u);
    // The TORVA's frame travels as the quoted text value of command 16, written by the ZEM7200's
    // link, so the sent mark is found with that link as well.
    EXPECT_EQ(S(host.writes[0]).substr(0, 8), "S016I0=\"");
    EXPECT_TRUE(host.ResponseFlags().IsSent(16, 0));

    link.Close();
    EXPECT_EQ(hostDevice.taskState, 20);  // closes only from task state 10
    EXPECT_FALSE(link.Online());
    hostDevice.taskState = 10;
    ASSERT_EQ(link.Connect(0), 1);
    // Connect has moved the state to 20, where Close would leave it alone; set back to 10, the
    // close goes through and moves it to 26.
    hostDevice.taskState = 10;  // the bypass is open and the ZEM7200 idle again
    link.Close();
    EXPECT_EQ(hostDevice.taskState, 26);
}

// ---- the TCP handshake of the monitors ----

TEST_F(LinkTest, MonitorsAcceptTheLinkOnTheirTalkerReply) {
    struct Case {
        int32_t type;
        const char* machine;
        std::string reply;
    };
    // The TORVA reply has a zero byte inside, so its length is given: 7 characters, the "1", the
    // zero and ">" make 10. Built from the plain literal, the string would end at "<TALKER1".
    const Case cases[] = {{kDeviceTorva, "1", std::string("<TALKER1\0>", 10)},
                          {kDeviceRz58, "01", "<TALKMC01>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        vexo::test::TcpDevice peer;
        CDataObject* row = NewDeviceRow();
        SetBool(row, "TCPIPUSE", true);
        row->GetRecord()->SetText("TCPIPURL", "127.0.0.1", false);
        row->GetRecord()->SetIntValue("TCPIPPORT", peer.Port(), false);
        row->GetRecord()->SetText("MachineID", c.machine, false);
        FakeDevice device(c.type, 2, row);
        FakeHost host;
        vexo::VirtualClock clock;
        CDeviceLink link(&clock);
        ASSERT_TRUE(link.Setup(&device, &host));
        ASSERT_EQ(link.ConnectionKind(), kLinkTcp);
        ASSERT_EQ(link.Connect(0), 1);
        // Connect has only started the connection; the link goes online when the socket's
        // notification comes through the view's queue.
        ASSERT_TRUE(PumpUntil(host, [&] { return link.Online(); }));

        ASSERT_TRUE(link.InitNetwork());
        ASSERT_TRUE(peer.WaitForBytes(10));
        Bytes talker = B("<TALKER");
        talker.push_back(static_cast<uint8_t>(c.machine[0]));
        // The machine ID fills two places. "1" has only its terminator in the second place, so a
        // zero is sent there; "01" fills both.
        talker.push_back(c.machine[1] ? static_cast<uint8_t>(c.machine[1]) : 0);
        talker.push_back('>');
        EXPECT_EQ(peer.Received(), talker);

        // One byte after the reply: not accepted, the bytes stay.
        ASSERT_TRUE(peer.Send(c.reply + "x"));
        // The 10 bytes of the reply and the "x" make 11. The reply has to stand at the very end of
        // what was received, so one byte too many keeps the link from being accepted.
        ASSERT_TRUE(PumpUntil(host, [&] { return link.RxLength() == 11; }));
        EXPECT_FALSE(link.Accepted());
        link.ResetLine();  // only a serial line is reset
        EXPECT_EQ(link.RxLength(), 11);
        // Noise, then the reply: accepted, buffer emptied.
        ASSERT_TRUE(peer.Send("zz" + c.reply));
        // The buffer now holds the 11 old bytes, two of noise and a new reply at its end. What
        // stands before that reply does not matter, and accepting the link clears all of it.
        ASSERT_TRUE(PumpUntil(host, [&] { return link.Accepted(); }));
        EXPECT_EQ(link.RxLength(), 0);
        EXPECT_EQ(device.replies, 1);
        link.Close();
        EXPECT_FALSE(link.Connected());
        EXPECT_TRUE(peer.WaitForFarSideGone());
    }
}

// A loopback port that was just free (bound and let go again).
uint16_t UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port number stays 0, which lets the system pick a free one; getsockname then reads back
    // which it was. Once the socket is closed nobody listens there, so a connect to it is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The socket address holds the port in network byte order, whereas the device row takes a
    // plain number.
    return ntohs(address.sin_port);
}

TEST_F(LinkTest, ATcpLinkClosesWhenItsConnectFailsOrThePeerLeaves) {
    vexo::test::TcpDevice peer;
    CDataObject* row = NewDeviceRow();
    SetBool(row, "TCPIPUSE", true);
    row->GetRecord()->SetText("TCPIPURL", "127.0.0.1", false);
    row->GetRecord()->SetIntValue("TCPIPPORT", peer.Port(), false);
    FakeDevice device(kDeviceTorva, 2, row);
    FakeHost host;
    vexo::VirtualClock clock;
    auto link = std::make_unique<CDeviceLink>(&clock);
    ASSERT_TRUE(link->Setup(&device, &host));
    ASSERT_EQ(link->Connect(0), 1);
    ASSERT_TRUE(PumpUntil(host, [&] { return link->Online(); }));
    ASSERT_TRUE(peer.WaitForPeers(1));  // accepted, so that there is a peer to close
    peer.ClosePeer();
    // The close by the peer reaches the link as a notification in the view's queue, so it shows
    // only while that queue is pumped.
    ASSERT_TRUE(PumpUntil(host, [&] { return !link->Connected(); }));
    EXPECT_FALSE(link->Online());

    // The device comes back: a new connect makes a new socket; deleting
    // the connected link closes it.
    ASSERT_EQ(link->Connect(0), 1);
    ASSERT_TRUE(PumpUntil(host, [&] { return link->Online(); }));
    // The first peer, though closed, still counts, so the new connection is the second.
    ASSERT_TRUE(peer.WaitForPeers(2));
    link.reset();
    EXPECT_TRUE(peer.WaitForFarSideGone());

    // Nobody listens: the connect notification closes the link.
    row->GetRecord()->SetIntValue("TCPIPPORT", UnusedPort(), false);
    CDeviceLink refused(&clock);
    ASSERT_TRUE(refused.Setup(&device, &host));
    const int32_t result = refused.Connect(0);
    // A refusal may show in Connect's own result or only later as a notification; the queue needs
    // pumping in the second case alone. Either way the link must end up closed.
    if (result == 1) ASSERT_TRUE(PumpUntil(host, [&] { return !refused.Connected(); }));
    EXPECT_FALSE(refused.Connected());
    EXPECT_FALSE(refused.Online());
}

// ---- frames of every family ----

Bytes Torva(std::string_view command, std::string_view payload) {
    // The length field counts the whole frame: 19 bytes of header, the payload and 5 bytes of
    // ending, hence size + 24. "abcd" gives 0028.
    char head[32];
    std::snprintf(head, sizeof head, "%%CFMIT,%04zu,%.3s,01,", payload.size() + 24, command.data());
    Bytes f = B(head);
    f.insert(f.end(), payload.begin(), payload.end());
    for (uint8_t b : {0xFF, 0xFF, 0x0D, 0x30, 0x30}) f.push_back(b);
    return f;
}

Bytes Rz58(std::string_view command, std::string_view payload) {
    // As for the TORVA, the length counts everything: 32 bytes of header, 3 of end sign and 2 of
    // checksum make 37, so "abcd" gives 0041.
    char head[40];
    std::snprintf(head, sizeof head, "%%RIDIZ,%04zu,%.3s,01,00,00,000,000", payload.size() + 37,
                  command.data());
    Bytes f = B(head);
    f.insert(f.end(), payload.begin(), payload.end());
    for (uint8_t b : {0xFF, 0xFF, 0x0D}) f.push_back(b);
    // The checksum runs over header, payload and end sign, so it has to be taken before its own
    // two digits are added. A sum of 1000 leaves 1000 % 256 = 232 and is written as "E8".
    unsigned sum = 0;
    for (uint8_t b : f) sum += b;
    char check[4];
    std::snprintf(check, sizeof check, "%02X", sum % 256);
    f.push_back(check[0]);
    f.push_back(check[1]);
    return f;
}

Bytes CfmVela(uint8_t command, std::string_view payload, bool goodCrc = true) {
    // The payload length sits in one byte with a zero behind it, so a payload must stay below 256
    // bytes. With "abcd" the whole frame has 5 + 4 + 1 + 4 = 14 bytes.
    Bytes f = {0x02, command, '1', static_cast<uint8_t>(payload.size()), 0};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x03);
    uint32_t crc = UpdateCrc32(0, f.data(), f.size());
    // Flipping one bit is enough for a certain mismatch, while length and end sign stay right, so
    // the CRC is the only check that fails.
    if (!goodCrc) crc ^= 1;
    // The CRC covers the bytes from 0x02 to 0x03 and follows them with its lowest byte first.
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return f;
}

Bytes Uvo(uint8_t command, std::string_view payload) {
    // This frame carries neither a length nor a checksum; it is bounded by 0x02 and 0x03 alone.
    // "abcd" makes 8 bytes.
    Bytes f = {0x02, 21, command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x03);
    return f;
}

struct FamilyCase {
    int32_t type;
    Bytes frame;
    // The number expected in the record; -1 for the SLPC case, whose frame carries no command
    // number.
    int32_t command;
};

TEST_F(ScriptedTest, EveryFamilyCutsAndProcessesItsFrames) {
    const FamilyCase cases[] = {
        {kDeviceTorva, Torva("005", "abcd"), 5},
        {kDeviceRz58, Rz58("004", "abcd"), 4},
        {kDeviceCfmVela, CfmVela(17, "abcd"), 17},
        {kDeviceUvo, Uvo(9, "abcd"), 9},
        {kDeviceSle, B("\x7Fsabcd\r"), 's'},  // address "MachineID" 0 + 127
        {kDeviceZem7200, B("S012I3=5\r"), 12},
        {kDeviceSlpc, Bytes{'<', 'd', 'a', 't', 'a', '>', '1', '<', '/', 'd', 'a', 't', 'a', '>', 0}, -1},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.type);
        ScriptedLink& link = MakeLink(c.type);
        if (c.type == kDeviceSle) devices_.back()->DeviceRow()->GetRecord()->SetText("MachineID", "0", false);
        ASSERT_EQ(link.Connect(0), 0);  // the SLE address comes from the connect
        // Without a view there is no port object, so the connect above returned 0 and the
        // connected state has to be set by hand.
        link.MakeConnected();
        link.SetAccepted(true);
        // All links of this test write into the same record, so the entries of the previous family
        // must go.
        record_.processed.clear();
        // Two frames in one chunk show that the first is cut at its exact end: one byte too many
        // or too few would spoil the second.
        Bytes two = c.frame;
        two.insert(two.end(), c.frame.begin(), c.frame.end());
        EXPECT_TRUE(link.AppendReceived(two.data(), two.size()));
        EXPECT_EQ(record_.processed, (std::vector<int32_t>{c.command, c.command}));
        EXPECT_EQ(link.RxLength(), 0);
        EXPECT_EQ(devices_.back()->replies, 2);
    }
}

TEST_F(ScriptedTest, NoDeviceIsServicedWhileTheProjectCloses) {
    CDataObject* row = NewDeviceRow();
    FakeDevice device(kDeviceZem7101, 1, row);
    FakeHost view;
    ScriptedLink link(&clock_);
    link.SetExchangeFactory(&factory_);
    ASSERT_TRUE(link.Setup(&device, &view));
    link.MakeConnected();
    link.SetAccepted(true);
    const Bytes frame = vexo::test::ZemFrame('a', 'A', "0420000100050021001200");
    Bytes two = frame;
    two.insert(two.end(), frame.begin(), frame.end());
    // With the project closing, the frame at the front is still processed, but its device is not
    // serviced and parsing stops there. Of 2 x 32 bytes the second frame's 32 remain.
    view.closing = true;
    EXPECT_TRUE(link.AppendReceived(two.data(), two.size()));
    EXPECT_TRUE(view.services.empty());
    EXPECT_EQ(record_.processed.size(), 1u);  // the second frame waits
    EXPECT_EQ(link.RxLength(), 32);
    view.closing = false;
    // No new bytes are needed to go on: the frame that was left waiting is parsed from the buffer.
    EXPECT_TRUE(link.ParseReceived());
    EXPECT_EQ(link.RxLength(), 0);
}

TEST_F(ScriptedTest, ACfmVelaFrameWithAWrongCrcIsRemoved) {
    ScriptedLink& link = MakeLink(kDeviceCfmVela);
    link.MakeConnected();
    link.SetAccepted(true);
    // The wrong frame stands in front of a good one. Only command 18 is recorded, so the first was
    // removed over its own length and the one behind it was left whole.
    Bytes bytes = CfmVela(17, "abcd", false);
    const Bytes good = CfmVela(18, "wxyz");
    bytes.insert(bytes.end(), good.begin(), good.end());
    link.AppendReceived(bytes.data(), bytes.size());
    EXPECT_EQ(record_.processed, std::vector<int32_t>{18});
    EXPECT_EQ(link.RxLength(), 0);
    // A frame not yet complete waits for its rest.
    link.AppendReceived(good.data(), 6);
    // Six of the 14 bytes are there: the five of the header and one of the payload. That is not a
    // wrong frame yet, so nothing is removed.
    EXPECT_EQ(link.RxLength(), 6);
    link.AppendReceived(good.data() + 6, good.size() - 6);
    EXPECT_EQ(record_.processed.size(), 2u);
    EXPECT_EQ(link.RxLength(), 0);
}

TEST_F(ScriptedTest, FramesThatFailTheirChecks) {
    // A TORVA echo of the host's own frame is removed unprocessed.
    ScriptedLink& torva = MakeLink(kDeviceTorva);
    torva.MakeConnected();
    torva.SetAccepted(true);
    Bytes echo = Torva("005", "abcd");
    // Replaces the five letters after "%" and keeps the length, so the frame is complete and well
    // formed and differs only in who sent it.
    std::memcpy(echo.data() + 1, "PROIT", 5);
    EXPECT_FALSE(torva.AppendReceived(echo.data(), echo.size()));
    EXPECT_EQ(torva.RxLength(), 0);
    // An RZ58 end sign without its checksum leaves the buffer as it is.
    ScriptedLink& rz58 = MakeLink(kDeviceRz58);
    rz58.MakeConnected();
    rz58.SetAccepted(true);
    const Bytes frame = Rz58("004", "");
    // The last two bytes are the checksum digits; without them 35 of the 37 bytes stay in the
    // buffer and wait.
    EXPECT_FALSE(rz58.AppendReceived(frame.data(), frame.size() - 2));
    EXPECT_EQ(rz58.RxLength(), static_cast<int32_t>(frame.size() - 2));
    // A CAL line after other bytes is rejected and removed.
    ScriptedLink& cal = MakeLink(kDeviceZem7200);
    cal.MakeConnected();
    cal.SetAccepted(true);
    const Bytes line = B("xS012I3=5\r");
    // The line from "S" on would be a good one; the single byte before it is enough to have the
    // whole content thrown away.
    EXPECT_FALSE(cal.AppendReceived(line.data(), line.size()));
    EXPECT_EQ(cal.RxLength(), 0);
    EXPECT_TRUE(record_.processed.empty());
}

TEST_F(ScriptedTest, RandomChunksOfEveryFamilyKeepTheBufferSound) {
    // The fixed seed gives the same chunks in each run, so a failure can be repeated.
    std::mt19937 random(1846);
    // Bytes that open, close or divide the families' frames. Drawn more often than pure chance
    // would bring them, they lead the parsers into half-finished and misplaced frames.
    const uint8_t signs[] = {'$', '\r', '\n', '%', '#', 0x02, 0x03, 0xFF, 'S', 'P', '<',  0,
                             '0', '1',  'a',  'A', 'X', 'R',  'I',  'D',  'Z', ',', 0x7F, '='};
    const std::vector<Bytes> frames = {vexo::test::ZemFrame('a', 'A', "0420000100050021001200"),
                                       Torva("005", "abcd"),
                                       Rz58("004", "ab"),
                                       CfmVela(17, "abcd"),
                                       Uvo(9, "abcd"),
                                       B("\x7Fsabcd\r"),
                                       B("S012I3=5\r")};
    for (int32_t type : {kDeviceZem7101, kDeviceTorva, kDeviceRz58, kDeviceCfmVela, kDeviceUvo, kDeviceSle,
                         kDeviceZem7200, kDeviceSlpc}) {
        SCOPED_TRACE(type);
        ScriptedLink& link = MakeLink(type, type == kDeviceZem7101 ? 1 : 2);
        devices_.back()->calibration = true;
        link.MakeConnected();
        link.SetAccepted(true);
        for (int round = 0; round < 400; ++round) {
            Bytes chunk;
            // Each fiftieth round may bring up to 6000 bytes instead of 300, to push the content
            // towards the buffer's limit.
            const size_t size =
                std::uniform_int_distribution<size_t>(0, round % 50 == 49 ? 6000 : 300)(random);
            while (chunk.size() < size) {
                // One draw in ten adds a whole frame of some family, four add a sign and five a
                // random byte. A frame added last may take the chunk past its size.
                const int pick = std::uniform_int_distribution<int>(0, 9)(random);
                if (pick == 0) {
                    const Bytes& f =
                        frames[std::uniform_int_distribution<size_t>(0, frames.size() - 1)(random)];
                    chunk.insert(chunk.end(), f.begin(), f.end());
                } else if (pick < 5) {
                    chunk.push_back(
                        signs[std::uniform_int_distribution<size_t>(0, sizeof signs - 1)(random)]);
                } else {
                    chunk.push_back(static_cast<uint8_t>(random()));
                }
            }
            // The result is ignored, since random bytes may or may not hold a frame; what counts
            // is the state of the buffer afterwards.
            link.AppendReceived(chunk.data(), chunk.size());
            ASSERT_GE(link.RxLength(), 0);
            ASSERT_LT(link.RxLength(), static_cast<int32_t>(kRxBufferSize));
            // At least one byte stays free, and everything behind the content must be zero, so
            // bytes of frames already removed cannot be read again as new data.
            for (size_t i = static_cast<size_t>(link.RxLength()); i < kRxBufferSize; ++i)
                ASSERT_EQ(link.RxBuffer()[i], 0) << "at " << i;
        }
    }
}

}  // namespace
}  // namespace zem::test

// TORVA and RZ58 monitors on a real device link over a pseudo-terminal
// (TORVA also over loopback TCP), their frames played by the monitor
// simulator, their rows in a temp SQLite project.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "platform/variant.h"
#include "tests/control/monitor_link_fixture.h"
#include "tests/support/monitor_simulator.h"
#include "zem/devices/control/torva/torva_packages.h"
#include "zem/devices/control/torva/torva_task.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::Cat;
using vexo::test::MonitorKind;
using vexo::test::PutBe16;
using vexo::test::PutBe32f;
using vexo::test::Rz58Frame;
using vexo::test::TorvaFrame;
using vexo::test::TorvaOperationFrame;
using vexo::test::TorvaPrefix;
using vexo::test::TorvaTeachInFrame;

Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Returns the stored curve cut to the number of values ReadBlobBuffer reports. A negative result
// becomes an empty vector, so a test should check the size before it indexes an element.
std::vector<int32_t> Curve(CDataObject* row, const char* name) {
    std::vector<int32_t> buffer;
    const int n = ReadBlobBuffer(row, name, &buffer);
    buffer.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buffer;
}

// Base for the monitor tests. MonitorRow saves a DEVICES row, Start builds the project, device and
// link from it, and the test then either pushes frames in with Feed or lets the simulator send
// them over the port. Rows, session and link are borrowed pointers; only device_ is owned here.
class MonitorTest : public ContextTest {
protected:
    // A monitor row on the port (serial) or the loopback port (TCP), in a
    // project with one session of the given stored curves.
    CDataObject* MonitorRow(int32_t kind, const std::string& port, uint16_t tcpPort = 0) {
        CDataObject* row = NewDevice(kind);
        CDataRecord* r = row->GetRecord();
        r->SetText("Port", port.c_str(), false);
        r->SetIntValue("BaudRate", 9600, false);
        r->SetIntValue("ByteSize", 8, false);
        r->SetIntValue("Parity", 0, false);
        r->SetIntValue("StopBits", 0, false);
        r->SetText("MachineID", "1", false);
        r->SetIntValue("Channel", 1, false);
        r->SetValue("Enable", vexo::Variant::Bool(true), false);
        // The TCP columns are written only for a nonzero port, so a serial row keeps whatever
        // defaults NewDevice gave them.
        if (tcpPort) {
            r->SetValue("TCPIPUSE", vexo::Variant::Bool(true), false);
            r->SetText("TCPIPURL", "127.0.0.1", false);
            r->SetIntValue("TCPIPPORT", tcpPort, false);
        }
        // Start passes the row to the project and to Init by its ID, so the row is saved before it
        // is handed out.
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    // The monitor as device 2 of a new project with a session of n curves,
    // connected and through its handshake.
    void Start(CDataObject* row, vexo::test::SimulatedDevice& sim, int curves) {
        // The order matters: the project needs the row's ID, the session needs the project, and
        // Init takes the context after Open has been called. ASSERT macros return from the
        // enclosing function, so Start has to stay void.
        project_ = ProjectWithIds(-1, row->GetID());
        session_ = AddSession(project_, curves);
        Open(project_);
        device_ = std::make_unique<CHardware>();
        ASSERT_TRUE(device_->Init(row->GetID(), -1, context_.get(), &view_, 2));
        ASSERT_NE(device_->GetTorvaSetup(), nullptr);
        link_ = device_->GetLink();
        device_->UpdateEnableState(false);
        link_->RequestConnect(0);
        ASSERT_TRUE(PumpUntil(host_, [&] { return link_->ConnectDone(); }));
        ASSERT_EQ(link_->ConnectResult(), 1);
        // For TCP the test waits for Online as well as ConnectDone, and only then starts the
        // network handshake.
        if (link_->ConnectionKind() == kLinkTcp)
            ASSERT_TRUE(PumpUntil(host_, [&] { return link_->Online(); }));
        // The network handshake, as the task machine starts it.
        ASSERT_TRUE(link_->InitNetwork());
        // On a timeout the message shows the bytes the simulator got, which tells a handshake that
        // was never sent from one that was not accepted.
        ASSERT_TRUE(PumpUntil(host_, [&] { return link_->Accepted(); }))
            << vexo::test::ToText(sim.Received());
        // Drops the handshake from the record, so that Requests()[0] and WaitForRequests(1) in the
        // tests refer to the first command the test itself sends.
        sim.ClearRecord();
    }
    void TearDown() override {
        // The device was given raw pointers to the context and the view at Init, so it is
        // destroyed before the base class tears down. link_ is invalid from here on.
        device_.reset();
        ContextTest::TearDown();
    }
    // Hands the bytes straight to the link and bypasses the port. Parsing happens within the call,
    // so tests check results right after it, while frames sent through the simulator need
    // PumpUntil.
    void Feed(const Bytes& frame) { link_->AppendReceived(frame.data(), frame.size()); }
    DBChildren* Curves() { return session_->GetChildListByName("CURVES"); }
    CDataObject* SetupRow() { return device_->GetTorvaSetup(); }
    CDataRecord* DeviceRecord() { return device_->GetDeviceRow()->GetRecord(); }

    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    std::unique_ptr<CHardware> device_;
    // Obtained from device_ in Start and not owned. It must not be used after device_.reset()
    // until Start has run again.
    CDeviceLink* link_ = nullptr;
};

class TorvaTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        // Zero curves, so that a test can watch the first teach-in create row 1; tests that need a
        // row beforehand call AddCurves.
        Start(MonitorRow(kDeviceTorva, pty_.PortName()), pty_, 0);
    }
    // As a member it exists before SetUp asks for its port name and outlives TearDown, so the port
    // is still there while the device shuts down.
    vexo::test::PtyMonitor pty_{MonitorKind::Torva, 7};
};

TEST_F(TorvaTest, RequestsGoOutAsTheMonitorReadsThem) {
    ASSERT_TRUE(device_->SendCommand(3));
    ASSERT_TRUE(pty_.WaitForRequests(1));
    // The length field counts the whole frame: 32 header characters, FF FF 0D and two closing
    // digits make 37. The closing digits are a plain "00" here, unlike the RZ58's sum.
    EXPECT_EQ(pty_.Requests()[0],
              Cat(Text("#PROIT,0037,003,01,00,00,00,0000"), Bytes{0xFF, 0xFF, 0x0D, '0', '0'}));
    DeviceRecord()->SetIntValue("Channel", 10, false);
    ASSERT_TRUE(device_->SendCommand(2));
    DeviceRecord()->SetIntValue("Status", 3, false);
    ASSERT_TRUE(device_->SendCommand(5));
    SetupRow()->GetRecord()->SetValue("PkfrcWeight1", vexo::Variant(1.0), false);
    SetupRow()->GetRecord()->SetIntValue("Unit", 2, false);
    ASSERT_TRUE(device_->SendCommand(8));
    ASSERT_TRUE(pty_.WaitForRequests(4));
    const auto requests = pty_.Requests();
    // Offset 19 holds the channel as two decimal digits, here 10, followed by 01 for this command;
    // the command 3 request above had 00 in both fields.
    EXPECT_EQ(Bytes(requests[1].begin() + 19, requests[1].begin() + 32), Text("10,01,00,0000"));
    // The status word follows the 32 header characters with its high byte first, so 3 goes out as
    // 00 03.
    EXPECT_EQ(Bytes(requests[2].begin() + 32, requests[2].begin() + 34), (Bytes{0x00, 0x03}));
    ASSERT_EQ(requests[3].size(), 97u);
    EXPECT_EQ(Bytes(requests[3].begin() + 7, requests[3].begin() + 11), Text("0097"));
    // The setup block starts behind lead, header and prefix: frame offset 19 + 13.
    EXPECT_EQ(Bytes(requests[3].begin() + 19 + 21, requests[3].begin() + 19 + 25), (Bytes{0x3F, 0x80, 0, 0}));
    // Offsets 21 and 47 count from the start of the payload at frame offset 19, 13-byte prefix
    // included. The responses in the setup test use the same offset 47 for "Unit".
    EXPECT_EQ(Bytes(requests[3].begin() + 19 + 47, requests[3].begin() + 19 + 49), (Bytes{0, 2}));
}

// Negative codes are not sent as they are: -11 stores Status 1 and -10 stores Status 2, and both
// then go out as command 005 with that status as the data word.
TEST_F(TorvaTest, StatusCodesOfTheDispatchGoOutAsSetStatus) {
    ASSERT_TRUE(device_->SendCommand(-11));
    EXPECT_EQ(AsInt(device_->GetDeviceRow(), "Status"), 1);
    ASSERT_TRUE(device_->SendCommand(-10));
    EXPECT_EQ(AsInt(device_->GetDeviceRow(), "Status"), 2);
    ASSERT_TRUE(pty_.WaitForRequests(2));
    const auto requests = pty_.Requests();
    EXPECT_EQ(Bytes(requests[0].begin() + 12, requests[0].begin() + 15), Text("005"));
    EXPECT_EQ(Bytes(requests[0].begin() + 32, requests[0].begin() + 34), (Bytes{0, 1}));
    EXPECT_EQ(Bytes(requests[1].begin() + 32, requests[1].begin() + 34), (Bytes{0, 2}));
}

TEST_F(TorvaTest, StatusAnswersSetTheDeviceMode) {
    Bytes status = Cat(TorvaPrefix(0, 0), Zeros(2));
    // Payload offset 13 is the first byte behind the prefix, where the status word sits.
    PutBe16(status, 13, 4);
    Feed(TorvaFrame('%', "CFMIT", 4, "01", status));
    EXPECT_EQ(device_->DeviceMode, 4);
    EXPECT_EQ(AsInt(device_->GetDeviceRow(), "Status"), 4);
    // The 13-byte set-status answer: "00" takes the requested status.
    DeviceRecord()->SetIntValue("Status", 2, false);
    Feed(TorvaFrame('%', "CFMIT", 5, "01", TorvaPrefix(1, 0)));
    // With a first prefix value of 1 the requested status 2 is not taken and the mode stays 4, yet
    // LastCommand still moves to 5. LastCommand alone therefore does not show that the monitor
    // agreed.
    EXPECT_EQ(device_->DeviceMode, 4);
    EXPECT_EQ(device_->LastCommand, 5);
    Feed(TorvaFrame('%', "CFMIT", 5, "01", TorvaPrefix(0, 0)));
    EXPECT_EQ(device_->DeviceMode, 2);
    // A "#" 4 holds no status word: only the command is kept.
    device_->LastCommand = 0;
    Feed(TorvaFrame('#', "CFMIT", 4, "01", TorvaPrefix(0, 0)));
    EXPECT_EQ(device_->LastCommand, 4);
    EXPECT_EQ(device_->DeviceMode, 2);
}

TEST_F(TorvaTest, SystemResponsesOfBothLengthsWriteTheSameSetupColumnsAndSaveTheRow) {
    for (size_t length : {76u, 126u}) {
        Bytes payload = Cat(TorvaPrefix(0, 0), Zeros(length - 13));
        PutBe32f(payload, 13, 1.5f);
        PutBe32f(payload, 25, -2.0f);
        // Each word gets its own offset as its value, negated in the second pass, so a column read
        // from the wrong place shows up: "Unit" at 47 must read 47, then -47.
        for (int at = 33; at <= 59; at += 2) PutBe16(payload, at, at * (length == 76 ? 1 : -1));
        payload[61] = length == 76 ? 5 : 0xFE;  // "AutoTol"; -2 does not fit its byte column
        payload[62] = 0xA5;                     // "OptionFlag" as it is
        for (int at = 63; at <= 71; at += 2) PutBe16(payload, at, at);
        Feed(TorvaFrame('%', "CFMIT", 7, "01", payload));
        EXPECT_EQ(device_->LastCommand, 7);
        const int sign = length == 76 ? 1 : -1;
        // The word at offset 53 reaches the task object as well as the setup row, so both have to
        // follow a system response.
        EXPECT_EQ(TorvaTaskOf(*device_)->TeachSamples, 53 * sign);
        // Read back from the file.
        const std::string where = Where(SetupRow());
        EXPECT_EQ(file::One(path_, "SELECT PkfrcVolt1 FROM TORVASETUP" + where), "1.5");
        EXPECT_EQ(file::One(path_, "SELECT PkfrcWeight2 FROM TORVASETUP" + where), "-2.0");
        EXPECT_EQ(file::One(path_, "SELECT Unit FROM TORVASETUP" + where), std::to_string(47 * sign));
        EXPECT_EQ(file::One(path_, "SELECT TriggerMode FROM TORVASETUP" + where), std::to_string(59 * sign));
        // Holds in both passes for different reasons: the first stores 5, the second sends 0xFE,
        // which is not stored, so the earlier 5 remains. The 76-byte pass must therefore run
        // first.
        EXPECT_EQ(file::One(path_, "SELECT AutoTol FROM TORVASETUP" + where), "5");
        EXPECT_EQ(file::One(path_, "SELECT OverLoad FROM TORVASETUP" + where), "71");
        // Only the low byte is compared, so the check does not depend on whether the column reads
        // back signed or unsigned.
        EXPECT_EQ(AsInt(SetupRow(), "OptionFlag") & 0xFF, 0xA5);
    }
}

TEST_F(TorvaTest, TeachInAndOperationCurvesLandInTheSessionsRows) {
    // A teach-in with no CURVES row creates row 1.
    Feed(TorvaTeachInFrame(1, 300));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(device_->CurveIndex, 1);
    EXPECT_EQ(AsInt(session_, "SampleRateTORVA"), 2000);
    EXPECT_EQ(AsInt(session_, "NumCurveValuesTORVA"), 150);
    EXPECT_DOUBLE_EQ(AsDouble(session_, "GainTORVA"), 2.5);
    CDataObject* teach = Curves()->GetItem(1);
    const std::vector<int32_t> reference = Curve(teach, "TORVAValues");
    ASSERT_EQ(reference.size(), 150u);
    EXPECT_EQ(reference[0], 200);
    // The teach-in samples fall by one from 200, so value 149 is 200 - 149 = 51. Checking both
    // ends shows that no sample was skipped or shifted.
    EXPECT_EQ(reference[149], 51);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 1);
    Feed(TorvaTeachInFrame(1, -300));
    // A negative field keeps its sign: 300 gave 2000 and -300 gives -2000. The repeated teach-in
    // reuses row 1 instead of adding another.
    EXPECT_EQ(AsInt(session_, "SampleRateTORVA"), -2000);
    EXPECT_EQ(Curves()->GetCount(), 1);

    // Peak force by the setup's "Unit".
    context_->Selection().Measuring = 1;
    struct Case {
        int unit;
        double stored;
    };
    // The same peak of 100 is stored differently per unit: unit 1 divides by 100 and gives 1, unit
    // 2 divides by 224.809 and gives about 0.4448, unit 3 stores 0, and unit 0 keeps 100.
    for (const Case& c : {Case{1, 1.0}, Case{2, 100.0 / 224.809}, Case{3, 0.0}, Case{0, 100.0}}) {
        SetupRow()->GetRecord()->SetIntValue("Unit", c.unit, false);
        const int before = Curves()->GetCount();
        Feed(TorvaOperationFrame(1, 100.0f, 3));
        CDataObject* row = Curves()->GetItem(device_->CurveIndex);
        ASSERT_NE(row, nullptr) << c.unit;
        EXPECT_NEAR(AsDouble(row, "MaxTORVAForce"), c.stored, 1e-6) << c.unit;
        EXPECT_EQ(Curve(row, "TORVAValues")[0], 3);
        // An operation curve may fill an existing row or append one, but never more than one per
        // frame.
        EXPECT_LE(Curves()->GetCount(), before + 1);
        EXPECT_EQ(context_->Selection().MeasuredCurve, device_->CurveIndex);
    }
    // A curve of the other channel, or of no channel, stores nothing.
    for (int channel : {2, 3}) {
        // Set to 6 beforehand so that the drop to 0 is visible; without it a frame that was
        // ignored altogether could look the same.
        device_->LastCommand = 6;
        const int rows = Curves()->GetCount();
        const int index = device_->CurveIndex;
        Feed(TorvaOperationFrame(channel, 50.0f));
        EXPECT_EQ(device_->LastCommand, 0) << channel;
        EXPECT_EQ(Curves()->GetCount(), rows);
        EXPECT_EQ(device_->CurveIndex, index);
    }
}

TEST_F(TorvaTest, CountFieldAboveTheSamplesIsBoundedAndPartnerParityAppendsARow) {
    context_->Selection().Measuring = 1;
    AddCurves(session_, 1);
    // The session claims 400 values while the frame carries 150 samples. The stored curve must
    // stop at 150 rather than read past the samples.
    session_->GetRecord()->SetIntValue("NumCurveValuesTORVA", 400, false);
    // A ZEM partner at the same index with the other parity.
    CDataObject* zemRow = NewDevice(kDeviceZem7101);
    CHardware zem;
    ASSERT_TRUE(zem.Init(zemRow->GetID(), -1, context_.get(), &view_, 1));
    zem.CurveIndex = 1;
    // Both devices stand at index 1, but the partner's toggle differs. The next curve must then go
    // to a new row 2, and the device takes over the partner's toggle.
    zem.CurveToggle = true;
    device_->Partner = &zem;
    device_->CurveIndex = 1;
    Feed(TorvaOperationFrame(1, 10.0f));
    ASSERT_EQ(Curves()->GetCount(), 2);
    EXPECT_EQ(device_->CurveIndex, 2);
    EXPECT_TRUE(device_->CurveToggle);
    EXPECT_EQ(Curve(Curves()->GetItem(2), "TORVAValues").size(), 150u);
    // zem is a local that dies at the end of this body, before TearDown destroys device_, so the
    // pointer to it is cleared first.
    device_->Partner = nullptr;
}

TEST_F(TorvaTest, SimulatorFramesOverThePtyAreStoredAndTheEchoIsDropped) {
    // The host's own frame echoed back is removed unprocessed.
    pty_.Send(TorvaFrame('#', "PROIT", 5, "01", Cat(TorvaPrefix(0, 0), Bytes{0, 7})));
    Bytes status = Cat(TorvaPrefix(0, 0), Zeros(2));
    PutBe16(status, 13, 6);
    pty_.Send(TorvaFrame('#', "CFMIT", 5, "01", status));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 5; }));
    EXPECT_EQ(device_->DeviceMode, 6);
    // Start transmission answered from the script, then an operation frame.
    pty_.Script(2, TorvaFrame('%', "CFMIT", 2, "01", TorvaPrefix(1, 1)));
    ASSERT_TRUE(device_->SendCommand(2));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 2; }));
    context_->Selection().Measuring = 1;
    AddCurves(session_, 1);
    device_->CurveIndex = 1;
    // No teach-in came first in this test, so the row, the index and the value count that it would
    // have set are prepared by hand.
    session_->GetRecord()->SetIntValue("NumCurveValuesTORVA", 150, false);
    pty_.Send(TorvaOperationFrame(1, 100.0f, 9));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 6; }));
    EXPECT_EQ(Curve(Curves()->GetItem(1), "TORVAValues")[0], 9);
    // An empty receive buffer shows that the echo was really removed and that no frame left bytes
    // behind.
    EXPECT_EQ(link_->RxLength(), 0);
}

// ---------------------------------------------------------------- RZ58

Bytes Rz58Data(int command, size_t length, int at, const std::vector<std::pair<int, int>>& points) {
    Bytes payload = Zeros(length);
    for (size_t i = 0; i < points.size(); ++i) {
        // Each point takes four bytes, two words with the high byte first: with at = 156, point 1
        // lies at 160 and 162. The caller must keep at + 4 * points.size() within length; the
        // remaining bytes stay zero.
        PutBe16(payload, at + 4 * i, points[i].first);
        PutBe16(payload, at + 4 * i + 2, points[i].second);
    }
    return payload;
}

class Rz58Test : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        // Three curves, because the corruption test clears and checks rows 1 to 3.
        Start(MonitorRow(kDeviceRz58, pty_.PortName()), pty_, 3);
    }
    vexo::test::PtyMonitor pty_{MonitorKind::Rz58, 8};
};

// The sum is the low byte of all bytes before it, end sign included, as two hex digits. For the
// command 4 request below, the 32 header characters add up to 0x677 and FF FF 0D to 0x20B,
// together 0x882, hence "82".
Bytes Rz58Tail(std::string_view sum) { return Cat(Bytes{0xFF, 0xFF, 0x0D}, Text(sum)); }

TEST_F(Rz58Test, RequestsCarryChannelAndStatusInTheirHeader) {
    ASSERT_TRUE(device_->SendCommand(4));
    DeviceRecord()->SetIntValue("Channel", 10, false);
    ASSERT_TRUE(device_->SendCommand(2));
    DeviceRecord()->SetIntValue("Channel", 5, false);
    ASSERT_TRUE(device_->SendCommand(2));
    DeviceRecord()->SetIntValue("Channel", 1, false);
    DeviceRecord()->SetIntValue("Status", 3, false);
    ASSERT_TRUE(device_->SendCommand(5));
    ASSERT_TRUE(pty_.WaitForRequests(4));
    const auto requests = pty_.Requests();
    EXPECT_EQ(requests[0], Cat(Text("#PROMC,0037,004,01,00,00,000,000"), Rz58Tail("82")));
    // Channel 10 is coded 02 here, and channel 5 below becomes 00. Against the first request the
    // command digit falls by 2 and the two fields rise by 2 and 1, so the sum moves from 82 to 83.
    EXPECT_EQ(requests[1], Cat(Text("#PROMC,0037,002,01,02,01,000,000"), Rz58Tail("83")));
    EXPECT_EQ(Bytes(requests[2].begin() + 19, requests[2].begin() + 24), Text("00,01"));
    // The two status bytes lengthen the frame to 39 and count in the sum: length +2, command +1,
    // channel +1 and status +3 take 82 to 89.
    EXPECT_EQ(requests[3],
              Cat(Cat(Text("#PROMC,0039,005,01,01,00,000,000"), Bytes{0x00, 0x03}), Rz58Tail("89")));
}

TEST_F(Rz58Test, SetSystemWaitsForTheMonitorsBlockAndSendsItBack) {
    // Before a system response: nothing written, false; a new force factor
    // is kept in the setup row but not sent.
    EXPECT_FALSE(device_->SendCommand(29));
    DeviceRecord()->SetValue("ForceFactor", vexo::Variant(0.75), false);
    device_->TaskState = 9;
    device_->ApplyForceFactor();
    EXPECT_DOUBLE_EQ(AsDouble(SetupRow(), "PkfrcWeight1"), 0.75);
    // Command 4 serves as a marker. Requests arrive in order, so if it is the only one recorded,
    // neither the refused command 29 nor the force factor put anything on the line.
    ASSERT_TRUE(device_->SendCommand(4));
    ASSERT_TRUE(pty_.WaitForRequests(1));
    EXPECT_EQ(pty_.Requests().size(), 1u);
    EXPECT_EQ(vexo::test::FrameCommand(pty_.Requests()[0]), 4);

    Bytes block(103);
    std::mt19937 random(58);
    // Random filler makes a byte that is lost, moved or zeroed on the way back visible. The fixed
    // seed keeps a failure repeatable.
    for (uint8_t& b : block) b = static_cast<uint8_t>(random());
    PutBe32f(block, 0, 1.25f);
    PutBe32f(block, 12, -4.0f);
    PutBe16(block, 34, 2);
    Feed(Rz58Frame('%', "RIDIZ", 28, "01", 0, 0, block));
    EXPECT_EQ(device_->LastCommand, 28);
    EXPECT_DOUBLE_EQ(AsDouble(SetupRow(), "PkfrcVolt1"), 1.25);
    EXPECT_DOUBLE_EQ(AsDouble(SetupRow(), "PkfrcWeight2"), -4.0);
    EXPECT_EQ(AsInt(SetupRow(), "Unit"), 2);

    CDataRecord* setup = SetupRow()->GetRecord();
    setup->SetValue("PkfrcVolt1", vexo::Variant(2.0), false);
    setup->SetValue("PkfrcVolt2", vexo::Variant(3.0), false);
    setup->SetValue("PkfrcWeight1", vexo::Variant(1.0), false);
    setup->SetValue("PkfrcWeight2", vexo::Variant(0.5), false);
    setup->SetIntValue("Unit", 1, false);
    // Removes the marker request, so that the first recorded frame is the command 29 reply.
    pty_.ClearRecord();
    ASSERT_TRUE(device_->SendCommand(29));
    ASSERT_TRUE(pty_.WaitForRequests(1));
    const Bytes sent = pty_.Requests()[0];
    ASSERT_EQ(sent.size(), 140u);
    EXPECT_EQ(Bytes(sent.begin() + 7, sent.begin() + 11), Text("0140"));
    // The block sits between the 32 header characters and the 5 closing bytes: 32 + 103 + 5 = 140.
    const Bytes payload(sent.begin() + 32, sent.begin() + 135);
    for (int i = 0; i < 103; ++i) {
        // Only the four floats in bytes 0 to 15 and the unit word at 34 come from the setup row.
        // The other bytes must return exactly as the monitor sent them, since the host has no
        // columns to rebuild them from in this test.
        const bool replaced = i < 16 || i == 34 || i == 35;
        if (!replaced) EXPECT_EQ(payload[i], block[i]) << i;
    }
    EXPECT_EQ(Bytes(payload.begin() + 8, payload.begin() + 12), (Bytes{0x3F, 0x80, 0, 0}));
    EXPECT_EQ(Bytes(payload.begin() + 34, payload.begin() + 36), (Bytes{0, 1}));
}

TEST_F(Rz58Test, CurvePointsAreHalvedPairsAndTheCountIsBounded) {
    // Each pair is added and halved toward zero: (100 - 101) / 2 = 0, 201 / 2 = 100, -201 / 2 =
    // -100 and (-3 + 2) / 2 = 0. Halving by a shift or by rounding down would give -1, 100, -101
    // and -1.
    const std::vector<std::pair<int, int>> points = {{100, -101}, {101, 100}, {-101, -100}, {-3, 2}};
    Bytes teach = Rz58Data(24, 1363, 156, points);
    PutBe16(teach, 30, 300);
    PutBe16(teach, 2, 7);
    Feed(Rz58Frame('#', "RIDIZ", 24, "01", 0, 0, teach));
    EXPECT_EQ(device_->LastCommand, 24);
    EXPECT_EQ(device_->CurveIndex, 1);  // whatever rows exist
    EXPECT_EQ(AsInt(session_, "SampleRateTORVA"), 2000);
    EXPECT_DOUBLE_EQ(AsDouble(session_, "GainTORVA"), 7.0);
    std::vector<int32_t> curve = Curve(Curves()->GetItem(1), "TORVAValues");
    ASSERT_EQ(curve.size(), 150u);
    EXPECT_EQ(std::vector<int32_t>(curve.begin(), curve.begin() + 4),
              (std::vector<int32_t>{0, 100, -100, 0}));

    // Operation data with a count field of 400: 150 values.
    context_->Selection().Measuring = 1;
    // At four bytes a point, 400 points from offset 200 would need 1800 bytes, more than the
    // payload's 1403; the limit of 150 ends at byte 800.
    session_->GetRecord()->SetIntValue("NumCurveValuesTORVA", 400, false);
    Bytes operation = Rz58Data(27, 1403, 200, points);
    PutBe32f(operation, 28, 12.5f);
    Feed(Rz58Frame('#', "RIDIZ", 27, "01", 0, 0, operation));
    EXPECT_EQ(device_->LastCommand, 27);
    CDataObject* row = Curves()->GetItem(device_->CurveIndex);
    ASSERT_NE(row, nullptr);
    curve = Curve(row, "TORVAValues");
    EXPECT_EQ(curve.size(), 150u);
    EXPECT_EQ(curve[1], 100);
    EXPECT_DOUBLE_EQ(AsDouble(row, "MaxTORVAForce"), 12.5);

    // The monitor's status change: channel 1 takes the first word.
    Bytes status = Zeros(774);
    PutBe16(status, 0, 3);
    PutBe16(status, 2, 9);
    Feed(Rz58Frame('#', "RIDIZ", 5, "01", 0, 0, status));
    EXPECT_EQ(device_->DeviceMode, 3);
    // The same payload is read again with channel 10, which takes the second word, 9. It also
    // shows that a "%" 4 answer sets the mode as a "#" 5 does.
    DeviceRecord()->SetIntValue("Channel", 10, false);
    Feed(Rz58Frame('%', "RIDIZ", 4, "01", 0, 0, status));
    EXPECT_EQ(device_->DeviceMode, 9);
}

TEST_F(Rz58Test, AnOperationFrameOverThePtyWhoseSamplesHoldTheEndSignIsStoredWhole) {
    context_->Selection().Measuring = 1;
    session_->GetRecord()->SetIntValue("NumCurveValuesTORVA", 150, false);
    device_->CurveIndex = 1;
    Bytes operation = Zeros(1403);
    // Samples FF FF 0D ...: -1 and 0x0D??.
    for (int i = 0; i < 150; ++i) {
        // The first three bytes of each sample pair equal the end sign. A parser that searched for
        // it instead of trusting the length field would cut the frame inside the first sample.
        operation[200 + 4 * i] = 0xFF;
        operation[201 + 4 * i] = 0xFF;
        operation[202 + 4 * i] = 0x0D;
        operation[203 + 4 * i] = static_cast<uint8_t>(i);
    }
    pty_.Send(Rz58Frame('#', "RIDIZ", 27, "01", 0, 0, operation));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 27; }));
    const std::vector<int32_t> curve = Curve(Curves()->GetItem(1), "TORVAValues");
    ASSERT_EQ(curve.size(), 150u);
    EXPECT_EQ(curve[0], (-1 + 0x0D00) / 2);
    // The low byte of the second word is i, so the last pair is (-1 + 3328 + 149) / 2 = 1738; the
    // first gives 3327 / 2 = 1663.
    EXPECT_EQ(curve[149], (-1 + 0x0D00 + 149) / 2);
    EXPECT_EQ(link_->RxLength(), 0);
}

// The monitor's status change of mode k: a frame of 811 bytes.
Bytes Rz58Status(int mode) {
    Bytes status = Zeros(774);
    PutBe16(status, 0, mode);
    return Rz58Frame('#', "RIDIZ", 5, "01", 0, 0, status);
}

TEST_F(Rz58Test, ADamagedLengthHoldsBackNoFrameAfterIt) {
    // A set-status answer (39 bytes) whose length reads 939, then 20 system
    // answers of 140 bytes: each is read within the chunk that completes it.
    Bytes damaged = Rz58Frame('%', "RIDIZ", 5, "01", 0, 0, Zeros(2));
    // Index 8 is the second length digit, so "0039" becomes "0939". Waiting for that many bytes
    // would hold back the first six system answers, which end at 179, 319 and so on up to 879.
    damaged[8] = '9';
    Bytes stream = damaged;
    std::vector<size_t> ends;
    for (int k = 1; k <= 20; ++k) {
        Bytes block = Zeros(103);
        // Frame k carries k as "PkfrcVolt1", so the value in the setup row equals the number of
        // frames read so far, which is what the last callback reports.
        PutBe32f(block, 0, static_cast<float>(k));
        stream = Cat(stream, Rz58Frame('%', "RIDIZ", 28, "01", 0, 0, block));
        // Only the good frames are recorded; the damaged one shifts their ends by its 39 bytes but
        // must not count as seen.
        ends.push_back(stream.size());
    }
    CDataRecord* setup = SetupRow()->GetRecord();
    FeedInChunks(
        stream, ends, 58,
        [&] {
            // Both the line buffer and the counter value go back to zero, so that one way of
            // cutting the stream cannot influence the next.
            link_->ResetLine();
            setup->SetValue("PkfrcVolt1", vexo::Variant(0.0), false);
        },
        [&](const Bytes& b) { Feed(b); },
        [&] { return static_cast<size_t>(AsDouble(SetupRow(), "PkfrcVolt1")); });
    EXPECT_EQ(link_->RxLength(), 0);

    // A length above the operation data's 1440 is dropped at once: the
    // status change behind it is read although 1441 bytes have not come.
    Bytes tooLong = Rz58Frame('#', "RIDIZ", 27, "01", 0, 0, Zeros(1403));
    std::memcpy(tooLong.data() + 7, "1441", 4);
    device_->DeviceMode = 0;
    // Only 100 + 811 = 911 bytes are fed, so the mode can change only if the parser does not wait
    // for the 1441 announced.
    Feed(Cat(Bytes(tooLong.begin(), tooLong.begin() + 100), Rz58Status(7)));
    EXPECT_EQ(device_->DeviceMode, 7);
}

TEST_F(Rz58Test, EveryOneBitCorruptionIsDroppedAndTheFramesAroundItAreStored) {
    context_->Selection().Measuring = 1;
    session_->GetRecord()->SetIntValue("NumCurveValuesTORVA", 150, false);
    auto operation = [](float peak) {
        Bytes payload = Zeros(1403);
        PutBe32f(payload, 28, peak);
        // Rising words fill the whole sample area, 200 to 799, so bit flips also hit nonzero data.
        // The peak differs between good frames (5) and the one to be spoilt (9), which shows whose
        // curve was stored.
        for (int i = 0; i < 300; ++i) PutBe16(payload, 200 + 2 * i, i);
        return Rz58Frame('#', "RIDIZ", 27, "01", 0, 0, payload);
    };
    const Bytes good = operation(5.0f);
    const Bytes frames[] = {operation(9.0f), Rz58Status(9)};
    int spoilt = 0;
    for (const Bytes& frame : frames) {
        for (size_t at = 0; at < frame.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes corrupt = frame;
                // Flipping one bit changes the byte sum by a power of two below 256, so its low
                // byte differs for a flip in any summed byte.
                corrupt[at] ^= static_cast<uint8_t>(1 << bit);
                // The curves stored go into rows 1 and 2, cleared before.
                for (int row = 1; row <= 3; ++row)
                    Curves()->GetItem(row)->GetRecord()->SetValue("MaxTORVAForce", vexo::Variant(0.0), false);
                device_->ResultReceived = 1;
                // Starting from index 0, the two good frames must land in rows 1 and 2. An
                // accepted corrupt operation frame would push the index to 3 or leave a peak of 9,
                // and an accepted status frame would set the mode.
                device_->CurveIndex = 0;
                device_->DeviceMode = 0;
                // The good frame behind the corrupt one matters most for flips in the length
                // field, where a wrong length must not swallow it.
                Feed(Cat(Cat(good, corrupt), good));
                ASSERT_EQ(device_->CurveIndex, 2) << at << "/" << bit;
                ASSERT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 5.0) << at << "/" << bit;
                ASSERT_DOUBLE_EQ(AsDouble(Curves()->GetItem(2), "MaxTORVAForce"), 5.0) << at << "/" << bit;
                ASSERT_DOUBLE_EQ(AsDouble(Curves()->GetItem(3), "MaxTORVAForce"), 0.0) << at << "/" << bit;
                ASSERT_EQ(device_->DeviceMode, 0) << at << "/" << bit;
                // Discards what a corrupt frame may have left in the buffer, so that each flip is
                // judged alone.
                link_->ResetLine();
                ++spoilt;
            }
        }
    }
    // Guards against a frame builder that returns shorter frames and so quietly tests fewer flips:
    // 2251 bytes times 8 bits are 18008 cases.
    EXPECT_EQ(spoilt, (1440 + 811) * 8);
}

// Bounded random frames of both families with valid tags, random lengths,
// commands and bytes, through the parse loop.
TEST_F(MonitorTest, RandomFramesNeitherCrashNorOverrunTheBuffer) {
    std::mt19937 random(27);
    for (int32_t kind : {kDeviceTorva, kDeviceRz58}) {
        vexo::test::PtyMonitor pty(kind == kDeviceTorva ? MonitorKind::Torva : MonitorKind::Rz58, 9);
        Start(MonitorRow(kind, pty.PortName()), pty, 2);
        context_->Selection().Measuring = 1;
        session_->GetRecord()->SetIntValue("NumCurveValuesTORVA", 400, false);
        for (int n = 0; n < 400; ++n) {
            const int command = static_cast<int>(random() % 32);
            // Lengths up to 1499 go beyond the 1403 bytes of the largest RZ58 payload used here,
            // and commands up to 31 include numbers beyond those tested above.
            const size_t length = random() % 1500;
            Bytes payload(length);
            for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
            Bytes frame = kind == kDeviceTorva
                              ? TorvaFrame(random() % 2 ? '#' : '%', "CFMIT", command, "01", payload)
                              : Rz58Frame(random() % 2 ? '#' : '%', "RIDIZ", command, "01", 0, 0, payload);
            // A random length field now and then.
            if (random() % 3 == 0) {
                // Overwrites the four length digits, so a frame may announce anything from 0 to
                // 9999 bytes, less or more than it holds.
                for (int k = 7; k < 11; ++k) frame[k] = static_cast<uint8_t>('0' + random() % 10);
            }
            Feed(frame);
            // Each kind feeds roughly 300,000 bytes in all, so a parser that stopped consuming
            // would soon break this bound.
            ASSERT_LT(link_->RxLength(), 10000);
        }
        // The device goes before the local pty at the end of the pass, and the context after the
        // device that points to it. The next pass then starts with a fresh project.
        device_.reset();
        context_.reset();
    }
}

TEST_F(MonitorTest, TorvaOverLoopbackTcpShakesHandsSendsAndStores) {
    vexo::test::TcpMonitor tcp(MonitorKind::Torva);
    // The port name is empty and the nonzero TCP port alone makes MonitorRow fill in the network
    // columns.
    Start(MonitorRow(kDeviceTorva, "", tcp.Port()), tcp, 1);
    EXPECT_EQ(link_->ConnectionKind(), kLinkTcp);
    ASSERT_TRUE(device_->SendCommand(3));
    ASSERT_TRUE(tcp.WaitForRequests(1));
    // The bytes match those expected over the pseudo-terminal: the framing does not depend on the
    // transport.
    EXPECT_EQ(tcp.Requests()[0],
              Cat(Text("#PROIT,0037,003,01,00,00,00,0000"), Bytes{0xFF, 0xFF, 0x0D, '0', '0'}));
    Bytes status = Cat(TorvaPrefix(0, 0), Zeros(2));
    PutBe16(status, 13, 5);
    tcp.Send(TorvaFrame('%', "CFMIT", 4, "01", status));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 4; }));
    EXPECT_EQ(device_->DeviceMode, 5);
}

}  // namespace
}  // namespace zem::test

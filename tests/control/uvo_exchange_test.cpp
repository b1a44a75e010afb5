// UVO monitor (kind 10) as device 2 on a real device link over a
// pseudo-terminal, its telegrams played by the UVO simulator, its rows in a
// temp SQLite project.
#include <gtest/gtest.h>

#include <random>

#include "tests/control/monitor_link_fixture.h"
#include "tests/support/cal_device_sim.h"
#include "tests/support/uvo_simulator.h"
#include "zem/devices/comm/uvo/uvo_codec.h"
#include "zem/devices/control/uvo/uvo_packages.h"
#include "zem/devices/control/uvo/uvo_task.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::UvoFrame;
using vexo::test::UvoOperationPayload;

constexpr uint8_t kAddress = 21;  // "MachineID" 1

class UvoTest : public MonitorLinkTest {
protected:
    void SetUp() override {
        MonitorLinkTest::SetUp();
        Start(kDeviceUvo, sim_, sim_.PortName(), "1");
    }
    // Every curve goes into a new row.
    void IntoNewRows() {
        context_->Selection().Measuring = 1;
        device_->ResultReceived = 1;
        device_->CurveIndex = 0;
    }
    Bytes Operation(std::string_view peak, const Bytes& samples, size_t length = 607, uint8_t command = 181) {
        return UvoFrame(kAddress, command, UvoOperationPayload(peak, samples, length));
    }

    vexo::test::UvoSimulator sim_{8, kAddress};
};

TEST_F(UvoTest, RequestsCarryTheAddressAndTheRepliesSetLastCommand) {
    ASSERT_TRUE(device_->SendCommand(238));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 218; }));
    EXPECT_EQ(sim_.Requests()[0], (Bytes{kAddress, 238}));
    ASSERT_TRUE(device_->SendCommand(232));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 219; }));
    // The setup carries its 208 bytes (zero: nothing fills them).
    ASSERT_TRUE(device_->SendCommand(229));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 209; }));
    const Bytes setup = sim_.Requests().back();
    ASSERT_EQ(setup.size(), 210u);
    EXPECT_EQ(setup[1], 229);
    // The setup's two characters give the teach curves required.
    for (const char* two : {"05", " 5"}) {
        UvoTaskOf(*device_)->TeachCurvesRequired = 0;
        sim_.SetTeachCurves(two);
        ASSERT_TRUE(device_->SendCommand(228));
        ASSERT_TRUE(PumpUntil(host_, [&] { return UvoTaskOf(*device_)->TeachCurvesRequired == 5; })) << two;
        EXPECT_EQ(device_->LastCommand, 80);
    }
    EXPECT_EQ(sim_.ForeignRequests(), 0);
}

TEST_F(UvoTest, OperationDataIsResampledIntoTheCrimpRow) {
    IntoNewRows();
    // 300 payload bytes: seven peak characters and 293 samples of 10; the
    // rest of the telegram stays zero, so the last sample is 292.
    Feed(Operation("  250.0", Bytes(293, 10), 300));
    ASSERT_EQ(device_->LastCommand, 181);
    EXPECT_EQ(device_->CurveCount, 1);
    ASSERT_EQ(Curves()->GetCount(), 1);
    CDataObject* row = Curves()->GetItem(1);
    EXPECT_DOUBLE_EQ(AsDouble(row, "MaxTORVAForce"), 0.25);
    EXPECT_NE(AsInt(row, "bTORVACurve"), 0);
    const auto curve = Curve(row);
    ASSERT_EQ(curve.size(), 150u);
    EXPECT_EQ(curve[0], 39);    // window 2 of 10 and 10
    EXPECT_EQ(curve[146], 19);  // samples 292 (10) and 293 (zero)
    EXPECT_EQ(curve[147], 0);
    EXPECT_EQ(StoredBlobLength(row), "600");
    CDataObject* session = Session();
    EXPECT_EQ(AsInt(session, "MaxDigiPeakForce_Device2"), 999);
    EXPECT_EQ(AsInt(session, "NumCurveValuesTORVA"), 150);
    EXPECT_EQ(AsInt(session, "SampleRateTORVA"), 1);
    EXPECT_DOUBLE_EQ(AsDouble(session, "UnitTORVA"), device_->FieldSet.UnitFactor);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 1);
    // BAD data is stored alike.
    Feed(Operation("   75.0", Bytes(600, 10), 607, 182));
    ASSERT_EQ(Curves()->GetCount(), 2);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(2), "MaxTORVAForce"), 0.075);
    EXPECT_EQ(Curve(Curves()->GetItem(2))[149], 39);
}

TEST_F(UvoTest, PeakForceTextsAreStoredInThousands) {
    IntoNewRows();
    const std::pair<const char*, double> cases[] = {
        {" 1234.5", 1.2345}, {"-12,500", -0.0125}, {"12a4567", 0.012}};
    int row = 0;
    for (auto [text, force] : cases) {
        Feed(Operation(text, Bytes(600, 10)));
        ASSERT_EQ(Curves()->GetCount(), ++row);
        EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(row), "MaxTORVAForce"), force) << text;
    }
}

TEST_F(UvoTest, AnOperationFrameLongerThanTheTelegramIsRemoved) {
    IntoNewRows();
    Bytes frame = Operation("  100.0", Bytes(601, 10), 608);
    const Bytes next = UvoFrame(kAddress, 219, {});
    frame.insert(frame.end(), next.begin(), next.end());
    Feed(frame);
    EXPECT_EQ(device_->LastCommand, 219);  // the frame behind it is read
    EXPECT_EQ(device_->CurveCount, 0);
    EXPECT_EQ(Curves()->GetCount(), 0);
    EXPECT_EQ(link_->RxLength(), 0);
}

TEST_F(UvoTest, ReferenceCurvesMakeTheFirstRowOnly) {
    Feed(UvoFrame(kAddress, 195, Bytes(550, 7)));
    EXPECT_EQ(device_->LastCommand, 195);
    EXPECT_EQ(device_->CurveCount, 1);
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(Curve(Curves()->GetItem(1)).size(), 0u);  // nothing written into it
    for (uint8_t command : {196, 201}) {
        Feed(UvoFrame(kAddress, command, Bytes(300, 7)));
        EXPECT_EQ(device_->LastCommand, command);
        EXPECT_EQ(device_->CurveCount, 1);
        EXPECT_EQ(Curves()->GetCount(), 1);
    }
    // 197 and 198 take the first row that exists.
    Feed(UvoFrame(kAddress, 197, Bytes(300, 7)));
    EXPECT_EQ(device_->CurveCount, 2);
    EXPECT_EQ(Curves()->GetCount(), 1);
}

TEST_F(UvoTest, AfterAResetTheFirstCurveFindsNoRowAndTheNextGoesIntoRowOne) {
    context_->Selection().Measuring = 1;
    Feed(Operation("  100.0", Bytes(600, 10)));
    EXPECT_EQ(device_->CurveCount, 1);
    EXPECT_EQ(Curves()->GetCount(), 0);
    Feed(Operation("  200.0", Bytes(600, 10)));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 0.2);
}

TEST_F(UvoTest, OperationFrameOverThePtyLandsInTheCrimpRow) {
    IntoNewRows();
    Bytes samples(600, 0);
    for (int j = 0; j < 75; ++j) samples[j] = static_cast<uint8_t>(10 + j);  // last non-zero 74
    ASSERT_TRUE(sim_.SendOperation("  500.0", samples));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->CurveCount == 1; }));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 0.5);
    EXPECT_EQ(Curve(Curves()->GetItem(1))[0], (10 + 128) * 999 / 255);
}

TEST_F(UvoTest, RandomFramesAreReadSafely) {
    IntoNewRows();
    std::mt19937 rng(29);
    const uint8_t commands[] = {80, 181, 182, 193, 195, 196, 197, 198, 201, 216, 228, 99};
    for (int k = 0; k < 300; ++k) {
        Bytes payload(rng() % 700);
        for (auto& b : payload) b = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 4 + rng() % 250);
        Feed(UvoFrame(kAddress, commands[rng() % std::size(commands)], payload));
        ASSERT_LT(link_->RxLength(), 2000);
    }
}

TEST_F(UvoTest, FramesToAnotherAddressAndShortOperationDataStoreNothing) {
    IntoNewRows();
    // Another monitor's frames on the shared line, and a frame that cannot
    // hold the peak force text.
    Feed(UvoFrame(kAddress + 1, 181, UvoOperationPayload("  100.0", Bytes(600, 10))));
    Feed(UvoFrame(0, 182, UvoOperationPayload("  100.0", Bytes(600, 10))));
    Feed(UvoFrame(kAddress + 1, 219, {}));
    Feed(UvoFrame(kAddress, 181, vexo::test::ToBytes("  10")));
    EXPECT_EQ(device_->CurveCount, 0);
    EXPECT_EQ(device_->LastCommand, 0);
    EXPECT_EQ(Curves()->GetCount(), 0);
    EXPECT_EQ(link_->RxLength(), 0);
    // The monitor's own frame behind them is stored.
    Feed(Operation("  300.0", Bytes(600, 10)));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 0.3);
}

TEST_F(UvoTest, RandomBytesWriteNoCurveRow) {
    IntoNewRows();
    // Noise on the line: a frame of operation data to any address turns up
    // about once in 30,000 bytes.
    std::mt19937 rng(85);
    for (int k = 0; k < 10000; ++k) {
        Bytes input(1 + rng() % 100);
        for (auto& b : input) b = static_cast<uint8_t>(rng());
        Feed(input);
    }
    EXPECT_EQ(device_->CurveCount, 0);
    EXPECT_EQ(Curves()->GetCount(), 0);
}

// Requests without payload over the links that count 0 bytes sent as a
// failed write: each must go out once and count as sent.
constexpr uint8_t kBareRequests[] = {212, 148, 19, 222, 211, 232, 234, 239};

class UvoTcpTest : public MonitorLinkTest {};

TEST_F(UvoTcpTest, RequestsWithoutPayloadArriveOnceAndCountAsSent) {
    vexo::test::TcpUvo sim{kAddress};
    Start(kDeviceUvo, sim, "", "1", sim.Port());
    ASSERT_EQ(link_->ConnectionKind(), kLinkTcp);
    Bytes expected;
    for (uint8_t command : kBareRequests) {
        EXPECT_TRUE(device_->SendCommand(command)) << int(command);
        EXPECT_FALSE(UvoCodec().Retrying()) << int(command);
        expected.insert(expected.end(), {kAddress, command});
    }
    // The work-mode answer comes after every byte before it was read.
    device_->LastCommand = -1;
    ASSERT_TRUE(device_->SendCommand(238));
    expected.insert(expected.end(), {kAddress, 238});
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == sim.WorkMode(); }));
    EXPECT_EQ(sim.Received(), expected);
    // The setup with its payload still goes out whole.
    ASSERT_TRUE(device_->SendCommand(229));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->LastCommand == 209; }));
    EXPECT_EQ(sim.Requests().back().size(), 210u);
    EXPECT_FALSE(UvoCodec().Retrying());
}

// The UVO monitor reached through the ZEM7200 in slot 1: the bytes go out
// as the CAL line "S016I0=0x..", one line per request.
class UvoBypassTest : public ContextTest {
protected:
    void TearDown() override {
        context_.reset();
        cal_.Stop();
        ContextTest::TearDown();
    }
    vexo::test::CalDeviceSimulator cal_{7};
};

TEST_F(UvoBypassTest, RequestsWithoutPayloadGoOutAsOneLineEach) {
    CDataObject* row = ZemRow(kDeviceZem7200, "", cal_.PortName());
    CDataObject* uvo = NewDevice(kDeviceUvo);
    uvo->GetRecord()->SetIntValue("BYPASSUSE", 1, false);
    uvo->GetRecord()->SetText("MachineID", "1", false);
    ASSERT_TRUE(uvo->Save(false, true));
    CDataObject* project = ProjectWithIds(row->GetID(), uvo->GetID());
    ASSERT_TRUE(AddSession(project, 0)->Save(true, true));
    Open(project);
    CHardware& d1 = *context_->GetFirstDevice();
    CDeviceLink* cal = d1.GetLink();
    cal->RequestConnect(0);
    ASSERT_TRUE(PumpUntil(host_, [&] { return cal->ConnectDone(); }));
    ASSERT_EQ(cal->ConnectResult(), 1);
    ASSERT_TRUE(cal->InitNetwork());
    CHardware& d2 = *context_->GetSecondDevice();
    CDeviceLink* link = d2.GetLink();
    ASSERT_EQ(link->ConnectionKind(), kLinkBypass);
    d1.TaskState = 10;  // the ZEM7200 is up: the bypass opens
    link->RequestConnect(0);
    ASSERT_TRUE(PumpUntil(host_, [&] { return link->ConnectDone(); }));
    ASSERT_EQ(link->ConnectResult(), 1);
    link->SetOnline(true);  // as the ZEM7200 task does when the bypass is open
    ASSERT_TRUE(link->InitNetwork());

    std::vector<std::string> expected;
    for (uint8_t command : kBareRequests) {
        EXPECT_TRUE(d2.SendCommand(command)) << int(command);
        EXPECT_FALSE(UvoCodec().Retrying()) << int(command);
        char line[24];
        std::snprintf(line, sizeof line, "S016I0=0x%02x%02x\r", kAddress, command);
        expected.push_back(line);
    }
    // A read of the device's mode behind them shows every line before it arrived.
    ASSERT_TRUE(cal->SendCommand(100));
    expected.push_back("G100I0\r");
    ASSERT_TRUE(cal_.WaitForHostLines(expected.size()));
    EXPECT_EQ(cal_.HostLines(), expected);
}

// A project without a session: the curve is counted, nothing is written.
class UvoNoSessionTest : public MonitorLinkTest {};

TEST_F(UvoNoSessionTest, OperationDataWithoutASessionWritesNothing) {
    vexo::test::UvoSimulator sim{8, kAddress};
    withSession_ = false;
    Start(kDeviceUvo, sim, sim.PortName(), "1");
    ASSERT_EQ(context_->GetNewestSession(), nullptr);
    context_->Selection().Measuring = 1;
    Feed(UvoFrame(kAddress, 181, UvoOperationPayload("  100.0", Bytes(600, 10))));
    EXPECT_EQ(device_->LastCommand, 181);
    EXPECT_EQ(device_->CurveCount, 1);
    Feed(UvoFrame(kAddress, 195, Bytes(550, 7)));
    EXPECT_EQ(device_->CurveCount, 2);
    EXPECT_EQ(std::stoi(file::One(path_, "SELECT COUNT(*) FROM CURVES")), 0);
}

}  // namespace
}  // namespace zem::test

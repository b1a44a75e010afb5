// CFM-Vela monitor (kind 17) as device 2 on a real device link over a
// pseudo-terminal, its frames played by the CFM-Vela simulator, its rows in
// a temp SQLite project.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/variant.h"
#include "tests/control/monitor_link_fixture.h"
#include "tests/support/cfmvela_simulator.h"
#include "zem/devices/control/cfmvela/cfmvela_packages.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::CfmOperationPayload;
using vexo::test::CfmStatusPayload;
using vexo::test::CfmTeachPayload;
using vexo::test::CfmVelaFrame;

// ---- class choice (no device needed: the byte side alone) ----

TEST(CfmVelaTelegrams, CommandAndLengthChooseTheClass) {
    struct Case {
        int32_t command, length, fixed;
        bool made;
    };
    const Case cases[] = {
        {146, 1, 1, true},     {146, 865, 865, true}, {146, 867, 867, true}, {146, 868, 868, true},
        {146, 870, 870, true}, {146, 866, 0, false},  {147, 1, 1, true},     {147, 872, 872, true},
        {147, 874, 874, true}, {147, 876, 876, true}, {147, 878, 878, true}, {147, 879, 879, true},
        {147, 881, 881, true}, {147, 873, 0, false},  {16, 0, 0, true},      {144, 12, 12, true},
        {160, 3, 3, true},     {99, 0, 0, false},
    };
    for (const Case& c : cases) {
        auto t = MakeCfmVelaTelegram(c.command, c.length);
        ASSERT_EQ(t != nullptr, c.made) << c.command << "/" << c.length;
        if (!t) continue;
        EXPECT_EQ(t->GetCommand(), c.command);
        EXPECT_EQ(t->GetLength(), c.fixed);
    }
    for (auto [command, id] : {std::pair{224, 158}, {225, 159}, {226, 161}}) {
        auto t = MakeCfmVelaTelegram(command, 0);
        ASSERT_NE(dynamic_cast<SetParameterData_Dynamic_CFMVelaPack*>(t.get()), nullptr);
        EXPECT_EQ(t->GetCommand(), 33);
        EXPECT_EQ(t->GetData()[0], id);
        EXPECT_EQ(t->GetDynamicLength(), 2);
        EXPECT_EQ(t->GetDynamicData()[0], 0);
    }
    auto request = MakeCfmVelaTelegram(241, 0);
    EXPECT_EQ(request->GetCommand(), 241);
    EXPECT_EQ(request->GetLength(), 1);
}

// ---- the device on a pty ----

class CfmVelaLinkTest : public MonitorLinkTest {
protected:
    void Start(vexo::test::SimulatedDevice& sim, const std::string& port, uint16_t tcpPort = 0) {
        MonitorLinkTest::Start(kDeviceCfmVela, sim, port, "1", tcpPort);
    }
    // Operation sets fetched by status polling go into a new row each.
    void PollIntoNewRows() {
        context_->Selection().Measuring = 1;
        Session()->GetRecord()->SetIntValue("NumCurveValuesTORVA", 200, false);
        CfmVelaTaskOf(*device_)->FetchEnabled = true;
        device_->ResultReceived = 1;  // a curve was stored: the next goes into a new row
        device_->CurveIndex = 0;
    }
};

class CfmVelaTest : public CfmVelaLinkTest {
protected:
    void SetUp() override {
        CfmVelaLinkTest::SetUp();
        Start(sim_, sim_.PortName());
    }
    Bytes LastRequest() {
        auto requests = sim_.Requests();
        return requests.empty() ? Bytes{} : requests.back();
    }

    vexo::test::CfmVelaSimulator sim_{7};
};

TEST_F(CfmVelaTest, RequestFramesGoOutAsTheMonitorReadsThem) {
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(device_->SendCommand(241));
    CfmVelaTaskOf(*device_)->OperationSets = 6;
    ASSERT_TRUE(device_->SendCommand(19));
    ASSERT_TRUE(device_->SendCommand(250));  // "Status" 3, sent as 17
    ASSERT_TRUE(PumpUntil(host_, [&] { return sim_.Requests().size() == 4; }));
    const auto r = sim_.Requests();
    EXPECT_EQ(r[0], (Bytes{0x02, 0x10, 0x31, 0x00, 0x00, 0x03, 0x54, 0x59, 0x74, 0x4D}));
    EXPECT_EQ(r[1], (Bytes{0x02, 0x20, 0x31, 0x01, 0x00, 0x9F, 0x03, 0x5D, 0xFA, 0x72, 0x46}));
    EXPECT_EQ(r[2],
              (Bytes{0x02, 0x13, 0x31, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0xC5, 0x6F, 0xF3, 0x9E}));
    EXPECT_EQ(r[3], (Bytes{0x02, 0x11, 0x31, 0x01, 0x00, 0x03, 0x03, 0x43, 0xEB, 0xA0, 0x54}));
    EXPECT_EQ(sim_.BadRequests(), 0);
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSetRequested, 6u);
}

TEST_F(CfmVelaTest, StatusWithoutFetchChangesOnlyModeCountsAndStatus) {
    Feed(CfmVelaFrame(144, CfmStatusPayload(3, 4, 9)));
    EXPECT_EQ(device_->LastCommand, 144);
    EXPECT_EQ(device_->DeviceMode, 3);
    EXPECT_EQ(CfmVelaTaskOf(*device_)->TeachSets, 4u);
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSets, 9u);
    EXPECT_EQ(AsInt(device_->GetDeviceRow(), "Status"), 3);
    EXPECT_FALSE(CfmVelaTaskOf(*device_)->AwaitingReply);
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSetRequested, 0u);
    EXPECT_FALSE(sim_.WaitForRequests(1, std::chrono::milliseconds(100)));
}

TEST_F(CfmVelaTest, ADamagedLengthHoldsBackNoFrameAfterIt) {
    // A status answer whose length reads 268 instead of 12, then 20 status
    // answers of 22 bytes: each is read within the chunk that completes it.
    Bytes damaged = CfmVelaFrame(144, CfmStatusPayload(3, 0, 99));
    damaged[4] = 0x01;
    Bytes stream = damaged;
    std::vector<size_t> ends;
    for (uint32_t k = 1; k <= 20; ++k) {
        const Bytes frame = CfmVelaFrame(144, CfmStatusPayload(3, 0, k));
        stream.insert(stream.end(), frame.begin(), frame.end());
        ends.push_back(stream.size());
    }
    FeedInChunks(
        stream, ends, 17,
        [&] {
            link_->ResetLine();
            CfmVelaTaskOf(*device_)->OperationSets = 0;
        },
        [&](const Bytes& b) { Feed(b); },
        [&] { return static_cast<size_t>(CfmVelaTaskOf(*device_)->OperationSets); });
    EXPECT_EQ(link_->RxLength(), 0);

    // A length above the largest telegram's (881) is dropped at once: the
    // answer behind it is read although 892 bytes have not come.
    Bytes tooLong = CfmVelaFrame(147, CfmOperationPayload(1, 100, 50, 872));
    tooLong[3] = 882 & 0xFF;
    tooLong[4] = 882 >> 8;
    tooLong.resize(300);
    const Bytes status = CfmVelaFrame(144, CfmStatusPayload(3, 0, 7));
    tooLong.insert(tooLong.end(), status.begin(), status.end());
    Feed(tooLong);
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSets, 7u);
}

TEST_F(CfmVelaTest, StatusAsksForTheNextDataSet) {
    CfmVelaTaskOf(*device_)->FetchEnabled = true;
    // Mode 3, 7 sets, 5 asked for: set 6, and 7 is now the requested count.
    CfmVelaTaskOf(*device_)->OperationSetRequested = 5;
    Feed(CfmVelaFrame(144, CfmStatusPayload(3, 0, 7)));
    ASSERT_TRUE(sim_.WaitForRequests(1));
    EXPECT_EQ(LastRequest(), CfmVelaFrame(19, {6, 0, 0, 0}));
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSetRequested, 7u);
    EXPECT_TRUE(CfmVelaTaskOf(*device_)->AwaitingReply);
    // Equal counts, nothing awaited, teach-in done: set 7 itself, count kept.
    CfmVelaTaskOf(*device_)->AwaitingReply = false;
    device_->TeachInDone = 1;
    Feed(CfmVelaFrame(144, CfmStatusPayload(3, 0, 7)));
    ASSERT_TRUE(sim_.WaitForRequests(2));
    EXPECT_EQ(LastRequest(), CfmVelaFrame(19, {7, 0, 0, 0}));
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSetRequested, 7u);
    EXPECT_FALSE(CfmVelaTaskOf(*device_)->FetchCurrent);
    // Mode 2 with no teach sets asks for set 0.
    device_->TeachInDone = 0;
    CfmVelaTaskOf(*device_)->TeachSetRequested = 3;
    Feed(CfmVelaFrame(144, CfmStatusPayload(2, 0, 7)));
    ASSERT_TRUE(sim_.WaitForRequests(3));
    EXPECT_EQ(LastRequest(), CfmVelaFrame(18, {0, 0, 0, 0}));
    EXPECT_EQ(CfmVelaTaskOf(*device_)->TeachSetRequested, 0u);
}

TEST_F(CfmVelaTest, ParameterValues) {
    Feed(CfmVelaFrame(160, {0, 159, 2, 0x10, 0x27}));
    EXPECT_EQ(device_->LastCommand, 160);
    EXPECT_DOUBLE_EQ(CfmVelaTaskOf(*device_)->CalibrationLoad, 10000.0);
    EXPECT_DOUBLE_EQ(AsDouble(Session(), "UnitTORVA"), 1.0);
    // Five value bytes do not fit: nothing changes.
    Feed(CfmVelaFrame(160, {0, 159, 5, 1, 2, 3, 4, 5}));
    EXPECT_DOUBLE_EQ(CfmVelaTaskOf(*device_)->CalibrationLoad, 10000.0);
    EXPECT_DOUBLE_EQ(AsDouble(Session(), "UnitTORVA"), 1.0);
    Feed(CfmVelaFrame(160, {0, 161, 1, 2}));
    EXPECT_DOUBLE_EQ(device_->FieldSet.UnitFactor, 0.0044482225);
    Feed(CfmVelaFrame(160, {0, 161, 2, 1, 0}));
    EXPECT_DOUBLE_EQ(device_->FieldSet.UnitFactor, 0.0044482225);
    // Parameter 157 is not made dynamic: its frame is rejected.
    device_->LastCommand = 0;
    Feed(CfmVelaFrame(160, {0, 157, 1, 7}));
    EXPECT_EQ(device_->LastCommand, 0);
    // A frame behind it is still read.
    Feed(CfmVelaFrame(145, {}));
    EXPECT_EQ(device_->LastCommand, 145);
}

TEST_F(CfmVelaTest, TeachDataSetsStoreTheCurveAndTheSessionValues) {
    Bytes teach = CfmTeachPayload(1, 801, 0, 865);  // values 801..1000
    teach[847] = 1;
    Feed(CfmVelaFrame(146, teach));
    ASSERT_EQ(device_->LastCommand, 146);
    CDataObject* session = Session();
    EXPECT_EQ(AsInt(session, "MaxDigiPeakForce_Device2"), 1250);
    EXPECT_EQ(AsInt(session, "NumCurveValuesTORVA"), 200);
    EXPECT_DOUBLE_EQ(AsDouble(session, "SampleRateTORVA"), 40.0);
    CDataObject* row = session->GetChildListByName("CURVES")->GetItem(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(StoredBlobLength(row), "800");
    EXPECT_TRUE(session->Save(false, true));
    const auto curve = Curve(row);
    ASSERT_GE(curve.size(), 200u);
    EXPECT_EQ(curve[0], 801);
    EXPECT_EQ(curve[199], 1000);
    // Variant 868: the raw peak divided by load x 0.001.
    CfmVelaTaskOf(*device_)->CalibrationLoad = 2000;
    Feed(CfmVelaFrame(146, CfmTeachPayload(2, 0, 5000, 868)));
    EXPECT_DOUBLE_EQ(AsDouble(row, "MaxTORVAForce"), 2500.0);
    // Not newer: dropped with LastCommand 0.
    Feed(CfmVelaFrame(146, CfmTeachPayload(2, 0, 10, 868)));
    EXPECT_EQ(device_->LastCommand, 0);
    EXPECT_DOUBLE_EQ(AsDouble(row, "MaxTORVAForce"), 2500.0);
    Feed(CfmVelaFrame(146, {0}));
    EXPECT_EQ(device_->LastCommand, 0);
}

TEST_F(CfmVelaTest, OperationSetsGoIntoRowsOnceEach) {
    context_->Selection().Measuring = 1;
    Session()->GetRecord()->SetIntValue("NumCurveValuesTORVA", 900, false);
    // After a reset with no partner the first curve finds no row 0.
    Feed(CfmVelaFrame(147, CfmOperationPayload(1, 10, 77)));
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSetStored, 1u);
    EXPECT_EQ(Curves()->GetCount(), 0);
    Feed(CfmVelaFrame(147, CfmOperationPayload(2, 20, 88)));
    ASSERT_EQ(Curves()->GetCount(), 1);
    CDataObject* row = Curves()->GetItem(1);
    EXPECT_DOUBLE_EQ(AsDouble(row, "MaxTORVAForce"), 88.0);
    const auto curve = Curve(row);
    ASSERT_GE(curve.size(), 200u);  // 900 asked, 200 carried
    EXPECT_EQ(curve[199], 219);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 1);
    // The same set again is not stored twice.
    Feed(CfmVelaFrame(147, CfmOperationPayload(2, 30, 99)));
    EXPECT_EQ(device_->LastCommand, 0);
    EXPECT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(device_->CurveCount, 2);
}

TEST_F(CfmVelaTest, PolledOperationSetReachesTheCrimpRow) {
    PollIntoNewRows();
    sim_.SetMode(3);
    sim_.AddOperationSet(4, 100, 321);
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(PumpUntil(host_, [&] { return CfmVelaTaskOf(*device_)->OperationSetStored == 4; }));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 321.0);
    EXPECT_EQ(sim_.BadRequests(), 0);
}

TEST_F(CfmVelaTest, SimulatorFaultsOverThePty) {
    using vexo::test::CfmFault;
    PollIntoNewRows();
    sim_.SetMode(3);
    // An answer split in the header and in the curve is put together.
    sim_.AddOperationSet(1, 0, 11);
    sim_.InjectFault(19, CfmFault::Split, {3, 400});
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(PumpUntil(host_, [&] { return CfmVelaTaskOf(*device_)->OperationSetStored == 1; }));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(Curve(Curves()->GetItem(1))[199], 199);
    // An answer with a corrupted CRC is dropped: the parameter answer behind
    // it is read, and the next set is stored.
    sim_.AddOperationSet(2, 0, 22);
    sim_.SetParameter(159, {0x10, 0x27});
    sim_.InjectFault(19, CfmFault::CorruptCrc);
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(PumpUntil(host_, [&] { return sim_.Requests().size() == 4; }));
    ASSERT_TRUE(device_->SendCommand(241));
    ASSERT_TRUE(PumpUntil(host_, [&] { return CfmVelaTaskOf(*device_)->CalibrationLoad == 10000.0; }));
    EXPECT_EQ(CfmVelaTaskOf(*device_)->OperationSetStored, 1);
    EXPECT_EQ(Curves()->GetCount(), 1);
    sim_.AddOperationSet(3, 0, 33);
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(PumpUntil(host_, [&] { return CfmVelaTaskOf(*device_)->OperationSetStored == 3; }));
    ASSERT_EQ(sim_.Requests().size(), 7u);
    ASSERT_EQ(Curves()->GetCount(), 2);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(2), "MaxTORVAForce"), 33.0);
    // A held answer comes in one chunk with the next status: both are read,
    // and the status asks for the set behind.
    sim_.AddOperationSet(4, 0, 44);
    sim_.InjectFault(19, CfmFault::Pair);
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(PumpUntil(host_, [&] { return sim_.Requests().size() == 9; }));
    sim_.AddOperationSet(5, 0, 55);
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(PumpUntil(host_, [&] { return CfmVelaTaskOf(*device_)->OperationSetStored == 5; }));
    ASSERT_EQ(Curves()->GetCount(), 4);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(3), "MaxTORVAForce"), 44.0);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(4), "MaxTORVAForce"), 55.0);
    EXPECT_EQ(sim_.BadRequests(), 0);
}

TEST_F(CfmVelaLinkTest, StatusPollingOverLoopbackTcpStoresTheSet) {
    vexo::test::TcpCfmVela tcp;
    Start(tcp, "", tcp.Port());
    ASSERT_EQ(link_->ConnectionKind(), kLinkTcp);
    PollIntoNewRows();
    tcp.SetMode(3);
    tcp.AddOperationSet(1, 7, 70);
    ASSERT_TRUE(device_->SendCommand(16));
    ASSERT_TRUE(tcp.WaitForRequests(1));
    EXPECT_EQ(tcp.Requests()[0], (Bytes{0x02, 0x10, 0x31, 0x00, 0x00, 0x03, 0x54, 0x59, 0x74, 0x4D}));
    ASSERT_TRUE(PumpUntil(host_, [&] { return device_->CurveCount == 1; }));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(1), "MaxTORVAForce"), 70.0);
    EXPECT_EQ(Curve(Curves()->GetItem(1))[0], 7);
    EXPECT_EQ(tcp.BadRequests(), 0);
}

TEST_F(CfmVelaTest, ChunksAndCorruptFrames) {
    PollIntoNewRows();
    // Two frames in one chunk over the line: both stored.
    Bytes two = CfmVelaFrame(147, CfmOperationPayload(1, 0, 11));
    const Bytes second = CfmVelaFrame(147, CfmOperationPayload(2, 0, 22, 881));
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(sim_.Send(two));
    ASSERT_TRUE(PumpUntil(host_, [&] { return CfmVelaTaskOf(*device_)->OperationSetStored == 2; }));
    ASSERT_EQ(Curves()->GetCount(), 2);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(2), "MaxTORVAForce"), 22.0);
    // A corrupted CRC is dropped; the frame behind it is stored.
    Bytes bad = CfmVelaFrame(147, CfmOperationPayload(3, 0, 33));
    bad.back() ^= 0xFF;
    const Bytes good = CfmVelaFrame(147, CfmOperationPayload(4, 0, 44));
    bad.insert(bad.end(), good.begin(), good.end());
    ASSERT_TRUE(sim_.Send(bad));
    ASSERT_TRUE(PumpUntil(host_, [&] { return CfmVelaTaskOf(*device_)->OperationSetStored == 4; }));
    ASSERT_EQ(Curves()->GetCount(), 3);
    EXPECT_DOUBLE_EQ(AsDouble(Curves()->GetItem(3), "MaxTORVAForce"), 44.0);
}

TEST_F(CfmVelaTest, RandomFramesWithValidCrcAreReadSafely) {
    std::mt19937 rng(28);
    const uint8_t commands[] = {144, 145, 146, 147, 160, 16, 99};
    for (int k = 0; k < 300; ++k) {
        const uint8_t command = commands[rng() % std::size(commands)];
        Bytes payload(rng() % 900);
        for (auto& b : payload) b = static_cast<uint8_t>(rng());
        Bytes frame = CfmVelaFrame(command, payload);
        if (rng() % 3 == 0) {
            // A length field that does not match the payload, CRC made anew.
            frame[3] = static_cast<uint8_t>(rng());
            frame[4] = static_cast<uint8_t>(rng() % 4);
            frame.resize(frame.size() - 4);
            const uint32_t crc = vexo::test::CfmCrc32(frame.data(), frame.size());
            for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        }
        Feed(frame);
    }
    SUCCEED();
}

}  // namespace
}  // namespace zem::test

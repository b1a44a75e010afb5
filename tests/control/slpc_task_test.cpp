// The PressCOM monitor as device 2 of a project in a temp SQLite file: its
// task machine on the loopback peer, the messages the host sends, and what
// press data leave in the device and the rows.
#include "zem/devices/control/slpc/slpc_task.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "tests/control/context_fixture.h"
#include "tests/support/control/task_heartbeat.h"
#include "tests/support/slpc_peer.h"
#include "zem/devices/comm/slpc/slpc_codec.h"
#include "zem/devices/comm/slpc/slpc_messages.h"
#include "zem/devices/control/slpc/slpc_packages.h"
#include "zem/devices/control/zem/zem_task.h"

namespace zem::test {
namespace {

// The device information without an active first device: every element is still sent, with nothing
// in it.
constexpr const char* kEmptyDeviceInfo =
    "<set>\n<zemdevice>\n<devicetype></devicetype>\n<serialnumber></serialnumber>\n"
    "<firmwareversion></firmwareversion>\n<softwareversion></softwareversion>\n"
    "<leftcycles></leftcycles>\n</zemdevice>\n</set>\n";
constexpr const char* kLearn = "<set>\n<mode>learn</mode>\n</set>\n";
constexpr const char* kReady = "<set>\n<info>ZEM Ready</info>\n</set>\n";
constexpr const char* kPressInfo = "<pressinfo><version>V1</version><pressnumber>7</pressnumber></pressinfo>";

// A press data message of press 7 with the curve's values text.
std::string PressData(const std::string& mode, const std::string& values, int curve = 1,
                      const std::string& press = "7") {
    // The values element is inserted as given, so a test can pass a broken one. The angles 12.5
    // and 175.25 are the ones looked up later in the session row.
    return "<data><press nr=\"" + press + "\">PC</press><mode>" + mode + "</mode><curve><nr>" +
           std::to_string(curve) + "</nr><angle><begin>12.5</begin><end>175.25</end></angle>" + values +
           "</curve></data>";
}
// The count is given apart from the text, so that the two can disagree.
std::string Values(int count, const std::string& text) {
    return "<values count=\"" + std::to_string(count) + "\">" + text + "</values>";
}

class SlpcTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        view_.linkHost = &heartbeat_;
    }
    // The heartbeat was started with a bare pointer to the context, so it stops before the context
    // is torn down.
    void TearDown() override {
        heartbeat_.Stop();
        ContextTest::TearDown();
    }

    // The monitor as device 2 (on the peer's port), device 1 of the kind
    // or none; a session with n curve rows.
    void Station(int32_t firstKind = 0, int curves = 0) {
        CDataObject* row = NewDevice(kDeviceSlpc);
        CDataRecord* r = row->GetRecord();
        r->SetValue("Enable", vexo::Variant::Bool(true), false);
        r->SetValue("TCPIPUSE", vexo::Variant::Bool(true), false);
        r->SetText("TCPIPURL", "127.0.0.1", false);
        // The port is asked from the running peer, so no fixed port has to be free.
        r->SetIntValue("TCPIPPORT", peer_->Port(), false);
        ASSERT_TRUE(row->Save(false, true));
        // The serial number holds "<" and "&" to show the escaping in the device information.
        first_ = firstKind ? NewDevice(firstKind, "A<B&C") : nullptr;
        // An ID of -1 stands for no first device.
        project_ = ProjectWithIds(first_ ? first_->GetID() : -1, row->GetID());
        session_ = AddSession(project_, curves);
        Open(project_);
        ASSERT_NE(context_->GetSecondDevice(), nullptr);
        heartbeat_.Start(context_.get());
        // State 0 is where the machine begins: the next Tick takes it to state 1, on which Connect
        // relies.
        D2().TaskState = 0;
    }
    CHardware& D2() { return *context_->GetSecondDevice(); }
    CDeviceLink* Link() { return D2().GetLink(); }
    DBChildren* Curves() { return session_->GetChildListByName("CURVES"); }
    // The virtual clock moves first, so the step that follows sees 250 ms gone without any real
    // waiting.
    void Tick() {
        clock_.AdvanceMs(250);
        heartbeat_.Fire();
    }
    // Ticks until the link is open and the machine waits for the press information.
    void Connect() {
        Tick();
        ASSERT_EQ(D2().TaskState, 1);
        // The socket is real and opens in its own time, so this pumps until the link is up. Only
        // then can the next Tick take the machine from state 1 to 2.
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return Link()->ConnectDone() && Link()->Online(); }));
        ASSERT_TRUE(peer_->WaitForPeers(1));
        Tick();
        ASSERT_EQ(D2().TaskState, 2);
        EXPECT_TRUE(D2().Identified);
    }
    // Press information, then the step that sets learn mode: state 4.
    void Learn() {
        Connect();
        ASSERT_TRUE(peer_->SendText(kPressInfo));
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return D2().TaskState == 3; }));
        EXPECT_EQ(SlpcTaskOf(D2())->PressNumber, 7);
        EXPECT_STREQ(SlpcTaskOf(D2())->PressVersion, "V1");
        Tick();
        ASSERT_EQ(D2().TaskState, 4);
        // Device information, learn mode and ready are the first three messages. Tests that go on
        // from here find the next one at index 3.
        ASSERT_TRUE(peer_->WaitForMessages(3));
    }
    // A received text through the device's exchange.
    void Receive(const std::string& text) {
        // Goes past the socket and the task machine, so a test that uses it must first set the
        // press number and, where needed, the device mode that the machine would have set.
        auto exchange = MakeDeviceExchange(D2(), kDeviceSlpc, ExchangeArgs{.Sending = false});
        ASSERT_NE(exchange, nullptr);
        ASSERT_TRUE(exchange->TakeSlpcText(text));
        exchange->ProcessReceived();
    }
    // Builds a request's text without sending it. Value2 is set to 1 for every kind; the
    // information message built without it in the escaping test comes out empty.
    std::string Built(int32_t kind, int32_t value = 0) {
        auto exchange = MakeDeviceExchange(D2(), kDeviceSlpc,
                                           ExchangeArgs{.MessageKind = kind, .Value1 = value, .Value2 = 1});
        exchange->FillRequest();
        return std::string(exchange->SlpcText());
    }
    // A text from the peer, up to the received step it runs.
    void PeerSends(const std::string& text) {
        // Counted before sending: an answer handled quickly would otherwise already be in the
        // count, and the wait below would run out.
        const size_t services = heartbeat_.services.size();
        ASSERT_TRUE(peer_->SendText(text));
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return heartbeat_.services.size() > services; }));
    }

    vexo::VirtualClock clock_;
    TaskHeartbeat heartbeat_{clock_};
    // Held by pointer so that a test can take the peer away or replace it with a new one.
    std::unique_ptr<vexo::test::SlpcPeer> peer_ = std::make_unique<vexo::test::SlpcPeer>();
    CDataObject* first_ = nullptr;
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

TEST_F(SlpcTest, PressInformationIsAnsweredWithDeviceLearnModeAndReady) {
    Station();
    Learn();
    const std::vector<vexo::test::Bytes> sent = peer_->Requests();
    ASSERT_EQ(sent.size(), 3u);
    // On the wire each message ends with a zero byte. Requests() keeps it, while Messages() gives
    // the text without it.
    EXPECT_EQ(vexo::test::ToText(sent[0]), std::string(kEmptyDeviceInfo) + '\0');
    // 32 characters and the zero byte.
    EXPECT_EQ(sent[1].size(), 33u);
    EXPECT_EQ(vexo::test::ToText(sent[1]), std::string(kLearn) + '\0');
    EXPECT_EQ(sent[2].size(), 37u);
    EXPECT_EQ(vexo::test::ToText(sent[2]), std::string(kReady) + '\0');
    EXPECT_TRUE(D2().Operating);
    // Sending learn mode leaves the device's own mode at 0. The first press data set it, and the
    // tests below depend on that.
    EXPECT_EQ(D2().DeviceMode, 0);
}

TEST_F(SlpcTest, NoConnectionAfterSixStepsBeginsAgain) {
    Station();
    peer_.reset();  // nobody listens on the port any more
    Tick();
    ASSERT_EQ(D2().TaskState, 1);
    // Five steps stay in state 1 and the sixth gives up, which leads back to state 0 for a new
    // attempt.
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(D2().TaskState, 1);
    Tick();
    EXPECT_EQ(D2().TaskState, 0);
}

// Data in operation mode while the device's mode is still 0 send the machine back from state 4 to
// 3, whose next step asks for learn mode once more and returns to 4.
TEST_F(SlpcTest, OperationDataRightAfterLearnModeSetsLearnModeAgain) {
    Station();
    Learn();
    PeerSends(PressData("operation", Values(3, "1,2,3")));
    EXPECT_EQ(D2().DeviceMode, kSlpcOperation);
    EXPECT_EQ(D2().Measuring, 1);
    EXPECT_EQ(D2().TaskState, 3);
    Tick();
    EXPECT_EQ(D2().TaskState, 4);
    ASSERT_TRUE(peer_->WaitForMessages(6));
    // Indexes 0 to 2 are the start-up messages and one more goes out before the repeated learn
    // mode, so that one is at index 4.
    EXPECT_EQ(peer_->Messages()[4], kLearn);
}

TEST_F(SlpcTest, LearnCurvesMoveToTeachInAndOperationSendsTheResult) {
    Station();
    Learn();
    PeerSends(PressData("learn", Values(3, "1,2,3")));  // after mode 0 only the mode
    EXPECT_EQ(D2().TaskState, 5);
    EXPECT_EQ(D2().CurveCount, 0);
    // The mode is learn by now, so this message is the first that counts, both as a curve and as a
    // teach-in curve.
    PeerSends(PressData("learn", Values(3, "10,20,30")));
    EXPECT_EQ(D2().CurveCount, 1);
    EXPECT_EQ(D2().TeachCurveCount, 1);
    EXPECT_EQ(D2().TeachInDone, 1);
    PeerSends(PressData("operation", Values(3, "10,20,30"), 2));
    EXPECT_EQ(context_->Selection().Measuring, 1);
    ASSERT_TRUE(peer_->WaitForMessages(4));
    // Index 3 directly follows the three start-up messages, so neither of the learn messages
    // caused an answer.
    const std::string result = peer_->Messages()[3];
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(result.rfind("<set>\n<result>\n<countcycles>", 0), 0u) << result;
}

// The peer closes in each state: before learn mode the machine only goes
// back to 0, from learn mode on it restarts the session's counts as well.
TEST_F(SlpcTest, PeerClosingEndsTheLinkAndRestartsFromLearnMode) {
    for (int state : {2, 3, 4, 5}) {
        SCOPED_TRACE(state);
        Station();
        if (state == 2) Connect();
        if (state == 3) {
            Connect();
            ASSERT_TRUE(peer_->SendText(kPressInfo));
            ASSERT_TRUE(heartbeat_.PumpUntil([&] { return D2().TaskState == 3; }));
        }
        if (state >= 4) Learn();
        if (state == 5) {
            PeerSends(PressData("learn", Values(1, "1")));
            // The first learn message only set the mode; it takes the second one to get a counted
            // curve.
            PeerSends(PressData("learn", Values(1, "5")));
            ASSERT_EQ(D2().CurveCount, 1);
        }
        ASSERT_EQ(D2().TaskState, state);
        // A marker no test step would produce here: it survives when the machine merely goes back
        // to 0 and is cleared by a restart.
        D2().CurveCount = 5;  // a restart begins the counts again
        CDataObject* newest = context_->GetNewestSession();
        peer_->ClosePeer();
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return !Link()->Connected(); }));
        // The closed link alone doesn't change the state; the machine notices it in its next step.
        Tick();
        EXPECT_EQ(D2().TaskState, 0);
        EXPECT_EQ(D2().CurveCount, state >= 4 ? 0 : 5);
        if (state < 4) EXPECT_EQ(context_->GetNewestSession(), newest);
        // The order matters: the heartbeat uses the context, so it stops first. The next pass
        // needs a new peer, since this one has closed its connection.
        heartbeat_.Stop();
        context_.reset();
        peer_ = std::make_unique<vexo::test::SlpcPeer>();
    }
}

TEST_F(SlpcTest, LearnCurveFillsTheFirstRowInTheFile) {
    Station();
    // Set by hand to the number in the press data, because no press information was received here.
    SlpcTaskOf(D2())->PressNumber = 7;
    // 150 values, peak 1600 at value 100, one below zero.
    std::string values;
    // Value 3 would be 48 by the formula and is replaced by -4, so that the sign can be checked in
    // the stored bytes.
    for (int i = 0; i < 150; ++i)
        values += (i ? "," : "") + std::to_string(i == 3 ? -4 : i * 16 - i * i / 10);
    Receive(PressData("learn", Values(150, values)));
    EXPECT_EQ(D2().DeviceMode, kSlpcLearn);
    EXPECT_EQ(Curves()->GetCount(), 0);  // the first learn data only set the mode
    Receive(PressData("learn", Values(150, values)));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(D2().CurveCount, 1);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 1);
    // The checks below read the project file with SQL, so the rows have to be written first.
    ASSERT_TRUE(session_->Save(true, true));

    const std::string where = " FROM CURVES WHERE SESSIONS=" + std::to_string(session_->GetID());
    EXPECT_EQ(file::One(path_, "SELECT length(TORVAValues)" + where), "600");
    // SQLite counts bytes from 1, so value 3 begins at 3 x 4 + 1 = 13. The bytes FC FF FF FF are
    // -4 as a little-endian 32-bit number.
    EXPECT_EQ(file::One(path_, "SELECT hex(substr(TORVAValues, 13, 4))" + where), "FCFFFFFF");  // -4
    // Worked out by the same formula, for example 80 x 16 - 640 = 640. The stored digital peak
    // adds a quarter: 640 x 1.25 = 800.
    int32_t peak = 0;
    for (int i = 0; i < 150; ++i) peak = std::max(peak, i * 16 - i * i / 10);
    EXPECT_EQ(std::stod(file::One(path_, "SELECT MaxTORVAForce" + where)), peak);
    EXPECT_EQ(file::One(path_, "SELECT bTORVACurve" + where), "1");
    const std::string s = " FROM SESSIONS WHERE ID=" + std::to_string(session_->GetID());
    EXPECT_EQ(std::stod(file::One(path_, "SELECT GainTORVA" + s)), 1.0);
    EXPECT_EQ(std::stod(file::One(path_, "SELECT UnitTORVA" + s)), 1.0);
    EXPECT_EQ(file::One(path_, "SELECT NumCurveValuesTORVA" + s), "150");
    EXPECT_EQ(std::stod(file::One(path_, "SELECT SampleRateTORVA" + s)), 6666.0);
    EXPECT_EQ(std::stod(file::One(path_, "SELECT MaxDigiPeakForce_Device2" + s)), peak * 1.25);
    EXPECT_EQ(std::stod(file::One(path_, "SELECT Angle_Start_Device2" + s)), 12.5);
    EXPECT_EQ(std::stod(file::One(path_, "SELECT Angle_End_Device2" + s)), 175.25);
}

TEST_F(SlpcTest, ShortCurvesAreResampledWithTheirSign) {
    Station(0, 1);
    SlpcTaskOf(D2())->PressNumber = 7;
    // With the mode already set, the first message is stored instead of being used up as a mode
    // change.
    D2().DeviceMode = kSlpcLearn;
    Receive(PressData("learn", Values(2, "-4,-7")));
    const DBBlob* blob = Curves()->GetItem(1)->GetRecord()->GetBlob("TORVAValues");
    ASSERT_NE(blob, nullptr);
    // Two values are stretched to the fixed 150 of a row, again 600 bytes.
    ASSERT_EQ(blob->count, 600u);
    std::vector<int32_t> words(150);
    std::memcpy(words.data(), blob->bytes, 600);
    EXPECT_EQ(words.front(), -4);
    // The last value may fall just short of the end of the line from -4 to -7, so -6 and -7 are
    // both accepted.
    EXPECT_LE(words.back(), -6);
    EXPECT_GE(words.back(), -7);
    // No value is above zero, so the peak stays 0 and doesn't become the largest negative value.
    EXPECT_EQ(NumberOf(Curves()->GetItem(1), "MaxTORVAForce"), 0.0);
}

TEST_F(SlpcTest, BrokenCountsStoreNoCurve) {
    Station(0, 0);
    SlpcTaskOf(D2())->PressNumber = 7;
    D2().DeviceMode = kSlpcLearn;
    // A quote that is never closed, a count far beyond the text and a negative count: each leaves
    // the rows, the curve count and the mode as they were.
    for (const std::string& values :
         {std::string("<values count=\">1,2,3</values>"), Values(2000000000, "1,2,3"), Values(-1, "1,2,3")}) {
        Receive(PressData("learn", values));
        EXPECT_EQ(Curves()->GetCount(), 0) << values;
        EXPECT_EQ(D2().CurveCount, 0) << values;
        EXPECT_EQ(D2().DeviceMode, kSlpcLearn) << values;
    }
    // A count without quotes is still read, so this one curve is stored.
    Receive(PressData("learn", "<values count=3>1,2,3</values>"));
    EXPECT_EQ(Curves()->GetCount(), 1);
}

TEST_F(SlpcTest, OperationCurvesFindTheirRowsByCurveNumber) {
    Station(0, 0);
    SlpcTaskOf(D2())->PressNumber = 7;
    D2().DeviceMode = kSlpcOperation;
    // The first curve of an empty session finds no row.
    Receive(PressData("operation", Values(1, "5"), 40));
    EXPECT_EQ(Curves()->GetCount(), 0);
    // The first operation curve sets the base, and a later row is its curve number minus this
    // base: 41 gives row 1, 42 gives row 2.
    EXPECT_EQ(SlpcTaskOf(D2())->BaseCurveNumber, 40);
    EXPECT_EQ(D2().CurveCount, 1);
    context_->Selection().Measuring = 1;
    Receive(PressData("operation", Values(1, "6"), 41));
    ASSERT_EQ(Curves()->GetCount(), 1);
    EXPECT_EQ(NumberOf(Curves()->GetItem(1), "MaxTORVAForce"), 6.0);
    Receive(PressData("operation", Values(1, "7"), 42));
    ASSERT_EQ(Curves()->GetCount(), 2);
    EXPECT_EQ(NumberOf(Curves()->GetItem(2), "MaxTORVAForce"), 7.0);
    EXPECT_EQ(context_->Selection().NewSessionCurves, 2);
    // A curve number far beyond the rows appends one row; a number below
    // the base names no row.
    Receive(PressData("operation", Values(1, "8"), 2147483647));
    EXPECT_EQ(Curves()->GetCount(), 3);
    // Here the difference to the base 40 is -2147483687, which no longer fits into 32 bits.
    Receive(PressData("operation", Values(1, "9"), -2147483647));
    EXPECT_EQ(Curves()->GetCount(), 3);
}

TEST_F(SlpcTest, PartnerSerialIsEscapedInTheDeviceInformation) {
    Station(kDeviceZem7101);
    CHardware* d1 = context_->GetFirstDevice();
    ASSERT_NE(d1, nullptr);
    d1->TaskState = 4;
    // Version and build are joined with a dot, giving "1.7" in the text.
    d1->FirmwareVersion = 1;
    d1->FirmwareBuild = 7;
    ZemTaskOf(*d1)->CycleCounter = 1500;
    EXPECT_EQ(
        Built(kSlpcDeviceInfo),
        "<set>\n<zemdevice>\n<devicetype>Press Analyser ZEM7101</devicetype>\n"
        "<serialnumber>A&lt;B&amp;C</serialnumber>\n<firmwareversion>1.7</firmwareversion>\n"
        "<softwareversion>2.1.23</softwareversion>\n<leftcycles>1500</leftcycles>\n</zemdevice>\n</set>\n");
    // In state -1 the partner counts as absent: its data are left out although the device is still
    // there.
    d1->TaskState = -1;
    EXPECT_EQ(Built(kSlpcDeviceInfo), kEmptyDeviceInfo);
    EXPECT_EQ(Built(kSlpcMode, kSlpcLearn), kLearn);
    EXPECT_EQ(Built(kSlpcInfo, 2), "<set>\n<info>ZEM Error</info>\n</set>\n");
    // Value2 is not set here, unlike in Built, and the information message then has no text.
    auto off = MakeDeviceExchange(D2(), kDeviceSlpc, ExchangeArgs{.MessageKind = kSlpcInfo, .Value1 = 1});
    off->FillRequest();
    EXPECT_EQ(off->SlpcText(), "");
}

// The cycle count comes from the session's two rows. No device 1 supplies statistics and the
// monitor has none yet, so each figure keeps its element but stays empty.
TEST_F(SlpcTest, ResultCountsTheSessionsCurves) {
    Station(0, 2);
    EXPECT_EQ(
        Built(kSlpcResult),
        "<set>\n<result>\n<countcycles>2</countcycles>\n<zemresult>\n<force>\n<averagepeak></averagepeak>\n"
        "<cmk></cmk>\n<cm></cm>\n<sdev></sdev>\n<delta></delta>\n</force>\n<way>\n<averagepeak></"
        "averagepeak>\n"
        "<cmk></cmk>\n<cm></cm>\n<sdev></sdev>\n<delta></delta>\n</way>\n</zemresult>\n<cfmresult>\n<force>\n"
        "<averagepeak></averagepeak>\n<cmk></cmk>\n<cm></cm>\n<sdev></sdev>\n<delta></delta>\n</force>\n"
        "</cfmresult>\n</result>\n</set>\n");
}

// The result: the partner's force and way statistics with its formats and
// units, and the monitor's own force block.
TEST_F(SlpcTest, ResultDescribesThePartnersSeries) {
    Station(kDeviceZem7101, 0);
    CHardware* d1 = context_->GetFirstDevice();
    ASSERT_NE(d1, nullptr);
    d1->TaskState = 4;
    // Peaks of 1, 2 and 4 kN (raw x unit factor 1e-6 x "UnitForce" 1).
    session_->GetRecord()->SetValue("UnitForce", vexo::Variant(1.0), false);
    for (double peak : {1e6, 2e6, 4e6}) {
        CDataObject* row = Curves()->AddNew();
        ASSERT_NE(row, nullptr);
        row->GetRecord()->SetValue("MaxForce", vexo::Variant(peak), false);
        row->GetRecord()->SetValue("bZEMCurve", vexo::Variant::Bool(true), false);
    }
    // The result message only reads the finished series, so the session has to be evaluated before
    // the text is built.
    d1->GetCalculations()->CalculateSession(session_);
    const CStatisticSeries* force = d1->GetCalculations()->GetForceSeries();
    ASSERT_NE(force, nullptr);
    char sdev[32];
    // The deviation is formatted from the series itself with the expected width of five, so the
    // test checks the text and not the statistics.
    std::snprintf(sdev, sizeof sdev, "%5.2f kN", force->standardDeviation);
    const std::string result = Built(kSlpcResult);
    // The mean is (1 + 2 + 4) / 3 = 2.33, and the width of five puts a blank before it. The delta
    // further down is the largest minus the smallest peak, 4 - 1 = 3.00.
    EXPECT_NE(result.find(
                  "<countcycles>3</countcycles>\n<zemresult>\n<force>\n<averagepeak> 2.33 kN</averagepeak>"),
              std::string::npos)
        << result;
    EXPECT_NE(result.find(std::string("<sdev>") + sdev + "</sdev>\n<delta> 3.00 kN</delta>\n</force>\n<way>"),
              std::string::npos)
        << result;
    // The monitor's own series is not evaluated yet: its block stays empty.
    EXPECT_NE(result.find("<cfmresult>\n<force>\n<averagepeak></averagepeak>"), std::string::npos) << result;
}

// Press data over the loopback into the operation rows: every curve after
// the first (which sets the base number 40) gets a row of its own.
class SlpcStreamTest : public SlpcTest {
protected:
    void SetUp() override {
        SlpcTest::SetUp();
        Station(0, 0);
        Connect();
        // Press number and mode are set by hand, so the machine's learn phase is skipped.
        SlpcTaskOf(D2())->PressNumber = 7;
        D2().DeviceMode = kSlpcOperation;
        context_->Selection().Measuring = 1;
        // This curve is counted but gets no row, so in these tests the curve count runs ahead of
        // the rows by one.
        Send(PressData("operation", Values(1, "1"), 40), 1);
    }
    // The text and its zero byte; waits until the device counted curves.
    void Send(const std::string& text, int curves) {
        ASSERT_TRUE(peer_->SendText(text));
        // Waiting for the count keeps the messages apart; on a timeout the count reached is
        // printed.
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return D2().CurveCount >= curves; })) << D2().CurveCount;
    }
    // count values from 100 up, peak the last one: a cut or joined text
    // would store another peak.
    static std::string Long(int count, int curve) {
        // The other values stay between 100 and 999, so a peak of 9999 proves that the last value
        // arrived.
        std::string values;
        for (int i = 0; i < count; ++i)
            values += (i ? "," : "") + std::to_string(i == count - 1 ? 9999 : 100 + i % 900);
        return PressData("operation", Values(count, values), curve);
    }
    // A row without a peak gives -1, which no expected value matches.
    double Peak(int row) { return NumberOf(Curves()->GetItem(row), "MaxTORVAForce").value_or(-1.0); }
    // Gives 0 when the row has no curve. The expected first values start at 5, so that can't pass
    // unnoticed.
    int32_t FirstValue(int row) {
        const DBBlob* blob = Curves()->GetItem(row)->GetRecord()->GetBlob("TORVAValues");
        int32_t first = 0;
        if (blob && blob->count >= 4) std::memcpy(&first, blob->bytes, 4);
        return first;
    }
    // 20 ordinary crimps from curve number n on: values 5k, 6k, 7k.
    void Ordinary(int n, int curves) {
        // curves is the count before the call; the k-th message waits for curves + k, so each one
        // is handled before the next is sent.
        for (int k = 1; k <= 20; ++k) {
            const std::string v =
                std::to_string(5 * k) + "," + std::to_string(6 * k) + "," + std::to_string(7 * k);
            Send(PressData("operation", Values(3, v), n + k - 1), curves + k);
        }
    }
    void ExpectOrdinary(int firstRow) {
        // An ASSERT, because the loop reads 20 rows from firstRow on and they must exist.
        ASSERT_EQ(Curves()->GetCount(), firstRow + 19);
        for (int k = 1; k <= 20; ++k) {
            EXPECT_EQ(Peak(firstRow + k - 1), 7.0 * k) << k;
            EXPECT_EQ(FirstValue(firstRow + k - 1), 5 * k) << k;
        }
    }
};

TEST_F(SlpcStreamTest, LongMessagesAreStoredWholeAndTheNextOnesWithTheirOwnCurves) {
    const std::string first = Long(2500, 41), second = Long(4000, 42);
    // The text is longer than the receive buffer, so it can only be stored whole if it is put
    // together from several reads.
    ASSERT_GT(first.size(), kRxBufferSize);
    Send(first, 2);
    Send(second, 3);
    ASSERT_EQ(Curves()->GetCount(), 2);
    EXPECT_EQ(Peak(1), 9999.0);
    EXPECT_EQ(Peak(2), 9999.0);
    // A text beyond the bound is dropped whole; the next ones are read.
    const std::string huge = Long(260000, 43);
    ASSERT_GT(huge.size(), CSlpcCodec::kTextLimit);
    ASSERT_TRUE(peer_->SendText(huge));
    // Curve 43 was dropped, so 44 follows with two rows in the session. Its number asks for row 4,
    // which is beyond the rows, and one row is appended: row 3.
    Ordinary(44, 3);
    // Three curves before and 20 ordinary ones; the dropped text was not counted.
    EXPECT_EQ(D2().CurveCount, 23);
    ExpectOrdinary(3);
    EXPECT_EQ(Link()->RxLength(), 0);
}

TEST_F(SlpcStreamTest, AMessageStartWithoutItsEndIsDroppedWhenTheNextMessageComes) {
    // 9,985 bytes of a message start (its zero byte never comes).
    ASSERT_TRUE(peer_->Send(Long(3000, 41).substr(0, 9985)));
    // Waits until the whole fragment is in the buffer, so that the next message really arrives
    // behind it.
    ASSERT_TRUE(heartbeat_.PumpUntil([&] { return Link()->RxLength() == 9985; }));
    // Begins again with number 41, the number in the fragment: row 1 must hold this message's
    // values and nothing of the fragment.
    Ordinary(41, 1);
    ExpectOrdinary(1);
    EXPECT_EQ(Link()->RxLength(), 0);
}

// Texts of element names, quotes, ">", "=", digits and commas through the
// exchange into a real session.
TEST_F(SlpcTest, RandomTextsThroughTheExchange) {
    Station(0, 0);
    // A fixed seed, so a text that fails comes again in the next run.
    vexo::test::SlpcTextSource texts(3535);
    context_->Selection().Measuring = 1;
    int taken = 0;
    for (int i = 0; i < 100000; ++i) {
        auto exchange = MakeDeviceExchange(D2(), kDeviceSlpc, ExchangeArgs{.Sending = false});
        // A text the exchange refuses is skipped; the checks after the loop make sure that some
        // were taken and some curves counted.
        if (!exchange->TakeSlpcText(texts.Next())) continue;
        ++taken;
        // Set again for each text, so both cases keep occurring whatever the texts before left
        // behind: no press number known, and press 7 known.
        SlpcTaskOf(D2())->PressNumber = i % 3 == 0 ? 0 : 7;
        exchange->ProcessReceived();
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(D2().CurveCount, 0);
    // A counted curve adds at most one row, so the rows can't outnumber the counted curves.
    EXPECT_LE(Curves()->GetCount(), D2().CurveCount);
}

}  // namespace
}  // namespace zem::test

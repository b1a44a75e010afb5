// The ZEM exchange and the QMV record storage on real devices of a project
// in a temp SQLite file: requests on the line of a pseudo-terminal, and what
// received telegrams leave in the device, the selection and the rows.
#include "zem/devices/control/zem/zem_packages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "tests/control/context_fixture.h"
#include "tests/support/control/task_heartbeat.h"
#include "tests/support/wait.h"
#include "tests/support/zem_simulator.h"
#include "zem/base/date_time.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/control/zem/zem_task.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::ToBytes;
using vexo::test::ZemFrame;

// The curve payload of n points: force i, way 2 i (three digits, CR each).
std::string CurvePayload(int n, int offset = 0) {
    // With the offset both fields shift alike: for offset 5, point 0 is "005\r005\r" and point 1
    // is "006\r007\r". The remainder by 1000 keeps each field three digits wide, so a point takes
    // eight bytes and 150 points fill 1200.
    std::string p;
    char point[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(point, sizeof point, "%03d\r%03d\r", (i + offset) % 1000, (2 * i + offset) % 1000);
        p += point;
    }
    return p;
}

// Reads a blob column back as 32-bit words. A missing or empty blob gives an empty vector, so a
// size check in the test fails instead of a null pointer being read.
std::vector<int32_t> Words(CDataObject* row, const char* name) {
    const DBBlob* blob = row->GetRecord()->GetBlob(name);
    std::vector<int32_t> words;
    if (!blob || !blob->bytes) return words;
    // The count is in bytes: a curve of 100 points has 400 and gives 100 words. A remainder below
    // four bytes is dropped.
    words.resize(blob->count / 4);
    std::memcpy(words.data(), blob->bytes, words.size() * 4);
    return words;
}

// Converts the value before reading the union member, so the test does not depend on the type the
// column is held in.
double Dbl(CDataObject* row, const char* name) {
    vexo::Variant v = row->GetRecord()->GetValue(name);
    v.ChangeTypeOrThrow(vexo::VT_R8);
    return v.dblVal;
}

int32_t Int(CDataObject* row, const char* name) {
    vexo::Variant v = row->GetRecord()->GetValue(name);
    v.ChangeTypeOrThrow(vexo::VT_I4);
    return v.lVal;
}

// Base of the tests that need no line. Station builds a project with two devices and a session,
// and Receive hands a frame straight to the exchange of one of them. Time comes from clock_, so it
// moves only when a test advances it.
class ZemExchangeTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        vexo::SetSystemClock(&clock_);
    }
    void TearDown() override {
        // The context goes down while the virtual clock is still installed. After that the clock
        // is detached, because clock_ dies with the fixture, and the local time override is
        // cleared so that the next test does not inherit it.
        ContextTest::TearDown();
        vexo::SetSystemClock(nullptr);
        SetLocalTimeOverride(std::nullopt);
    }

    // Device 1 a ZEM7101 (or the fixture's kind) "a", device 2 a ZEM7103 with LSA "b"; a session with n
    // curves.
    CSessionContext& Station(int curves, const std::string& port = {}) {
        project_ =
            ProjectWithIds(ZemRow(firstKind_, "a", port)->GetID(), ZemRow(kDeviceZem7103Lsa, "b")->GetID());
        session_ = AddSession(project_, curves);
        CSessionContext& c = Open(project_);
        // The ASSERT macros need a function that returns void, so only EXPECT can be used here.
        // D1() and D2() dereference these pointers without a check.
        EXPECT_NE(c.GetFirstDevice(), nullptr);
        EXPECT_NE(c.GetSecondDevice(), nullptr);
        return c;
    }
    CHardware& D1() { return *context_->GetFirstDevice(); }
    CHardware& D2() { return *context_->GetSecondDevice(); }
    DBChildren* Curves() { return session_->GetChildListByName("CURVES"); }

    // A received frame as the device sends it, handed to the device's exchange.
    bool Receive(CHardware& device, const Bytes& frame) {
        // Plays the receiving side for one complete frame: a start byte, seven header bytes (id,
        // command, four length digits, CR), the payload from byte 8 on, and CR LF. Returns false
        // if the frame is too short, its header is refused or its command has no telegram.
        auto exchange = MakeDeviceExchange(device, device.DeviceType, ExchangeArgs{.Sending = false});
        // Ten bytes is a frame without payload, 1 + 7 + 2. Anything shorter would make the
        // unsigned subtraction of 10 below wrap round.
        if (!exchange || frame.size() < 10) return false;
        std::memcpy(exchange->Header()->GetData(), frame.data() + 1, 7);
        // The header has to be accepted before a package is made for the command, since this is
        // where a frame with another device's id is turned away.
        if (!exchange->CheckHeader()) return false;
        exchange->CreatePackage(frame[2], false);
        ITelegram* t = exchange->Telegram();
        if (!t) return false;
        // The copy is bounded on both sides: a payload longer than the telegram is cut, and a
        // shorter one leaves the rest of the telegram as it was created.
        const size_t length = std::min<size_t>(frame.size() - 10, t->GetLength());
        std::memcpy(t->GetData(), frame.data() + 8, length);
        exchange->ProcessReceived();
        return true;
    }
    // Builds the frame with the id that belongs to the slot, "a" for slot 1 and "b" otherwise, the
    // same ids that Station gives the two device rows.
    bool Receive(CHardware& device, char command, std::string_view payload) {
        return Receive(device, ZemFrame(device.Slot == 1 ? 'a' : 'b', command, payload));
    }

    vexo::VirtualClock clock_{false};
    // Read by Station, so a derived fixture has to change it in its constructor, before SetUp
    // runs.
    int32_t firstKind_ = kDeviceZem7101;
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

// ---- on the line ----

::testing::AssertionResult WaitConnectDone(CDeviceLink& link) {
    return vexo::test::WaitUntil("the link's connect", [&] { return link.ConnectDone(); });
}

// Puts device 1 on a pseudo-terminal with a simulator at the other end. Requests are read back
// from the simulator, and replies reach the device only while the test pumps the heartbeat's
// dispatcher.
class ZemLineTest : public ZemExchangeTest {
protected:
    void SetUp() override {
        ZemExchangeTest::SetUp();
        vexo::SetSystemClock(nullptr);  // the serial port's waits run in real time
        // Set before Station opens the project, so the host is already in place when the devices
        // get their links.
        view_.linkHost = &heartbeat_;
        // The simulator has to exist before Station, which writes its port name into the row of
        // device 1.
        sim_ = std::make_unique<vexo::test::ZemSimulator>(7);
        Station(0, sim_->PortName());
        link_ = D1().GetLink();
        ASSERT_NE(link_, nullptr);
        link_->RequestConnect(0);
        // The connect runs in the background. ConnectDone tells only that the attempt has ended;
        // whether it succeeded is what Connected says, so both are checked.
        ASSERT_TRUE(WaitConnectDone(*link_));
        ASSERT_TRUE(link_->Connected());
    }
    void TearDown() override {
        // The order matters: first no more heartbeats, then the context with its devices, and the
        // simulator last, so the far end of the line outlives what uses it.
        heartbeat_.Stop();
        context_.reset();
        if (sim_) sim_->Stop();
        ZemExchangeTest::TearDown();
    }
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
        return heartbeat_.PumpUntil(done, vexo::test::kSimulatorWait);
    }
    // The index must lie below the number of requests received so far, so callers wait with
    // WaitForRequests first.
    std::string Sent(size_t i) { return vexo::test::ToText(sim_->Requests()[i]); }

    // Declared before heartbeat_, whose initializer refers to it; members are built in the order
    // of their declaration.
    vexo::VirtualClock timerClock_;
    TaskHeartbeat heartbeat_{timerClock_};
    std::unique_ptr<vexo::test::ZemSimulator> sim_;
    CDeviceLink* link_ = nullptr;
};

TEST_F(ZemLineTest, RequestsAndWritesGoOutFilledFromTheProject) {
    CDataRecord* p = project_->GetRecord();
    // The relay times go out divided by ten in four digits, off time first: 1500 becomes "0150"
    // and 200 becomes "0020" in the "G" frame below.
    p->SetIntValue("RelayOffTime", 1500, false);
    p->SetIntValue("RelayOnTime", 200, false);
    p->SetValue("SpecificationLimitForce", vexo::Variant(2.5), false);
    p->SetIntValue("SpecificationLimitWay", 12, false);
    p->SetValue("OptimumHeight", vexo::Variant(135.79), false);

    // With 1 as second argument the command goes out as a request with an empty payload, length
    // "0000". With 0, as for "G" and "E", it is a write whose payload is filled from the project.
    ASSERT_TRUE(link_->SendCommand('A', 1));
    ASSERT_TRUE(link_->SendCommand('V', 1));
    ASSERT_TRUE(link_->SendCommand('G', 0));
    ASSERT_TRUE(link_->SendCommand('E', 0));
    ASSERT_TRUE(sim_->WaitForRequests(4));
    // Spelled out in bytes to pin the framing: "$", the id, the command, four length digits and a
    // CR, then CR LF. The first CR belongs to the header, so an empty payload shows as two CRs in
    // a row.
    EXPECT_EQ(sim_->Requests()[0], (Bytes{0x24, 0x61, 0x41, 0x30, 0x30, 0x30, 0x30, 0x0D, 0x0D, 0x0A}));
    EXPECT_EQ(sim_->Requests()[1], (Bytes{0x24, 0x61, 0x56, 0x30, 0x30, 0x30, 0x30, 0x0D, 0x0D, 0x0A}));
    EXPECT_EQ(Sent(2), "$aG0010\r0150\r0020\r\r\n");
    // 2.5 % in tenths is 25, not 20 or 30; the optimum height keeps its truncation.
    EXPECT_EQ(Sent(3), "$aE0014\r025\r0012\r1357\r\r\n");
}

TEST_F(ZemLineTest, DeviceCommandsGoOutAsTheirFrames) {
    // Seven characters, so the "O" frame must pad with three spaces to ten. With the CR that makes
    // the length 0011.
    D1().GetDeviceRow()->GetRecord()->SetText("SerialNumber", "SN-1234", false);
    // The codes are the decimal values of characters: 90 is "Z", which goes out as the status
    // request "A", and 55 is "7", which writes the serial number as "O".
    const struct {
        int32_t code;
        const char* frame;
    } cases[] = {
        {90, "$aA0000\r\r\n"},    {86, "$aV0000\r\r\n"},
        {33, "$aI0001\r3\r\n"},  // "!" is a calibration request with selector 3
        {37, "$aI0001\r5\r\n"},   {45, "$aI0001\r2\r\n"},
        {63, "$aI0001\r1\r\n"},   {87, "$aH0002\r3\r\r\n"},  // "W" goes out as "H" with the row's new status
        {88, "$aH0002\r2\r\r\n"}, {55, "$aO0011\rSN-1234   \r\r\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(D1().SendCommand(cases[i].code)) << cases[i].code;
        // Waiting after each command keeps the requests in table order and proves that every code
        // has put at least one frame on the line.
        ASSERT_TRUE(sim_->WaitForRequests(i + 1)) << cases[i].code;
        EXPECT_EQ(Sent(i), cases[i].frame) << cases[i].code;
    }
    EXPECT_EQ(sim_->Requests()[0], (Bytes{0x24, 0x61, 0x41, 0x30, 0x30, 0x30, 0x30, 0x0D, 0x0D, 0x0A}));
    EXPECT_EQ(sim_->Requests()[1], (Bytes{0x24, 0x61, 0x56, 0x30, 0x30, 0x30, 0x30, 0x0D, 0x0D, 0x0A}));
}

TEST_F(ZemLineTest, StatusReplyOnTheHeartbeatReachesTheDeviceAndItsReceivedStep) {
    heartbeat_.Start(context_.get());
    // The reply is cut into small pieces, so the link has to put the frame together from several
    // reads before it can be processed.
    sim_->Answer('A', ZemFrame('a', 'A', "420\r0000\r0025\r231\r107\r"), {3, 9});
    ASSERT_TRUE(D1().SendCommand(90));
    ASSERT_TRUE(PumpUntil([&] { return D1().LastCommand == 'A'; }));
    // The last field "107" holds two values: its first digit is the mode, 1, and the other two are
    // the error code, 07. The third field counts in tens, so "0025" is stored as 250.
    EXPECT_EQ(D1().DeviceMode, 1);
    EXPECT_EQ(ZemTaskOf(D1())->Exchange.ErrorCode, 7);
    EXPECT_EQ(Int(project_, "RelayOnTime"), 250);
    EXPECT_EQ(D1().ReplySeen, 1);
}

// An SLE partner raises a shorter off time to its shortest; another partner
// (UVO) leaves even a negative one alone.
TEST_F(ZemLineTest, RelayOffTimeIsRaisedForAnSleMonitor) {
    // A bare device is enough here, because the partner's DeviceType decides whether the off time
    // is raised. It lives on the stack, so the pointer to it must not outlast this test.
    CHardware partner;
    D1().Partner = &partner;
    // The raised time goes into the frame and back into the project: 900 with an SLE is sent as
    // "0150" and stored as 1500, while 2000 stays. For -50 the number -5 is padded on the left as
    // text, which puts the sign inside the field: "00-5".
    const struct {
        int32_t partnerKind;
        int32_t offTime;
        const char* frame;
        int32_t stored;
    } cases[] = {{kDeviceSle, 900, "$aG0010\r0150\r0000\r\r\n", 1500},
                 {kDeviceSle, 2000, "$aG0010\r0200\r0000\r\r\n", 2000},
                 {kDeviceUvo, 900, "$aG0010\r0090\r0000\r\r\n", 900},
                 {kDeviceUvo, -50, "$aG0010\r00-5\r0000\r\r\n", -50}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        partner.DeviceType = cases[i].partnerKind;
        project_->GetRecord()->SetIntValue("RelayOffTime", cases[i].offTime, false);
        ASSERT_TRUE(link_->SendCommand('G', 0));
        ASSERT_TRUE(sim_->WaitForRequests(i + 1));
        EXPECT_EQ(Sent(i), cases[i].frame);
        EXPECT_EQ(Int(project_, "RelayOffTime"), cases[i].stored);
    }
    // Puts the real partner back before the local one goes out of scope, as the context is still
    // running until TearDown.
    D1().Partner = &D2();
}

TEST_F(ZemLineTest, CurveAndResultFromTheLineEndInTheNewRow) {
    // While measuring, a curve gets a row of its own; here it becomes the first row of an empty
    // session.
    context_->Selection().Measuring = 1;
    const Bytes curve = ZemFrame('a', 'C', CurvePayload(100));
    const Bytes result = ZemFrame('a', 'D', "123\r045\r000\r000\r000\r000\r321\r00042\r004\r");
    ASSERT_EQ(result.size(), 48u);
    ASSERT_TRUE(sim_->SendChunked(curve, {7, 300, 1}));
    // The result is sent only once the curve has been processed. This way each wait sees its own
    // command in LastCommand.
    ASSERT_TRUE(PumpUntil([&] { return D1().LastCommand == 'C'; }));
    ASSERT_TRUE(sim_->SendChunked(result, {5}));
    ASSERT_TRUE(PumpUntil([&] { return D1().LastCommand == 'D'; }));
    ASSERT_EQ(Curves()->GetCount(), 1);
    // The rows are counted from 1, so this is the first one, not the second.
    CDataObject* row = Curves()->GetItem(1);
    EXPECT_EQ(Words(row, "ForceValues").size(), 100u);
    // The last of 100 points has index 99, and its way is twice that, 198.
    EXPECT_EQ(Words(row, "WayValues")[99], 198);
    EXPECT_EQ(Int(row, "MaxForce"), 123);
    EXPECT_EQ(Int(row, "MaxWay"), 45);
    EXPECT_EQ(Int(session_, "RemainingCurves"), 42);
}

TEST_F(ZemLineTest, RandomFramesWithTheDevicesIdLeaveTheRowsSound) {
    context_->Selection().Measuring = 1;
    // The fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 rng(26);
    const std::string commands = "()ABCDEFGHIJKOQVWX}!7%-?$Z";
    size_t frames = 0;
    std::set<int32_t> processed;
    for (int k = 0; k < 60; ++k) {
        const char cmd = commands[rng() % commands.size()];
        // Mostly the length of the command's telegram (at most it for curves), sometimes any.
        static const std::map<char, size_t> lengths = {
            {'(', 41}, {')', 24}, {'A', 22}, {'B', 600}, {'C', 1200}, {'D', 38},
            {'E', 14}, {'F', 3},  {'G', 10}, {'H', 2},   {'I', 1},    {'J', 52},
            {'K', 26}, {'O', 11}, {'Q', 2},  {'V', 4},   {'W', 2},    {'X', 2}};
        // Characters without an entry in the table keep the random length of 0 to 1299 drawn
        // below.
        const auto known = lengths.find(cmd);
        size_t length = rng() % 1300;
        // Three times out of four a known command gets a length that fits, so that many frames get
        // past the length check into the processing. Curves may be shorter than their telegram, so
        // theirs is drawn from 0 up to the maximum.
        if (known != lengths.end() && rng() % 4 != 0)
            length = cmd == 'B' || cmd == 'C' ? rng() % (known->second + 1) : known->second;
        std::string payload(length, '0');
        // About a quarter of the bytes can be anything and the rest are digits, so number fields
        // are often readable and now and then broken.
        for (char& c : payload) c = static_cast<char>(rng() % 4 == 0 ? rng() % 256 : '0' + rng() % 10);
        Bytes frame = ZemFrame('a', cmd, payload);
        // Bytes 3 to 6 are the length digits of the header. Changing one makes the header announce
        // a length that as a rule no longer matches the payload.
        if (rng() % 5 == 0) frame[3 + rng() % 4] = static_cast<uint8_t>('0' + rng() % 10);  // a wrong length
        ASSERT_TRUE(sim_->SendChunked(frame, {1 + rng() % 200}));
        ++frames;
        // A damaged frame may produce no event to wait for, so each frame simply gets 30 ms of
        // pumping.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (!heartbeat_.dispatcher.PumpOne())
                heartbeat_.dispatcher.WaitForPending(std::chrono::milliseconds(2));
        }
        processed.insert(D1().LastCommand);
    }
    // The link drains what it can; every row it wrote has whole blobs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        if (!heartbeat_.dispatcher.PumpOne())
            heartbeat_.dispatcher.WaitForPending(std::chrono::milliseconds(10));
    }
    // Without this the test would also pass if the link dropped nearly everything. At least eight
    // different values of LastCommand must have been seen.
    EXPECT_GE(processed.size(), 8u) << "the link handed few frames to the exchange";
    for (int i = 1; i <= Curves()->GetCount(); ++i) {
        CDataObject* row = Curves()->GetItem(i);
        ASSERT_NE(row, nullptr);
        // 150 is the most a curve telegram can carry: 1200 bytes at eight bytes a point. A larger
        // blob would mean that points were read beyond it.
        EXPECT_LE(Words(row, "ForceValues").size(), 150u);
        EXPECT_LE(Words(row, "WayValues").size(), 150u);
    }
    const int32_t n = Int(session_, "NumCurveValues");
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 150);
}

// ---- received telegrams ----

TEST_F(ZemExchangeTest, BothDevicesOfACrimpWriteIntoOneRow) {
    Station(2);
    context_->Selection().Measuring = 1;
    // Both devices stand at the last of the two existing curves, so the next crimp belongs in row
    // 3, whichever of them reports it first.
    D1().CurveIndex = D2().CurveIndex = 2;

    // Device 1 comes first and appends the row. The selection's count and measured curve move to 3
    // with it.
    ASSERT_TRUE(Receive(D1(), 'C', CurvePayload(100)));
    ASSERT_EQ(Curves()->GetCount(), 3);
    EXPECT_EQ(context_->Selection().NewSessionCurves, 3);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 3);
    CDataObject* row = Curves()->GetItem(3);
    EXPECT_EQ(Int(session_, "NumCurveValues"), 100);
    const std::vector<int32_t> force = Words(row, "ForceValues"), way = Words(row, "WayValues");
    ASSERT_EQ(force.size(), 100u);  // 400 bytes each
    ASSERT_EQ(way.size(), 100u);
    EXPECT_EQ(force[7], 7);
    EXPECT_EQ(way[7], 14);
    EXPECT_EQ(Int(session_, "MaxDigiPeakForce"), 999);
    EXPECT_EQ(Int(session_, "MaxDigiPeakWay"), 999);

    // Device 2's curve of the same crimp: the same row, no way values.
    ASSERT_TRUE(Receive(D2(), 'C', CurvePayload(50, 5)));
    EXPECT_EQ(Curves()->GetCount(), 3);
    // Device 2 moves from 2 to 3 and finds the row already there, which is why the count stays at
    // 3.
    EXPECT_EQ(D2().CurveIndex, 3);
    const std::vector<int32_t> torva = Words(row, "TORVAValues");
    ASSERT_EQ(torva.size(), 50u);
    // The offset of 5 in the payload tells this curve from that of device 1, which starts at 0.
    EXPECT_EQ(torva[0], 5);
    EXPECT_EQ(Int(session_, "NumCurveValuesTORVA"), 50);
    EXPECT_EQ(Int(session_, "MaxDigiPeakForce_Device2"), 999);

    // The results of both go into that row.
    ASSERT_TRUE(Receive(D1(), 'D', "321\r045\r000\r000\r000\r000\r250\r00042\r004\r"));
    // The same telegram fills other columns for device 2: force and temperature go to the TORVA
    // fields, and the 17 stays in its task's cycle counter instead of the session's remaining
    // curves.
    ASSERT_TRUE(Receive(D2(), 'D', "111\r000\r000\r000\r000\r000\r260\r00017\r000\r"));
    EXPECT_EQ(Int(row, "MaxForce"), 321);
    EXPECT_EQ(Int(row, "Temperature"), 250);
    EXPECT_EQ(Int(row, "AbsoluteWay"), 4);
    EXPECT_EQ(Int(row, "MaxTORVAForce"), 111);
    EXPECT_EQ(Int(row, "TemperatureTORVA"), 260);
    EXPECT_NE(Int(row, "bZEMCurve"), 0);
    EXPECT_NE(Int(row, "bTORVACurve"), 0);
    EXPECT_EQ(Int(session_, "RemainingCurves"), 42);  // device 1's counter only
    EXPECT_EQ(ZemTaskOf(D2())->CycleCounter, 17);
    EXPECT_EQ(StoredCurves(session_->GetID()), 2);  // nothing here saves
}

TEST_F(ZemExchangeTest, CurveBeforeTheTeachInGoesIntoTheFirstRowAndIsCountedOncePerCrimp) {
    Station(0);
    // The third field is the day of the week, 6 for Saturday, so the date is the 19th and not the
    // 6th.
    SetLocalTimeOverride(SystemTime{2026, 12, 6, 19, 10, 5, 9, 0});
    clock_.AdvanceMs(1000);  // the device has run a while
    ASSERT_TRUE(Receive(D1(), 'C', CurvePayload(10)));
    EXPECT_EQ(D1().CurveCount, 1);
    ASSERT_EQ(Curves()->GetCount(), 1);  // created at once
    // This first row of an empty session is in the database at once, unlike the row appended while
    // measuring in the test above.
    EXPECT_EQ(StoredCurves(session_->GetID()), 1);
    EXPECT_EQ(D1().CurveIndex, 1);
    CDataObject* row = Curves()->GetItem(1);
    const std::string created = row->GetRecord()->GetString("CreateDate");
    EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)"))) << created;
    EXPECT_EQ(created, "19-12-2026 10:05:09");
    EXPECT_TRUE(ZemTaskOf(D1())->Exchange.FilledCurve);

    clock_.AdvanceMs(200);  // the echo of the same crimp
    ASSERT_TRUE(Receive(D1(), 'C', CurvePayload(10)));
    EXPECT_EQ(D1().CurveCount, 1);
    // 200 ms after the counted curve the repeat was ignored. Another 301 ms make 501 since that
    // curve, and the next one counts again.
    clock_.AdvanceMs(301);
    ASSERT_TRUE(Receive(D1(), 'C', CurvePayload(10)));
    EXPECT_EQ(D1().CurveCount, 2);
    // Three curves have come in, but before the teach-in is done they all go into the first row.
    EXPECT_EQ(Curves()->GetCount(), 1);

    D1().TeachInDone = 1;  // after the teach-in every curve counts
    // The clock has not moved since the last curve, so this one would be an echo if TeachInDone
    // were still 0.
    ASSERT_TRUE(Receive(D1(), 'C', CurvePayload(10)));
    EXPECT_EQ(D1().CurveCount, 3);
}

TEST_F(ZemExchangeTest, SetupFirmwareAndStatusTelegramsReachProjectSessionAndDevice) {
    Station(0);
    // Tenths kept: 1357 is 135.7, not 135.
    ASSERT_TRUE(Receive(D1(), 'E', "357\r0012\r1357\r"));
    EXPECT_DOUBLE_EQ(Dbl(project_, "SpecificationLimitForce"), 35.7);
    EXPECT_EQ(Int(project_, "SpecificationLimitWay"), 12);
    EXPECT_DOUBLE_EQ(Dbl(project_, "OptimumHeight"), 135.7);
    // Device 2 writes its force limit into the TORVA column, and its height of 999 is ignored: the
    // optimum height remains the one from device 1.
    ASSERT_TRUE(Receive(D2(), 'E', "025\r0099\r0999\r"));
    EXPECT_DOUBLE_EQ(Dbl(project_, "SpecificationLimitForceTORVA"), 2.5);
    EXPECT_DOUBLE_EQ(Dbl(project_, "OptimumHeight"), 135.7);

    // The three digits are separate values, firmware 2, interface revision 1 and build 3, and the
    // session keeps the whole number 213.
    ASSERT_TRUE(Receive(D1(), 'V', "213\r"));
    EXPECT_EQ(D1().FirmwareVersion, 2);
    EXPECT_EQ(D1().InterfaceRevision, 1);
    EXPECT_EQ(D1().FirmwareBuild, 3);
    EXPECT_EQ(Int(session_, "DeviceVersion"), 213);

    // "A": relay on time, temperature, mode and error.
    ASSERT_TRUE(Receive(D1(), 'A', "420\r0000\r0025\r231\r107\r"));
    EXPECT_EQ(Int(project_, "RelayOnTime"), 250);
    EXPECT_EQ(Int(session_, "Temperature"), 231);
    EXPECT_EQ(context_->Selection().RelayStateKnown, 1);
    EXPECT_EQ(context_->Selection().RelayOn, 1);
    EXPECT_EQ(D1().DeviceMode, 1);
    EXPECT_EQ(ZemTaskOf(D1())->Exchange.ErrorCode, 7);

    // A header of another device id is refused.
    EXPECT_FALSE(Receive(D1(), ZemFrame('b', 'V', "999\r")));
    // Still the value from before, so the refused frame has left no trace in the device.
    EXPECT_EQ(D1().FirmwareValue, 213);
}

TEST_F(ZemExchangeTest, StatusAccumulatorMovesTheGaugeAsItsSequence) {
    Station(0);
    // The steps build on each other, so their order matters. 540 is not yet a peak and 541 is.
    // After that a value counts if it reaches the highest so far: 543 does not after 545, but a
    // second 545 does, and lower values leave the peak value standing.
    const struct {
        int raw;
        bool peak;
        int peakValue;
    } steps[] = {{540, false, 0},  {541, true, 541},  {545, true, 545}, {543, false, 545},
                 {-3, false, 545}, {200, false, 545}, {545, true, 545}};
    char payload[32];
    for (const auto& s : steps) {
        // The device sends the value with 375 added, so -3 travels as "372" and 545 as "920". All
        // steps stay within the three digits of the field.
        std::snprintf(payload, sizeof payload, "%03d\r0000\r0000\r000\r000\r", s.raw + 375);
        ASSERT_TRUE(Receive(D1(), 'A', payload));
        EXPECT_EQ(ZemTaskOf(D1())->Exchange.Accu.Raw(), s.raw);
        EXPECT_EQ(ZemTaskOf(D1())->Exchange.Accu.Peak(), s.peak) << s.raw;
        EXPECT_EQ(ZemTaskOf(D1())->Exchange.Accu.PeakValue(), s.peakValue) << s.raw;
    }
}

// ---- QMV ----

class QmvTest : public ZemExchangeTest {
protected:
    void SetUp() override {
        ZemExchangeTest::SetUp();
        project_ = ProjectWithIds(ZemRow(kDeviceZem7101, "a")->GetID(), -1);
        session_ = AddSession(project_, 0);
        Open(project_);
        qmv_.DeviceType = kDeviceQmv;
        qmv_.Slot = 2;
        qmv_.Context = context_.get();
        qmv_.FieldSet.Setup(kDeviceQmv, 1.0);
    }
    void Store(int32_t kind, int32_t command, int32_t value) {
        auto exchange = MakeDeviceExchange(qmv_, kDeviceQmv, ExchangeArgs{.Sending = false});
        ASSERT_NE(exchange, nullptr);
        // True means that the record was taken, not that a row was written: the tests below also
        // get it for records that only mark the reply.
        EXPECT_TRUE(exchange->StoreQmvRecord(IpcRecord{kind, command, value}));
    }
    CHardware qmv_;
};

TEST_F(QmvTest, RecordGoesIntoTheFirstRowAfterATaskReset) {
    // The value is in thousandths, so 4567 becomes a peak force of 4.567.
    Store(1, 0, 4567);
    ASSERT_EQ(Curves()->GetCount(), 1);  // created when the session had none
    CDataObject* row = Curves()->GetItem(1);
    EXPECT_DOUBLE_EQ(Dbl(row, "MaxTORVAForce"), 4.567);
    // The blob always has the full 150 words, with only the second one set, while the session's
    // count of curve values is just 3.
    std::vector<int32_t> expected(150, 0);
    expected[1] = 304;
    EXPECT_EQ(Words(row, "TORVAValues"), expected);
    EXPECT_EQ(Int(session_, "NumCurveValuesTORVA"), 3);
    EXPECT_EQ(Int(session_, "MaxDigiPeakForce_Device2"), 999);
    EXPECT_NE(Int(row, "bTORVACurve"), 0);
    EXPECT_EQ(qmv_.LastCommand, 4);
    // One stored record is enough to finish the teach-in of this device. The selection is not
    // switched to measuring by it.
    EXPECT_EQ(qmv_.TeachInDone, 1);
    EXPECT_EQ(context_->Selection().Measuring, 0);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 1);

    // Measuring: the next records go into new rows.
    context_->Selection().Measuring = 1;
    Store(1, 0, 1000);
    ASSERT_EQ(Curves()->GetCount(), 2);
    EXPECT_DOUBLE_EQ(Dbl(Curves()->GetItem(2), "MaxTORVAForce"), 1.0);
    EXPECT_EQ(context_->Selection().NewSessionCurves, 2);

    // Reset: into the first row again; a negative force is stored as 0.
    qmv_.TeachInDone = qmv_.CurveCount = qmv_.CurveIndex = 0;
    Store(1, 0, -4567);
    EXPECT_EQ(Curves()->GetCount(), 2);
    EXPECT_DOUBLE_EQ(Dbl(row, "MaxTORVAForce"), -4.567);
    EXPECT_EQ(Words(row, "TORVAValues")[1], 0);
}

TEST_F(QmvTest, OtherRecordsOnlyMarkTheReply) {
    // Only kind 1 with command 0 is a measured value. Each case here differs from that in one of
    // the two.
    const struct { int32_t kind, command; } cases[] = {{1, 1}, {0, 0}};
    for (const auto& c : cases) {
        qmv_.ReplySeen = 0;
        // Starts at a value other than 0, so that the check below really sees the wait being
        // ended.
        qmv_.WaitTicks = 3;
        Store(c.kind, c.command, 4567);
        EXPECT_EQ(qmv_.ReplySeen, 1);
        EXPECT_EQ(qmv_.WaitTicks, 0);
        EXPECT_EQ(qmv_.CurveCount, 0);
        EXPECT_EQ(qmv_.LastCommand, 0);
    }
    EXPECT_EQ(Curves()->GetCount(), 0);

    // Teach-in done but not measuring: nothing stored.
    qmv_.TeachInDone = 1;
    Store(1, 0, 4567);
    // The record is counted all the same; what is missing without measuring is the row.
    EXPECT_EQ(qmv_.CurveCount, 1);
    EXPECT_EQ(Curves()->GetCount(), 0);
}

// ---- the task machine on the line ----

// A result payload with the peak force and the device's cycle counter.
std::string ResultPayload(int force, int counter) {
    // The fields add up to the 38 bytes of a result telegram as long as the force stays below 1000
    // and the counter below 100000.
    char p[64];
    std::snprintf(p, sizeof p, "%03d\r045\r000\r000\r000\r000\r321\r%05d\r004\r", force, counter);
    return p;
}

// Drives the state machine of device 1 against the simulator. A test scripts the answers, runs
// Tick or QuietTick for each timer beat and Deliver for telegrams sent unasked, then compares
// states, requests and rows. states_ records the path through the machine.
class ZemTaskTest : public ZemLineTest {
protected:
    void SetUp() override {
        ZemLineTest::SetUp();
        // The links keep the real clock they were made with; the machine's
        // pauses run on the virtual one.
        vexo::SetSystemClock(&pauses_);
        heartbeat_.Start(context_.get());
        D1().TaskState = 0;
        // Device 2 stays out of the way at -1. Tests that need an active partner set its state to
        // 10.
        D2().TaskState = -1;
        NoteState();
    }
    // One timer tick, then the replies it draws; the states seen in between.
    void Tick() {
        heartbeat_.Beat(
            timerClock_,
            [&] {
                // Noting the state inside the condition catches states the machine passes through
                // while replies are still coming in. Looking only at the end of the tick would
                // miss them.
                NoteState();
                return !D1().Waiting;
            },
            vexo::test::kSimulatorWait);
        NoteState();
    }
    // A tick on which the device answers nothing.
    void QuietTick() {
        // The condition is never true, so the tick lasts the full 30 ms and ends without the
        // device having answered.
        heartbeat_.Beat(
            timerClock_, [] { return false; }, std::chrono::milliseconds(30));
        NoteState();
    }
    // A telegram the device sends of its own accord, up to its received step.
    void Deliver(char command, std::string_view payload) { Deliver(ZemFrame('a', command, payload)); }
    void Deliver(const Bytes& bytes) {
        // Taken before sending. If it were read afterwards, a quick received step could already be
        // included and the wait would run out.
        const size_t steps = heartbeat_.services.size();
        ASSERT_TRUE(sim_->SendChunked(bytes, {}));
        ASSERT_TRUE(PumpUntil([&] { return heartbeat_.services.size() > steps; }))
            << vexo::test::ToText(bytes);
        NoteState();
    }
    void NoteState() {
        // Only changes are recorded, so staying in a state for several ticks gives one entry, and
        // a second entry of the same state means the machine left it and came back.
        if (states_.empty() || states_.back() != D1().TaskState) states_.push_back(D1().TaskState);
    }
    std::vector<char> Commands() {
        std::vector<char> c;
        for (const Bytes& r : sim_->Requests()) c.push_back(r.size() > 2 ? static_cast<char>(r[2]) : '?');
        return c;
    }
    void AnswerStartUp(const char* version, const char* mode = "007") {
        AnswerStartUp(*sim_, 'a', version, mode);
    }
    static void AnswerStartUp(vexo::test::ZemSimulator& sim, char id, const char* version, const char* mode) {
        // The payload lengths have to match the telegrams: 4 bytes for "V", 11 for "O", 26 for "K"
        // and 22 for "A", each including its CRs.
        sim.Answer('V', ZemFrame(id, 'V', std::string(version) + "\r"));
        sim.Answer('O', ZemFrame(id, 'O', std::string(10, '0') + "\r"));
        sim.Answer('K', ZemFrame(id, 'K', std::string(25, '0') + "\r"));
        AnswerMode(sim, id, mode);
    }
    static void AnswerMode(vexo::test::ZemSimulator& sim, char id, const char* mode) {
        // The mode text is the digit for the mode and two for the error: "000" is teach-in, "100"
        // measuring, and "007" teach-in with error 7.
        sim.Answer('A', ZemFrame(id, 'A', std::string("420\r0000\r0025\r231\r") + mode + "\r"));
    }
    // Start-up in teach-in up to the operate state.
    void Operate() {
        AnswerStartUp("110", "000");
        // The limit of 12 ticks turns a machine that gets stuck into a failed check instead of an
        // endless loop.
        for (int i = 0; i < 12 && D1().TaskState != 4; ++i) Tick();
        ASSERT_EQ(D1().TaskState, 4);
    }
    // A curve the exchange counts (outside the echo window of the last one).
    void CountedCurve(int points = 20) {
        // Moves the last counted curve far into the past, so the next one counts without the test
        // having to advance a clock.
        ZemTaskOf(D1())->Exchange.LastCountedCurveMs = -100000;
        Deliver('C', CurvePayload(points));
    }

    vexo::VirtualClock pauses_;
    std::vector<int32_t> states_;
};

TEST_F(ZemTaskTest, StartUpIdentifiesConfiguresAndPollsTheStatus) {
    AnswerStartUp("110", "000");
    for (int i = 0; i < 12 && D1().TaskState != 4; ++i) Tick();
    ASSERT_EQ(D1().TaskState, 4);
    // Each state up to 2 asks one thing: 1 sends "V", 201 "O", 202 "K" and 2 the first "A". State
    // 4 is the normal operation with its status polls.
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 201, 202, 2, 4}));
    EXPECT_TRUE(D1().Identified);
    for (int i = 0; i < 3; ++i) Tick();
    // Eight requests are the four of the start-up, the one sent on entering state 4 and one for
    // each of these three ticks.
    ASSERT_TRUE(sim_->WaitForRequests(8));
    const std::vector<char> c = Commands();
    ASSERT_GE(c.size(), 8u);
    EXPECT_EQ((std::vector<char>(c.begin(), c.begin() + 4)), (std::vector<char>{'V', 'O', 'K', 'A'}));
    // The step that saw teach-in went on to operate and asked at once, then every tick.
    EXPECT_EQ(c.size(), 8u);
    for (size_t i = 4; i < c.size(); ++i) {
        EXPECT_EQ(c[i], 'A') << i;
        EXPECT_EQ(sim_->Requests()[i], (Bytes{0x24, 0x61, 0x41, 0x30, 0x30, 0x30, 0x30, 0x0D, 0x0D, 0x0A}))
            << i;
    }
}

TEST_F(ZemTaskTest, WrongFirmwareIsNotFoundAndANewerRevisionStaysInIdentify) {
    // The first digit is the firmware. 3 does not suit this kind of device, so it is reported as
    // not found and the machine goes back to connecting.
    AnswerStartUp("310");
    Tick();
    Tick();
    EXPECT_EQ(D1().TaskState, 0);
    EXPECT_TRUE(D1().NotFound);
    EXPECT_FALSE(D1().Identified);
}

TEST_F(ZemTaskTest, NewerInterfaceRevisionShowsTextAndStaysInIdentify) {
    // Firmware 1 is accepted here, but the second digit, the interface revision, is 2 where 1 is
    // expected. The device counts as neither found wrong nor identified, and state 1 is kept.
    AnswerStartUp("120");
    for (int i = 0; i < 4; ++i) Tick();
    EXPECT_EQ(D1().TaskState, 1);
    EXPECT_FALSE(D1().Identified);
    EXPECT_GE(view_.Count("ShowMessage 10015"), 1);
}

TEST_F(ZemTaskTest, TimeOutsOfIdentifyAndConfigurationShareOneCount) {
    // "V" unanswered until identify has timed out once, "O" never answered.
    sim_->Answer('K', ZemFrame('a', 'K', std::string(25, '0') + "\r"));
    AnswerMode(*sim_, 'a', "000");
    for (int i = 0; i < 8 && D1().NetworkWaitCount == 0; ++i) QuietTick();
    ASSERT_EQ(D1().NetworkWaitCount, 1);
    ASSERT_EQ(D1().TaskState, 1);
    // "V" is answered only now, so the machine enters the configuration with one time-out already
    // on the count.
    sim_->Answer('V', ZemFrame('a', 'V', "110\r"));
    for (int i = 0; i < 4 && D1().TaskState == 1; ++i) Tick();
    ASSERT_EQ(D1().TaskState, 201);
    for (int i = 0; i < 8 && D1().TaskState == 201; ++i) QuietTick();
    // One time-out in 201 was enough: the count already stood at 1.
    EXPECT_EQ(D1().TaskState, 2);
    EXPECT_EQ(D1().NetworkWaitCount, 2);
    // State 202 is missing: the second time-out leaves the configuration as a whole, not just the
    // step that was waiting.
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 201, 2}));
    const std::vector<char> c = Commands();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), 'O');  // "K" was never asked
    Tick();
    EXPECT_EQ(Commands().back(), 'A');
}

TEST_F(ZemTaskTest, TeachCurvesThenMeasuringAppendEachCountedCurveAsARow) {
    session_->GetRecord()->SetValue("UnitForce", vexo::Variant(10000.0), false);  // 0.01 per digit
    Operate();
    // Teach-in: two teach curves with their results go into the first row.
    for (int k = 0; k < 2; ++k) {
        CountedCurve();
        // The counter of 5000 keeps the service reminder, which starts below 2000, out of this
        // test.
        Deliver('D', ResultPayload(250 + k, 5000));
    }
    EXPECT_TRUE(ZemTaskOf(D1())->TeachArmed);
    EXPECT_FALSE(ZemTaskOf(D1())->TeachComplete);
    EXPECT_EQ(D1().TeachCurveCount, 2);
    ASSERT_EQ(Curves()->GetCount(), 1);
    // The second teach result has replaced the first in the same row: 251, not 250.
    EXPECT_EQ(Int(Curves()->GetItem(1), "MaxForce"), 251);

    // The device reports measuring; its next curve completes the teach-in.
    AnswerMode(*sim_, 'a', "100");
    Tick();
    EXPECT_EQ(D1().TaskState, 4);
    // The device already measures, but the program waits until the teach-in is complete, which
    // takes one more curve and its result.
    EXPECT_EQ(D1().Measuring, 0);
    CountedCurve();
    EXPECT_TRUE(ZemTaskOf(D1())->TeachComplete);
    Deliver('D', ResultPayload(260, 5000));
    EXPECT_EQ(D1().TeachInDone, 1);
    EXPECT_TRUE(D1().SessionChanged);
    Tick();
    EXPECT_EQ(D1().Measuring, 1);
    EXPECT_EQ(context_->Selection().Measuring, 1);
    EXPECT_EQ(view_.Count("OnStopComPortSearch"), 1);

    // Measuring: each crimp a row of its own; its result is one incremental
    // evaluation that writes the session's statistics.
    CCalculations* calc = D1().GetCalculations();
    ASSERT_NE(calc, nullptr);
    for (int k = 1; k <= 3; ++k) {
        CountedCurve();
        EXPECT_FALSE(D1().DataChanged);
        // Row 1 from the teach-in is already evaluated, so before the result of crimp k the count
        // is k, and the result raises it to k + 1.
        EXPECT_EQ(calc->GetEvaluatedCurveCount(), k) << "a curve alone evaluates nothing";
        Deliver('D', ResultPayload(300 + k, 5000));
        EXPECT_TRUE(D1().DataChanged);
        EXPECT_EQ(calc->GetEvaluatedCurveCount(), k + 1);
        EXPECT_NEAR(Dbl(session_, "ForceMaximum"), (300 + k) / 100.0, 1e-9);
    }
    ASSERT_EQ(Curves()->GetCount(), 4);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(Int(Curves()->GetItem(k + 1), "MaxForce"), 300 + k) << k;
    // The row of the teach-in still holds the result that completed it; measuring has not written
    // into it.
    EXPECT_EQ(Int(Curves()->GetItem(1), "MaxForce"), 260);

    // Back in teach-in while measuring: the session restarts, the teach-in
    // starts over and the reset goes out.
    AnswerMode(*sim_, 'a', "000");
    const size_t asked = sim_->Requests().size();
    Tick();
    EXPECT_EQ(D1().Measuring, 0);
    EXPECT_EQ(context_->Selection().Measuring, 0);
    EXPECT_FALSE(ZemTaskOf(D1())->TeachComplete);
    EXPECT_EQ(D1().TeachInDone, 0);
    // Two new requests: the status poll that brought the mode back to teach-in, then the reset
    // write.
    ASSERT_TRUE(sim_->WaitForRequests(asked + 2));
    EXPECT_EQ(Commands()[asked + 1], 'H');
}

TEST_F(ZemTaskTest, BacklogRightAfterTheTeachInGivesEveryCrimpItsOwnRow) {
    Operate();
    CountedCurve();
    Deliver('D', ResultPayload(250, 5000));
    AnswerMode(*sim_, 'a', "100");
    Tick();
    ASSERT_EQ(D1().DeviceMode, 1);
    ASSERT_EQ(context_->Selection().Measuring, 0);

    // 150 crimps back to back, before the next status poll, in random
    // chunks as fast as the line takes them.
    constexpr int kCrimps = 150;
    Bytes burst;
    for (int k = 1; k <= kCrimps; ++k) {
        const Bytes c = ZemFrame('a', 'C', CurvePayload(20, k));
        // The offset k and the force 100 + k mark each crimp, so a curve and a result that landed
        // in different rows would show in the checks below.
        const Bytes d = ZemFrame('a', 'D', ResultPayload(100 + k, 5000));
        burst.insert(burst.end(), c.begin(), c.end());
        burst.insert(burst.end(), d.begin(), d.end());
    }
    std::mt19937 rng(85);
    std::vector<size_t> chunks;
    // Sizes of 1 to 700 bytes are drawn until they cover the burst. The last one may reach beyond
    // its end.
    for (size_t total = 0; total < burst.size();) {
        chunks.push_back(1 + rng() % 700);
        total += chunks.back();
    }
    const size_t steps = heartbeat_.services.size();
    bool sent = false;
    // The sender needs its own thread, because the line takes only so much until the pumping below
    // empties it.
    std::thread device([&] { sent = sim_->SendChunked(burst, chunks); });
    const bool read = PumpUntil([&] { return heartbeat_.services.size() >= steps + 2 * kCrimps; });
    // Joined before any ASSERT: leaving the test with a thread that can still be joined would end
    // the whole program. It also makes reading sent free of a data race.
    device.join();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(read) << heartbeat_.services.size() - steps << " telegrams";

    // 150 rows and not 151: the first crimp of the burst completes the teach-in and takes over row
    // 1 from the teach curve.
    ASSERT_EQ(Curves()->GetCount(), kCrimps);
    for (int k = 1; k <= kCrimps; ++k) {
        CDataObject* row = Curves()->GetItem(k);
        ASSERT_NE(row, nullptr) << k;
        EXPECT_EQ(Int(row, "MaxForce"), 100 + k) << k;
        const std::vector<int32_t> force = Words(row, "ForceValues");
        ASSERT_EQ(force.size(), 20u) << k;
        EXPECT_EQ(force[0], k) << k;
        EXPECT_EQ(force[19], 19 + k) << k;
    }
    // No Tick has run since the burst, so measuring was started by the telegrams themselves and
    // not by a timer step.
    EXPECT_EQ(context_->Selection().Measuring, 1);
    EXPECT_EQ(D1().Measuring, 1);
    EXPECT_EQ(view_.Count("OnStopComPortSearch"), 1);
}

TEST_F(ZemTaskTest, MeasuringWithoutAnyTeachCurveIsResetToTeachIn) {
    Operate();
    AnswerMode(*sim_, 'a', "100");
    Tick();
    // A device that measures without a single teach curve cannot be followed, so the machine goes
    // to the reset step, which acts on the next tick.
    EXPECT_EQ(D1().TaskState, 3);
    EXPECT_EQ(D1().Measuring, 0);
    const uint64_t slept = pauses_.SleptUs();
    const size_t asked = sim_->Requests().size();
    Tick();
    ASSERT_TRUE(sim_->WaitForRequests(asked + 1));
    EXPECT_EQ(sim_->Requests()[asked], ToBytes("$aH0002\r1\r\r\n"));
    // The pause is 100 ms, counted in microseconds on the virtual clock, so the test does not
    // really wait for it.
    EXPECT_EQ(pauses_.SleptUs() - slept, 100000u);  // the reset's pause
}

TEST_F(ZemTaskTest, PartnerTenCurvesBehindIsToleratedElevenRestart) {
    Operate();
    D2().TaskState = 10;  // active, its machine holds
    const struct {
        int32_t lag;
        int shown;
        bool restarted;
    } cases[] = {{10, 0, false}, {11, 1, true}};
    for (const auto& c : cases) {
        D1().CurveCount = 20;
        // The curve below raises device 1 from 20 to 21, so the lag is exactly the one in the
        // table: 21 against 11 is tolerated, 21 against 10 restarts both. The tolerated case has
        // to come first, as the restart leaves state 4.
        D2().CurveCount = 21 - c.lag;
        const size_t asked = sim_->Requests().size();
        CountedCurve();
        EXPECT_EQ(view_.Count("ShowMessage 10019"), c.shown) << c.lag;
        // A restart resets the counts and writes "H" through its reset step.
        EXPECT_EQ(D1().TaskState, c.restarted ? 2 : 4) << c.lag;
        EXPECT_EQ(D1().CurveCount, c.restarted ? 0 : 21) << c.lag;
        if (c.restarted) {
            ASSERT_TRUE(sim_->WaitForRequests(asked + 1));
            EXPECT_EQ(Commands()[asked], 'H');
        } else {
            EXPECT_EQ(sim_->Requests().size(), asked);
        }
    }
}

TEST_F(ZemTaskTest, LaggingTorvaPartnerDuringAPortSearchIsToldEverySecondTime) {
    Operate();
    D2().DeviceType = kDeviceTorva;
    D2().TaskState = 10;
    ASSERT_NE(D2().GetLink(), nullptr);
    // What counts is the station's COM-port search, not which link holds its turn.
    const struct {
        bool searching, partnerHoldsTheTurn;
        std::vector<int> shown;  // the count of 10019 after each of three restarts
    } runs[] = {
        {true, false, {0, 1, 1}},
        {true, true, {0, 1, 1}},
        {false, true, {1, 2, 3}},
    };
    for (const auto& run : runs) {
        context_->PortSearch = run.searching;
        D2().GetLink()->SetPortSearch(run.partnerHoldsTheTurn);
        // Each run starts with no restart pending. Otherwise the odd number of restarts in the run
        // before would shift which of them shows the message.
        D2().PartnerRestartPending = false;
        const int before = view_.Count("ShowMessage 10019");
        for (size_t k = 0; k < run.shown.size(); ++k) {
            // The restart of the round before left the start-up states, so the machine is first
            // brought back to operation.
            for (int i = 0; i < 4 && D1().TaskState != 4; ++i) Tick();
            ASSERT_EQ(D1().TaskState, 4);
            D1().CurveCount = 20;
            // 21 against 5 is a lag of 16, well past the ten that are tolerated.
            D2().CurveCount = 5;
            D2().TaskState = 10;
            CountedCurve();
            D2().TaskState = 10;  // held again after the restart's reset of both
            D2().Waiting = false;
            EXPECT_EQ(view_.Count("ShowMessage 10019") - before, run.shown[k])
                << run.searching << run.partnerHoldsTheTurn << " restart " << k;
            // During a search the first restart only sets the flag, the second shows the message
            // and clears it, and the third sets it again. Without a search it is never set.
            EXPECT_EQ(D2().PartnerRestartPending, run.searching && k % 2 == 0) << k;
            EXPECT_EQ(D1().CurveCount, 0);  // restarted each time
        }
    }
    context_->PortSearch = false;
    D2().GetLink()->SetPortSearch(false);
}

TEST_F(ZemTaskTest, ServiceReminderOncePerRunBelow2000NeverFrom2000) {
    Operate();
    const struct {
        int32_t cycles;
        int shown;
    } cases[] = {{2000, 0}, {5000, 0}, {1999, 1}, {1, 1}};
    for (const auto& c : cases) {
        // Both the flag and the recorded calls are cleared, so each case counts from 0. The second
        // result in the loop must then add nothing.
        view_.SetServiceReminderShown(false);
        view_.Clear();
        for (int k = 0; k < 2; ++k) Deliver('D', ResultPayload(100, c.cycles));
        EXPECT_EQ(ZemTaskOf(D1())->CycleCounter, c.cycles);
        EXPECT_EQ(view_.Count("ShowMessage 10018"), c.shown) << c.cycles;
    }
    // Once per run: a new identification does not show it again.
    D1().TaskState = 1;
    // Pretends that the identify request is out, so the "V" delivered next is taken as its answer.
    D1().Waiting = true;
    Deliver('V', "110\r");
    for (int i = 0; i < 8 && D1().TaskState != 4; ++i) Tick();
    ASSERT_EQ(D1().TaskState, 4);
    Deliver('D', ResultPayload(100, 1));
    EXPECT_EQ(view_.Count("ShowMessage 10018"), 1);
}

TEST_F(ZemTaskTest, ServiceReminderForCounterZeroOncePerIdentification) {
    Operate();
    view_.SetServiceReminderShown(true);  // the per-run flag does not count for 0
    for (int k = 0; k < 3; ++k) Deliver('D', ResultPayload(100, 0));
    EXPECT_EQ(view_.Count("ShowMessage 10018"), 1);
    D1().TaskState = 1;
    D1().Waiting = true;
    Deliver('V', "110\r");
    for (int i = 0; i < 8 && D1().TaskState != 4; ++i) Tick();
    ASSERT_EQ(D1().TaskState, 4);
    for (int k = 0; k < 2; ++k) Deliver('D', ResultPayload(100, 0));
    // The new identification has armed the reminder again, and of the two results after it only
    // the first shows it: one before and one now.
    EXPECT_EQ(view_.Count("ShowMessage 10018"), 2);
}

TEST_F(ZemTaskTest, LoadSignalAdaptersNeverShowTheServiceReminder) {
    // Device 2 of the station is a ZEM7103 with LSA (kind 4); then a LSA (kind 5).
    for (int32_t kind : {kDeviceZem7103Lsa, kDeviceLsa}) {
        D2().DeviceType = kind;
        D2().TaskState = 4;
        for (int32_t cycles : {0, 1, 1999}) {
            view_.SetServiceReminderShown(false);
            // Neither the flag of the view nor that of the device may be what keeps the reminder
            // away; only the kind of device is left as the cause.
            D2().ServiceReminderShown = false;
            ZemTaskOf(D2())->CycleCounter = cycles;
            // The received step of a result is called directly, with the counter set by hand, so
            // nothing has to come over a line for device 2.
            D2().LastCommand = 'D';
            D2().RunTask(0, 1);
            EXPECT_EQ(D2().TaskState, 4);
        }
    }
    EXPECT_EQ(view_.Count("ShowMessage 10018"), 0);
}

TEST_F(ZemTaskTest, SilentDeviceRestartsOnTheThirdQuietTickWithTheResetWrite) {
    Operate();
    Tick();
    // An empty answer makes the simulator swallow the status request without a reply.
    sim_->Answer('A', Bytes{});
    const size_t asked = sim_->Requests().size();
    const uint64_t slept = pauses_.SleptUs();
    QuietTick();  // asks, nothing comes
    // Quiet ticks 1 and 2 ask again; the 3rd restarts, and the restart's
    // reset step writes "H" at once (state 3, then 2).
    const int32_t expected[] = {4, 4, 2};
    for (int32_t state : expected) {
        QuietTick();
        EXPECT_EQ(D1().TaskState, state);
    }
    // The four are the request of the first quiet tick, those of the next two, and the reset write
    // of the last.
    ASSERT_TRUE(sim_->WaitForRequests(asked + 4));
    const std::vector<char> c = Commands();
    EXPECT_EQ((std::vector<char>(c.begin() + static_cast<std::ptrdiff_t>(asked), c.end())),
              (std::vector<char>{'A', 'A', 'A', 'H'}));
    EXPECT_EQ(sim_->Requests()[asked + 3], ToBytes("$aH0002\r1\r\r\n"));
    EXPECT_EQ(pauses_.SleptUs() - slept, 100000u);
    EXPECT_EQ(D1().Measuring, 0);
}

TEST_F(ZemTaskTest, CalibrationUnlockWaitsForTheDeviceThenAddsRows) {
    Operate();
    D1().StartCalibration(true);
    ASSERT_EQ(D1().TaskState, 20);
    const size_t asked = sim_->Requests().size();
    // Unanswered: every tick times out, the unlock stays out once.
    for (int i = 0; i < 4; ++i) {
        QuietTick();
        EXPECT_EQ(D1().TaskState, 20);
        // The wait goes on through every time-out, so the unlock is neither repeated nor given up
        // and the device is not restarted for its silence.
        EXPECT_TRUE(D1().Waiting);
        EXPECT_TRUE(D1().AbortWait);
    }
    ASSERT_TRUE(sim_->WaitForRequests(asked + 1));
    EXPECT_EQ(sim_->Requests().size(), asked + 1);
    EXPECT_EQ(sim_->Requests()[asked], ToBytes("$aQ0002\r1\r\r\n"));
    Deliver('A', "420\r0000\r0025\r231\r000\r");  // another reply is ignored
    EXPECT_EQ(D1().TaskState, 20);
    Deliver('Q', "1\r");
    EXPECT_EQ(D1().TaskState, 21);
    EXPECT_FALSE(D1().Waiting);
    QuietTick();
    EXPECT_FALSE(D1().AbortWait);
    EXPECT_FALSE(D1().CalibrationRow);
    EXPECT_EQ(sim_->Requests().size(), asked + 1);  // nothing asked while calibrating
    // Calibration lines come without a header: a record, then with the
    // selector of "?" the live readout.
    Deliver(ToBytes("X,001,002,003,00040,005,0,006,0,007,00008\r"));
    EXPECT_EQ(D1().LastCommand, '(');
    EXPECT_TRUE(D1().CalibrationRow);
    EXPECT_EQ(project_->GetChildListByName("CALIBRATIONS")->GetCount(), 1);
    D1().CalibrationRow = false;  // as the display does when it adds the row
    // Code 63 is "?". It makes the next line count as the live readout, ")", where the line before
    // was taken as a record, "(".
    ASSERT_TRUE(D1().SendCommand(63));
    Deliver(ToBytes("X,001,002,003,00040,005,\r"));
    EXPECT_EQ(D1().LastCommand, ')');
    EXPECT_TRUE(D1().CalibrationRow);
    // The third number of the line, "003".
    EXPECT_EQ(ZemTaskOf(D1())->Exchange.Readout.WayTarget, 3);
    D1().StartCalibration(false);
    EXPECT_EQ(D1().TaskState, 0);
}

// ---- the port search ----

class ZemSearchTest : public ZemTaskTest {
protected:
    // Set in the constructor because SetUp already builds the station with this kind.
    ZemSearchTest() { firstKind_ = kDeviceZem710x; }
};

TEST_F(ZemSearchTest, WrongKindOnTheFirstPortIsPassedAndTheSecondPortIsStored) {
    // COM7 holds a device of firmware 3 (the ZEM710x takes 1 and 2), COM8 the analyser.
    vexo::test::ZemSimulator second(8);
    AnswerStartUp("310", "000");
    AnswerStartUp(second, 'a', "210", "000");
    std::unique_ptr<CComPortList> ports = FreePortList(3);
    ASSERT_EQ(ports->GetPresentCount(), 2);
    // The heartbeat only borrows the list, which belongs to this test, so the pointer is taken
    // back at the end.
    heartbeat_.ports = ports.get();
    context_->PortSearch = true;
    const int32_t id = D1().GetDeviceRow()->GetID();
    const std::string query = "SELECT Port FROM DEVICES WHERE ID=" + std::to_string(id);

    for (int i = 0; i < 40 && !D1().Identified; ++i) {
        Tick();
        // The connect to the next port runs in the background in real time. Waiting for it here
        // keeps the ticks from being used up before the port is open.
        if (link_->ConnectRequested()) {
            ASSERT_TRUE(WaitConnectDone(*link_));
        }
        // Until a device has been identified, the row must keep its old port. Trying a port must
        // not store it.
        if (!D1().Identified) {
            EXPECT_EQ(file::One(path_, query), "COM7");
        }
    }
    ASSERT_TRUE(D1().Identified);
    EXPECT_FALSE(D1().NotFound);
    EXPECT_EQ(D1().FirmwareVersion, 2);
    EXPECT_EQ(file::One(path_, query), "COM8");
    EXPECT_EQ(states_.front(), 0);
    // Repeated states are recorded once, so two entries of 0 mean that the machine really returned
    // to connecting.
    EXPECT_GE(std::count(states_.begin(), states_.end(), 0), 2) << "the wrong kind went back to connect";
    ASSERT_TRUE(second.WaitForRequests(1));
    EXPECT_EQ(second.Requests()[0][2], 'V');
    // The device of the wrong kind was asked for its version and nothing else, so no setting was
    // written to it.
    for (const Bytes& r : sim_->Requests()) EXPECT_EQ(r[2], 'V');
    second.Stop();
    heartbeat_.ports = nullptr;
}

}  // namespace
}  // namespace zem::test

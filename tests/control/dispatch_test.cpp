// Command dispatch, the reply watchdog, the relay, the port-search turn,
// the feature questions and the device timer of the task tests.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "tests/control/context_fixture.h"
#include "tests/support/control/recording_exchanges.h"
#include "tests/support/control/task_heartbeat.h"
#include "tests/support/device_simulator.h"
#include "tests/support/wait.h"
#include "tests/support/zem_simulator.h"
#include "zem/devices/control/device_families.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/row_fields.h"

namespace zem::test {
namespace {

// ---- reply watchdog ----

TEST(ReplyWatchdog, QuietTicksUntilTimeOutByKindAndState) {
    // One silent wait. The limit is counted in ticks and depends on kind and state: a ZEM7101
    // times out on tick 2 in state 2 and on tick 3 in state 4, but on tick 1 when AbortWait is
    // set.
    struct Case {
        int32_t kind, state;
        bool abort;
        int timeoutTick;   // first tick with TimedOut
        bool waitingKept;  // Waiting after each earlier tick
    };
    const Case cases[] = {
        {kDeviceTorva, 8, false, 7, false},    {kDeviceTorva, 9, false, 7, false},
        {kDeviceZem7101, 2, false, 2, false},  {kDeviceZem7101, 4, false, 3, false},
        {kDeviceZem7101, 4, true, 1, false},   {kDeviceZem7200, 3, false, 2, false},
        {kDeviceUvo, 4, false, 13, true},      {kDeviceUvo, 3, false, 5, true},
        {kDeviceLsa, 1, false, 7, false},      {kDeviceRz58, 9, false, 7, false},
        {kDeviceCfmVela, 9, false, 11, false}, {kDeviceQmv, 1, false, 3, false},
        {kDeviceSle, 1, false, 3, true},       {kDeviceSle, 2, false, 11, false},
        {kDeviceBb07, 5, false, 16, true},     {kDeviceExternalCfm, 1, false, 3, true},
    };
    for (const Case& c : cases) {
        CHardware device;
        device.DeviceType = c.kind;
        device.TaskState = c.state;
        device.AbortWait = c.abort;
        int timedOutAt = 0;
        // The longest limit in the cases is 16 ticks, so 30 is enough. A device that does not time
        // out leaves timedOutAt at 0 and fails the comparison after the loop.
        for (int tick = 1; tick <= 30 && !timedOutAt; ++tick) {
            device.Waiting = true;  // the machine asks again in every step
            device.CheckResponseTimeout();
            if (device.TimedOut) {
                timedOutAt = tick;
                // The time-out also clears the count, so the next wait starts from zero.
                EXPECT_EQ(device.WaitTicks, 0);
            } else {
                // For some kinds a quiet tick already ends the wait before the limit, which lets
                // the machine ask again; others, such as UVO and BB07, hold Waiting until the
                // time-out. SLE does one or the other depending on its state.
                EXPECT_EQ(device.Waiting, c.waitingKept)
                    << c.kind << " state " << c.state << " tick " << tick;
            }
        }
        EXPECT_EQ(timedOutAt, c.timeoutTick) << c.kind << " state " << c.state;
    }
}

TEST(ReplyWatchdog, ReplyOnTheLimitTickResetsTheCountFirst) {
    CHardware device;
    device.DeviceType = kDeviceTorva;
    device.TaskState = 8;
    // A TORVA in state 8 times out on tick 7, so six quiet ticks bring it to the last count before
    // the limit.
    for (int tick = 1; tick <= 6; ++tick) {
        device.Waiting = true;
        device.CheckResponseTimeout();
    }
    EXPECT_EQ(device.WaitTicks, 6);
    device.TimedOut = true;  // from an earlier wait
    device.ReplySeen = 1;    // a telegram parsed since the last tick
    device.Waiting = true;
    device.CheckResponseTimeout();  // the 7th tick: the reply counts first
    EXPECT_FALSE(device.TimedOut);
    EXPECT_EQ(device.WaitTicks, 0);
    EXPECT_EQ(device.ReplySeen, 0);
    // A tick that counts a reply leaves Waiting set, whereas the quiet ticks of the same kind and
    // state clear it.
    EXPECT_TRUE(device.Waiting);

    device.TaskState = -1;  // inactive: nothing counts
    // Waiting is still true from the step before, so it is the inactive state alone that keeps the
    // count at 0.
    device.CheckResponseTimeout();
    EXPECT_EQ(device.WaitTicks, 0);
}

// ---- devices on pseudo-terminals ----

class DispatchTest : public ContextTest {
protected:
    // The context is opened before a test can call Make, which passes it to Init. project_ is kept
    // so that tests can change the relay fields of its record afterwards.
    void SetUp() override {
        ContextTest::SetUp();
        project_ = NewProject();
        context_ = std::make_unique<CSessionContext>();
        context_->OpenProject(project_, List("DEVICES"), &view_);
    }
    // The devices were given the context and the view, so they go before the base class tears
    // down. The clock is reset so that a VirtualClock installed by one test does not stay in use
    // for the next.
    void TearDown() override {
        devices_.clear();
        ContextTest::TearDown();
        vexo::SetSystemClock(nullptr);
    }
    // An enabled DEVICES row of the kind on the port (empty: none).
    CDataObject* Row(int32_t kind, const std::string& port = {}) {
        CDataObject* row = NewDevice(kind);
        CDataRecord* r = row->GetRecord();
        // Without a port the device can still be made and its telegrams recorded; tests that call
        // Connect pass one.
        if (!port.empty()) r->SetText("Port", port.c_str(), false);
        r->SetIntValue("BaudRate", 9600, false);
        r->SetIntValue("ByteSize", 8, false);
        r->SetIntValue("Parity", 0, false);
        r->SetIntValue("StopBits", 0, false);
        r->SetValue("Enable", vexo::Variant::Bool(true), false);
        // Saved before it is used, because Make hands Init nothing but the ID of the row.
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    // view: the links' host comes from it; null gives a link without transport.
    CHardware* Make(CDataObject* row, int32_t slot, bool viewed = true) {
        // Owned locally until Init has succeeded; on failure the device is destroyed here and the
        // caller gets null, hence the ASSERT_NE after the calls.
        auto device = std::make_unique<CHardware>();
        if (!device->Init(row->GetID(), -1, context_.get(), viewed ? &view_ : nullptr, slot)) return nullptr;
        // Set before the device is handed out, so the telegrams a test triggers end up in
        // factory_.log.
        device->GetLink()->SetExchangeFactory(&factory_);
        // The vector holds pointers, so the address returned stays valid when later devices are
        // added. It ends with TearDown.
        devices_.push_back(std::move(device));
        return devices_.back().get();
    }
    // Starts the connect and waits up to five seconds for it to finish. The result carries its own
    // message, so callers wrap it in ASSERT_TRUE.
    static ::testing::AssertionResult Connect(CDeviceLink& link) {
        link.RequestConnect(0);
        ::testing::AssertionResult done = vexo::test::WaitUntil(
            "the link's connect", [&] { return link.ConnectDone(); }, {.limit = std::chrono::seconds(5)});
        // ConnectDone says that the attempt is over, not that it worked, so the connection itself
        // is checked separately.
        if (done && !link.Connected()) return ::testing::AssertionFailure() << "the link did not connect";
        return done;
    }
    int32_t RowInt(CDataObject* row, const char* field) { return RecordInt(row->GetRecord(), field); }
    // The live log, not a copy. Tests clear it between steps so that they can compare the whole
    // list.
    std::vector<AskedTelegram>& Asked() { return factory_.log.asked; }

    CDataObject* project_ = nullptr;
    RecordingExchangeFactory factory_;
    // Declared after factory_, whose address the links were given, so the devices would also be
    // destroyed first by member order.
    std::vector<std::unique_ptr<CHardware>> devices_;
};

TEST_F(DispatchTest, SendCommandMapsTheZemCodes) {
    vexo::test::PtyDevice pty(7);
    CDataObject* row = Row(kDeviceZem7101, pty.PortName());
    CHardware* zem = Make(row, 1);
    ASSERT_NE(zem, nullptr);
    ASSERT_TRUE(Connect(*zem->GetLink()));
    struct Case {
        // The code need not be the letter sent: 72 is 'H' and gives 'H', but 90 gives 'A' and 76
        // gives 'K'. The second member of the telegram separates two codes with one letter, as
        // with 89 and 71, which both give 'G'.
        int32_t code;
        AskedTelegram asked;
        int32_t status, statusKind;  // -1: unchanged
    };
    const Case cases[] = {
        {90, {'A', false}, -1, -1}, {86, {'V', false}, -1, -1}, {89, {'G', false}, -1, -1},
        {56, {'O', false}, -1, -1}, {75, {'K', false}, -1, -1}, {55, {'O', true}, -1, -1},
        {76, {'K', true}, -1, -1},  {71, {'G', true}, -1, -1},  {72, {'H', true}, 1, -1},
        {88, {'X', true}, 2, -1},   {85, {'U', true}, 0, -1},   {87, {'W', true}, 3, -1},
        {63, {'?', true}, -1, 1},   {33, {'!', true}, -1, 3},   {37, {'%', true}, -1, 5},
        {45, {'-', true}, -1, 2},   {81, {'Q', true}, -1, -1},
    };
    for (const Case& c : cases) {
        Asked().clear();
        // 9 here and 7 and 1 below are start values that differ from what a changing case expects,
        // so both a missing and an unwanted write show up.
        row->GetRecord()->SetIntValue("Status", 9, false);
        ZemTaskOf(*zem)->StatusKind = 7;
        zem->Measuring = 1;
        EXPECT_TRUE(zem->SendCommand(c.code)) << c.code;
        // Compares the complete log, so a second telegram for the same code would fail too.
        EXPECT_EQ(Asked(), std::vector<AskedTelegram>{c.asked}) << c.code;
        EXPECT_EQ(RowInt(row, "Status"), c.status < 0 ? 9 : c.status) << c.code;
        EXPECT_EQ(ZemTaskOf(*zem)->StatusKind, c.statusKind < 0 ? 7 : c.statusKind) << c.code;
        // Codes 72 and 88 end a running measurement; the other codes leave it alone.
        EXPECT_EQ(zem->Measuring, c.code == 72 || c.code == 88 ? 0 : 1) << c.code;
    }
    ASSERT_TRUE(pty.WaitForBytes(1));  // the frames reached the line

    // The port gone: the write fails and says so.
    zem->GetLink()->Close();
    vexo::DebugCapture capture;
    // On a closed link the command returns false, unlike the kinds in the next test that have
    // nothing to send and answer true.
    EXPECT_FALSE(zem->SendCommand(90));
    EXPECT_TRUE(capture.Contains("ZEM Error while Sending Package!"));
}

TEST_F(DispatchTest, SendCommandOfTorvaAndTheSilentKinds) {
    vexo::test::PtyDevice pty(8);
    CDataObject* row = Row(kDeviceTorva, pty.PortName());
    CHardware* torva = Make(row, 2);
    ASSERT_NE(torva, nullptr);
    ASSERT_TRUE(Connect(*torva->GetLink()));

    vexo::DebugCapture capture;
    // The negative codes belong to TORVA: -11 sends telegram 5 and sets Status to 1, while -10
    // sets it to 2.
    EXPECT_TRUE(torva->SendCommand(-11));
    EXPECT_EQ(RowInt(row, "Status"), 1);
    EXPECT_EQ(Asked(), (std::vector<AskedTelegram>{{5, true}}));
    EXPECT_TRUE(capture.Contains("SEND CMD TO TORVA!"));
    EXPECT_TRUE(torva->SendCommand(-10));
    EXPECT_EQ(RowInt(row, "Status"), 2);
    Asked().clear();
    EXPECT_TRUE(torva->SendCommand(-3));  // the network greeting, no telegram
    EXPECT_TRUE(Asked().empty());
    // Still the two exchanges made for -11 and -10; the greeting added none.
    EXPECT_EQ(factory_.log.made, 2);

    // Kinds without commands answer true and not false, even on a device that has not gone through
    // Init. 18 lies just outside the type table.
    for (int32_t kind : {0, 16, 6, 18}) {
        CHardware silent;
        silent.DeviceType = kind;
        EXPECT_TRUE(silent.SendCommand(5)) << kind;
    }
}

// ---- relay ----

TEST_F(DispatchTest, ZemRelayStartWritesTheOnTimeAndSendsG) {
    // The relay code sleeps. On the virtual clock the pause costs no real time and can be measured
    // as the difference of SleptUs.
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    // A value different from both results, so the 200 written by the start and the 0 written by
    // the stop are visible.
    project_->GetRecord()->SetIntValue("RelayOnTime", 77, false);
    CHardware* zem = Make(Row(kDeviceZem7101), 1);
    ASSERT_NE(zem, nullptr);
    const uint64_t slept = clock.SleptUs();
    zem->StartStopRelay(true);
    EXPECT_EQ(RowInt(project_, "RelayOnTime"), 200);
    EXPECT_EQ(Asked(), (std::vector<AskedTelegram>{{'G', true}}));
    EXPECT_EQ(context_->Selection().RelayOn, 1);
    // The start pauses for 100 ms in all; SleptUs counts microseconds, hence the division.
    EXPECT_EQ((clock.SleptUs() - slept) / 1000, 100u);
    // RelayOn guards the start: with the relay already on, no second telegram is sent.
    zem->StartStopRelay(true);  // already on
    EXPECT_EQ(Asked().size(), 1u);
    // Set by hand to show that the stop clears the single step along with RelayOn.
    context_->Selection().RelayStep = 1;
    zem->StartStopRelay(false);
    EXPECT_EQ(RowInt(project_, "RelayOnTime"), 0);
    // The stop sends a telegram as well, after the on-time in the project has become 0.
    EXPECT_EQ(Asked().size(), 2u);
    EXPECT_EQ(context_->Selection().RelayOn, 0);
    EXPECT_EQ(context_->Selection().RelayStep, 0);

    // A ZEM7103 with LSA has no relay of its own.
    project_->GetRecord()->SetIntValue("RelayOnTime", 77, false);
    CHardware* lsa = Make(Row(kDeviceZem7103Lsa), 2);
    ASSERT_NE(lsa, nullptr);
    // Taken after the device is made, so the comparison below covers the start alone.
    const int made = factory_.log.made;
    lsa->StartStopRelay(true);
    // For this kind the start has no effect at all: on-time, exchanges and RelayOn stay as they
    // were.
    EXPECT_EQ(RowInt(project_, "RelayOnTime"), 77);
    EXPECT_EQ(factory_.log.made, made);
    EXPECT_EQ(context_->Selection().RelayOn, 0);

    // A stop with the relay off resets a count left over.
    context_->Selection().RelayCyclesDone = 3;
    zem->StartStopRelay(false);
    EXPECT_EQ(context_->Selection().RelayCyclesDone, 0);
    EXPECT_TRUE(zem->RelayChanged);
}

TEST_F(DispatchTest, RelayCyclesAreCountedUntilTheSetNumber) {
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    CHardware* zem = Make(Row(kDeviceZem7101), 1);
    ASSERT_NE(zem, nullptr);
    SessionSelection& sel = context_->Selection();
    // A cycle count of 0 means no limit. A single step ends the run after one cycle whatever the
    // count says, so {3, true} stops after 1 and not after 3.
    struct Case {
        int32_t cycles;
        bool step;
        int stoppedAfter;  // 0: never within 5 counts
    };
    const Case cases[] = {{0, false, 0}, {3, false, 3}, {0, true, 1}, {3, true, 1}};
    for (const Case& c : cases) {
        project_->GetRecord()->SetIntValue("RelayCycles", c.cycles, false);
        // Drops the count of the case before. The first case ends at 5, so without this the second
        // would not start from zero and could not stop after exactly 3.
        sel.ClearRelay();
        sel.RelayOn = 1;
        sel.Measuring = 1;
        sel.RelayStep = c.step;
        int stoppedAfter = 0;
        for (int n = 1; n <= 5 && !stoppedAfter; ++n) {
            // The second argument marks a skipped cycle, which is not counted, as the end of the
            // test shows.
            zem->CountRelayCycle(true, false);
            if (!sel.RelayOn) stoppedAfter = n;
        }
        EXPECT_EQ(stoppedAfter, c.stoppedAfter) << c.cycles << " step " << c.step;
        // With neither limit nor step the relay stays on, and all five cycles are counted.
        if (c.cycles == 0 && !c.step) EXPECT_EQ(sel.RelayCyclesDone, 5);
    }
    // The last case switched the relay off, so it is switched on again; otherwise the unchanged
    // count could be due to that.
    sel.RelayOn = 1;
    sel.RelayCyclesDone = 0;
    zem->CountRelayCycle(true, true);  // skipped cycle
    EXPECT_EQ(sel.RelayCyclesDone, 0);
}

TEST_F(DispatchTest, Zem7200RelaySetsItsParametersThroughCal) {
    project_->GetRecord()->SetIntValue("RelayOffTime", 300, false);
    project_->GetRecord()->SetIntValue("RelayOnTime", 50, false);
    project_->GetRecord()->SetIntValue("RelayCycles", 10, false);
    CHardware* cal = Make(Row(kDeviceZem7200), 1);
    ASSERT_NE(cal, nullptr);
    SessionSelection& sel = context_->Selection();
    // Together with the on-time below 100 this gives the full list of six telegrams; the last part
    // of the test clears it and gets four.
    sel.RelaySettingsChanged = 1;
    sel.RelayCyclesDone = 4;
    cal->StartStopRelay(true);
    // The order is part of the check: 23 switches the relay and comes last, after its parameters.
    // 22 and 24 carry the off-time 300 and the 10 cycles of the project. 25 carries 6, the cycles
    // left of 10 after the 4 already done. 21 carries 200 because the on-time of 50 is below 100.
    EXPECT_EQ(
        Asked(),
        (std::vector<AskedTelegram>{
            {21, true, 200}, {22, true, 300}, {24, true, 10}, {26, true, 1}, {25, true, 6}, {23, true, 1}}));
    EXPECT_EQ(sel.RelayOn, 1);
    EXPECT_EQ(RowInt(project_, "RelayOnTime"), 50);  // never sent, never changed

    Asked().clear();
    sel.RelayStep = 1;
    cal->StartStopRelay(false);
    // The stop needs one telegram, the same 23 with 0 instead of 1.
    EXPECT_EQ(Asked(), (std::vector<AskedTelegram>{{23, true, 0}}));
    EXPECT_EQ(sel.RelayOn, 0);
    EXPECT_EQ(sel.RelayStep, 0);

    // An on-time of 100 or more is left as the device has it.
    Asked().clear();
    project_->GetRecord()->SetIntValue("RelayOnTime", 150, false);
    sel.RelaySettingsChanged = 0;
    cal->StartStopRelay(true);
    // ASSERT, because front() below needs a list that is not empty. 21 used to lead the list; with
    // an on-time of 150 it is left out and 22 comes first.
    ASSERT_EQ(Asked().size(), 4u);
    EXPECT_EQ(Asked().front().command, 22);
}

TEST_F(DispatchTest, QmvStopWaitsForThePartnersCurveAtMostHalfASecond) {
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    CHardware* qmv = Make(Row(kDeviceQmv), 2, false);  // no press program to start
    ASSERT_NE(qmv, nullptr);
    // A bare device that stands in for the measuring partner; the stop looks at its Measuring flag
    // and curve number.
    CHardware partner;
    partner.DeviceType = kDeviceZem7101;
    partner.Measuring = 1;
    qmv->Partner = &partner;
    // The QMV is at curve 4. A partner also at 4 has caught up and costs no wait; one at 5 does
    // not match and holds the stop back until the limit of 500 ms.
    struct Case {
        int32_t partnerCurve;
        uint64_t waitedMs;
    };
    for (const Case& c : {Case{4, 0}, Case{5, 500}}) {
        partner.Measuring = 1;  // the restart after a stop clears it
        context_->Selection().RelayOn = 1;
        context_->Selection().RelayStep = 1;
        qmv->CurveIndex = 4;
        partner.CurveIndex = c.partnerCurve;
        // Made anew in each pass, so the message of the first stop cannot satisfy the check for
        // the second.
        vexo::DebugCapture capture;
        const uint64_t slept = clock.SleptUs();
        qmv->StartStopRelay(false);
        EXPECT_EQ((clock.SleptUs() - slept) / 1000, c.waitedMs);
        // The relay counts as off even though the wait ran out and the command could not be sent.
        EXPECT_EQ(context_->Selection().RelayOn, 0);
        EXPECT_EQ(context_->Selection().RelayStep, 0);
        // Command 3 went to the link, which has no press program to reach.
        EXPECT_TRUE(capture.Contains("QMV Error while Sending Package!"));
    }
    // Already 0 after the stops above, but set again so that the start does not depend on them.
    context_->Selection().RelayOn = 0;
    qmv->StartStopRelay(true);
    EXPECT_EQ(context_->Selection().RelayOn, 1);
    EXPECT_TRUE(qmv->RelayChanged);
}

TEST_F(DispatchTest, ContextRelayActsOnDeviceOneWithoutDeviceTwo) {
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    // The -1 stands for no second device, which the check on GetSecondDevice confirms before the
    // relay is used.
    CDataObject* project = ProjectWithIds(Row(kDeviceZem7101)->GetID(), -1);
    CSessionContext& context = Open(project);
    ASSERT_NE(context.GetFirstDevice(), nullptr);
    ASSERT_EQ(context.GetSecondDevice(), nullptr);
    // The context made this device itself and not through Make, so the recording factory has to be
    // set here.
    context.GetFirstDevice()->GetLink()->SetExchangeFactory(&factory_);
    context.StartRelay();
    EXPECT_EQ(Asked(), (std::vector<AskedTelegram>{{'G', true}}));
    EXPECT_EQ(context.Selection().RelayOn, 1);
    // The context passes the stop on to the same device, which sends its second telegram.
    context.StopRelay();
    EXPECT_EQ(Asked().size(), 2u);
    EXPECT_EQ(context.Selection().RelayOn, 0);
}

// ---- port search and questions ----

TEST_F(DispatchTest, PortSearchTurn) {
    // Two partners share one search turn, kept as the PortSearch flag of their links. As used
    // here, 2 asks whether the device may go on, 1 gives the turn up, and 0 takes or drops it
    // depending on the task state.
    CHardware* first = Make(Row(kDeviceZem7101), 1);
    CHardware* second = Make(Row(kDeviceTorva), 2);
    ASSERT_TRUE(first && second);
    first->Partner = second;
    second->Partner = first;
    CDeviceLink* link1 = first->GetLink();
    CDeviceLink* link2 = second->GetLink();

    link1->SetPortSearch(true);
    EXPECT_TRUE(first->ArbitratePortSearch(2));  // no search running: the turn goes
    EXPECT_FALSE(link1->PortSearch());

    // The turn counts only while the context is searching. Before this line a question clears the
    // flag and answers true; from here on the partner's flag can block it.
    context_->PortSearch = true;
    link2->SetPortSearch(true);
    EXPECT_FALSE(first->ArbitratePortSearch(2));   // the partner holds the turn
    EXPECT_FALSE(second->ArbitratePortSearch(1));  // and passes it
    EXPECT_FALSE(link2->PortSearch());
    first->TaskState = 0;
    // Returns false although the turn is taken in this very call; the device may go on from the
    // next question.
    EXPECT_FALSE(first->ArbitratePortSearch(0));
    EXPECT_TRUE(link1->PortSearch());
    EXPECT_TRUE(first->ArbitratePortSearch(2));
    first->TaskState = -1;  // inactive: the turn is dropped
    // The result is left unchecked because only the dropped flag matters for the next step.
    first->ArbitratePortSearch(0);
    EXPECT_FALSE(link1->PortSearch());
    EXPECT_TRUE(second->ArbitratePortSearch(2));  // free: a serial kind takes it
    EXPECT_TRUE(link2->PortSearch());
}

TEST(DeviceFeatures, AnswersByKindAndState) {
    struct Case {
        int n;
        int32_t kind, state;
        bool longForm, expected;
    };
    // The ZEM7200 rows show what depends on the state: feature 2 needs state 8 and the long
    // firmware form, feature 3 needs state 8 alone, while feature 7 is there in state 0 already.
    const Case cases[] = {
        {0, kDeviceSle, 0, false, true},          {6, kDeviceNone, 0, false, true},
        {1, kDeviceExternalCfm, 0, false, false}, {1, kDeviceTorva, 0, false, true},
        {2, kDeviceLsa, 0, false, true},          {2, kDeviceZem7200, 8, true, true},
        {2, kDeviceZem7200, 8, false, false},     {2, kDeviceZem7200, 7, true, false},
        {3, kDeviceZem7200, 8, false, true},      {3, kDeviceZem7200, 7, false, false},
        {4, kDeviceCfmVela, 0, false, true},      {4, kDeviceZem7101, 0, false, false},
        {5, kDeviceLsa, 0, false, true},          {5, kDeviceZem7103Lsa, 0, false, false},
        {7, kDeviceZem7200, 0, false, true},      {12, kDeviceLsa, 0, false, false},
        {8, kDeviceQmv, 0, false, true},          {8, kDeviceTorva, 0, false, false},
        {9, kDeviceTorva, 0, false, true},        {10, kDeviceQmv, 0, false, false},
        {10, kDeviceSle, 0, false, false},        {10, kDeviceUvo, 0, false, true},
        {11, kDeviceZem710x, 0, false, true},     {11, kDeviceQmv, 0, false, false},
        {13, kDeviceZem7200, 0, false, true},     {14, kDeviceZem7200, 8, false, true},
        {15, kDeviceZem7200, 7, false, false},    {16, kDeviceZem7101, 0, false, false},
    };
    for (const Case& c : cases) {
        CHardware device;
        device.DeviceType = c.kind;
        device.TaskState = c.state;
        // CalData() is null for kinds without such data, so longForm has no effect in their cases.
        if (CCalDeviceData* cal = device.CalData()) cal->FirmwareLongForm = c.longForm;  // a ZEM7200's
        EXPECT_EQ(device.HasFeature(c.n), c.expected) << c.n << " kind " << c.kind << " state " << c.state;
    }
}

// Every kind's features 0 to 16 ("1" has it) in four states: state 0; 7
// and 8 (below and at a ZEM7200's identified states) with the long
// firmware form (which only a ZEM7200 reports); 8 without it.
TEST(DeviceFeatures, EveryKindInEveryState) {
    struct State {
        int32_t task;
        bool longForm;
    };
    const State states[] = {{0, false}, {7, true}, {8, true}, {8, false}};
    std::string dump;
    // Runs through the whole type table and adds 18 and 99, which have no row and must still get
    // an answer.
    for (const int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 99}) {
        dump += std::to_string(kind) + ":";
        for (const State& state : states) {
            // A new device for each state, so nothing set for one state can influence the next.
            CHardware device;
            device.DeviceType = kind;
            device.TaskState = state.task;
            if (CCalDeviceData* cal = device.CalData()) cal->FirmwareLongForm = state.longForm;
            dump += " ";
            for (int n = 0; n <= 16; ++n) dump += device.HasFeature(n) ? "1" : "0";
        }
        dump += "\n";
    }
    // Read each group from the left, starting at feature 0. Kind 14 is the one line whose groups
    // differ: state 8 adds features 2, 3, 14 and 15, and without the long form 2 is missing again.
    // Kinds 18 and 99 show the same bits as kind 0, which are 0, 1, 6 and 10.
    EXPECT_EQ(dump, R"(0: 11000010001000000 11000010001000000 11000010001000000 11000010001000000
1: 11110111101111000 11110111101111000 11110111101111000 11110111101111000
2: 11001010011000000 11001010011000000 11001010011000000 11001010011000000
3: 11000010100000000 11000010100000000 11000010100000000 11000010100000000
4: 11111010001000000 11111010001000000 11111010001000000 11111010001000000
5: 11111110001001000 11111110001001000 11111110001001000 11111110001001000
6: 11000010001000000 11000010001000000 11000010001000000 11000010001000000
7: 11110111101111000 11110111101111000 11110111101111000 11110111101111000
8: 11110111101111000 11110111101111000 11110111101111000 11110111101111000
9: 11110111101111000 11110111101111000 11110111101111000 11110111101111000
10: 11000010001000000 11000010001000000 11000010001000000 11000010001000000
11: 11000010000000000 11000010000000000 11000010000000000 11000010000000000
12: 11000010001000000 11000010001000000 11000010001000000 11000010001000000
13: 11001010001000000 11001010001000000 11001010001000000 11001010001000000
14: 11000111101111000 11000111101111000 11110111101111110 11010111101111110
15: 11000010001000000 11000010001000000 11000010001000000 11000010001000000
16: 10001010001000000 10001010001000000 10001010001000000 10001010001000000
17: 11001010001000000 11001010001000000 11001010001000000 11001010001000000
18: 11000010001000000 11000010001000000 11000010001000000 11000010001000000
99: 11000010001000000 11000010001000000 11000010001000000 11000010001000000
)");
}

// A family added at run time answers through its row and its kind's entry
// what the built-in families answer through theirs; without the row the
// kind answers nothing of it.
TEST(DeviceFeatures, ARowAddedAtRunTimeAnswersForItsKind) {
    constexpr int32_t kKind = 90;
    // Value-initialised, so texts, numbers and flags are null, 0 or false unless set below.
    DeviceTypeEntry type{};
    type.Name = "ROW";
    // Features that hold in any state come from the type entry; those that depend on the device
    // come from StateFeatures and are added to them.
    type.Features = kCommonFeatures | FeatureBit(kFeatureRelayCount);
    DeviceFamilyRow row;
    row.Name = "ROW";
    row.Kinds = {kKind};
    row.Type = &type;
    row.StateFeatures = [](const CHardware& d) {
        return d.TaskState > 3 ? FeatureBit(kFeatureMotorControl) : 0u;
    };
    row.InSetupMode = [](const CHardware& d) { return d.DeviceMode == 7; };
    row.StateText = [](CHardware& d, bool blink, std::string* text) {
        *text = (blink ? "blink " : "mode ") + std::to_string(d.DeviceMode);
        // True means that the row supplied a text. With no row, GetStateText answers false and
        // empties the string, as checked at the end.
        return true;
    };
    row.CycleCounter = [](const CHardware&, bool second) { return second ? 5 : 50; };
    row.ForceFactor = [](CHardware&) { return 2.5; };
    row.IsCalibrationStep = [](const CHardware& d, bool finished) { return finished && d.TaskState == 6; };

    // Made before the row is registered and used after it is gone. Its answers change while its
    // own fields do not, so the row is looked up at each question and not stored in the device.
    CHardware device;
    device.DeviceType = kKind;
    device.DeviceMode = 7;
    device.TaskState = 6;
    std::string text;
    {
        // The registration lasts until the closing brace. The row and its type entry are declared
        // outside the block and so outlive it.
        CFamilyRegistration registration(row);
        EXPECT_TRUE(device.HasFeature(kFeatureRelayCount));
        // TaskState 6 is above the 3 that the hook compares with; this bit is not in
        // type.Features.
        EXPECT_TRUE(device.HasFeature(kFeatureMotorControl));
        EXPECT_TRUE(device.HasFeature(kFeatureInformation));
        EXPECT_FALSE(device.HasFeature(kFeatureCalibration));
        EXPECT_TRUE(device.IsInSetupMode());
        EXPECT_TRUE(device.GetStateText(&text, true));
        EXPECT_EQ(text, "blink 7");
        EXPECT_EQ(device.GetCycleCounter(false), 50);
        EXPECT_EQ(device.GetCycleCounter(true), 5);
        EXPECT_DOUBLE_EQ(device.GetForceFactor(), 2.5);
        EXPECT_TRUE(device.IsCalibrationStep(true));
        // The row sets no hook for sync steps, and an unset hook means no.
        EXPECT_FALSE(device.IsSyncStep(true));
    }
    EXPECT_FALSE(device.HasFeature(kFeatureRelayCount));
    // The common features remain without a row; what the row added is gone.
    EXPECT_TRUE(device.HasFeature(kFeatureInformation));
    EXPECT_FALSE(device.IsInSetupMode());
    EXPECT_FALSE(device.GetStateText(&text, true));
    EXPECT_EQ(text, "");
    // Defaults for a kind without a row: -1 for the second counter, 1.0 as the force factor, false
    // for the steps.
    EXPECT_EQ(device.GetCycleCounter(true), -1);
    EXPECT_DOUBLE_EQ(device.GetForceFactor(), 1.0);
    EXPECT_FALSE(device.IsCalibrationStep(true));
}

TEST(DeviceHooks, CalibrationSyncAndCounterSteps) {
    CHardware zem;
    zem.DeviceType = kDeviceZem7102;
    ZemTaskOf(zem)->CycleCounter = 41;
    EXPECT_EQ(zem.GetCycleCounter(false), 41);
    // -1 says that this kind has no second counter, as opposed to a counter standing at 0.
    EXPECT_EQ(zem.GetCycleCounter(true), -1);
    ZemTaskOf(zem)->StatusKind = 2;
    zem.StartCalibration(true);
    // Starting moves the task to state 20 and clears StatusKind; ending returns it to state 0.
    EXPECT_EQ(zem.TaskState, 20);
    EXPECT_TRUE(zem.CalibrationMode());
    EXPECT_EQ(ZemTaskOf(zem)->StatusKind, 0);
    zem.TaskState = 21;
    EXPECT_TRUE(zem.IsCalibrationStep(false));
    zem.StartCalibration(false);
    EXPECT_EQ(zem.TaskState, 0);
    EXPECT_FALSE(zem.CalibrationMode());
    zem.RequestSync(true);  // ZEM7200 only
    EXPECT_EQ(zem.TaskState, 0);

    CHardware cal;
    cal.DeviceType = kDeviceZem7200;
    cal.CalData()->Info.SetTotalCycles(1200);
    cal.CalData()->Info.SetCyclesLeft(300);
    EXPECT_EQ(cal.GetCycleCounter(false), 1200);
    EXPECT_EQ(cal.GetCycleCounter(true), 300);
    cal.TaskState = 10;
    EXPECT_TRUE(cal.IsCalibrationStep(false));
    // State 10 passes as a step of both procedures when asked with false. Which one runs is
    // decided by the Advance call that follows.
    EXPECT_TRUE(cal.IsSyncStep(false));
    cal.AdvanceSync(true);
    // Sync goes from 10 to 90, counts as finished in 93 and is left through 99.
    EXPECT_EQ(cal.TaskState, 90);
    cal.TaskState = 93;
    EXPECT_TRUE(cal.IsSyncStep(true));
    cal.AdvanceSync(false);
    EXPECT_EQ(cal.TaskState, 99);
    cal.TaskState = 10;
    cal.AdvanceCalibration(true);
    // Calibration leaves the same state 10 for 30, counts as finished in 33 and goes on to 34.
    EXPECT_EQ(cal.TaskState, 30);
    cal.TaskState = 33;
    EXPECT_TRUE(cal.IsCalibrationStep(true));
    cal.AdvanceCalibration(false);
    EXPECT_EQ(cal.TaskState, 34);
    cal.DeviceMode = 3;  // measuring: no sync
    cal.RequestSync(true);
    EXPECT_EQ(cal.TaskState, 34);
    cal.DeviceMode = 2;
    cal.RequestSync(false);
    // With DeviceMode 2 the request is accepted and ends the sync at 99; in mode 3 just before,
    // the state stayed at 34.
    EXPECT_EQ(cal.TaskState, 99);

    CHardware none;
    // A device with no kind set gives 0 for the second counter, where a TORVA gives -1.
    EXPECT_EQ(none.GetCycleCounter(true), 0);
    none.DeviceType = kDeviceTorva;
    EXPECT_EQ(none.GetCycleCounter(false), 0);
    EXPECT_EQ(none.GetCycleCounter(true), -1);
}

TEST_F(DispatchTest, ForceFactorByKind) {
    CDataObject* lsaRow = Row(kDeviceLsa);
    lsaRow->GetRecord()->SetValue("ForceFactor", vexo::Variant(2.5), false);
    CHardware* lsa = Make(lsaRow, 2);
    ASSERT_NE(lsa, nullptr);
    // Changed after Make, so the 4.0 below shows that ApplyForceFactor reads the row again and
    // does not reuse the 2.5 from Init.
    lsaRow->GetRecord()->SetValue("ForceFactor", vexo::Variant(4.0), false);
    lsa->ApplyForceFactor();
    // The factor of the row scaled by one millionth: 4.0 becomes 4e-6.
    EXPECT_DOUBLE_EQ(lsa->FieldSet.UnitFactor, 4e-6);
    EXPECT_DOUBLE_EQ(lsa->GetForceFactor(), 4.0);

    CHardware cal;
    cal.DeviceType = kDeviceZem7200;
    CDataObject* cfmRow = Row(kDeviceExternalCfm);
    cfmRow->GetRecord()->SetValue("ForceFactor", vexo::Variant(0.75), false);
    CHardware* cfm = Make(cfmRow, 2);
    ASSERT_NE(cfm, nullptr);
    // An external CFM works through its partner, so without one the 0.75 in its row is ignored.
    EXPECT_DOUBLE_EQ(cfm->GetForceFactor(), 1.0);  // no partner
    cfm->Partner = &cal;
    cfm->TaskState = 3;  // only in state 4
    cfm->ApplyForceFactor();
    EXPECT_DOUBLE_EQ(cal.CalData()->Value143, 0.0);
    cfm->TaskState = 4;
    cfm->ApplyForceFactor();
    EXPECT_DOUBLE_EQ(cal.CalData()->Value143, 0.75);
    // Applying the factor also moves the task on from 4 to 10, so a second call would no longer
    // find state 4.
    EXPECT_EQ(cfm->TaskState, 10);
    EXPECT_DOUBLE_EQ(cfm->GetForceFactor(), 0.75);

    // TORVA in operation: the factor goes into the weight of its channel.
    CDataObject* torvaRow = Row(kDeviceTorva);
    torvaRow->GetRecord()->SetValue("ForceFactor", vexo::Variant(1.25), false);
    torvaRow->GetRecord()->SetIntValue("Channel", 10, false);
    CHardware* torva = Make(torvaRow, 2);
    ASSERT_NE(torva, nullptr);
    // The weight is written to this setup row, so the steps below need it to exist.
    ASSERT_NE(torva->GetTorvaSetup(), nullptr);
    torva->TaskState = 5;  // not yet in operation
    torva->ApplyForceFactor();
    // Before operation nothing is sent; the same call in state 8 writes the weight and sends
    // telegram 8.
    EXPECT_TRUE(Asked().empty());
    torva->TaskState = 8;
    torva->ApplyForceFactor();
    EXPECT_EQ(rowfield::Double(torva->GetTorvaSetup(), "PkfrcWeight2"), 1.25);
    EXPECT_DOUBLE_EQ(torva->GetForceFactor(), 1.25);
    EXPECT_EQ(Asked(), (std::vector<AskedTelegram>{{8, true}}));
    // The channel selects the field: 10 went to PkfrcWeight2, 1 goes to PkfrcWeight1. It is read
    // from the row at each call.
    torvaRow->GetRecord()->SetIntValue("Channel", 1, false);
    torva->ApplyForceFactor();
    EXPECT_EQ(rowfield::Double(torva->GetTorvaSetup(), "PkfrcWeight1"), 1.25);

    CHardware plain;
    plain.DeviceType = kDeviceUvo;
    EXPECT_DOUBLE_EQ(plain.GetForceFactor(), 1.0);
    plain.DeviceType = kDeviceTorva;  // state 8 without a setup row
    plain.TaskState = 8;
    // The state alone is not enough: without a setup row the call has to do nothing and leave the
    // factor at 1.0.
    plain.ApplyForceFactor();
    EXPECT_DOUBLE_EQ(plain.GetForceFactor(), 1.0);
}

// ---- device timer of the task tests ----

class HeartbeatTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        vexo::SetSystemClock(&clock_);
        // Has to be in place before a test opens its project or makes a device, because the links
        // take their host from the view.
        view_.linkHost = &heartbeat_;
    }
    void TearDown() override {
        // The heartbeat was started with the context, so it stops before the context goes. The
        // base class then takes clock_ out of use while it still exists.
        heartbeat_.Stop();
        context_.reset();
        DispatchTest::TearDown();
    }
    vexo::VirtualClock clock_;
    // Has to follow clock_, because members are initialised in the order of declaration and this
    // one is built from the clock.
    TaskHeartbeat heartbeat_{clock_};
};

TEST_F(HeartbeatTest, TicksEveryQuarterSecondWhenComTimeOutIsZero) {
    CDataObject* project = ProjectWithIds(Row(kDeviceZem7101)->GetID(), Row(kDeviceTorva)->GetID());
    // With 0 in the project the timer falls back to a period of 250 ms.
    project->GetRecord()->SetIntValue("ComTimeOut", 0, false);
    CSessionContext& context = Open(project);
    CHardware* first = context.GetFirstDevice();
    CHardware* second = context.GetSecondDevice();
    ASSERT_TRUE(first && second);
    heartbeat_.Start(&context);
    EXPECT_EQ(heartbeat_.timers.Period(TaskHeartbeat::kTimerId), 250u);

    first->TaskState = 10;  // the firmware hold sends nothing
    first->Waiting = true;
    second->TaskState = 8;
    second->Waiting = true;
    // A value that the tick replaces with 0, so the checks below show that it reached both
    // devices.
    first->LastReply = second->LastReply = -5;
    clock_.AdvanceMs(249);
    // One millisecond short of the period: Fire runs no tick and both devices keep their state.
    EXPECT_EQ(heartbeat_.Fire(), 0);
    EXPECT_TRUE(first->Waiting);
    clock_.AdvanceMs(1);
    EXPECT_EQ(heartbeat_.Fire(), 1);
    // The watchdog ran (a quiet tick ends both waits), then a timer step
    // each: the TORVA's operate step asks the status again.
    EXPECT_FALSE(first->Waiting);
    EXPECT_TRUE(second->Waiting);
    EXPECT_EQ(first->WaitTicks, 1);
    EXPECT_EQ(second->WaitTicks, 1);
    EXPECT_EQ(first->LastReply, 0);
    EXPECT_EQ(second->LastReply, 0);
    clock_.AdvanceMs(250);
    EXPECT_EQ(heartbeat_.Fire(), 1);
    EXPECT_EQ(heartbeat_.ticks, 2);
}

TEST_F(HeartbeatTest, TelegramOnSlotTwoRunsTheReceivedStepOfDeviceTwoOnly) {
    vexo::test::ZemSimulator sim(8);
    CDataObject* project =
        ProjectWithIds(Row(kDeviceZem7101)->GetID(), Row(kDeviceLsa, sim.PortName())->GetID());
    CSessionContext& context = Open(project);
    CHardware* first = context.GetFirstDevice();
    CHardware* second = context.GetSecondDevice();
    ASSERT_TRUE(first && second);
    second->GetLink()->SetExchangeFactory(&factory_);
    heartbeat_.Start(&context);
    ASSERT_TRUE(Connect(*second->GetLink()));
    second->GetLink()->SetAccepted(true);  // past the first reply

    // Both devices get the same command and the same marker, so a telegram delivered to the wrong
    // one would change first as well.
    first->LastCommand = second->LastCommand = 'A';
    first->LastReply = second->LastReply = -5;
    ASSERT_TRUE(sim.Send(vexo::test::ZemFrame('a', 'A', "0420000100050021001200")));
    // The frame arrives over the pseudo-terminal, so the messages are pumped until the exchange
    // has processed it.
    ASSERT_TRUE(heartbeat_.PumpUntil([&] { return !factory_.log.processed.empty(); }));
    EXPECT_EQ(factory_.log.processed, std::vector<int32_t>{'A'});
    // One service request in total, so the telegram was announced once and for one slot.
    EXPECT_EQ(heartbeat_.services, (std::vector<ServiceRequest>{{0, 1, 2}}));
    EXPECT_EQ(second->LastReply, 'A');
    EXPECT_EQ(second->ReplySeen, 1);
    // The marker is still there: the received step did not run for device one.
    EXPECT_EQ(first->LastReply, -5);
}

}  // namespace
}  // namespace zem::test

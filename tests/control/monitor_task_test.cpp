// The TORVA and RZ58 task machines on a real link over a pseudo-terminal,
// the monitor played by the simulator from its script, ticks from the
// heartbeat on the virtual clock, rows in a temp SQLite project.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/variant.h"
#include "tests/control/monitor_link_fixture.h"
#include "tests/support/control/quiet_line.h"
#include "tests/support/control/task_heartbeat.h"
#include "tests/support/monitor_simulator.h"
#include "zem/base/display_unit_settings.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::Cat;
using vexo::test::FrameCommand;
using vexo::test::MonitorKind;
using vexo::test::PutBe16;
using vexo::test::Rz58Frame;
using vexo::test::TorvaFrame;
using vexo::test::TorvaPrefix;

// ---- monitor answers, built from the frame layouts ----

Bytes TorvaStatus(int mode) {
    Bytes payload = Cat(TorvaPrefix(0, 0), Bytes(2, 0));
    PutBe16(payload, 13, mode);
    return TorvaFrame('%', "CFMIT", 4, "01", payload);
}
// The system response: "Unit" at 47, "TeachinSampleNumber" at 53.
Bytes TorvaSetup(int unit, int teachSamples) {
    Bytes payload = Cat(TorvaPrefix(0, 0), Bytes(76 - 13, 0));
    PutBe16(payload, 47, unit);
    PutBe16(payload, 53, teachSamples);
    return TorvaFrame('%', "CFMIT", 7, "01", payload);
}
// The status block: mode word of channel 1 first.
Bytes Rz58Status(char lead, int command, int mode) {
    Bytes block(774, 0);
    PutBe16(block, 0, mode);
    return Rz58Frame(lead, "RIDIZ", command, "01", 0, 0, block);
}
Bytes Rz58System(int unit) {
    Bytes block(103, 0);
    PutBe16(block, 34, unit);
    return Rz58Frame('%', "RIDIZ", 28, "01", 0, 0, block);
}
Bytes Rz58TeachIn() {
    Bytes payload(1363, 0);
    PutBe16(payload, 30, 300);
    return Rz58Frame('#', "RIDIZ", 24, "01", 0, 0, payload);
}

class MonitorTaskTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        view_.linkHost = &heartbeat_;
    }
    void TearDown() override {
        Stop();
        GetDisplayUnitSettings() = DisplayUnitSettings();
        ContextTest::TearDown();
    }
    void Stop() {
        line_ = QuietLine();
        heartbeat_.Stop();
        context_.reset();
        if (sim_) sim_->Stop();
        sim_.reset();
    }

    // The monitor as the station's only device, on a new pseudo-terminal,
    // its machine in state 0 and the monitor answering a start-up.
    void Start(int32_t kind, int comNumber = 7) {
        Stop();
        kind_ = kind;
        sim_ = std::make_unique<vexo::test::PtyMonitor>(Torva() ? MonitorKind::Torva : MonitorKind::Rz58,
                                                        comNumber);
        row_ = NewDevice(kind);
        CDataRecord* r = row_->GetRecord();
        r->SetText("Port", sim_->PortName().c_str(), false);
        r->SetIntValue("BaudRate", 9600, false);
        r->SetIntValue("ByteSize", 8, false);
        r->SetIntValue("Parity", 0, false);
        r->SetIntValue("StopBits", 0, false);
        r->SetText("MachineID", "1", false);
        r->SetIntValue("Channel", 1, false);
        r->SetValue("Enable", vexo::Variant::Bool(true), false);
        ASSERT_TRUE(row_->Save(false, true));
        project_ = ProjectWithIds(-1, row_->GetID());
        session_ = AddSession(project_, 0);
        Open(project_);
        device_ = context_->GetSecondDevice();
        ASSERT_NE(device_, nullptr);
        ASSERT_NE(device_->GetTorvaSetup(), nullptr);
        heartbeat_.Start(context_.get());
        device_->TaskState = 0;
        line_ = QuietLine(device_, sim_.get());
        if (Torva()) {
            sim_->Script(4, TorvaStatus(2));
            sim_->Script(5, TorvaFrame('%', "CFMIT", 5, "01", TorvaPrefix(0, 0)));
            sim_->Script(2, TorvaFrame('%', "CFMIT", 2, "01", TorvaPrefix(1, 1)));
            sim_->Script(7, TorvaSetup(0, 1));
        } else {
            // Mode 0 first: the write-status-2 step, whose answer reports 2.
            sim_->Script(4, Rz58Status('%', 4, 0));
            sim_->Script(5, Rz58Status('#', 5, 2));
            sim_->Script(2, Rz58Frame('%', "RIDIZ", 2, "01", 0, 0, {}));
            sim_->Script(28, Rz58System(0));
        }
    }
    bool Torva() const { return kind_ == kDeviceTorva; }
    int32_t Operate() const { return Torva() ? 8 : 9; }

    // One timer tick; then the serial events it draws, until a reply of the
    // monitor was processed (what the reply's own step asks is answered in
    // the next tick), or the line is quiet and nothing is posted (no reply
    // comes), however slow the machine.
    void Tick() {
        heartbeat_.Beat(timerClock_, [&] {
            const bool quiet = line_.Quiet();
            return device_->ReplySeen != 0 || (quiet && heartbeat_.dispatcher.Pending() == 0);
        });
    }
    // A tick on a line that no one simulator plays (a port search): until a
    // reply was processed or the settle time passed.
    void Tick(std::chrono::milliseconds settle) {
        heartbeat_.Beat(
            timerClock_, [&] { return device_->ReplySeen != 0; }, settle);
        for (int i = 0; i < 64 && heartbeat_.dispatcher.PumpOne(); ++i) {
        }
    }
    bool TickUntil(const std::function<bool()>& done, int limit = 40) {
        for (int i = 0; i < limit && !done(); ++i) Tick();
        return done();
    }
    // Runs the start-up into the operate state.
    void StartUp() {
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState >= 6; })) << device_->TaskState;
        if (!Torva()) sim_->Script(4, Rz58Status('%', 4, 2));
        // In operation, with a status answer taken.
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState == Operate() && device_->LastCommand == 4; }))
            << device_->TaskState;
    }
    bool PumpUntil(const std::function<bool()>& done) { return heartbeat_.PumpUntil(done); }
    // The host frames of a command written so far.
    std::vector<Bytes> Sent(int command) {
        std::vector<Bytes> frames;
        for (const Bytes& r : sim_->Requests())
            if (!r.empty() && r[0] == '#' && FrameCommand(r) == command) frames.push_back(r);
        return frames;
    }
    int32_t StoredChannel() {
        return std::stoi(
            file::One(path_, "SELECT Channel FROM DEVICES WHERE ID=" + std::to_string(row_->GetID())));
    }

    vexo::VirtualClock timerClock_;
    TaskHeartbeat heartbeat_{timerClock_};
    QuietLine line_;
    std::unique_ptr<vexo::test::PtyMonitor> sim_;
    int32_t kind_ = 0;
    CDataObject* row_ = nullptr;
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    CHardware* device_ = nullptr;
};

// ---- both families ----

TEST_F(MonitorTaskTest, StartUpRunsThroughTheStatesIntoOperationAndPolls) {
    const struct {
        int32_t kind;
        std::vector<int32_t> states;
        size_t statusWrites;
    } cases[] = {// State 1 passes in the tick of the connect, the line being open.
                 {kDeviceTorva, {0, 2, 3, 4, 5, 6, 7, 8}, 2},  // status 2: written 1, then 2
                 {kDeviceRz58, {0, 2, 3, 4, 6, 7, 8, 9}, 1}};  // status 0: written 2 only
    for (const auto& c : cases) {
        Start(c.kind);
        std::vector<int32_t> seen{device_->TaskState};
        for (int i = 0; i < 40 && device_->TaskState != Operate(); ++i) {
            // The RZ58 teaches in mode 2 once it is set up.
            if (!Torva() && device_->TaskState >= 6) sim_->Script(4, Rz58Status('%', 4, 2));
            Tick();
            if (device_->TaskState != seen.back()) seen.push_back(device_->TaskState);
        }
        EXPECT_EQ(seen, c.states) << c.kind;
        EXPECT_TRUE(device_->Identified);
        // The run status ends as 2; the transmission started once.
        ASSERT_EQ(Sent(5).size(), c.statusWrites) << c.kind;
        EXPECT_EQ(AsInt(row_, "Status"), 2);
        ASSERT_EQ(Sent(2).size(), 1u);
        const size_t before = Sent(4).size();
        for (int i = 0; i < 8; ++i) Tick();
        EXPECT_GT(Sent(4).size(), before) << c.kind;
        EXPECT_EQ(device_->TaskState, Operate());
    }
}

TEST_F(MonitorTaskTest, TeachCurveThenAStatusWithTheResultStartsMeasuring) {
    for (int32_t kind : {kDeviceTorva, kDeviceRz58}) {
        Start(kind);
        StartUp();
        context_->PortSearch = true;
        view_.Clear();
        ASSERT_TRUE(sim_->Send(Torva() ? vexo::test::TorvaTeachInFrame(1, 300) : Rz58TeachIn()));
        ASSERT_TRUE(PumpUntil([&] { return device_->TeachCurveCount == 1; })) << kind;
        EXPECT_EQ(device_->TeachInDone, 1);
        EXPECT_EQ(device_->Measuring, 0);
        // The result the telegram layer marks; a peak the full evaluation must see.
        DBChildren* curves = session_->GetChildListByName("CURVES");
        ASSERT_EQ(curves->GetCount(), 1);
        curves->GetItem(1)->GetRecord()->SetValue("MaxTORVAForce", vexo::Variant(42.0), false);
        device_->ResultReceived = 1;
        sim_->Script(4, Torva() ? TorvaStatus(1) : Rz58Status('%', 4, 1));
        ASSERT_TRUE(TickUntil([&] { return device_->Measuring == 1; }, 12)) << kind;
        EXPECT_EQ(device_->TaskState, Operate());
        EXPECT_EQ(context_->Selection().Measuring, 1);
        EXPECT_EQ(view_.Count("OnStopComPortSearch"), 1);
        // Update(1, 0, 0): the whole session evaluated and its statistics written.
        EXPECT_EQ(device_->GetCalculations()->GetEvaluatedCurveCount(), 1);
        EXPECT_DOUBLE_EQ(AsDouble(session_, "TORVAMaximum"), 42.0) << kind;
    }
}

TEST_F(MonitorTaskTest, ParameterModeIsFollowedInAndOutAgain) {
    for (int32_t kind : {kDeviceTorva, kDeviceRz58}) {
        Start(kind);
        StartUp();
        auto status = [&](int mode) { return Torva() ? TorvaStatus(mode) : Rz58Status('%', 4, mode); };
        sim_->Script(4, status(3));
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 33; }, 12)) << kind;
        EXPECT_FALSE(device_->Operating);
        // Still in parameter mode, then back: mode 1 goes on with the write of status 2.
        Tick();
        EXPECT_EQ(device_->TaskState, 33);
        sim_->Script(4, status(1));
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState != 33; }, 6)) << kind;
        EXPECT_EQ(device_->TaskState, Torva() ? 5 : 6) << kind;
    }
}

TEST_F(MonitorTaskTest, TeachCurvesMoreThanTenAheadOfTheActivePartnerRestart) {
    for (int32_t ahead : {10, 11}) {
        Start(kDeviceTorva);
        StartUp();
        CHardware partner;
        partner.TaskState = 4;
        device_->Partner = &partner;
        device_->CurveCount = ahead - 1;  // the telegram counts the curve
        view_.Clear();
        ASSERT_TRUE(sim_->Send(vexo::test::TorvaTeachInFrame(1, 300)));
        ASSERT_TRUE(PumpUntil([&] { return device_->CurveCount == ahead || device_->TaskState != 8; }));
        ASSERT_TRUE(PumpUntil([&] { return device_->TeachInDone != 0 || device_->TaskState != 8; }));
        EXPECT_EQ(view_.Count("ShowMessage 10020"), ahead > 10 ? 1 : 0) << ahead;
        EXPECT_EQ(device_->TaskState, ahead > 10 ? 5 : 8) << ahead;
        device_->Partner = nullptr;
    }
}

// ---- TORVA ----

TEST_F(MonitorTaskTest, TorvaUnitIsWrittenToTheUnitSystemAndReadBackBeforeOperation) {
    const struct {
        bool metric;
        int reported, written;
    } cases[] = {{false, 1, 2}, {true, 1, 0}, {true, 2, 0}};
    for (const auto& c : cases) {
        GetDisplayUnitSettings().metric = c.metric;
        Start(kDeviceTorva);
        sim_->Script(7, TorvaSetup(c.reported, 1));
        ASSERT_TRUE(TickUntil([&] { return !Sent(8).empty(); })) << c.reported;
        EXPECT_EQ(device_->TaskState, 7);
        const Bytes write = Sent(8)[0];
        ASSERT_EQ(write.size(), 97u);
        EXPECT_EQ(Bytes(write.begin() + 19 + 47, write.begin() + 19 + 49),
                  (Bytes{0, static_cast<uint8_t>(c.written)}));
        // The re-read still reports the old value: written again, no operation.
        ASSERT_TRUE(PumpUntil([&] { return Sent(8).size() >= 2; }));
        EXPECT_EQ(device_->TaskState, 7) << c.reported;
        sim_->Script(7, TorvaSetup(c.written, 1));
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 8; }, 6)) << c.reported;
    }
}

TEST_F(MonitorTaskTest, SilentTorvaInOperationRestartsOnTheSeventhQuietTick) {
    Start(kDeviceTorva);
    StartUp();
    sim_->Script(4, {});
    Tick();  // takes the last reply
    for (int quiet = 1; quiet <= 6; ++quiet) {
        Tick();
        EXPECT_EQ(device_->TaskState, 8) << quiet;
    }
    const size_t asked = sim_->Requests().size();
    Tick();
    EXPECT_NE(device_->TaskState, 8);
    // The restart's first frame writes the run status 2 again.
    ASSERT_TRUE(sim_->WaitForRequests(asked + 1));
    const Bytes write = sim_->Requests()[asked];
    EXPECT_EQ(FrameCommand(write), 5);
    EXPECT_EQ(Bytes(write.begin() + 32, write.begin() + 34), (Bytes{0, 2}));
}

TEST_F(MonitorTaskTest, PartnerRestartSwitchesTheChannelWhichStaysInTheRowAfterTheNextCurve) {
    Start(kDeviceTorva);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 5; }));
    device_->PartnerRestartPending = true;
    // The monitor answers on the channel it is asked for.
    StartUp();
    const Bytes start = Sent(2).back();
    EXPECT_EQ(Bytes(start.begin() + 19, start.begin() + 21), vexo::test::ToBytes("10"));
    EXPECT_EQ(StoredChannel(), 1);
    ASSERT_TRUE(sim_->Send(vexo::test::TorvaTeachInFrame(2, 300)));
    ASSERT_TRUE(PumpUntil([&] { return device_->TeachCurveCount == 1; }));
    EXPECT_FALSE(device_->PartnerRestartPending);
    EXPECT_EQ(StoredChannel(), 10);

    // The next switch goes back to channel 1.
    device_->PartnerRestartPending = true;
    device_->Restart(false);
    ASSERT_TRUE(TickUntil([&] { return Sent(2).size() == 2; }));
    const Bytes again = Sent(2)[1];
    EXPECT_EQ(Bytes(again.begin() + 19, again.begin() + 21), vexo::test::ToBytes("01"));
}

TEST_F(MonitorTaskTest, PortSearchPassesAMonitorOfTheOtherKindAndStoresThePortFound) {
    // COM7 holds an RZ58, whose talker answer a TORVA does not take; the TORVA is on COM8.
    vexo::test::PtyMonitor other(MonitorKind::Rz58, 7);
    Start(kDeviceTorva, 8);
    row_->GetRecord()->SetText("Port", "COM7", false);
    ASSERT_TRUE(row_->Save(false, true));
    std::unique_ptr<CComPortList> ports = FreePortList(3);
    ASSERT_EQ(ports->GetPresentCount(), 2);
    heartbeat_.ports = ports.get();
    context_->PortSearch = true;
    const std::string query = "SELECT Port FROM DEVICES WHERE ID=" + std::to_string(row_->GetID());
    for (int i = 0; i < 200 && !device_->Identified; ++i) {
        Tick(std::chrono::milliseconds(10));
        if (!device_->Identified) EXPECT_EQ(file::One(path_, query), "COM7");
    }
    ASSERT_TRUE(device_->Identified);
    EXPECT_FALSE(device_->NotFound);
    EXPECT_EQ(file::One(path_, query), "COM8");
    // The other monitor saw handshakes only; the TORVA was asked its status.
    for (const Bytes& r : other.Requests()) EXPECT_EQ(r[0], '<');
    EXPECT_FALSE(Sent(4).empty());
    other.Stop();
    heartbeat_.ports = nullptr;
}

// ---- RZ58 ----

TEST_F(MonitorTaskTest, Rz58ProbePassesAfterOneStepWithoutAnAnswer) {
    Start(kDeviceRz58);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 3; }));
    Tick();
    ASSERT_EQ(Sent(0).size(), 1u);
    EXPECT_FALSE(device_->Identified);
    Tick();
    EXPECT_TRUE(device_->Identified);
    EXPECT_EQ(device_->TaskState, 4);
    EXPECT_EQ(Sent(0).size(), 1u);
}

TEST_F(MonitorTaskTest, Rz58InOperationIsAskedAtMostEveryFourthTick) {
    Start(kDeviceRz58);
    StartUp();
    const size_t before = Sent(4).size();
    for (int i = 0; i < 40; ++i) Tick();
    const size_t asked = Sent(4).size() - before;
    EXPECT_LE(asked, 10u);
    EXPECT_GE(asked, 5u);
    EXPECT_EQ(device_->TaskState, 9);
}

TEST_F(MonitorTaskTest, Rz58MeasuringBeforeAnyTeachCurveRestarts) {
    Start(kDeviceRz58);
    StartUp();
    EXPECT_EQ(device_->TeachCurveCount, 0);
    const size_t writes = Sent(5).size();
    sim_->Script(4, Rz58Status('%', 4, 1));
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState != 9; }, 12));
    EXPECT_EQ(device_->TaskState, 5);
    EXPECT_EQ(device_->Measuring, 0);
    EXPECT_EQ(context_->Selection().Measuring, 0);
    // Back in the write-status-1 step.
    ASSERT_TRUE(PumpUntil([&] { return Sent(5).size() > writes; }));
    const Bytes write = Sent(5).back();
    EXPECT_EQ(Bytes(write.begin() + 32, write.begin() + 34), (Bytes{0, 1}));
}

}  // namespace
}  // namespace zem::test

// The QMV analyser as device 2 of a project in a temp SQLite file, its task
// machine driven by the device timer and by the stand-in press program in a
// second process, through the real Nexolink module.
#include <gtest/gtest.h>

#include "tests/comm/press_fixture.h"
#include "tests/control/context_fixture.h"
#include "tests/support/control/task_heartbeat.h"
#include "zem/stats/calculations.h"

namespace zem::test {
namespace {

// The view's handlers of the press program's control events: an answer or
// the end of the receiver becomes the device's event code, then the device
// is serviced; a call is answered unless the device is identified; a data
// block goes to the link and, when taken, the device is serviced.
class PressProgramHeartbeat final : public TaskHeartbeat {
public:
    using TaskHeartbeat::TaskHeartbeat;
    void RegisterRemoteLink(CDeviceLink* link) override { remoteLink = link; }
    void RegisterRemoteDevice(ILinkDevice* device) override { remote = dynamic_cast<CHardware*>(device); }
    void OnReceiverReply() override { Event(10001); }
    void OnReceiverDestroyed() override { Event(10002); }
    void OnReceiveCall() override {
        if (remote && !remote->Identified) remote->SendCommand(1);
    }
    void OnReceiveData(const uint8_t* data, size_t size) override {
        if (!remote || !remoteLink || !remoteLink->ReceiveRemoteCurve(data, size)) return;
        ServiceDevices(0, 1, Mask());
        // What the record's step left, before a later event changes it.
        afterRecord.push_back({remote->CurveCount, remote->GetCalculations()->GetEvaluatedCurveCount()});
    }

    struct AfterRecord {
        int32_t curves, evaluated;
        bool operator==(const AfterRecord&) const = default;
    };
    std::vector<AfterRecord> afterRecord;
    CDeviceLink* remoteLink = nullptr;
    CHardware* remote = nullptr;

private:
    int32_t Mask() const { return remote && remote->Slot == 1 ? 1 : 2; }
    void Event(int32_t code) {
        if (!remote) return;
        remote->LastCommand = code;
        ServiceDevices(0, 1, Mask());
    }
};

// The stand-in's log, for the message of a failed wait.
std::string LogText(const PressProgramFolder& folder) {
    std::string text;
    for (const std::string& line : folder.Log()) text += line + "\n";
    return text;
}

class QmvTaskTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(module_.registered());
        view_.linkHost = &heartbeat_;
    }
    void TearDown() override {
        heartbeat_.Stop();
        context_.reset();  // the link ends the press program
        ContextTest::TearDown();
    }
    void Station() {
        CDataObject* row = NewDevice(kDeviceQmv);
        row->GetRecord()->SetText("RemoteAppName", "vekStationRemoteProcess", false);
        row->GetRecord()->SetValue("Enable", vexo::Variant::Bool(true), false);
        ASSERT_TRUE(row->Save(false, true));
        project_ = ProjectWithIds(-1, row->GetID());
        session_ = AddSession(project_, 0);
        Open(project_);
        ASSERT_NE(context_->GetSecondDevice(), nullptr);
        ASSERT_NE(D2().GetLink(), nullptr);
        heartbeat_.Start(context_.get());
        D2().TaskState = 0;
    }
    CHardware& D2() { return *context_->GetSecondDevice(); }
    void Tick() {
        clock_.AdvanceMs(250);
        heartbeat_.Fire();
    }
    bool PumpUntil(const std::function<bool()>& done) {
        return heartbeat_.PumpUntil(done, std::chrono::seconds(20));
    }
    // Ticks until the press program answered: state 2.
    bool Answered() {
        Tick();
        if (D2().TaskState != 1) return false;
        return PumpUntil([&] { return D2().TaskState == 2; });
    }

    StandInProgramName name_;
    RegisteredModule module_;
    vexo::VirtualClock clock_;
    PressProgramHeartbeat heartbeat_{clock_};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

TEST_F(QmvTaskTest, AnswerRecordAndEndOfThePressProgram) {
    PressProgramFolder folder({"record 1 0 4567", "quit"});
    Station();
    ASSERT_TRUE(Answered()) << LogText(folder);
    EXPECT_TRUE(D2().Identified);
    EXPECT_TRUE(D2().Operating);
    EXPECT_EQ(view_.Count("ShowMessage 10131"), 1);

    // The station measures: the record's curve is evaluated.
    context_->Selection().Measuring = 1;
    D2().RecalculateSession();
    CCalculations* calculations = D2().GetCalculations();
    ASSERT_EQ(calculations->GetEvaluatedCurveCount(), 0);
    D2().StartStopRelay(true);  // the start record runs the stand-in's script
    ASSERT_TRUE(PumpUntil([&] { return !heartbeat_.afterRecord.empty(); })) << LogText(folder);
    EXPECT_EQ(heartbeat_.afterRecord, (std::vector<PressProgramHeartbeat::AfterRecord>{{1, 1}}));
    EXPECT_EQ(session_->GetChildListByName("CURVES")->GetCount(), 1);

    // The stand-in quits: its receiver is gone, the task begins again.
    ASSERT_TRUE(PumpUntil([&] { return D2().TaskState == 0; })) << LogText(folder);
    EXPECT_FALSE(D2().Identified);
    EXPECT_FALSE(D2().Operating);
    EXPECT_EQ(D2().CurveCount, 0);
    // The next answer (a new press program) shows no second prompt.
    ASSERT_TRUE(Answered()) << LogText(folder);
    EXPECT_EQ(view_.Count("ShowMessage 10131"), 1);
    const std::vector<std::string> log = folder.Log();
    EXPECT_GE(Count(log, "argv"), 2);
}

TEST_F(QmvTaskTest, ACrimpWhileNotMeasuringIsStoredButNotEvaluated) {
    PressProgramFolder folder({"record 1 0 1250"});
    Station();
    ASSERT_TRUE(Answered());
    D2().RecalculateSession();
    D2().StartStopRelay(true);
    ASSERT_TRUE(PumpUntil([&] { return !heartbeat_.afterRecord.empty(); })) << LogText(folder);
    EXPECT_EQ(heartbeat_.afterRecord, (std::vector<PressProgramHeartbeat::AfterRecord>{{1, 0}}));
    EXPECT_EQ(session_->GetChildListByName("CURVES")->GetCount(), 1);
    EXPECT_EQ(D2().TaskState, 2);
}

TEST_F(QmvTaskTest, APressProgramThatNeverAnswersRestartsOnTheThirdQuietTick) {
    vexo::test::TempDir empty;  // no press program to start
    vexo::OverrideProgramFolder(empty.path());
    Station();
    Tick();
    ASSERT_EQ(D2().TaskState, 1);
    Tick();  // the call: waiting
    ASSERT_TRUE(D2().Waiting);
    Tick();
    Tick();
    EXPECT_EQ(D2().TaskState, 1);
    EXPECT_FALSE(D2().TimedOut);
    Tick();
    EXPECT_EQ(D2().TaskState, 0);
    EXPECT_FALSE(D2().Identified);
    EXPECT_EQ(view_.Count("ShowMessage 10131"), 0);
    vexo::OverrideProgramFolder("");
}

}  // namespace
}  // namespace zem::test

// The CFM-Vela task machine on a real link over a pseudo-terminal, the
// monitor played by the CFM-Vela simulator.
#include "zem/devices/control/cfmvela/cfmvela_task.h"

#include <gtest/gtest.h>

#include "tests/control/monitor_task_fixture.h"
#include "tests/support/cfmvela_simulator.h"
#include "zem/stats/calculations.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::CfmStatusPayload;
using vexo::test::CfmVelaFrame;

class CfmVelaTaskTest : public MonitorTaskFixture {
protected:
    void SetUp() override {
        MonitorTaskFixture::SetUp();
        sim_.SetMode(2);
        // Calibration load 10000 (the session's force unit 1.0), load unit kN.
        sim_.SetParameter(159, {0x10, 0x27});
        sim_.SetParameter(161, {1});
        Start(kDeviceCfmVela, sim_, "1");
    }
    void TearDown() override {
        MonitorTaskFixture::TearDown();
        sim_.Stop();
    }
    // The requests as the monitor saw them: the command, and for a status
    // write the status, for a parameter request the parameter's id.
    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const Bytes& r : sim_.Requests()) {
            std::string s = std::to_string(r[1]);
            if (r[1] == 17 || r[1] == 32 || r[1] == 33) s += ":" + std::to_string(r[5]);
            out.push_back(s);
        }
        return out;
    }
    size_t StatusPolls() {
        size_t n = 0;
        for (const auto& r : Requests()) n += r == "16";
        return n;
    }
    void Operate() {
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 8; })) << device_->TaskState;
        // The first poll of the operate state answered.
        ASSERT_TRUE(TickUntil([&] { return StatusPolls() >= 3 && !device_->Waiting; }));
    }
    // A status telegram the monitor sends of its own accord, up to its step.
    void DeliverStatus(uint8_t mode) {
        const size_t steps = heartbeat_.services.size();
        ASSERT_TRUE(sim_.Send(CfmVelaFrame(144, CfmStatusPayload(mode, 0, 0))));
        ASSERT_TRUE(PumpUntil([&] { return heartbeat_.services.size() > steps; }));
    }

    vexo::test::CfmVelaSimulator sim_{41};
};

TEST_F(CfmVelaTaskTest, StartUpWritesStatusThreeReadsAgainWritesTwoChecksUnitsAndPolls) {
    Operate();
    // The network is taken at once: state 1 passes in the connect's step.
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 2, 3, 4, 3, 5, 301, 302, 8}));
    EXPECT_TRUE(device_->Identified);
    EXPECT_TRUE(device_->Operating);
    EXPECT_TRUE(CfmVelaTaskOf(*device_)->FetchEnabled);
    EXPECT_DOUBLE_EQ(CfmVelaTaskOf(*device_)->CalibrationLoad, 10000.0);
    for (int i = 0; i < 4; ++i) Tick();
    const auto r = Requests();
    ASSERT_GE(r.size(), 10u);
    // 241 and 242 ask for the calibration load (159) and the load unit (161).
    EXPECT_EQ((std::vector<std::string>(r.begin(), r.begin() + 6)),
              (std::vector<std::string>{"16", "17:3", "16", "17:2", "32:159", "32:161"}));
    for (size_t i = 6; i < r.size(); ++i) EXPECT_EQ(r[i], "16") << i;
    // One poll per tick.
    EXPECT_GE(r.size() - 6, 4u);
    EXPECT_LE(r.size() - 6, 6u);
    EXPECT_EQ(device_->TaskState, 8);
}

TEST_F(CfmVelaTaskTest, StatusReplyWhileNotWaitingAsksAgainInTheSameStepOnly) {
    Operate();
    const size_t polls = StatusPolls();
    DeliverStatus(2);
    // Asked at once, without a tick.
    ASSERT_TRUE(PumpUntil([&] { return StatusPolls() == polls + 1; }));
    // Its answer ends the wait and asks nothing more until the timer.
    ASSERT_TRUE(PumpUntil([&] { return !device_->Waiting; }));
    heartbeat_.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(StatusPolls(), polls + 1);
    Tick();
    EXPECT_EQ(StatusPolls(), polls + 2);
}

TEST_F(CfmVelaTaskTest, MeasuringModeBeforeAnyTeachCurveRestarts) {
    Operate();
    const int32_t sessions = StoredSessions(project_);
    const size_t seen = states_.size();
    sim_.SetMode(3);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState != 8; }, 4));
    // Back to writing status 2: the monitor teaches again.
    ASSERT_GT(states_.size(), seen);
    EXPECT_EQ(states_[seen], 5);
    ASSERT_TRUE(PumpUntil([&] { return Requests().back() == "17:2" || device_->TaskState != 5; }));
    EXPECT_EQ(device_->Measuring, 0);
    // The empty session is used again.
    EXPECT_EQ(StoredSessions(project_), sessions);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 8; }));
}

TEST_F(CfmVelaTaskTest, TeachCurveThenMeasuringModeStartsMeasuringWithAFullEvaluation) {
    Operate();
    context_->PortSearch = true;
    view_.Clear();
    // A teach data set: the status poll fetches it into the first row.
    sim_.AddTeachSet(1, 10, 300);
    ASSERT_TRUE(TickUntil([&] { return device_->TeachInDone == 1; }, 4));
    DBChildren* curves = session_->GetChildListByName("CURVES");
    ASSERT_EQ(curves->GetCount(), 1);
    EXPECT_EQ(device_->TaskState, 8);
    EXPECT_EQ(device_->Measuring, 0);
    // The monitor's teach counts as a full data set reports them.
    CfmVelaTaskOf(*device_)->TeachCurvesTaken = CfmVelaTaskOf(*device_)->TeachCurvesRequired = 3;
    device_->ResultReceived = 1;
    sim_.SetMode(3);
    ASSERT_TRUE(TickUntil([&] { return device_->Measuring == 1; }, 4));
    EXPECT_EQ(device_->TaskState, 8);
    // Update(1, 0, 0): the whole session evaluated and its statistics written.
    EXPECT_EQ(device_->GetCalculations()->GetEvaluatedCurveCount(), 1);
    EXPECT_DOUBLE_EQ(AsDouble(curves->GetItem(1), "MaxTORVAForce"), 300.0);
    EXPECT_DOUBLE_EQ(AsDouble(session_, "TORVAMaximum"), 300.0);
    EXPECT_EQ(context_->Selection().Measuring, 1);
    EXPECT_EQ(view_.Count("OnStopComPortSearch"), 1);
    // Back in mode 2 while measuring: a restart.
    sim_.SetMode(2);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState != 8; }, 4));
    EXPECT_EQ(device_->Measuring, 0);
    EXPECT_EQ(context_->Selection().Measuring, 0);
}

TEST_F(CfmVelaTaskTest, ParameterModeIsFollowedInAndOut) {
    Operate();
    sim_.SetMode(8);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 33; }, 4));
    EXPECT_FALSE(device_->Operating);
    Tick();
    EXPECT_EQ(device_->TaskState, 33);
    // Out of it in mode 2: status 3 is written again.
    sim_.SetMode(2);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState != 33; }, 4));
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 8; }));
    Tick();
    EXPECT_EQ(Requests().back(), "16");
}

TEST_F(CfmVelaTaskTest, ForceFactorInOperationIsKeptAndSent) {
    device_->GetDeviceRow()->GetRecord()->SetValue("ForceFactor", vexo::Variant(1.25), false);
    device_->TaskState = 5;  // not yet in operation: nothing
    device_->ApplyForceFactor();
    EXPECT_DOUBLE_EQ(device_->GetForceFactor(), 1.0);
    device_->TaskState = 0;
    Operate();
    const size_t before = sim_.Requests().size();
    device_->ApplyForceFactor();
    EXPECT_DOUBLE_EQ(device_->GetForceFactor(), 1.25);
    // 225 writes parameter 159.
    ASSERT_TRUE(sim_.WaitForRequests(before + 1));
    EXPECT_EQ(Requests()[before], "33:159");
}

TEST_F(CfmVelaTaskTest, SilentMonitorInOperationRestartsAfterTheWatchdogLimit) {
    Operate();
    sim_.Stop();
    int ticks = 0;
    while (device_->TaskState == 8 && ticks < 20) {
        QuietTick();
        ++ticks;
    }
    // Eleven quiet ticks with a request out, then the restart.
    EXPECT_EQ(device_->TaskState, 5);
    EXPECT_GE(ticks, 11);
    EXPECT_LE(ticks, 13);
}

}  // namespace
}  // namespace zem::test

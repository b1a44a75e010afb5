// The UVO task machine on a real link over a pseudo-terminal, the monitor
// played by the UVO simulator, a ZEM analyser as device 1 whose relay the
// teach-in pauses; the machine's waits on the recording virtual clock.
#include "zem/devices/control/uvo/uvo_task.h"

#include <gtest/gtest.h>

#include "tests/control/monitor_task_fixture.h"
#include "tests/support/uvo_simulator.h"

namespace zem::test {
namespace {

using vexo::test::Bytes;
using vexo::test::UvoFrame;

constexpr uint8_t kAddress = 21;  // "MachineID" 1

class UvoTaskTest : public MonitorTaskFixture {
protected:
    void SetUp() override {
        MonitorTaskFixture::SetUp();
        Start(kDeviceUvo, sim_, "1", true);
    }
    // The monitor answers no more work-mode requests; what is on the way arrives.
    void Hush() {
        sim_.Script(238, {});
        heartbeat_.PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    }
    // From identify on, the first work-mode answer given: through state 21.
    void FirstAnswerGoesThroughMainMode(uint8_t mode) {
        sim_.ScriptOnce(238, {UvoFrame(kAddress, mode, {})});
        sim_.Script(238, {UvoFrame(kAddress, 221, {})});
        TeachIn();
        // State 21 runs in the step of the answer: its 100 ms wait and its 234.
        EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 20, 3, 2, 4}));
        EXPECT_EQ(Sent(234), 1);
        EXPECT_EQ(pauses_.sleeps, (std::vector<uint64_t>{100, 300, 500, 100, 100, 100, 100, 100}));
    }
    void TearDown() override {
        MonitorTaskFixture::TearDown();
        sim_.Stop();
    }
    // Requests of the command the monitor got so far.
    int Sent(uint8_t command) {
        int n = 0;
        for (const Bytes& r : sim_.Requests()) n += r.size() >= 2 && r[1] == command;
        return n;
    }
    void TeachIn() {
        ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 4; })) << device_->TaskState;
    }
    // A telegram the monitor sends of its own accord, up to its received step.
    void Deliver(uint8_t command, size_t length = 0) {
        const size_t steps = heartbeat_.services.size();
        ASSERT_TRUE(sim_.Send(UvoFrame(kAddress, command, Bytes(length, 7))));
        ASSERT_TRUE(PumpUntil([&] { return heartbeat_.services.size() > steps; })) << int(command);
    }
    // Waits until the monitor got the requests of the command.
    bool Got(uint8_t command, int count) {
        return PumpUntil([&] { return Sent(command) >= count; });
    }

    vexo::test::UvoSimulator sim_{43, kAddress};
};

TEST_F(UvoTaskTest, MainModeFirstGoesStraightToTheSetupAndIntoTeachMode) {
    TeachIn();
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2, 20, 3, 2, 4}));
    ASSERT_TRUE(Got(233, 3));
    EXPECT_EQ(Sent(234), 0);
    EXPECT_EQ(Sent(233), 3);
    EXPECT_TRUE(UvoTaskOf(*device_)->ModeSet);
    EXPECT_TRUE(device_->Operating);
    // The setup read waits 300 ms and 500 ms, each 233 follows 100 ms, and
    // the two 212 of the teach mode 100 ms each.
    EXPECT_EQ(pauses_.sleeps, (std::vector<uint64_t>{300, 500, 100, 100, 100, 100, 100}));
    EXPECT_TRUE(Got(212, 2));
}

TEST_F(UvoTaskTest, MeasureModeFirstSetsTheMainModeFirst) { FirstAnswerGoesThroughMainMode(219); }
TEST_F(UvoTaskTest, TeachModeNotSetByTheHostSetsTheMainModeFirst) { FirstAnswerGoesThroughMainMode(221); }
TEST_F(UvoTaskTest, SetupModeFirstSetsTheMainModeFirst) { FirstAnswerGoesThroughMainMode(220); }

TEST_F(UvoTaskTest, ReferenceCurvesAreAcknowledgedAndPauseThePartnersRelayUntilTheEleventhTeachReply) {
    TeachIn();
    Hush();
    SessionSelection& sel = context_->Selection();
    sel.RelayOn = 1;
    int acks = Sent(239);
    int starts = Sent(212);
    int curves = 0;
    for (uint8_t command : {195, 197, 198}) {
        Deliver(command, command == 195 ? 550 : 300);
        ++curves;
        acks += 2;
        ++starts;
        ASSERT_TRUE(Got(239, acks)) << int(command);
        ASSERT_TRUE(Got(212, starts)) << int(command);
        EXPECT_EQ(Sent(239), acks) << int(command);
        EXPECT_EQ(device_->TeachCurveCount, curves);
        // Paused at the first curve only.
        EXPECT_TRUE(UvoTaskOf(*device_)->PartnerRelayPaused);
        EXPECT_TRUE(PumpUntil([&] { return RelayWrites() >= 1; }));
        EXPECT_EQ(RelayWrites(), 1) << int(command);
        EXPECT_EQ(sel.RelayOn, 0);
    }
    // "ComTimeOut" 250: 2500 / 250 = 10 replies still paused, the 11th resumes.
    EXPECT_EQ(context_->PollPeriodMs, 250);
    for (int reply = 1; reply <= 10; ++reply) {
        Deliver(221);
        ASSERT_TRUE(UvoTaskOf(*device_)->PartnerRelayPaused) << reply;
    }
    Deliver(221);
    EXPECT_FALSE(UvoTaskOf(*device_)->PartnerRelayPaused);
    EXPECT_EQ(sel.RelayOn, 1);
    EXPECT_TRUE(PumpUntil([&] { return RelayWrites() == 2; }));
    EXPECT_EQ(device_->TaskState, 4);

    // An envelope curve pauses it again; measure mode resumes it at once.
    Deliver(201, 300);
    EXPECT_TRUE(UvoTaskOf(*device_)->PartnerRelayPaused);
    EXPECT_EQ(sel.RelayOn, 0);
    Deliver(219);
    EXPECT_EQ(device_->TaskState, 5);
    EXPECT_FALSE(UvoTaskOf(*device_)->PartnerRelayPaused);
    EXPECT_EQ(sel.RelayOn, 1);
    EXPECT_TRUE(PumpUntil([&] { return RelayWrites() == 4; }));
}

TEST_F(UvoTaskTest, ClearScreenThenFifteenTimeOutsRestartsIntoIdentify) {
    TeachIn();
    Hush();
    Deliver(192);
    EXPECT_TRUE(UvoTaskOf(*device_)->ClearSeen);
    ASSERT_TRUE(Got(239, 2));
    const int asked = Sent(148);
    // Each time-out but the last acknowledges again and waits.
    for (int i = 0; i < 200 && Sent(148) == asked; ++i) QuietTick();
    ASSERT_EQ(Sent(148), asked + 1);
    EXPECT_EQ(Sent(239), 2 + 14 * 2);
    EXPECT_NE(std::find(states_.begin(), states_.end(), 1), states_.end());
}

TEST_F(UvoTaskTest, MeasureModeRestartsIntoIdentifyAfterTwentyOneTimeOutsInARow) {
    TeachIn();
    Hush();
    Deliver(219);
    ASSERT_EQ(device_->TaskState, 5);
    heartbeat_.PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    const int starts = Sent(212);
    const int asked = Sent(148);
    for (int i = 0; i < 300 && Sent(148) == asked; ++i) QuietTick();
    ASSERT_EQ(Sent(148), asked + 1);
    // Twenty time-outs ask for the transmission again; the 21st restarts.
    EXPECT_EQ(Sent(212) - starts, 20);
}

TEST_F(UvoTaskTest, SwitchingOffSendsEndOfTransmissionThreeTimes) {
    TeachIn();
    pauses_.sleeps.clear();
    const int ends = Sent(19);
    device_->Deactivate();
    EXPECT_EQ(device_->TaskState, -1);
    EXPECT_EQ(pauses_.sleeps, (std::vector<uint64_t>{100, 100, 100}));
    EXPECT_TRUE(Got(19, ends + 3));
}

}  // namespace
}  // namespace zem::test

// The RCS page on the press controller: the SRA pulse that answers an RCS
// confirmation, the operator's switch, and the SRA/SRB lights.
#include <gtest/gtest.h>

#include "tests/vek/controller_fixture.h"
#include "vekstation/vek/RcsControlModel.h"

namespace vek {
namespace {

// Checks how a page reacts when the press confirms an RCS: it queues SRA on, lights its lamps, and
// queues SRA off 800 ms later. A message travels from the simulated press to a handler that posts
// to the main thread, where pumping the dispatcher updates the page; passes of the controller then
// send the queued commands. Timers run on the virtual clock, so delays are measured from the time
// Confirm returns and compared with the time logged for each command. An operator's checked box
// overrides this automatic pulse.
constexpr uint8_t kRcsConfirmed = 98;

class RcsControlTest : public ControllerTest {
protected:
    RcsControlTest() {
        rcs.Init(controller.get());
        rcs.EnableControl(true);
        // Init itself sends an SRA off. It has to be out and settled before the mark is set, or
        // the tests would count it as the end of a pulse.
        EXPECT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_RCS_SRA_OFF) == 1; }));
        EXPECT_TRUE(Settle());
        mark = press.Commands().size();
    }
    // Sends a confirmation and returns the clock time the page took it.
    uint64_t Confirm() {
        // Taken before the message is sent, so the wait below is for this message's
        // acknowledgement and not an earlier one.
        const size_t acks = press.Acks().size();
        press.SendMessage(kRcsConfirmed);
        EXPECT_TRUE(press.WaitForAcks(acks + 1));
        // An acknowledgement only shows that the message was received; the page changes when the
        // posted call is pumped, so pumping too early would find nothing to run.
        EXPECT_TRUE(ui.WaitForPending(std::chrono::seconds(5)));  // the handler always posts
        ui.Pump();
        EXPECT_EQ(rcs.ledRcsConfirmed.State(), 1);
        return clock.NowMs();
    }
    // Passes of the controller until the clock reaches `ms`.
    void RunTo(uint64_t ms) {
        EXPECT_TRUE(RunUntil([&] { return clock.NowMs() >= ms; }));
        // A pass that jumped beyond ms would shift the limits tested next, so the clock has to
        // land exactly on it.
        EXPECT_EQ(clock.NowMs(), ms);
    }
    std::vector<std::pair<uint8_t, uint64_t>> Sent() {
        std::vector<std::pair<uint8_t, uint64_t>> sent;
        for (const auto& c : Since()) sent.emplace_back(c.bytes[0], c.atMs);
        return sent;
    }

    TRcsControl rcs{ui, timers};
};

TEST_F(RcsControlTest, AConfirmationSwitchesSraOnAndOff800msLater) {
    EXPECT_FALSE(rcs.Checked());
    EXPECT_EQ(rcs.ledSRA.State(), 0);
    const uint64_t t = Confirm();
    EXPECT_EQ(rcs.ledSRA.State(), 1);
    EXPECT_EQ(rcs.LedRcsConfirmedPulse.Fill(), clYellow);
    // Just short of the 800 ms, the lamp must still be lit.
    RunTo(t + 790);
    EXPECT_EQ(rcs.ledRcsConfirmed.State(), 1);
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_RCS_SRA_OFF) == 1; }));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, VEK_CMD_RCS_SRA_ON);
    // The on command goes out within 10 ms of the confirmation, and the off command below gets the
    // same allowance: between t + 800 and t + 810.
    EXPECT_LE(sent[0].second, t + 10);
    EXPECT_EQ(sent[1].first, VEK_CMD_RCS_SRA_OFF);
    EXPECT_GE(sent[1].second, t + 800);
    EXPECT_LE(sent[1].second, t + 810);
    EXPECT_EQ(rcs.ledSRA.State(), 0);
    EXPECT_EQ(rcs.ledRcsConfirmed.State(), 0);
    EXPECT_EQ(rcs.LedRcsConfirmedPulse.State(), 0);
    // Both timers must stop after one run, or the pulse would end again and again.
    EXPECT_FALSE(timers.IsRunning(TRcsControl::kTimRcsConfirmed));
    EXPECT_FALSE(timers.IsRunning(TRcsControl::kTimRcsConfirmedPulse));

    // The press's own SRA and SRB reports.
    press.SendMessage(96);  // RCS_SRB_CLOSED
    ASSERT_TRUE(RunUntil([&] { return rcs.ledSRB.State() == 1; }, 0));
    press.SendMessage(99);  // SRA closed
    ASSERT_TRUE(RunUntil([&] { return rcs.ledSRA.State() == 1; }, 0));
    // 96 and 99 lit the SRB and SRA lamps; 97 and 100 together put both out again.
    press.SendMessage(97);
    press.SendMessage(100);
    ASSERT_TRUE(RunUntil([&] { return rcs.ledSRB.State() == 0 && rcs.ledSRA.State() == 0; }, 0));
}

TEST_F(RcsControlTest, ASecondConfirmationKeepsSraOnButNotThePulse) {
    const uint64_t t = Confirm();
    RunTo(t + 500);
    // Comes at t + 500, so SRA off is now due at t + 1300 and no longer at t + 800.
    const uint64_t t2 = Confirm();
    // The moment the first pulse would have ended: its pulse lamp is out, but SRA and the
    // confirmation lamp stay on.
    RunTo(t + 800);
    EXPECT_EQ(rcs.LedRcsConfirmedPulse.State(), 0);  // the pulse timer kept its start
    EXPECT_EQ(rcs.ledRcsConfirmed.State(), 1);
    EXPECT_EQ(rcs.ledSRA.State(), 1);
    RunTo(t2 + 790);
    EXPECT_EQ(CountSince(VEK_CMD_RCS_SRA_OFF), 0u);
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_RCS_SRA_OFF) == 1; }));
    const auto sent = Sent();
    // Each confirmation sends its own SRA on, but the two share a single SRA off, timed from the
    // second.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, VEK_CMD_RCS_SRA_ON);
    EXPECT_EQ(sent[1].first, VEK_CMD_RCS_SRA_ON);
    EXPECT_EQ(sent[2].first, VEK_CMD_RCS_SRA_OFF);
    EXPECT_GE(sent[2].second, t2 + 800);
    EXPECT_LE(sent[2].second, t2 + 810);
}

TEST_F(RcsControlTest, WithTheBoxCheckedAConfirmationQueuesNothingAndInitEndsWithSraOff) {
    rcs.SetChecked(true);  // the operator
    EXPECT_TRUE(rcs.SraOn());
    // The number of on commands is left open; what matters is that the queue is empty and, below,
    // that no other command was sent.
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_RCS_SRA_ON) >= 1 && controller->Queued() == 0; }));
    ASSERT_TRUE(Settle());
    for (const auto& [code, at] : Sent()) EXPECT_EQ(code, VEK_CMD_RCS_SRA_ON);
    mark = press.Commands().size();

    const uint64_t t = Confirm();
    EXPECT_EQ(controller->Queued(), 0u);
    // Beyond the 800 ms, so an SRA off from the timer would have been sent by now. The
    // confirmation lamp goes out as usual, while the SRA lamp stays on for the operator.
    RunTo(t + 900);
    EXPECT_EQ(Since().size(), 0u);
    EXPECT_EQ(rcs.ledSRA.State(), 1);
    EXPECT_EQ(rcs.ledRcsConfirmed.State(), 0);

    rcs.Init(controller.get());
    EXPECT_FALSE(rcs.Checked());
    EXPECT_FALSE(rcs.SraOn());
    ASSERT_TRUE(RunUntil([&] { return controller->Queued() == 0 && CountSince(VEK_CMD_RCS_SRA_OFF) >= 1; }));
    ASSERT_TRUE(Settle());
    // Only the last command is fixed: whatever Init sends before it, the press must end with SRA
    // off.
    EXPECT_EQ(Since().back().bytes[0], VEK_CMD_RCS_SRA_OFF);

    rcs.EnableControl(false);
    EXPECT_FALSE(rcs.Enabled());
}

// Needs no press or controller fixture, since Init has to fail on the null pointer; a dispatcher,
// a clock and a timer host are enough to build the page.
TEST(RcsControlInitTest, WithoutAControllerItFailsItsAssertion) {
    vexo::PumpedDispatcher ui;
    vexo::VirtualClock clock;
    vexo::VirtualTimerHost timers(clock);
    TRcsControl rcs(ui, timers);
    try {
        rcs.Init(nullptr);
        FAIL();
    } catch (const EVekAssertion& e) {
        EXPECT_NE(std::string(e.what()).find("(RcsControl)"), std::string::npos);
    }
}

}  // namespace
}  // namespace vek

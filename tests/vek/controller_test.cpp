// The press controller against the press simulator: commands and their
// hooks, press messages and their lights, error boxes, and a listener that
// never waits for the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/vek/controller_fixture.h"

namespace vek {
namespace {

using vexo::test::PressAnswer;
using vexo::test::PressFault;

constexpr uint8_t kGetQuality = 58;

TEST_F(ControllerTest, StartRunsItsHooksAndAReadyAfterItAsksTheQualityOnce) {
    LogPanel();
    controller->SetStartHook([this](TVekController* sender) {
        EXPECT_EQ(sender, controller.get());
        Log("start hook, START sent: " + std::to_string(CountSince(VEK_CMD_START)));
    });
    controller->SetResultHook([this](TVekController*) { Log("result hook"); });
    controller->SetReadyHook([this](TVekController*) { Log("ready hook"); });
    // 0x60 is three times 0x20, the value that stands for state 1 further down.
    press.Answer(kGetQuality, {{0x60, 0x00}});  // quality state 3

    controller->cmdVekStart();
    // AllOff runs on the main thread, so START can only go out because RunUntil pumps the posted
    // calls while it waits.
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_START) == 1; }));
    const auto start = Since().back().bytes;
    EXPECT_EQ(start[0], 0x01);
    // The checksum is 127 - 1 = 0x7E. The toggle bit is masked out because it depends on the
    // telegrams exchanged before this one.
    EXPECT_EQ(start[1] & 0x7F, 0x7E);
    EXPECT_TRUE(controller->StartPending());
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{"AllOff (main)", "start hook, START sent: 0 (controller)"}));

    press.SendMessage(VEK_CMD_READY);
    // The READY that ends the START adds three entries, result hook, ReadyOn and ready hook, to
    // the two already there. The next READY finds no start pending, asks no quality and adds only
    // two, which makes seven.
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 5; }));
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 7; }));
    EXPECT_EQ(CountSince(kGetQuality), 1u);
    EXPECT_FALSE(controller->StartPending());

    controller->cmdVekStart1();  // no result hook at the READY after it
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_START_1) == 1; }));
    press.SendMessage(VEK_CMD_READY);
    // START_1 adds AllOff, ReadyOn and the ready hook, so seven becomes ten. It runs no start
    // hook, and its READY asks no quality.
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 10; }));
    EXPECT_EQ(CountSince(kGetQuality), 1u);

    press.Answer(kGetQuality, {{0x20, 0x00}});  // quality state 1: no result hook
    controller->cmdVekStart();
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_START) == 2; }));
    press.SendMessage(VEK_CMD_READY);
    // The quality is asked again, but state 1 calls no result hook. AllOff, start hook, ReadyOn
    // and ready hook take the count from 10 to 14.
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 14; }));
    EXPECT_EQ(CountSince(kGetQuality), 2u);

    EXPECT_EQ(Logged(),
              (std::vector<std::string>{
                  "AllOff (main)", "start hook, START sent: 0 (controller)", "result hook (main)",
                  "ReadyOn (main)", "ready hook (controller)", "ReadyOn (main)", "ready hook (controller)",
                  "AllOff (main)", "ReadyOn (main)", "ready hook (controller)", "AllOff (main)",
                  "start hook, START sent: 1 (controller)", "ReadyOn (main)", "ready hook (controller)"}));
    EXPECT_EQ(prompt.count(), 0u);
}

TEST_F(ControllerTest, QueuedCommandsGoOutInOrderOnePassApart) {
    // The global trace outlives a single test, so it is emptied before its lines are compared as a
    // whole.
    GlobalTrace().Clear();
    controller->cmdRcsSraOn();
    controller->cmdRcsSraOff();
    controller->cmdVekStartExt(35);
    controller->cmdVekStart2();
    controller->cmdVekStart7();
    // The clock moves 10 ms each time the controller sleeps. One command per pass therefore shows
    // as a gap of exactly 10 ms between neighbours, even though all five were queued at once.
    ASSERT_TRUE(RunUntil([&] { return Since().size() == 5; }));
    const auto sent = Since();
    const std::vector<uint8_t> codes = {VEK_CMD_RCS_SRA_ON, VEK_CMD_RCS_SRA_OFF, VEK_CMD_START_EXT, 10, 15};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes[0], codes[i]) << i;
        if (i > 0) {
            EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 10u) << i;
        }
    }
    EXPECT_EQ(sent[2].bytes.size(), 3u);
    EXPECT_EQ(sent[2].bytes[2], 35);
    std::vector<std::string> texts;
    // Each line is cut behind the first "], " so that its changing front part does not enter the
    // comparison. The texts keep one more leading space.
    for (const auto& line : GlobalTrace().Lines()) texts.push_back(line.substr(line.find("], ") + 3));
    EXPECT_EQ(texts,
              (std::vector<std::string>{" TVekController.cmdRcsSraOn", " TVekController.cmdRcsSraOff",
                                        " TVekController.cmdVekStartExt", " TVekController.cmdVekStart2",
                                        " TVekController.cmdVekStart7"}));
}

TEST_F(ControllerTest, APressErrorShowsTheCatalogueTextThenCallsTheErrorHook) {
    controller->SetErrorHook(
        [this](TVekController*) { Log("error hook after " + std::to_string(prompt.count())); });
    // The number is sent high byte first, so 0x00 0x0E is the 14 shown in the box.
    press.Answer(VEK_CMD_GET_ERROR, {{0x00, 0x0E}});
    press.SendMessage(VEK_CMD_ERROR);
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 1; }));
    EXPECT_EQ(CountSince(VEK_CMD_GET_ERROR), 1u);
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(prompt.last().text,
              "Press: ErrorNr: 14 : (--)\r\n--\r\nError on self check of the qmv channel 1");
    EXPECT_EQ(prompt.last().flags, vexo::MB_OK | vexo::MB_ICONERROR);
    // The hook sees a prompt count of 1, so it runs after the box, and it runs on the main thread.
    EXPECT_EQ(Logged(), (std::vector<std::string>{"error hook after 1 (main)"}));
    EXPECT_EQ(panel.ledVekError.State(), 1);
    EXPECT_EQ(panel.ledVekError.Fill(), clRed);
}

TEST_F(ControllerTest, ASilentPressGivesTheInvalidNumberAndNoCommunicationThenAReset) {
    controller->SetErrorHook([this](TVekController*) { Log("error hook"); });
    press.SetSilent(true);
    press.SendMessage(VEK_CMD_ERROR);
    // The controller is waiting for a reply here, not sleeping, so the clock must also move while
    // it is busy. Otherwise the resends would never fall due.
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 1; }, 50, true));
    EXPECT_EQ(CountSince(VEK_CMD_GET_ERROR), 5u);  // the query and its four resends
    EXPECT_EQ(prompt.last().text, "Press: invalid error number");

    mark = press.Commands().size();
    controller->cmdRcsSraOn();
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 2; }, 50, true));
    EXPECT_EQ(prompt.last().text, "vek: No Communication");
    EXPECT_EQ(prompt.count(), 2u);

    press.SetSilent(false);
    // The mark is set after the failed command's resends, so Since() begins with what goes out
    // once the press answers again.
    mark = press.Commands().size();
    controller->cmdRcsSraOff();
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_RCS_SRA_OFF) == 1; }));
    const auto sent = Since();
    ASSERT_EQ(sent.size(), 2u);
    // After lost communication the flow control reset goes first, with toggle 1, and the command
    // follows it. The recovery itself shows no further box.
    EXPECT_EQ(sent[0].bytes, (vexo::test::Bytes{0xFE, 0x81}));
    EXPECT_EQ(sent[1].bytes[0], VEK_CMD_RCS_SRA_OFF);
    EXPECT_EQ(prompt.count(), 2u);
}

TEST_F(ControllerTest, FailingHooksAndAMissingPressEndInTheBoxAndTheQueueGoesOn) {
    controller->SetErrorHook([this](TVekController*) { Log("error hook"); });
    // The ready hook runs on the controller's thread, so its exception must be caught there. Its
    // text reaches the box and the error hook is called.
    controller->SetReadyHook([](TVekController*) { throw EVekError("[ready hook] page read failed"); });
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 1; }));
    EXPECT_EQ(prompt.last().text, "[ready hook] page read failed");

    controller->SetPress(nullptr);
    controller->cmdRcsSraOn();
    ASSERT_TRUE(RunUntil([&] { return LogSize() == 2; }));
    EXPECT_NE(prompt.last().text.find("(uVekController)"), std::string::npos) << prompt.last().text;
    EXPECT_EQ(CountSince(VEK_CMD_RCS_SRA_ON), 0u);

    // With the press set again, the same command gets through and no third box appears, so the
    // earlier failures have not stopped the controller.
    controller->SetPress(&r51);
    controller->cmdRcsSraOn();
    ASSERT_TRUE(RunUntil([&] { return CountSince(VEK_CMD_RCS_SRA_ON) == 1; }));
    EXPECT_EQ(prompt.count(), 2u);
}

// The main thread waits for a reply (a page button) while the press sends a
// trigger: the listener posts the light and goes on reading, so the reply
// arrives in time.
TEST_F(ControllerTest, ThePanelLightOfAPressEventNeverHoldsUpAReplyTheMainThreadWaitsFor) {
    press.Answer(VEK_CMD_GET_PAR, 5, {{0x01, 0x02}});
    // The reply is held back for 300 ms so that the trigger arrives while the main thread is still
    // waiting for it.
    press.QueueFault(PressFault{.delayMs = 300});
    const size_t acks = press.Acks().size();
    std::atomic<bool> ok{true};
    std::atomic<bool> returned{false};
    // getParWord blocks the test thread, so a second thread has to play the press and move the
    // clock. It waits for the query before it sends the trigger, which puts the event inside the
    // exchange.
    std::thread device([&] {
        ok = press.WaitForCommands(mark + 1);
        press.SendMessage(130);  // TRIGGER_1_OK
        ok = ok && press.WaitForAcks(acks + 1);
        // On until the button's exchange has ended: a listener held up
        // would make it run out of resends.
        for (int ms = 0; ms < 4000 && !returned; ms += 10) {
            clock.AdvanceMs(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms < 300 ? 1 : 5));
        }
    });
    int16_t value = 0;
    std::string error;
    // An exception must not leave the test before the join, because destroying a joinable
    // std::thread ends the program. The text is kept and compared afterwards.
    try {
        value = r51.getParWord(5);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // This ends the clock loop early; without it the join would last until the loop had run its
    // full 4000 ms of virtual time.
    returned = true;
    device.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, "");
    EXPECT_EQ(value, 0x0102);
    ASSERT_EQ(CountSince(VEK_CMD_GET_PAR), 1u);
    // A single query without a resend shows that the reply came within the first wait.
    EXPECT_FALSE(Since()[0].resend);
    EXPECT_EQ(panel.ledVekTrig1.State(), 0);  // posted, not yet run
    ui.Pump();
    EXPECT_EQ(panel.ledVekTrig1.State(), 1);
}

TEST_F(ControllerTest, QualityMessagesLightTheirLedsAndTheNextCommandSwitchesAllOff) {
    press.SendMessage(142);  // QUALITY_1_RESULT
    press.SendMessage(143);
    press.SendMessage(144);
    press.SendMessage(148);  // WARNING
    press.SendMessage(131);  // TRIGGER_2_OK
    // The trigger is sent last, so its light is the one to wait for before the others are looked
    // at.
    ASSERT_TRUE(RunUntil([&] { return panel.ledVekTrig2.State() == 1; }));
    for (TLed* led : {&panel.ledVekPass, &panel.ledVekBad, &panel.ledVekStop, &panel.ledVekTrig2})
        EXPECT_EQ(led->Fill(), clLime);
    EXPECT_EQ(panel.LedVekWarning.Fill(), clRed);
    EXPECT_EQ(panel.ledVekReady.Fill(), clSilver);
    // A command that starts nothing also switches the lights off, the red warning included.
    controller->cmdRcsSraOff();
    ASSERT_TRUE(RunUntil([&] { return panel.ledVekPass.State() == 0; }));
    for (TLed* led : {&panel.ledVekBad, &panel.ledVekStop, &panel.LedVekWarning, &panel.ledVekTrig2})
        EXPECT_EQ(led->Fill(), clSilver);
    EXPECT_EQ(prompt.count(), 0u);
}

TEST_F(ControllerTest, DestroyingGivesUpTheMainThreadCallItWaitsFor) {
    // RunUntil would pump the main thread's calls and let AllOff run, so the loop below only moves
    // the clock.
    controller->cmdVekStart();
    // Passes until AllOff is posted; it is not run.
    for (int i = 0; i < 5000 && !ui.WaitForPending(std::chrono::milliseconds(1)); ++i)
        if (clock.Sleepers() > 0) Advance(10);
    // The controller now waits for this one call, and START has not been sent because AllOff comes
    // before it.
    ASSERT_EQ(ui.Pending(), 1u);
    controller.reset();                // the test thread is the main thread: nothing pumps
    // The call is still in the queue and is counted, but it must not touch the controller, which
    // no longer exists.
    EXPECT_EQ(ui.Pump(), 1);           // the given-up call does nothing
    press.SendMessage(VEK_CMD_READY);  // the press is unhooked
    // The link still acknowledges the READY without a controller, but nothing is posted to the
    // main thread.
    ASSERT_TRUE(press.WaitForAcks(1));
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(CountSince(VEK_CMD_START), 0u);
}

}  // namespace
}  // namespace vek

// The press link against the press simulator on a pseudo-terminal, with the
// program clock replaced by a virtual clock that the tests move.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "tests/support/press_simulator.h"
#include "tests/support/temp_dir.h"
#include "tests/vek/press_link_fixture.h"
#include "vekstation/vek/Vek.h"

namespace vek {
namespace {

using vexo::test::Bytes;
using vexo::test::PressAnswer;
using vexo::test::PressFault;

// The calls run on the test thread while the virtual clock stands still, so the test can finish
// only if the link needs no timeout and no resend to get its answers.
TEST_F(PressLinkTest, OpenResetsTheLineAndCommandsAlternateTheToggle) {
    press.Answer(VEK_CMD_GET_ID, {ToBytes("xxR51Axxxx")});
    press.Answer(VEK_CMD_GET_PAR, 20, {{0x01, 0x02}});
    ASSERT_NO_THROW(vek.open());
    EXPECT_TRUE(vek.isOpen());
    vek.init();
    EXPECT_EQ(vek.getId(), "xxR51Axxxx");
    Bytes reply(2);
    vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", reply, {20});
    EXPECT_EQ(reply, (Bytes{1, 2}));
    vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", reply, {20});
    vek.rcsSra(false);

    const auto commands = press.Commands();
    std::vector<Bytes> bytes;
    for (const auto& c : commands) {
        bytes.push_back(c.bytes);
        EXPECT_TRUE(c.checksumOk && c.toggleOk && !c.resend);
    }
    // Bit 7 of the second byte is the toggle; its other bits bring the low seven bits of the
    // telegram's sum to 127, as in 0x33 + 0x38 + 0x14 = 0x7F. The reset carries toggle 1 and the
    // commands after it 0, 1, 0, 1, 0, so the two equal GET_PAR reads differ in that bit alone
    // (0x38 and 0xB8).
    EXPECT_EQ(
        bytes,
        (std::vector<Bytes>{
            {0xFE, 0x81}, {0x03, 0x7C}, {0x3C, 0xC3}, {0x33, 0x38, 0x14}, {0x33, 0xB8, 0x14}, {0x51, 0x2E}}));
    EXPECT_TRUE(HasLine("Vek.open check Communication begin ComPort: 3"));
    EXPECT_TRUE(HasLine("Vek.open check Communication done ComPort: 3"));
    EXPECT_TRUE(HasLine("[Vek Tx] VEK_CMD_GET_ID"));
    EXPECT_TRUE(HasLine("[Vek Rx] VEK_CMD_ACK"));
}

// A repeat is a message whose toggle bit equals that of the one before. It still gets its ACK,
// since the press may have missed the first one, but the handler must not run twice for it.
TEST_F(PressLinkTest, PressMessagesAreAcknowledgedAndRepeatsNotReported) {
    std::atomic<int> ready{0};
    vek.SetEvent(VekEvent::OnReady, [&](void*) { ++ready; });
    ASSERT_NO_THROW(vek.open());

    press.SendMessageWithToggle(VEK_CMD_READY, 0);  // 80 7F, the first: taken whatever its bit
    ASSERT_TRUE(press.WaitForAcks(1));
    press.SendMessage(VEK_CMD_READY, /*repeat=*/true);  // 80 7F again
    ASSERT_TRUE(press.WaitForAcks(2));
    press.SendMessage(VEK_CMD_READY);  // 80 FF
    ASSERT_TRUE(press.WaitForAcks(3));
    press.SendMessage(VEK_CMD_FC_RESET);  // FE 81 from the press
    ASSERT_TRUE(press.WaitForAcks(4));
    press.SendMessage(VEK_CMD_READY);  // must carry toggle 0 now: 80 7F
    ASSERT_TRUE(press.WaitForAcks(5));

    std::vector<Bytes> acks;
    for (const auto& a : press.Acks()) acks.push_back(a.first);
    // An ACK echoes the toggle of the message it answers: 80 7F gives FD 02, 80 FF gives FD 82.
    // The reset FE 81 has the same toggle as the 80 FF before it and is still accepted, and the
    // READY after it starts again at 0.
    EXPECT_EQ(acks,
              (std::vector<Bytes>{{0xFD, 0x02}, {0xFD, 0x02}, {0xFD, 0x82}, {0xFD, 0x82}, {0xFD, 0x02}}));
    EXPECT_EQ(press.BadAcks(), 0);
    // Of the four READY messages the second is the repeat, which leaves three calls. An ACK does
    // not prove that the handler has run, so the count is waited for.
    EXPECT_TRUE(vexo::test::WaitUntil(
        "three READY handlers", [&] { return ready == 3; }, kThreadWait));
    EXPECT_TRUE(HasLine("[VEK Error] EVekFlowCtrlMsg"));
    EXPECT_TRUE(HasLine("[Vek Rx] VEK_CMD_READY"));
    EXPECT_TRUE(HasLine("[Vek Rx] VEK_CMD_FC_RESET"));
    EXPECT_TRUE(HasLine("[Vek Tx] VEK_CMD_ACK"));
}

TEST_F(PressLinkTest, MessagesOutsideTheTableAreNeitherAcknowledgedNorReported) {
    int events = 0;
    for (int e = 0; e < static_cast<int>(VekEvent::Count); ++e)
        vek.SetEvent(static_cast<VekEvent>(e), [&](void*) { ++events; });
    ASSERT_NO_THROW(vek.open());
    for (uint8_t code : {102, 0, 50, 159, 200}) {
        Bytes message = {code, 0};
        // The checksum is computed while the control byte is still zero. With a correct checksum,
        // the code itself is what is left for the link to turn the message down for.
        message[1] = PressSimulator::Checksum(message);
        press.SendRaw(message);
    }
    press.SendMessage(101);  // acknowledged, no event
    ASSERT_TRUE(press.WaitForAcks(1));
    press.SendMessage(99);  // SRA closed
    ASSERT_TRUE(press.WaitForAcks(2));
    EXPECT_TRUE(vexo::test::WaitUntil(
        "the event", [&] { return events == 1; }, kThreadWait));
    // The two ACKs belong to codes 101 and 99. The five unknown codes went out before them on the
    // same line, so an ACK for one of those would show up here as a third.
    EXPECT_EQ(press.Acks().size(), 2u);
}

TEST_F(PressLinkTest, InvalidPortNumbers) {
    // The values on either side of the valid range 1..16.
    for (int port : {0, 17}) {
        vek.SetComPort(port);
        try {
            vek.open();
            ADD_FAILURE() << "opened port " << port;
        } catch (const EVekError& e) {
            EXPECT_EQ(std::string(e.what()), "[TVek.open] invalid port number (" + std::to_string(port) +
                                                 "). Valid numbers are 1..16.");
        }
        EXPECT_FALSE(vek.isOpen());
    }
    EXPECT_TRUE(HasLine("[Vek] Close"));
}

TEST_F(PressLinkTest, UnmappedAndHeldPortsCarryTheirErrorNumbers) {
    // The simulator sits on port 3, so nothing is mapped to COM9 and the open fails with error 2.
    // A port that another link holds gives error 5 instead, and the failed second open must leave
    // the first link open.
    vek.SetComPort(9);
    EXPECT_EQ(OpenError(vek), "[TVek.open] could not open COM9. (Error 2)");
    vek.SetComPort(3);
    ASSERT_NO_THROW(vek.open());
    TVek second;
    second.DeviceTrace = &trace;
    second.SetComPort(3);
    EXPECT_EQ(OpenError(second), "[TVek.open] could not open COM3. (Error 5)");
    EXPECT_TRUE(vek.isOpen());
}

TEST_F(PressLinkTest, SilentPressFailsOpenAfterFiveResetsAndFreesThePort) {
    press.SetSilent(true);
    auto opening = Async([&] { vek.open(); });
    // Waiting for reset i before moving the clock makes sure that its 600 ms begin at the current
    // virtual time. The fifth advance sends nothing more: it lets the last wait run out at 3000
    // ms, and open gives up.
    for (size_t i = 1; i <= 5; ++i) {
        ASSERT_TRUE(press.WaitForCommands(i));
        clock.AdvanceMs(600);
    }
    EXPECT_EQ(opening.get(), "vek: No Communication");
    const auto resets = press.Commands();
    ASSERT_EQ(resets.size(), 5u);
    for (size_t i = 0; i < resets.size(); ++i) {
        // A resend repeats the telegram unchanged, toggle bit included, so all five resets are the
        // same two bytes.
        EXPECT_EQ(resets[i].bytes, (Bytes{0xFE, 0x81}));
        if (i > 0) {
            EXPECT_EQ(resets[i].atMs - resets[i - 1].atMs, 600u);
        }
    }
    // The first transmission is not a retry, so five resets leave four trace lines.
    EXPECT_EQ(LineCount("[Vek] sendSynchMessageRetry"), 4);
    EXPECT_FALSE(vek.isOpen());
    EXPECT_EQ(vexo::SerialPort::CheckPort("COM3"), 0);  // free again
    Bytes none;
    EXPECT_THROW(vek.sendCmd(VEK_CMD_INIT, "VEK_CMD_INIT", none, {}), EVekError);
}

TEST_F(PressLinkTest, LateReplyIsTakenAndTheResendsAnswerDroppedWithItsData) {
    press.Answer(VEK_CMD_GET_PAR, 20, {{0x12, 0x34}});
    press.Answer(VEK_CMD_GET_PAR, 21, {{0x56, 0x78}});
    ASSERT_NO_THROW(vek.open());
    // The faults are queued after open so that the reset's own answer does not use them up.
    // Counted from the first transmission, the resend goes out at 600 ms, the first answer comes
    // at 700 and the resend's answer at 800, when nobody is waiting for it any more.
    press.QueueFault({.delayMs = 700});  // the first transmission
    press.QueueFault({.delayMs = 200});  // the resend, answered at 800
    Bytes reply(2);
    auto exchange = Async([&] { vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", reply, {20}); });
    ASSERT_TRUE(press.WaitForCommands(2));
    const uint64_t start = clock.NowMs();
    clock.AdvanceMs(600);
    ASSERT_TRUE(press.WaitForCommands(3));  // the resend
    clock.AdvanceMs(100);                   // the late reply comes
    EXPECT_EQ(exchange.get(), "");
    EXPECT_EQ(reply, (Bytes{0x12, 0x34}));
    // Read after the exchange has ended, so the late reply is already counted and the four
    // telegrams awaited below belong to the resend's answer.
    const size_t sent = press.Sent().size();
    clock.AdvanceMs(100);  // the resend's answer, same toggle bit
    ASSERT_TRUE(vexo::test::WaitUntil(
        "four more telegrams of the press", [&] { return press.Sent().size() == sent + 4; }, kThreadWait));

    Bytes next(2);
    // Parameter 21 has other data than 20, so a leftover 12 34 from the resend's answer would be
    // seen in the reply.
    vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", next, {21});
    EXPECT_EQ(next, (Bytes{0x56, 0x78}));
    const auto reads = press.Commands(VEK_CMD_GET_PAR);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_TRUE(reads[1].resend);
    EXPECT_EQ(reads[1].atMs - start, 600u);
    EXPECT_FALSE(reads[2].resend);
    // The exchange got two answers but may move the toggle on just once; a second flip would make
    // this command look like a repeat to the press.
    EXPECT_TRUE(reads[2].toggleOk);
}

TEST_F(PressLinkTest, BadChecksumIsResentAfter600Ms) {
    press.Answer(VEK_CMD_GET_ID, {ToBytes("0123456789")});
    ASSERT_NO_THROW(vek.open());
    press.QueueFault({.corrupt = true});
    std::string id;
    auto exchange = Async([&] { id = vek.getId(); });
    ASSERT_TRUE(press.WaitForCommands(2));
    // The damaged reply must have been read before the clock moves, or the test could not tell a
    // bad checksum from a reply that never came.
    ASSERT_TRUE(vexo::test::WaitUntil(
        "the checksum error traced", [&] { return HasLine("[VEK Error] wrong checksum"); }, kThreadWait));
    // A bad checksum does not trigger an early resend: at 599 ms the third command is still absent
    // after 30 ms of real time, and one more millisecond brings it.
    clock.AdvanceMs(599);
    EXPECT_FALSE(press.WaitForCommands(3, std::chrono::milliseconds(30)));
    clock.AdvanceMs(1);
    EXPECT_EQ(exchange.get(), "");
    EXPECT_EQ(id, "0123456789");
    const auto reads = press.Commands(VEK_CMD_GET_ID);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].atMs - reads[0].atMs, 600u);
    EXPECT_TRUE(HasLine("[Vek FlowControl] Error"));
}

TEST_F(PressLinkTest, RefusalRaisesCommandNotImplementedAndFlipsTheToggle) {
    press.Answer(VEK_CMD_GET_PAR, 99, {.data = {}, .refuse = true});
    ASSERT_NO_THROW(vek.open());
    Bytes reply(2);
    try {
        vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", reply, {99});
        ADD_FAILURE() << "no refusal";
    } catch (const EVekErrorCommandNotImplemented& e) {
        EXPECT_STREQ(e.what(), "[TVekTransceiver.sendReceive] command not implemented! (SYN_ERROR)");
    }
    EXPECT_EQ(reply, Bytes(2));  // unchanged
    EXPECT_TRUE(HasLine("[Vek Rx] VEK_CMD_SYS_ERROR"));
    vek.init();
    const auto commands = press.Commands();
    // Reset, GET_PAR and init: a refusal is a final answer, so GET_PAR is not sent again. The
    // toggles run 1, 0, 1, which makes the init telegram 03 FC instead of 03 7C.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[2].bytes, (Bytes{0x03, 0xFC}));  // the toggle moved on
    EXPECT_TRUE(commands[2].toggleOk);
}

// After START, GET_PAR waits for READY; GET_ERROR goes at once.
TEST_F(PressLinkTest, ReadyWaitAfterAStartCommand) {
    press.Answer(VEK_CMD_GET_PAR, 5, {{0, 9}});
    press.Answer(VEK_CMD_GET_ERROR, {{0, 42}});
    ASSERT_NO_THROW(vek.open());
    vek.sendSimpleCmd(VEK_CMD_START, "VEK_CMD_START");

    Bytes error(2);
    vek.sendCmd(VEK_CMD_GET_ERROR, "VEK_CMD_GET_ERROR", error, {});  // no clock move needed
    EXPECT_EQ(error, (Bytes{0, 42}));
    // GET_WARNING passes without a READY as well, here with an empty reply buffer.
    Bytes warning;
    vek.sendCmd(VEK_CMD_GET_WARNING, "VEK_CMD_GET_WARNING", warning, {});

    Bytes value(2);
    const uint64_t start = clock.NowMs();
    auto exchange = Async([&] { vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", value, {5}); });
    // Moves the clock by 20 * 100 = 2000 ms, well past the 600 ms resend time but short of the
    // 9000 ms limit of the READY wait. The short real sleeps give the other threads a chance to
    // act on each step.
    for (int i = 0; i < 20; ++i) {
        clock.AdvanceMs(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(press.Commands(VEK_CMD_GET_PAR).empty());
    press.SendMessage(VEK_CMD_READY);
    EXPECT_EQ(exchange.get(), "");
    EXPECT_EQ(value, (Bytes{0, 9}));
    const auto reads = press.Commands(VEK_CMD_GET_PAR);
    ASSERT_EQ(reads.size(), 1u);
    // The clock has stood at 2000 ms since the loop ended, so this shows that the READY released
    // the command and not a timeout.
    EXPECT_EQ(reads[0].atMs - start, 2000u);
}

TEST_F(PressLinkTest, ReadyWaitTimesOutAt9000MsWithoutSending) {
    press.Answer(VEK_CMD_GET_PAR, 5, {{0, 9}});
    ASSERT_NO_THROW(vek.open());
    vek.sendSimpleCmd(VEK_CMD_START_1, "VEK_CMD_START_1");
    Bytes value(2);
    const uint64_t start = clock.NowMs();
    std::atomic<uint64_t> endedAt{0};
    auto exchange = Async([&] {
        try {
            vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", value, {5});
        } catch (...) {
            // The time is taken on the sending thread as the wait fails, then the exception is
            // passed on so that Pending can return its text.
            endedAt = clock.NowMs();
            throw;
        }
    });
    // The Tx line is traced before the wait for READY, so it shows that the call is under way
    // although nothing has gone out on the line.
    ASSERT_TRUE(vexo::test::WaitUntil(
        "the GET_PAR traced", [&] { return HasLine("[Vek Tx] VEK_CMD_GET_PAR"); }, kThreadWait));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // into the wait
    clock.AdvanceMs(8999);
    EXPECT_EQ(exchange.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    clock.AdvanceMs(1);
    EXPECT_EQ(exchange.get(), "[TVekAsynchFlag.waitForReadyFlag]");
    EXPECT_EQ(endedAt - start, 9000u);
    EXPECT_TRUE(press.Commands(VEK_CMD_GET_PAR).empty());
    // Still armed: the next command waits again, and a READY lets it go.
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(press.WaitForAcks(1));
    // This call runs on the test thread, where nobody can move the clock meanwhile; it returns
    // because the READY has ended the wait.
    vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", value, {5});
    EXPECT_EQ(press.Commands(VEK_CMD_GET_PAR).size(), 1u);
}

// A reply that comes after its sender gave up must not answer the next command.
TEST_F(PressLinkTest, ReplyAfterTheSenderGaveUpIsNotTakenByTheNextCommand) {
    press.Answer(VEK_CMD_GET_PAR, 1, {{0xAA, 0xBB}});
    press.Answer(VEK_CMD_GET_PAR, 2, {{0xCC, 0xDD}});
    ASSERT_NO_THROW(vek.open());
    for (int i = 0; i < 4; ++i) press.QueueFault({.drop = true});
    press.QueueFault({.delayMs = 700});  // the fifth answer, 100 ms after the sender gave up
    Bytes first(2);
    auto exchange = Async([&] { vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", first, {1}); });
    // Command 1 is the reset from open, commands 2 to 6 are the five transmissions of GET_PAR.
    // They go out at 0, 600, 1200, 1800 and 2400 ms, the sender gives up at 3000, and the fifth
    // answer comes at 3100.
    for (size_t i = 2; i <= 6; ++i) {
        ASSERT_TRUE(press.WaitForCommands(i));
        clock.AdvanceMs(600);
    }
    EXPECT_EQ(exchange.get(), "vek: No Communication");
    const size_t sent = press.Sent().size();
    clock.AdvanceMs(100);
    ASSERT_TRUE(vexo::test::WaitUntil(
        "four more telegrams of the press", [&] { return press.Sent().size() == sent + 4; }, kThreadWait));
    // One ACK is from open, the other from the late answer. Waiting for the second makes sure the
    // link has taken it in before the next command starts.
    ASSERT_TRUE(vexo::test::WaitUntil(
        "two ACKs traced", [&] { return LineCount("[Vek Rx] VEK_CMD_ACK") == 2; },
        kThreadWait));  // handed over, unclaimed

    Bytes second(2);
    vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", second, {2});
    EXPECT_EQ(second, (Bytes{0xCC, 0xDD}));
    EXPECT_EQ(first, Bytes(2));
    const auto commands = press.Commands();
    // The last command is the new GET_PAR and the one before it a reset: after a failed exchange
    // the link resets the line before it sends again.
    EXPECT_EQ(commands[commands.size() - 2].bytes, (Bytes{0xFE, 0x81}));  // communication checked anew
}

// Reply data short at 200 ms are dropped, not zero-filled.
TEST_F(PressLinkTest, ShortReplyDataAreDroppedNotZeroFilled) {
    // 0x40 + 0x40 = 128: zeros in their place would leave the checksum right.
    const Bytes data = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x40, 0x40};
    press.Answer(VEK_CMD_GET_ID, {data});
    ASSERT_NO_THROW(vek.open());
    // The cut counts the whole answer: 10 bytes are the two of the ACK and 8 of the 10 data bytes,
    // which is the count in the timeout trace below.
    press.QueueFault({.cutTo = 10});
    std::string id;
    auto exchange = Async([&] { id = vek.getId(); });
    ASSERT_TRUE(press.WaitForCommands(2));
    const uint64_t start = clock.NowMs();
    // Small steps with real pauses let the listener see its read limit pass. The bound of 500 ms
    // keeps the loop short of the resend at 600.
    while (!HasLine("[VEK Error] reply data incomplete") && clock.NowMs() - start < 500) {
        clock.AdvanceMs(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(HasLine("[VEK Error] reply data incomplete"));
    EXPECT_TRUE(HasLine("[VekTelegram.readAsynchron] read timeout 8 bytes received"));
    // Moves on by what is left to 600 ms after the command, for example 400 if the loop ended at
    // 200, so that the resend falls due.
    clock.AdvanceMs(600 - (clock.NowMs() - start));
    EXPECT_EQ(exchange.get(), "");
    EXPECT_EQ(id, BytesToString(data, 10));
    EXPECT_EQ(press.Commands(VEK_CMD_GET_ID).size(), 2u);
}

// A handler that throws is traced; the listener goes on.
TEST_F(PressLinkTest, FailingHandlerDoesNotEndTheListener) {
    std::atomic<int> ready{0};
    vek.SetEvent(VekEvent::OnReady, [&](void*) {
        ++ready;
        throw std::runtime_error("handler failed");
    });
    press.Answer(VEK_CMD_GET_ID, {ToBytes("R42       ")});
    ASSERT_NO_THROW(vek.open());
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(press.WaitForAcks(1));
    ASSERT_TRUE(vexo::test::WaitUntil(
        "the handler failure traced", [&] { return HasLine("[VEK Error] handler failed"); }, kThreadWait));
    std::string id;
    auto exchange = Async([&] { id = vek.getId(); });
    ASSERT_EQ(exchange.wait_for(std::chrono::seconds(2)), std::future_status::ready);  // answered at once
    EXPECT_EQ(exchange.get(), "");
    // The padding spaces are part of the ten bytes and come back untrimmed.
    EXPECT_EQ(id, "R42       ");
    press.SendMessage(VEK_CMD_READY);
    EXPECT_TRUE(vexo::test::WaitUntil(
        "two READY handlers", [&] { return ready == 2; }, kThreadWait));
}

// Covers the three ways a link gives up its port: close, the destructor, and a change of the port
// number.
TEST_F(PressLinkTest, CloseIsPromptAndDestroyingAnOpenLinkFreesThePort) {
    ASSERT_NO_THROW(vek.open());
    // Measured in real time, because the virtual clock does not move here and would show no delay
    // at all.
    const auto begin = std::chrono::steady_clock::now();
    vek.close();  // its waits are on the clock that stands still: none is waited out
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_FALSE(vek.isOpen());
    EXPECT_EQ(vexo::SerialPort::CheckPort("COM3"), 0);
    {
        TVek other;
        other.DeviceTrace = &trace;
        other.SetComPort(3);
        ASSERT_NO_THROW(other.open());
        // CheckPort gives 2 while a link holds the port and 0 once it is free.
        EXPECT_EQ(vexo::SerialPort::CheckPort("COM3"), 2);
    }
    EXPECT_EQ(vexo::SerialPort::CheckPort("COM3"), 0);
    // SetComPort closes an open link.
    ASSERT_NO_THROW(vek.open());
    vek.SetComPort(4);
    EXPECT_FALSE(vek.isOpen());
    EXPECT_EQ(vexo::SerialPort::CheckPort("COM3"), 0);
}

}  // namespace
}  // namespace vek

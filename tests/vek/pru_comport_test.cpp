// The terminal's serial port component over a pseudo-terminal ("COM5"),
// with the pumped dispatcher standing for the UI thread and the receive
// timer on a virtual clock.
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/device_simulator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "vekstation/vek/TerminalText.h"
#include "vekstation/vek/uPruComport.h"

namespace vek {
namespace {

using vexo::test::Bytes;
using vexo::test::ToBytes;

// The fixture gives this number to both the simulated device and the port, which is how the two
// ends meet.
constexpr int kCom = 5;

// Modem lines the test sets; a pseudo-terminal has none.
class FakeLines final : public IPortLines {
public:
    // The port drives DTR and RTS through the same word in which the test sets CTS and DSR, so
    // each change is an atomic OR or AND: a change to one line cannot undo a simultaneous change
    // to another.
    int Get() override { return bits.load(); }
    void Raise(int b) override { bits |= b; }
    void Lower(int b) override { bits &= ~b; }
    std::atomic<int> bits{0};
};

// Catches only EPruComPort; any other exception passes through and fails the test that called it.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EPruComPort& e) {
        return e.what();
    }
    return "";
}

class PruComPortTest : public ::testing::Test {
protected:
    PruComPortTest() {
        port.SetPort(kCom);
        port.OnDataAvailable = [this](TPruComPort* sender) {
            // Recorded before the read. Available() is the size of this offer, not of the whole
            // buffer: with seven bytes buffered and a threshold of 3 it is 3 here.
            offers.push_back(sender->Available());
            std::string s;
            sender->ReadString(s);
            received += s;
        };
        port.OnSendProgress = [this](TPruComPort*, int count) { progress.push_back(count); };
        port.OnDataSent = [this](TPruComPort*) { ++sent; };
    }
    // Closing hands over what is still buffered and so calls OnDataAvailable, which writes to
    // offers and received. Both are declared after port and are destroyed before it, so the port
    // has to be closed here, while they still exist.
    ~PruComPortTest() override {
        try {
            port.SetActive(false);
        } catch (const std::exception&) {  // a handler that throws on the last hand-over
        }
    }

    // Runs posted calls until done() holds (bounded real time: the worker
    // is another thread).
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
        return vexo::test::WaitUntil("the condition, the worker's posted calls run",
                                     [&] {
                                         // Pumped before the check, so that done() already sees
                                         // the effects of the calls posted so far.
                                         dispatcher.Pump();
                                         return done();
                                     },
                                     {.limit = std::chrono::seconds(5), .step = [&] {
                                          // Returns early when a call is posted. The 5 ms bound
                                          // lets done() be checked again even if its condition
                                          // changes without a post.
                                          dispatcher.WaitForPending(std::chrono::milliseconds(5));
                                      }});
    }
    // Waits until the worker holds `count` received bytes, then runs what it posted.
    bool Arrive(size_t count) {
        // A byte is either still buffered or already in received, so the sum counts it once,
        // wherever it is. Because received accumulates, count is the total since it was last
        // cleared, not the size of the latest burst.
        const bool ok = PumpUntil([&] { return port.Buffered() + received.size() >= count; });
        dispatcher.Pump();  // the worker queued the hand-over with the bytes
        return ok;
    }

    // The order of the members matters: timers needs clock, and port holds on to dispatcher,
    // timers and, in some tests, lines. Being declared after them, it is destroyed before them.
    vexo::test::ScopedRegistry registry;
    vexo::VirtualClock clock;
    vexo::VirtualTimerHost timers{clock};
    vexo::PumpedDispatcher dispatcher;
    vexo::test::PtyDevice device{kCom, std::make_unique<vexo::test::ByteSplitter>()};
    FakeLines lines;
    TPruComPort port{dispatcher, timers};
    std::vector<int> offers;
    std::string received;
    std::vector<int> progress;
    int sent = 0;
};

TEST_F(PruComPortTest, PropertiesAfterConstructionAndTheFlowControlLimits) {
    EXPECT_EQ(port.Baudrate(), 9600);
    EXPECT_EQ(port.ByteSize(), 8);
    EXPECT_EQ(port.RxBuffer(), 8192u);
    EXPECT_EQ(port.TxBuffer(), 8192u);
    EXPECT_EQ(port.LineEnd(), "\r\n");
    EXPECT_EQ(port.Version(), "1.15");
    EXPECT_EQ(port.FlowCtrl().Bits(), 0x1011u);
    // The first limits are three quarters and a half of 8192. A real change of size to 4096 gives
    // a half (2048) and three quarters (3072), so setting the current size again must not
    // recompute them.
    EXPECT_EQ(port.XonLimit(), 6144u);
    EXPECT_EQ(port.XoffLimit(), 4096u);
    port.SetRxBuffer(8192);  // the current value: nothing changes
    EXPECT_EQ(port.XonLimit(), 6144u);
    EXPECT_EQ(port.XoffLimit(), 4096u);
    port.SetRxBuffer(4096);  // the opposite split
    EXPECT_EQ(port.XonLimit(), 2048u);
    EXPECT_EQ(port.XoffLimit(), 3072u);

    port.FlowCtrl().SetRxRtsControl(TRtsControl::rtsHandshake);
    port.FlowCtrl().SetRxDtrControl(TDtrControl::dtrHandshake);
    port.FlowCtrl().SetXonXoff(true);
    // The three setters change their own bits of the word 0x1011 and leave the others, such as the
    // lowest one, as they were.
    EXPECT_EQ(port.FlowCtrl().Bits(), 0x2321u);
    EXPECT_EQ(port.FlowCtrl().RxRtsControl(), TRtsControl::rtsHandshake);
    EXPECT_EQ(port.FlowCtrl().RxDtrControl(), TDtrControl::dtrHandshake);
}

TEST_F(PruComPortTest, OpeningErrors) {
    EXPECT_EQ(ErrorOf([&] { port.WriteString("x"); }), "Port not open");
    // SetPort accepts 0 without complaint; the error comes only when the port is opened, and it
    // leaves the component inactive but usable with another number.
    port.SetPort(0);
    EXPECT_EQ(ErrorOf([&] { port.SetActive(true); }), "Cannot open port 'COM0'");
    EXPECT_FALSE(port.Active());
    port.SetPort(kCom);
    port.SetActive(true);
    EXPECT_TRUE(port.Active());
    port.SetActive(false);
    EXPECT_FALSE(port.Active());
    EXPECT_EQ(ErrorOf([&] { port.WriteString("x"); }), "Port not open");
}

TEST_F(PruComPortTest, LineSettingsAndFlowControlReachTheTerminal) {
    // Set before opening, because opening is what raises DTR and RTS.
    port.SetLineSource(&lines);
    port.SetActive(true);
    EXPECT_EQ(lines.bits.load(), vexo::kLineDtr | vexo::kLineRts);  // DTR and RTS enabled
    port.SetBaudrate(38400);
    // In termios, mark parity is CMSPAR together with PARODD; PARODD without CMSPAR would mean odd
    // parity.
    port.SetParity(TParity::ptMark);
    port.SetStopBits(TStopBits::sbOne_5);
    port.SetByteSize(7);
    port.FlowCtrl().SetTxCtsFlow(true);
    port.FlowCtrl().SetXonXoff(true);
    port.FlowCtrl().SetRxDtrControl(TDtrControl::dtrDisable);
    port.FlowCtrl().SetRxRtsControl(TRtsControl::rtsDisable);
    EXPECT_EQ(lines.bits.load(), 0);

    // The master side reads the slave's settings.
    termios t{};
    ASSERT_EQ(tcgetattr(device.MasterFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B38400);
    // A pseudo-terminal keeps CS8 and clears PARENB itself; the rest shows.
    EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR | PARODD));
    // termios knows only one or two stop bits, so one and a half shows up as CSTOPB.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF));

    // CRTSCTS stands for both CTS and RTS flow control. It goes off here because RTS control was
    // disabled above; with either of the two on, it stays set.
    port.FlowCtrl().SetTxCtsFlow(false);
    port.FlowCtrl().SetXonXoff(false);
    ASSERT_EQ(tcgetattr(device.MasterFd(), &t), 0);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    port.FlowCtrl().SetRxRtsControl(TRtsControl::rtsHandshake);  // RTS handshake is CRTSCTS as well
    ASSERT_EQ(tcgetattr(device.MasterFd(), &t), 0);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
}

TEST_F(PruComPortTest, LargeWriteLeavesInChunksOfTxBuffer) {
    port.SetActive(true);
    Bytes data(20000);
    // i * 7 alone repeats every 256 bytes, and 8192 is a multiple of 256, so swapped chunks would
    // compare equal. Adding i / 251 makes the chunks differ.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // Write takes all 20000 bytes at once, but only the first 8192 go to the device; the other
    // 11808 wait in the component.
    EXPECT_EQ(port.Write(data.data(), 20000), 20000);
    EXPECT_EQ(port.TxWaiting(), 11808u);
    ASSERT_TRUE(device.WaitForBytes(8192));
    // The next chunk leaves only when "transmit queue empty" is handled.
    ASSERT_TRUE(dispatcher.WaitForPending(std::chrono::seconds(5)));
    // The worker's call is queued but not yet run, since nothing has pumped the dispatcher, so the
    // device still has the first chunk only.
    EXPECT_EQ(device.Received().size(), 8192u);
    ASSERT_TRUE(PumpUntil([&] { return sent == 1; }));
    // Progress is reported per chunk, 8192 + 8192 + 3616 = 20000, while OnDataSent comes once,
    // when nothing is left.
    EXPECT_EQ(progress, (std::vector<int>{8192, 8192, 3616}));
    ASSERT_TRUE(device.WaitForBytes(20000));
    EXPECT_EQ(device.Received(), data);
    EXPECT_FALSE(port.Sending());
}

TEST_F(PruComPortTest, WriteWhileSendingOnlyAppends) {
    port.SetActive(true);
    port.WriteString("first");
    // Waits without pumping, so the report of the first chunk stays in the queue and the port
    // still counts as sending.
    ASSERT_TRUE(device.WaitForBytes(5));
    port.WriteString("second");  // the first chunk is not reported yet
    EXPECT_EQ(port.TxWaiting(), 6u);
    EXPECT_EQ(vexo::test::ToText(device.Received()), "first");
    ASSERT_TRUE(PumpUntil([&] { return sent == 1; }));
    // The two writes leave as two chunks but end in a single OnDataSent, because the second was
    // appended before the first was reported.
    EXPECT_EQ(progress, (std::vector<int>{5, 6}));
    ASSERT_TRUE(device.WaitForBytes(11));
    EXPECT_EQ(vexo::test::ToText(device.Received()), "firstsecond");

    // Closing drops what was not sent; the next opening sends at once.
    port.WriteString("abc");
    port.WriteString("dropped");
    // 11 bytes from before and the 3 of "abc" make 14. Pumping here would let "dropped" leave too,
    // and closing would have nothing to drop.
    ASSERT_TRUE(device.WaitForBytes(14));
    port.SetActive(false);
    EXPECT_FALSE(port.Sending());
    EXPECT_EQ(port.TxWaiting(), 0u);
    port.SetActive(true);
    port.WriteString("again");
    ASSERT_TRUE(PumpUntil([&] { return sent == 2; }));
    ASSERT_TRUE(device.WaitForBytes(19));
    EXPECT_EQ(vexo::test::ToText(device.Received()), "firstsecondabcagain");
}

// One row of the table below: setup runs on the closed port, offers lists Available() at each
// hand-over, and held is what stays buffered. The offers and held add up to the length of sent, as
// in 3 + 4 + 2 + 1 = 10 for "two lines".
struct ModeCase {
    const char* name;
    std::function<void(TPruComPort&)> setup;
    std::string sent;
    std::vector<int> offers;
    size_t held;
};

TEST_F(PruComPortTest, ReceiveModes) {
    const ModeCase cases[] = {
        {"direct", [](TPruComPort&) {}, "hello", {5}, 0},
        {"line CR LF", [](TPruComPort& p) { p.SetLineMode(true); }, "XY\r\nZ", {4}, 1},
        {"two lines", [](TPruComPort& p) { p.SetLineMode(true); }, "a\r\nbc\r\n\r\nd", {3, 4, 2}, 1},
        {"line end LF",
         [](TPruComPort& p) {
             p.SetLineEnd("\n");
             p.SetLineMode(true);
         },
         "ab\ncd",
         {3},
         2},
        {"threshold 3",
         [](TPruComPort& p) {
             p.SetRxThresholdAmount(3);
             p.SetRxThresholdUse(true);
         },
         "1234567",
         {3, 3},
         1},
        {"threshold 0",
         [](TPruComPort& p) {
             // A threshold of 0 acts as 1; offers of no bytes would never empty the buffer.
             p.SetRxThresholdAmount(0);
             p.SetRxThresholdUse(true);
         },
         "1234567",
         {1, 1, 1, 1, 1, 1, 1},
         0},
        // No line end: a full receive buffer is offered as it stands.
        {"line, buffer full",
         [](TPruComPort& p) {
             // With room for eight bytes and no line end, waiting on would block reception, so the
             // first eight are offered and the last two wait.
             p.SetRxBuffer(8);
             p.SetLineMode(true);
         },
         "0123456789",
         {8},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offers.clear();
        received.clear();
        device.ClearRecord();
        // All cases share one port, so the settings of the case before are undone before setup
        // applies its own.
        port.SetLineMode(false);
        port.SetRxThresholdUse(false);
        port.SetLineEnd("\r\n");
        port.SetRxBuffer(8192);
        c.setup(port);
        port.SetActive(true);
        ASSERT_TRUE(device.Send(c.sent));
        ASSERT_TRUE(Arrive(c.sent.size()));
        EXPECT_EQ(offers, c.offers);
        EXPECT_EQ(port.Buffered(), c.held);
        // Switching the mode off hands the rest over.
        port.SetLineMode(false);
        port.SetRxThresholdUse(false);
        ASSERT_TRUE(PumpUntil([&] { return received.size() == c.sent.size(); }));
        EXPECT_EQ(received, c.sent);
        port.SetActive(false);
    }
}

TEST_F(PruComPortTest, TimeoutModeOffersBurstsAfterTheSilence) {
    // A negative value is refused before anything is stored: the time-out stays 0 here, and stays
    // 100 further down.
    EXPECT_EQ(ErrorOf([&] { port.SetRxTimeout(-1); }), "Value can not be negatieve");
    EXPECT_EQ(port.RxTimeout(), 0);
    port.SetLineMode(true);
    port.SetRxTimeout(100);
    EXPECT_FALSE(port.LineMode());  // a positive time-out ends line mode
    EXPECT_EQ(ErrorOf([&] { port.SetRxTimeout(-5); }), "Value can not be negatieve");
    EXPECT_EQ(port.RxTimeout(), 100);
    port.SetActive(true);

    device.Send("ab");
    ASSERT_TRUE(Arrive(2));
    EXPECT_TRUE(timers.IsRunning(1));
    // Time moves only when the test advances the clock, and Fire() then runs the timers that are
    // due, so the limits can be tested to the millisecond.
    clock.AdvanceMs(50);
    timers.Fire();
    device.Send("cd");  // 50 ms after the first burst
    ASSERT_TRUE(Arrive(4));
    // The silence is measured from the last burst. Counted from the first, 149 ms would already
    // have passed the 100 ms limit and "ab" and "cd" would have been offered.
    clock.AdvanceMs(99);  // 149 ms after the first, 99 after the last
    timers.Fire();
    dispatcher.Pump();
    EXPECT_TRUE(offers.empty());
    clock.AdvanceMs(1);
    timers.Fire();
    dispatcher.Pump();
    EXPECT_EQ(offers, (std::vector<int>{4}));
    EXPECT_EQ(received, "abcd");
    // Nothing is buffered any more, so the timer stops until bytes arrive again.
    EXPECT_FALSE(timers.IsRunning(1));

    // Bursts that never pause: a full buffer is offered without the timer.
    port.SetRxBuffer(6);
    device.Send("0123456789");
    // The total is 14 because received still holds the 4 bytes of "abcd". Of the ten new ones, six
    // fill the buffer and are offered, and four wait for the silence.
    ASSERT_TRUE(Arrive(14));
    EXPECT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[1], 6);
    EXPECT_EQ(received, "abcd012345");
}

TEST_F(PruComPortTest, ClosingHandsOverWhatIsBuffered) {
    port.SetLineMode(true);
    port.SetActive(true);
    device.Send("no line end");
    ASSERT_TRUE(Arrive(11));
    EXPECT_TRUE(offers.empty());
    // The hand-over happens inside this call; received is checked without another pump.
    port.SetActive(false);
    EXPECT_EQ(received, "no line end");
}

TEST_F(PruComPortTest, OwnerThatReadsNothingIsNotOfferedForEver) {
    int calls = 0;
    port.OnDataAvailable = [&](TPruComPort*) { ++calls; };
    port.SetActive(true);
    device.Send("abc");
    // The handler does not read, so the three bytes are counted through Buffered() alone.
    ASSERT_TRUE(Arrive(3));
    // A single offer, although the buffer is still not empty: repeating it until the owner reads
    // would never end.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(port.Available(), 3);
    // Without a handler what arrives is thrown away.
    port.OnDataAvailable = nullptr;
    device.Send("de");
    // Zero means that the three unread bytes are discarded along with the two new ones.
    ASSERT_TRUE(PumpUntil([&] { return port.Buffered() == 0; }));
}

TEST_F(PruComPortTest, ModemLinesAndHandlerErrors) {
    // CTS is already on before the port opens. Opening reports that state once, even without
    // EventCtsDsr; DSR is off and is not reported.
    lines.bits = vexo::kLineCts;
    port.SetLineSource(&lines);
    std::vector<bool> cts, dsr;
    port.OnCtsChanged = [&](TPruComPort*, bool on) { cts.push_back(on); };
    port.OnDsrChanged = [&](TPruComPort*, bool on) { dsr.push_back(on); };
    port.SetActive(true);  // without EventCtsDsr
    ASSERT_TRUE(PumpUntil([&] { return !cts.empty(); }));
    lines.Lower(vexo::kLineCts);
    // No report is expected, so there is no condition to wait for; a short bounded wait gives a
    // wrong one time to turn up.
    dispatcher.WaitForPending(std::chrono::milliseconds(50));
    dispatcher.Pump();
    EXPECT_EQ(cts, (std::vector<bool>{true}));
    EXPECT_TRUE(dsr.empty());
    port.SetActive(false);

    cts.clear();
    lines.bits = 0;
    port.SetPortOptions(EventCtsDsr);
    port.SetActive(true);
    lines.Raise(vexo::kLineDsr);
    ASSERT_TRUE(PumpUntil([&] { return !dsr.empty(); }));
    lines.Raise(vexo::kLineCts);
    ASSERT_TRUE(PumpUntil([&] { return !cts.empty(); }));
    lines.Lower(vexo::kLineCts);
    // Each change is awaited before the next is made, which fixes the number and order of the
    // reports.
    ASSERT_TRUE(PumpUntil([&] { return cts.size() == 2; }));
    EXPECT_EQ(cts, (std::vector<bool>{true, false}));
    EXPECT_EQ(dsr, (std::vector<bool>{true}));

    // A handler's exception goes to OnBGException and ends nothing.
    std::string caught;
    port.OnBGException = [&](TPruComPort*, const std::exception& e) {
        caught = e.what();
        // An exception from the error handler itself must not get out of the dispatcher either, or
        // PumpUntil below would throw.
        throw std::runtime_error("swallowed as well");
    };
    port.OnDataAvailable = [](TPruComPort*) { throw std::runtime_error("handler failed"); };
    device.Send("x");
    ASSERT_TRUE(PumpUntil([&] { return !caught.empty(); }));
    EXPECT_EQ(caught, "handler failed");
    EXPECT_TRUE(port.Active());
}

// Random bytes in random chunks through random modes: nothing is lost,
// reordered or offered out of the mode's rules.
TEST_F(PruComPortTest, RandomBytesThroughTheReceiveModes) {
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 rng(61);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        offers.clear();
        received.clear();
        const int mode = round % 4;
        // From 16 to 79 bytes, against as many as 240 sent per round, so buffers can also run
        // full.
        const uint32_t cap = 16 + rng() % 64;
        // Drawn in every round, needed or not, so the random sequence does not depend on the mode.
        // The value 0 is included and counts as 1 below.
        const int amount = static_cast<int>(rng() % 5);
        port.SetRxBuffer(cap);
        port.SetLineMode(false);
        port.SetRxThresholdUse(false);
        port.SetRxTimeout(0);
        if (mode == 1) port.SetLineMode(true);
        if (mode == 2) {
            port.SetRxThresholdAmount(amount);
            port.SetRxThresholdUse(true);
        }
        if (mode == 3) port.SetRxTimeout(20);
        port.SetActive(true);
        std::string all;
        for (int chunk = 0; chunk < 6; ++chunk) {
            std::string bytes(1 + rng() % 40, '\0');
            // About a third of the bytes are forced to be CR or LF; in purely random bytes a CR LF
            // pair would hardly ever occur.
            for (auto& b : bytes) b = static_cast<char>(rng() % 3 == 0 ? (rng() % 2 ? '\r' : '\n') : rng());
            all += bytes;
            ASSERT_TRUE(device.Send(bytes));
            ASSERT_TRUE(Arrive(all.size()));
            if (mode == 3) {
                // From 0 to 29 ms against a time-out of 20, so some pauses end a burst and others
                // let it grow.
                clock.AdvanceMs(rng() % 30);
                timers.Fire();
                dispatcher.Pump();
            }
        }
        // Checked before closing, because the final hand-over gives whatever is left and follows
        // no mode's rule.
        for (int n : offers) {
            EXPECT_GT(n, 0);
            EXPECT_LE(static_cast<uint32_t>(n), cap);
            if (mode == 2 && static_cast<uint32_t>(n) < cap) {
                EXPECT_EQ(n, std::max(amount, 1));
            }
        }
        if (mode == 1) {  // each offer ends a line, or is a full buffer
            size_t at = 0;
            for (int n : offers) {
                // The offers cut received into consecutive pieces: offers of 3 and 4 bytes are the
                // pieces at 0 and 3.
                const std::string piece = received.substr(at, static_cast<size_t>(n));
                EXPECT_TRUE(piece.ends_with("\r\n") || static_cast<uint32_t>(n) >= cap);
                at += static_cast<size_t>(n);
            }
        }
        port.SetActive(false);  // hands over the rest
        EXPECT_EQ(received, all);

        // The same bytes through the terminal view: valid UTF-8, CR LF line ends only.
        TerminalText view{"start", 5};
        // Steps of seven bytes can cut a UTF-8 sequence or a CR LF pair in two, so the view has to
        // cope with halves that arrive in separate calls.
        for (size_t at = 0; at < all.size(); at += 7) {
            view = AppendReceived(view, all.substr(at, 7));
            ASSERT_LE(view.caret, view.text.size());
        }
        EXPECT_TRUE(vexo::IsValidUtf8(view.text));
        for (size_t i = 0; i < view.text.size(); ++i) {
            if (view.text[i] == '\r') {
                EXPECT_EQ(view.text[i + 1], '\n');
            }
            if (view.text[i] == '\n') {
                EXPECT_TRUE(i > 0 && view.text[i - 1] == '\r');
            }
        }
    }
}

}  // namespace
}  // namespace vek

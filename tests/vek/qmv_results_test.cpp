// The function page base and the QMV results against the press simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tests/vek/controller_fixture.h"
#include "tests/vek/press_link_fixture.h"
#include "vekstation/vek/VekFunctionsOlvo0000.h"
#include "vekstation/vek/VekFunctionsR51.h"
#include "vekstation/vek/uFraVekBase.h"
#include "vekstation/vek/uQmvResults.h"

namespace vek {
namespace {

using vexo::test::Bytes;
using vexo::test::PressFault;

// Checks the object that reads nine 16-bit results from a press, and the page base that binds a
// page to a controller and its press. The results tests open an R51 on the simulated port, give
// each result index its own answer, and compare both the commands sent and the values stored.
// Reading goes one parameter at a time in a fixed order, which is why a failure halfway leaves a
// mix of new and old values. The page base tests use the controller fixture instead and look only
// at which pointers the page holds.
constexpr uint8_t kGetPar = 51;

// Lists the fields in the order they are read, so an expected vector can be built straight from
// the index list 22, 41, 42, 43, 40, 37, 38, 39, 36.
std::vector<int16_t> Values(const TQmvResults& r) {
    return {r.FP, r.RS1, r.RS2, r.RS3, r.RSO, r.RU1, r.RU2, r.RU3, r.RUO};
}

class QmvResultsTest : public PressLinkTest {
protected:
    QmvResultsTest() {
        // The identity has to be in place before Open, which asks for it.
        press.Answer(VEK_CMD_GET_ID, {ToBytes("VT R51 1.0")});
        r51.SetComPort(3);
        r51.DeviceTrace = &trace;
        r51.Open();
        // Leaves the commands of Open out of what the tests compare.
        mark = press.Commands().size();
        // Each result index answers with its own value, index * 10 + 1.
        for (uint8_t index : {22, 41, 42, 43, 40, 37, 38, 39, 36})
            press.Answer(kGetPar, index,
                         {Bytes{static_cast<uint8_t>(Expected(index) >> 8),
                                static_cast<uint8_t>(Expected(index) & 0xFF)}});
    }
    // Runs before the base fixture is torn down, so the link closes while the simulated press and
    // the trace still exist.
    ~QmvResultsTest() override { r51.close(); }

    // Commands since the mark (the mark stays).
    std::vector<Bytes> Sent() {
        // SentSince gets a copy, so whatever it does to its argument, mark stays put and Sent can
        // be called again.
        size_t from = mark;
        return SentSince(press, from);
    }
    // Runs fn and, once more than `answered` commands have gone to the press,
    // moves the clock on, so resends to a silent press end while the answered
    // reads before them cannot time out on a busy machine.
    std::string RunWithClock(std::function<void()> fn, size_t answered) {
        auto pending = Async(std::move(fn));
        // Waits one real millisecond per turn and moves the virtual clock only once the unanswered
        // command is out. With answered = 4 the clock stands still until the fifth command has
        // been logged.
        while (pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            if (press.Commands().size() > mark + answered) clock.AdvanceMs(100);
        return pending.get();
    }
    // Values above 255 make both bytes count: index 43 gives 431, sent as 01 AF.
    static int16_t Expected(uint8_t index) { return static_cast<int16_t>(index * 10 + 1); }

    TvekR51 r51;
    size_t mark = 0;
};

TEST_F(QmvResultsTest, NewObjectReadsZeroAndAReadAsksTheNineResultsInOrder) {
    TQmvResults results;
    EXPECT_EQ(Values(results), std::vector<int16_t>(9, 0));
    results.ReadFromPress(&r51);
    const std::vector<Bytes> want = {{kGetPar, 22}, {kGetPar, 41}, {kGetPar, 42},
                                     {kGetPar, 43}, {kGetPar, 40}, {kGetPar, 37},
                                     {kGetPar, 38}, {kGetPar, 39}, {kGetPar, 36}};
    EXPECT_EQ(Sent(), want);
    std::vector<int16_t> values;
    for (uint8_t index : {22, 41, 42, 43, 40, 37, 38, 39, 36}) values.push_back(Expected(index));
    EXPECT_EQ(Values(results), values);

    results.Clear();
    EXPECT_EQ(Values(results), std::vector<int16_t>(9, 0));
    EXPECT_TRUE(results.FPEnabled && results.RUOEnabled);  // Clear leaves the flags
}

TEST_F(QmvResultsTest, FailingReadKeepsTheEarlierResultsStoredAndTheLaterOnes) {
    TQmvResults results;
    // -7 is neither the initial 0 nor an answer of the press, so a field still holding it was
    // neither cleared nor read.
    results.SetRSO(-7);
    results.SetRU1(-7);
    results.SetRU2(-7);
    results.SetRU3(-7);
    results.SetRUO(-7);
    // The fifth read (RSO) and all its resends go unanswered.
    for (int i = 0; i < 4; ++i) press.QueueFault(PressFault{});
    for (int i = 0; i < 40; ++i) press.QueueFault(PressFault{0, true});
    EXPECT_NE(RunWithClock([&] { results.ReadFromPress(&r51); }, 4), "");
    // FP to RS3 hold the new 221, 411, 421 and 431; the failed RSO and the four results after it
    // keep -7.
    EXPECT_EQ(Values(results), (std::vector<int16_t>{Expected(22), Expected(41), Expected(42), Expected(43),
                                                     -7, -7, -7, -7, -7}));
}

TEST_F(QmvResultsTest, DisabledResultsAreNotReadAndKeepTheirValues) {
    TQmvResults results;
    results.SetRS2(99);
    results.SetRS2Enabled(false);
    results.SetRUOEnabled(false);
    results.ReadFromPress(&r51);
    // Indices 42 (RS2) and 36 (RUO) are missing, and the others keep their order.
    const std::vector<Bytes> want = {{kGetPar, 22}, {kGetPar, 41}, {kGetPar, 43}, {kGetPar, 40},
                                     {kGetPar, 37}, {kGetPar, 38}, {kGetPar, 39}};
    EXPECT_EQ(Sent(), want);
    EXPECT_EQ(results.RS2, 99);
    EXPECT_EQ(results.RUO, 0);
}

TEST_F(QmvResultsTest, WithoutAPressIsAnAssertion) {
    TQmvResults results;
    EXPECT_THROW(results.ReadFromPress(nullptr), EVekAssertion);
}

TEST_F(PressLinkTest, Olvo0000ResultsAreMinusOne) {
    press.Answer(VEK_CMD_GET_ID, {ToBytes("olvo0000  ")});
    // Uses the plain link fixture, because QmvResultsTest would already hold the port with its
    // R51.
    TvekOlvo0000 olvo;
    olvo.SetComPort(3);
    olvo.DeviceTrace = &trace;
    olvo.Open();
    TQmvResults results;
    results.ReadFromPress(&olvo);
    EXPECT_EQ(Values(results), std::vector<int16_t>(9, -1));
    olvo.close();
}

// ---------------------------------------------------------------- page base

class FrameVekBaseTest : public ControllerTest {};

TEST_F(FrameVekBaseTest, ShowBindsTheControllerAndItsPress) {
    TFrameVekBase page;
    page.Show(controller.get());
    EXPECT_EQ(page.Controller, controller.get());
    EXPECT_EQ(page.Press, &r51);
    page.Hide();
    // Hide does not unbind; the page keeps its press until it is shown again.
    EXPECT_EQ(page.Press, &r51);
}

TEST_F(FrameVekBaseTest, ShowWithoutControllerOrPressLeavesThePageUnbound) {
    TFrameVekBase page;
    EXPECT_THROW(page.Show(nullptr), EVekAssertion);
    EXPECT_EQ(page.Controller, nullptr);
    // The controller itself is valid here but has no press. Show must then leave both pointers
    // null and not keep a controller without its press.
    controller->SetPress(nullptr);
    EXPECT_THROW(page.Show(controller.get()), EVekAssertion);
    EXPECT_EQ(page.Controller, nullptr);
    EXPECT_EQ(page.Press, nullptr);
}

}  // namespace
}  // namespace vek

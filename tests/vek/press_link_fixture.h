// A press link on "COM3" against the press simulator, the program clock
// replaced by a virtual clock that only the test moves.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/support/press_simulator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "vekstation/vek/Vek.h"
#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

using vexo::test::PressSimulator;

inline TDynamicByteArray ToBytes(std::string_view text) {
    return TDynamicByteArray(text.begin(), text.end());
}

// The wait for a condition that another thread makes true (5 s of real time).
inline const vexo::test::WaitOptions kThreadWait{.limit = std::chrono::seconds(5),
                                                 .pause = std::chrono::microseconds(200)};

// fn on its own thread; get() gives the text of what it threw, or "". If a
// test ends early, the clock is moved on until fn has given up, so no
// exchange is left waiting on a clock that nobody moves.
class Pending {
public:
    Pending(vexo::VirtualClock& clock, std::function<void()> fn)
        : clock_(clock), future_(std::async(std::launch::async, [fn = std::move(fn)]() -> std::string {
              try {
                  fn();
              } catch (const std::exception& e) {
                  return e.what();
              }
              return "";
          })) {}
    ~Pending() {
        while (future_.valid() && future_.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            clock_.AdvanceMs(100);
    }
    std::string get() { return future_.get(); }
    std::future_status wait_for(std::chrono::milliseconds d) { return future_.wait_for(d); }

private:
    vexo::VirtualClock& clock_;
    std::future<std::string> future_;
};

// Commands from `mark` on as code and data bytes (the control byte left
// out); moves the mark to the end.
inline std::vector<vexo::test::Bytes> SentSince(PressSimulator& press, size_t& mark) {
    const auto commands = press.Commands();
    std::vector<vexo::test::Bytes> sent;
    for (size_t i = mark; i < commands.size(); ++i) {
        vexo::test::Bytes b = commands[i].bytes;
        b.erase(b.begin() + 1);
        sent.push_back(b);
    }
    mark = commands.size();
    return sent;
}

// The telegrams of a curve read in blocks: SET_PAR [select, 0, b] and
// GET_PAR [data] for b = 0 .. count - 1, as SentSince gives them.
inline std::vector<vexo::test::Bytes> BlockPairs(uint8_t select, uint8_t data, int count) {
    std::vector<vexo::test::Bytes> pairs;
    for (int b = 0; b < count; ++b) {
        pairs.push_back({VEK_CMD_SET_PAR, select, 0, static_cast<uint8_t>(b)});
        pairs.push_back({VEK_CMD_GET_PAR, data});
    }
    return pairs;
}

class ClockSwap {
public:
    explicit ClockSwap(vexo::IClock& clock) { vexo::SetSystemClock(&clock); }
    ~ClockSwap() { vexo::SetSystemClock(nullptr); }
};

class PressLinkTest : public ::testing::Test {
protected:
    PressLinkTest() {
        vek.SetComPort(3);
        vek.DeviceTrace = &trace;
    }
    ~PressLinkTest() override {
        vek.close();
        clock.Release();
    }

    bool HasLine(std::string_view text) { return LineCount(text) > 0; }
    int LineCount(std::string_view text) {
        int n = 0;
        for (const auto& line : trace.Lines()) {
            const size_t at = line.find("], ");
            if (at != std::string::npos && line.compare(at + 3, std::string::npos, text) == 0) ++n;
        }
        return n;
    }
    Pending Async(std::function<void()> fn) { return Pending(clock, std::move(fn)); }
    static std::string OpenError(TVek& link) {
        try {
            link.open();
        } catch (const EVekError& e) {
            return e.what();
        }
        return "";
    }

    vexo::test::ScopedRegistry registry;
    vexo::VirtualClock clock{false};
    ClockSwap swap{clock};
    PressSimulator press{3, clock};
    TTrace trace{&clock};
    TVek vek;
};

// A press object of a given model opened on the simulator.
class PressObjectTest : public PressLinkTest {
protected:
    ~PressObjectTest() override {
        if (link) link->close();
    }

    // A press object of model P opened on a press with that identity (an
    // R41's SET_PAR lengths when the identity names one); the mark moves to
    // the end.
    template <class P>
    P& OpenPress(const std::string& identity) {
        auto object = std::make_unique<P>();
        P& p = *object;
        link = std::move(object);
        press.Answer(VEK_CMD_GET_ID, {ToBytes(identity)});
        press.UseR41Parameters(identity.find("R41") != std::string::npos);
        p.SetComPort(3);
        p.DeviceTrace = &trace;
        p.Open();
        mark = press.Commands().size();
        return p;
    }
    std::vector<vexo::test::Bytes> Sent() { return SentSince(press, mark); }

    std::unique_ptr<TvekFunctionsPress> link;
    size_t mark = 0;
};

}  // namespace vek

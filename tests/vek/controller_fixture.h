// An R51 press object on the press simulator with a press controller, its
// status panel and a pumped dispatcher standing for the main thread (the
// test thread). Controller, link and timers run on one virtual clock that
// only the test moves.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/scripted_prompt.h"
#include "tests/vek/press_link_fixture.h"
#include "vekstation/vek/VekFunctionsR51.h"
#include "vekstation/vek/VekPanelModel.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

class ControllerTest : public PressLinkTest {
protected:
    ControllerTest() {
        press.Answer(VEK_CMD_GET_ID, {ToBytes("VT R51 1.0")});
        r51.SetComPort(3);
        r51.DeviceTrace = &trace;
        r51.Open();
        controller = std::make_unique<TVekController>(&panel, ui, &prompt);
        controller->SetPress(&r51);
        mark = press.Commands().size();
    }
    ~ControllerTest() override {
        StopController();
        r51.close();
    }

    // Destroys the controller, moving the clock so that its sleep ends.
    void StopController() {
        if (!controller) return;
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            controller.reset();
            done = true;
        });
        while (!done) {
            clock.AdvanceMs(10);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        stopper.join();
    }

    bool MainThread() const { return std::this_thread::get_id() == mainId; }
    void Log(const std::string& what) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(what + (MainThread() ? " (main)" : " (controller)"));
    }
    std::vector<std::string> Logged() {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }
    size_t LogSize() { return Logged().size(); }
    // The log entries of the AllOff and ReadyOn panel calls.
    void LogPanel() {
        panel.ledVekTrig2.OnChanged = [this] {
            if (panel.ledVekTrig2.State() == 0) Log("AllOff");
        };
        panel.ledVekReady.OnChanged = [this] {
            if (panel.ledVekReady.State() == 1) Log("ReadyOn");
        };
    }

    // Moves the clock and waits until the sleeping controller has woken
    // (or gone to sleep again), so one advance is one pass.
    void Advance(uint64_t ms) {
        const uint64_t slept = clock.SleptUs();
        clock.AdvanceMs(ms);
        vexo::test::WaitUntil(
            "the controller's look at the new time",
            [&] { return clock.Sleepers() == 0 || clock.SleptUs() != slept; }, kThreadWait);
        timers.Fire();
    }
    // Runs the main thread's calls and, whenever the controller sleeps,
    // moves the clock by `stepMs`, until done() (bounded in real time).
    // With `busy` the clock also moves while the controller waits for the
    // press (a silent press's resends).
    ::testing::AssertionResult RunUntil(const std::function<bool()>& done, uint64_t stepMs = 10,
                                        bool busy = false) {
        int idle = 0;
        return vexo::test::WaitUntil("the condition, the main thread's calls run and the clock moved",
                                     [&] {
                                         ui.Pump();
                                         timers.Fire();
                                         return done();
                                     },
                                     {.limit = std::chrono::seconds(20), .step = [&] {
                                          if (stepMs > 0 && (clock.Sleepers() > 0 || (busy && ++idle > 10))) {
                                              Advance(stepMs);
                                              idle = 0;
                                          }
                                          std::this_thread::sleep_for(std::chrono::microseconds(200));
                                      }});
    }
    // Until the controller sleeps with an empty queue and nothing is posted;
    // the clock moves while it sleeps with work queued (a press event that
    // arrived during its sleep waits for the sleep's end).
    bool Settle() {
        return RunUntil(
            [&] { return controller->Queued() == 0 && ui.Pending() == 0 && clock.Sleepers() > 0; });
    }

    // Plays the press through a cycle series: every START_1 or START gets
    // its READY `readyAfterMs` (clock time) after it arrived, beforeReady(i)
    // running first (i counts the READYs sent). Runs until running() has
    // been true and is false again, then `afterMs` on, and settles.
    // `*readiesAtStop`: the READYs sent when the series stopped.
    bool PlaySeries(uint64_t readyAfterMs, const std::function<bool()>& running,
                    const std::function<void(size_t)>& beforeReady = {}, uint64_t afterMs = 0,
                    size_t* readiesAtStop = nullptr) {
        size_t readies = 0;
        bool started = false;
        auto play = [&] {
            std::vector<PressSimulator::Command> starts;
            for (const auto& c : Since())
                if (c.bytes[0] == VEK_CMD_START || c.bytes[0] == VEK_CMD_START_1) starts.push_back(c);
            if (readies < starts.size() && NowMs() >= starts[readies].atMs + readyAfterMs) {
                if (beforeReady) beforeReady(readies);
                press.SendMessage(VEK_CMD_READY);
                ++readies;
            }
            if (running()) started = true;
        };
        if (!RunUntil([&] {
                play();
                return started && !running();
            }))
            return false;
        if (readiesAtStop) *readiesAtStop = readies;
        const uint64_t end = NowMs() + afterMs;
        RunUntil([&] {
            play();
            return NowMs() >= end;
        });
        return Settle();
    }
    uint64_t NowMs() { return clock.NowUs() / 1000; }

    // Commands since the mark (code, control byte, data) and their times.
    std::vector<PressSimulator::Command> Since() {
        const auto all = press.Commands();
        return {all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()};
    }
    size_t CountSince(uint8_t code) {
        size_t n = 0;
        for (const auto& c : Since())
            if (c.bytes[0] == code) ++n;
        return n;
    }

    const std::thread::id mainId = std::this_thread::get_id();
    vexo::PumpedDispatcher ui;
    vexo::test::ScriptedPrompt prompt;
    vexo::VirtualTimerHost timers{clock};
    TVekPanel panel;
    TvekR51 r51;
    std::unique_ptr<TVekController> controller;
    size_t mark = 0;
    std::mutex logMutex;
    std::vector<std::string> log;
};

}  // namespace vek

// The real Nexolink module registered in a temporary settings store, with a
// private bus folder, and the program's dispatcher standing for the main
// thread (the test thread pumps it).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nexolink/nexolink.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "vekstation/vek/uTrace.h"

namespace vek {

class IpcTest : public ::testing::Test {
protected:
    // Registers the module unless `registered` is false.
    explicit IpcTest(bool registered = true) {
        if (!registered) return;
        module_ = ::dlopen(NEXOLINK_MODULE, RTLD_NOW | RTLD_LOCAL);
        auto reg = module_ ? reinterpret_cast<nexolink::HResult (*)()>(::dlsym(module_, "DllRegisterServer")) : nullptr;
        EXPECT_TRUE(reg && reg() == nexolink::kS_OK);
    }
    // Pumps the dispatcher until done() (a real-time bound of the harness).
    bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            ui.Pump();
            ui.WaitForPending(std::chrono::milliseconds(5));
        }
        return true;
    }
    int TraceCount(const std::string& text) {
        int n = 0;
        for (const auto& line : trace.Lines())
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) ++n;
        return n;
    }

    vexo::test::TempDir runtime_;
    vexo::test::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path()};
    vexo::test::ScopedRegistry registry_;
    void* module_ = nullptr;  // stays loaded: controls of the process may live
    vexo::PumpedDispatcher ui;
    vexo::test::ScriptedPrompt prompt;
    TTrace trace;
};

}  // namespace vek

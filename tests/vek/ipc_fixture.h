// The real Nexolink module registered in a temporary settings store, with a
// private bus folder, and the program's dispatcher standing for the main
// thread (the test thread pumps it).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "nexolink/nexolink.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "vekstation/vek/uTrace.h"

namespace vek {

// The module registered in the settings store in force, with a private bus.
struct RegisteredNexolink {
    RegisteredNexolink() {
        module = ::dlopen(NEXOLINK_MODULE, RTLD_NOW | RTLD_LOCAL);
        auto reg = module ? reinterpret_cast<nexolink::HResult (*)()>(::dlsym(module, "DllRegisterServer"))
                          : nullptr;
        registered = reg && reg() == nexolink::kS_OK;
    }
    vexo::test::TempDir runtime;
    vexo::test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path()};
    void* module = nullptr;  // stays loaded: controls of the process may live
    bool registered = false;
};

class IpcTest : public ::testing::Test {
protected:
    // Registers the module unless `registered` is false.
    explicit IpcTest(bool registered = true) {
        if (registered) {
            EXPECT_TRUE(nexolink_.emplace().registered);
        }
    }
    // Pumps the dispatcher until done() (a real-time bound of the harness).
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
        return vexo::test::WaitUntil("the condition, the main thread's calls run", done,
                                     {.limit = std::chrono::milliseconds(limitMs), .step = [&] {
                                          ui.Pump();
                                          ui.WaitForPending(std::chrono::milliseconds(5));
                                      }});
    }
    int TraceCount(const std::string& text) {
        int n = 0;
        for (const auto& line : trace.Lines())
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                ++n;
        return n;
    }

    vexo::test::ScopedRegistry registry_;
    std::optional<RegisteredNexolink> nexolink_;
    vexo::PumpedDispatcher ui;
    vexo::test::ScriptedPrompt prompt;
    TTrace trace;
};

}  // namespace vek

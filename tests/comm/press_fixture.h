// Fixtures of the press program link tests: the stand-in installed in a temp
// program folder under a name of this test run's own, which the press
// program link starts and looks for instead of "vekstation" (so that neither
// a user's vekstation nor another run's stand-in is seen), the Nexolink
// module registered in a temp settings folder, and a private bus folder.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nexolink/nexolink.h"
#include "platform/program_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tied_child.h"
#include "tests/support/wait.h"
#include "zem/devices/comm/qmv/qmv_remote_app.h"

namespace zem::test {

// The stand-in's executable name in this test run: unique to the process.
inline const std::string& StandInName() {
    static const std::string name = [] {
        std::random_device random;
        return "vekstation-test-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 100000);
    }();
    return name;
}

// While it lives, the press program link starts and looks for StandInName();
// a member of each fixture that starts or looks for press programs.
class StandInProgramName {
public:
    StandInProgramName() { CRemoteApp::OverrideProgramName(StandInName()); }
    ~StandInProgramName() { CRemoteApp::OverrideProgramName(""); }
};

inline void CopyProgram(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

inline std::vector<std::string> ReadLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

// True while pid exists (a zombie counts as gone).
inline bool ProcessAlive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Real-time harness bound (not a time-out under test).
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done, int limitMs = 10000,
                                          const std::function<void()>& idle = {}) {
    return vexo::test::WaitUntil("the condition", done,
                                 {.limit = std::chrono::milliseconds(limitMs), .step = [&] {
                                      if (idle) idle();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                  }});
}

// A program started by the test itself (as a user would), ended at scope end.
class OwnProcess {
public:
    OwnProcess(const std::string& path, const std::vector<std::string>& args)
        : pid_(vexo::test::StartTiedChild(path, args)) {}
    ~OwnProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A program folder holding the stand-in under StandInName(), with its script.
class PressProgramFolder {
public:
    explicit PressProgramFolder(const std::vector<std::string>& script = {}) {
        CopyProgram(VEKSTATION_STANDIN, Program());
        std::ofstream out(dir_.File("vekstation.script"));
        for (auto& l : script) out << l << "\n";
        vexo::OverrideProgramFolder(dir_.path());
    }
    ~PressProgramFolder() { vexo::OverrideProgramFolder(""); }
    std::string Program() const { return dir_.File(StandInName()); }
    const std::string& path() const { return dir_.path(); }
    std::vector<std::string> Log() const { return ReadLines(dir_.File("vekstation.log")); }

private:
    vexo::test::TempDir dir_;
};

// Settings folder with the Nexolink module registered, and a private bus.
class RegisteredModule {
public:
    RegisteredModule() {
        module_ = ::dlopen(NEXOLINK_MODULE, RTLD_NOW | RTLD_LOCAL);
        auto reg = module_ ? reinterpret_cast<nexolink::HResult (*)()>(::dlsym(module_, "DllRegisterServer"))
                           : nullptr;
        registered_ = reg && reg() == nexolink::kS_OK;
    }
    bool registered() const { return registered_; }
    const std::string& settings() const { return registry_.path(); }
    std::string bus() const { return runtime_.path() + "/nexolink"; }

private:
    vexo::test::TempDir runtime_;
    vexo::test::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path()};
    vexo::test::ScopedRegistry registry_;
    void* module_ = nullptr;  // stays loaded: controls of the process may live
    bool registered_ = false;
};

}  // namespace zem::test

// Fixtures of the press program link tests: the stand-in installed as
// "vekstation" in a temp program folder, the Nexolink module registered in a
// temp settings folder, a private bus folder, and a lock that keeps these
// tests from running beside each other (they look for every "vekstation" of
// this user).
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nexolink/nexolink.h"
#include "platform/program_folder.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace zem::test {

// Held while a test starts or looks for press programs; shared by every
// build on the machine.
class PressProgramLock {
public:
    PressProgramLock() {
        fd_ = ::open("/tmp/vexo-vekstation-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~PressProgramLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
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
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 10000,
                    const std::function<void()>& idle = {}) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (idle) idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A program started by the test itself (as a user would), ended at scope end.
class OwnProcess {
public:
    OwnProcess(const std::string& path, std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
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

// A program folder holding the stand-in as "vekstation", with its script.
class PressProgramFolder {
public:
    explicit PressProgramFolder(const std::vector<std::string>& script = {}) {
        CopyProgram(VEKSTATION_STANDIN, Program());
        std::ofstream out(dir_.File("vekstation.script"));
        for (auto& l : script) out << l << "\n";
        vexo::OverrideProgramFolder(dir_.path());
    }
    ~PressProgramFolder() { vexo::OverrideProgramFolder(""); }
    std::string Program() const { return dir_.File("vekstation"); }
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

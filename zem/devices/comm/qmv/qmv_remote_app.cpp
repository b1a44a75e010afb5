/*
 * Finds, starts and ends the press program and keeps its COM port in the settings store. Finding
 * scans /proc for a process of the same user with the right executable name; starting spawns it
 * unless one is found. Ending touches only the child started here, which child_ names until it is
 * reaped. The mutex guards the child's state through starting, reaping and ending.
 */
#include "zem/devices/comm/qmv/qmv_remote_app.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/clock_wait.h"
#include "platform/debug_sink.h"
#include "platform/program_folder.h"
#include "platform/settings.h"

extern char** environ;

namespace zem {

namespace {

// Picks the process folders out of /proc, whose names are process ids; an empty string is no
// number.
bool AllDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Base name of the executable of process `pid`; empty when it cannot be read
// (ended, a zombie, or no access).
std::string ExecutableName(const std::string& pid) {
    char buf[PATH_MAX];
    const std::string link = "/proc/" + pid + "/exe";
    // readlink writes no terminating zero, so the path is built from the returned length.
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::mutex g_nameMutex;
std::string g_nameOverride;

}  // namespace

std::string CRemoteApp::ProgramName() {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    return g_nameOverride.empty() ? kProgramName : g_nameOverride;
}

void CRemoteApp::OverrideProgramName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    g_nameOverride = name;
}

CRemoteApp::CRemoteApp(vexo::IClock* clock) : clock_(clock ? clock : &vexo::SystemClock()) {}

CRemoteApp::~CRemoteApp() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapChild();
}

// Called with mutex_ held. waitpid with WNOHANG returns 0 while the child runs, which gives false.
// ECHILD means there is no such child left to wait for, so it counts as ended too; child_ is then
// cleared and its id is not signalled again.
bool CRemoteApp::ReapChild() {
    if (child_ <= 0) return true;
    int status = 0;
    pid_t r = ::waitpid(child_, &status, WNOHANG);
    if (r == child_ || (r < 0 && errno == ECHILD)) {
        child_ = 0;
        return true;
    }
    return false;
}

pid_t CRemoteApp::ChildPid() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapChild();
    return child_;
}

bool CRemoteApp::IsRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapChild();
    DIR* dir = ::opendir("/proc");
    if (!dir) return false;
    const uid_t user = ::geteuid();
    const std::string name = ProgramName();
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        if (!AllDigits(e->d_name)) continue;
        struct stat st;
        // A process can end between readdir and this call; the failed fstatat then just skips it.
        // The folder's owner is compared with our effective user.
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0 || st.st_uid != user) continue;
        if (ExecutableName(e->d_name) == name) {
            processId_ = static_cast<uint32_t>(std::strtoul(e->d_name, nullptr, 10));
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void CRemoteApp::Start() {
    // IsRunning locks mutex_ itself, and the mutex is not recursive, so this check has to come
    // before the lock.
    if (IsRunning()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string arg0 = ProgramName(), arg1 = kMinimizedArg;
    const std::string path = vexo::ProgramFolder() + "/" + arg0;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    // Nothing beyond stdin, stdout and stderr passes to the press program
    // (a port lock or a socket of ours must not).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A spawned process inherits the signal mask and ignored signals. The mask is emptied and the
    // listed signals go back to their defaults, so that SIGTERM from TerminateAll is neither
    // blocked nor ignored at the start.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags posix_spawn disregards the mask and the default set stored in attr.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, so only 0 means started. child_ then makes this
    // process the one that TerminateAll ends.
    if (posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ) == 0) {
        child_ = pid;
        processId_ = static_cast<uint32_t>(pid);
    } else {
        vexo::DebugOutput("vekstation could not be started\n");
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

// Holds mutex_ for the whole wait, so idle must not call IsRunning, Start, ChildPid or
// TerminateAll on this object: each of them would lock it again.
void CRemoteApp::TerminateAll(const std::function<void()>& idle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns when nothing was started here or it has already ended. Past this point the child is
    // unreaped, so its id cannot have passed to another process.
    if (ReapChild()) return;
    ::kill(child_, SIGTERM);
    const uint64_t start = clock_->NowMs();
    const bool real = vexo::IsRealClock(*clock_);
    constexpr uint64_t kStepMs = 10;
    while (!ReapChild()) {
        const uint64_t elapsed = clock_->NowMs() - start;
        if (elapsed >= kTerminateWaitMs) {
            ::kill(child_, SIGKILL);
            // After SIGKILL the wait blocks until the child is reaped; a signal that interrupts it
            // only repeats the call.
            while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
            }
            child_ = 0;
            return;
        }
        if (idle) idle();
        // On a virtual clock the child still needs real time to end.
        if (!real) ::poll(nullptr, 0, 1);
        // The last step is cut to the time left: at 1995 ms elapsed it sleeps 5 ms, not 10. The
        // subtraction cannot wrap, because elapsed is below the bound here.
        clock_->SleepMs(std::min(kStepMs, kTerminateWaitMs - elapsed));
    }
}

bool CRemoteApp::LoadComPort() {
    bool created = false;
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, kKeyPath, &created);
    if (!key) return false;
    if (created) {
        // A new key receives the current port. The port is stored as its unsigned 32-bit pattern
        // and cast back on reading.
        key->SetDword(kComPortValue, static_cast<uint32_t>(comPort_));
    } else if (auto value = key->GetDword(kComPortValue)) {
        comPort_ = static_cast<int32_t>(*value);
    }
    return true;
}

bool CRemoteApp::SaveComPort() {
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, kKeyPath);
    if (!key) return false;
    return key->SetDword(kComPortValue, static_cast<uint32_t>(comPort_));
}

}  // namespace zem

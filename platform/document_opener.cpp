/*
 * Starts a handler process for a document and waits for it on a detached thread, so the caller is
 * not held up. A failed start shows in the return value, a later failure through the callback on
 * that thread. The replacement opener is a borrowed pointer without a lock.
 */
#include "platform/document_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/debug_sink.h"

extern char** environ;

namespace vexo {

pid_t StartOpener(const std::string& program, const std::string& path) {
    std::string prog = program;
    std::string arg = path;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        DebugPrintf("cannot start %s: error %d\n", prog.c_str(), rc);
        return -1;
    }
    return pid;
}

bool XdgDocumentOpener::Open(const std::string& path, std::function<void()> failed) {
    const pid_t pid = StartOpener("xdg-open", path);
    if (pid < 0) return false;
    // xdg-open hands the file on and ends, or runs the viewer until it is
    // closed; only its exit is waited for.
    std::thread([pid, failed = std::move(failed)] {
        int status = 0;
        pid_t reaped;
        // A signal can interrupt the wait while the child still runs, so only EINTR is retried.
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // The exit code means something only after a normal exit; a child killed by a signal
        // counts as a failure.
        const bool opened = reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!opened) {
            DebugPrintf("xdg-open ended with status %d\n", status);
            if (failed) failed();
        }
    }).detach();
    return true;
}

namespace {
IDocumentOpener* g_opener = nullptr;
}

IDocumentOpener& DocumentOpener() {
    static XdgDocumentOpener desktop;
    return g_opener ? *g_opener : desktop;
}

void SetDocumentOpener(IDocumentOpener* opener) { g_opener = opener; }

}  // namespace vexo

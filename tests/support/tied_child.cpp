#include "tests/support/tied_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vexo::test {

pid_t StartTiedChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<ChildIo>& io, char* const* env) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in the child of a threaded process.
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char* const* envp = env ? env : environ;
    // The child reports a failed start (its errno) through this pipe; a
    // successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = e;
        return -1;
    }
    if (pid == 0) {
        int e = 0;
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) e = errno;
        // The test may have ended before the tie was made.
        if (!e && ::getppid() != parent) _exit(127);
        for (const ChildIo& c : io) {
            if (e) break;
            int fd = c.from;
            if (fd < 0) fd = ::open(c.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0) {
                e = errno;
            } else if (fd == c.target) {
                // dup2 onto itself keeps close-on-exec: clear it.
                if (::fcntl(fd, F_SETFD, 0) != 0) e = errno;
            } else if (::dup2(fd, c.target) < 0) {
                e = errno;
            }
        }
        if (!e) {
            ::execve(program.c_str(), argv.data(), envp);
            e = errno;
        }
        (void)!::write(report[1], &e, sizeof e);
        _exit(127);
    }
    ::close(report[1]);
    int e = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        ::waitpid(pid, nullptr, 0);
        errno = e;
        return -1;
    }
    return pid;
}

}  // namespace vexo::test

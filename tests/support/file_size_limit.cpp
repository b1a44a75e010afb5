/*
 * Lowers the limit in a forked child, so the calling process keeps its own and sees none of the
 * body's changes to memory.
 */
#include "tests/support/file_size_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vexo::test {

bool RunWithFileSizeLimit(uint64_t bytes, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    pid_t got;
    do got = ::waitpid(child, &status, 0);
    while (got < 0 && errno == EINTR);
    // A child ended by a signal counts as failure, as does a failed fork.
    return got == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vexo::test

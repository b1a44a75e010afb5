#include "tests/support/tied_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace vexo::test {
namespace {

// Gone, or a zombie nobody has reaped yet: it holds no descriptor any more.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// A test process that starts a program and then ends as the case says, without
// running any clean-up of its own: the program must not outlive it.
TEST(TiedChild, TheProgramEndsWithTheTestProcessHoweverItEnds) {
    const struct Case {
        const char* how;
        int signal;  // 0: _exit, skipping every destructor
    } cases[] = {{"killed", SIGKILL}, {"crashed", SIGSEGV}, {"left without clean-up", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        int report[2], go[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        const pid_t test = ::fork();
        ASSERT_GE(test, 0);
        if (test == 0) {
            const pid_t program = StartTiedChild("/bin/sleep", {"sleep", "60"});
            (void)!::write(report[1], &program, sizeof program);
            char byte;
            (void)!::read(go[0], &byte, 1);  // until the program was seen running
            if (c.signal) {
                ::signal(c.signal, SIG_DFL);
                ::raise(c.signal);
            }
            _exit(0);
        }
        ::close(report[1]);
        ::close(go[0]);
        pid_t program = -1;
        ASSERT_EQ(::read(report[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
        ::close(report[0]);
        ASSERT_GT(program, 0);
        EXPECT_FALSE(Ended(program));
        if (c.signal == SIGKILL)
            ::kill(test, SIGKILL);
        else
            (void)!::write(go[1], "x", 1);
        ::close(go[1]);
        ::waitpid(test, nullptr, 0);
        EXPECT_TRUE(WaitUntil("the program's end", [&] { return Ended(program); }));
        if (!Ended(program)) ::kill(program, SIGKILL);
    }
}

TEST(TiedChild, DescriptorsAreSetUpInOrderAndAFailedStartIsReported) {
    TempDir dir;
    const std::string log = dir.File("out.log");
    // Standard error opened on the file, standard output onto it, as the
    // program fixtures keep a program's output.
    const pid_t pid = StartTiedChild("/bin/sh", {"sh", "-c", "echo out; echo err >&2"},
                                     {ChildIo::Append(log, 2), ChildIo::Dup(2, 1)});
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "out\nerr\n");

    errno = 0;
    EXPECT_EQ(StartTiedChild(dir.File("missing"), {"missing"}), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace vexo::test

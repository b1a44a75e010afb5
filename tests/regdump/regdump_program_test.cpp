// Runs the regdump program as a user would, with its input piped in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/regdump/regdump_expected.h"
#include "tests/support/wait.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vexo::regdump {
namespace {

struct Outcome {
    // Stays -1 when a pipe or the program could not be started, and is also -1 when a signal ended
    // the program.
    int exit_code = -1;
    std::string out;
};

// Starts the program with the given extra environment and arguments, writes
// `input` to its stdin, closes it and collects stdout until it exits (10 s at most).
Outcome RunProgram(const std::vector<std::string>& env_extra, const std::vector<std::string>& args,
                   const std::string& input) {
    Outcome result;
    int in_pipe[2], out_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the program; the dup2 copies below lose
    // the flag. If the program inherited the write end of its own stdin, it would not see the end
    // of input.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // Drops REGDUMP_ settings inherited from the caller, so that env_extra alone supplies
        // them.
        if (std::strncmp(*e, "REGDUMP_", 8) != 0) env.emplace_back(*e);
    }
    env.insert(env.end(), env_extra.begin(), env_extra.end());
    // The pointers refer into env's strings, so they are collected after the last insertion, which
    // could move them.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_s{REGDUMP_EXECUTABLE};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, REGDUMP_EXECUTABLE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up the program's ends: while out_pipe[1] is open here, reading would
    // not reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        return result;
    }
    // The input is small: it fits the pipe, so it is written before reading.
    signal(SIGPIPE, SIG_IGN);
    (void)!write(in_pipe[1], input.data(), input.size());
    close(in_pipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            // waitpid below still reaps the killed process; WIFEXITED is then false and the exit
            // code is -1.
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{out_pipe[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(out_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Reads from fd into text until it ends with `tail` (5 s at most).
bool ReadUntil(int fd, std::string& text, const std::string& tail) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buf[1024];
    // Text already collected counts, so this may return without reading. The size test comes first
    // because the unsigned subtraction would wrap for a shorter text.
    while (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        // On Linux, reading a terminal's master side fails once the other side is closed
        // everywhere, so the program's exit also ends up here.
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            // The terminal turns each newline into a carriage return and newline; dropping the
            // first lets the text match the plain expected strings.
            if (buf[i] != '\r') text.push_back(buf[i]);
        }
    }
    return true;
}

// Waits (bounded) until the terminal's echo is off, i.e. the program waits for a key.
::testing::AssertionResult WaitForEchoOff(int master) {
    return vexo::test::WaitUntil("the terminal's echo off",
                                 [master] {
                                     // The settings belong to the terminal pair, so changes the
                                     // program makes on its side can be read through the master.
                                     struct termios t {};
                                     return tcgetattr(master, &t) == 0 && !(t.c_lflag & ECHO);
                                 },
                                 {.limit = std::chrono::seconds(10)});
}

TEST(RegdumpProgram, OnATerminalKeysAreTakenSinglyWithoutEcho) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
    // openpty sets no close-on-exec flag, so the program would otherwise keep the master open.
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "REGDUMP_", 8) != 0) env.emplace_back(*e);
    }
    env.emplace_back("REGDUMP_SIMULATE=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = REGDUMP_EXECUTABLE;
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, the program's exit hangs up the terminal and ends the final
    // ReadUntil.
    close(slave);

    std::string screen;
    const std::string key_prompt = test::kKeyPrompt2f8;
    // Failures are collected in ok instead of asserted, since returning early would leave the
    // program running and unreaped. After the first failure the remaining steps are skipped.
    bool ok = ReadUntil(master, screen, test::kPrompt);
    if (ok) ok = write(master, "2f8\n", 4) == 4 && ReadUntil(master, screen, key_prompt);
    // The prompt comes before the program switches echo off: wait for the switch.
    if (ok) ok = WaitForEchoOff(master);
    if (ok) ok = write(master, "k", 1) == 1 && ReadUntil(master, screen, test::kSimulatedDump + key_prompt);
    // Echo comes back on after each key until the next key is awaited.
    if (ok) ok = WaitForEchoOff(master);
    if (ok) ok = write(master, "q", 1) == 1;
    if (!ok) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string rest;
    // The byte ff does not occur in the expected screen, so finding the tail does not end this
    // call early.
    ReadUntil(master, rest, "\xff");  // drains what is left; ends at hang-up
    close(master);
    ASSERT_TRUE(ok) << screen;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The typed address is echoed by the terminal, the keys are not.
    EXPECT_EQ(screen + rest, std::string(test::kBanner) + test::kPrompt + "2f8\n" + key_prompt +
                                 test::kSimulatedDump + key_prompt);
}

TEST(RegdumpProgram, SimulatedUartSessionPrintsPromptsAndDumpExactly) {
    // A pipe does not echo, so the typed address is absent from the output, unlike on a terminal.
    const Outcome o = RunProgram({"REGDUMP_SIMULATE=1"}, {}, "2f8\n q");
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, std::string(test::kBanner) + test::kPrompt + test::kKeyPrompt2f8 + test::kSimulatedDump +
                         test::kKeyPrompt2f8);
}

TEST(RegdumpProgram, AddressArgumentSkipsThePromptAndUpperCaseQReads) {
    const Outcome o = RunProgram({"REGDUMP_SIMULATE=1"}, {"2f8"}, "Qq");
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out,
              std::string(test::kBanner) + test::kKeyPrompt2f8 + test::kSimulatedDump + test::kKeyPrompt2f8);
}

TEST(RegdumpProgram, MissingPortDeviceGivesTheErrorCodeAndFails) {
    // Opening a path that does not exist fails with ENOENT, which is 2 on Linux.
    const Outcome o = RunProgram({"REGDUMP_PORT_DEVICE=/nonexistent/regdump/port"}, {"2f8"}, "xq");
    EXPECT_NE(o.exit_code, 0);
    EXPECT_EQ(o.out, std::string(test::kBanner) + "Unable to open VxD, Error code: 2\n");
}

TEST(RegdumpProgram, PortDeviceThatCannotBeReadFailsTheSession) {
    // /dev/null opens but returns no bytes, so the open succeeds and the register read fails; the
    // session still goes on to the next key prompt.
    const Outcome o = RunProgram({"REGDUMP_PORT_DEVICE=/dev/null"}, {"2f8"}, "xq");
    EXPECT_NE(o.exit_code, 0);
    EXPECT_EQ(o.out, std::string(test::kBanner) + test::kKeyPrompt2f8 + "VxD doesn't support readregs\n" +
                         test::kKeyPrompt2f8);
}

}  // namespace
}  // namespace vexo::regdump

// Programs a test starts, tied to the test process: the kernel kills such a
// program when the test process ends, however it ends (a failed assertion in
// a forked helper, a crash, SIGKILL). A program that outlived its test would
// go on opening the ports its settings name; the number of a pseudo-terminal
// is handed to the next process that asks, so the program would lock and
// talk to the terminal of another test, which then finds its own port in use.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexo::test {

// One descriptor of the child: `from` (a descriptor of the test) duplicated
// onto `target`, or else `file` opened for appending (created 0644).
struct ChildIo {
    int target = -1;
    int from = -1;
    std::string file;

    static ChildIo Dup(int from, int target) { return {target, from, {}}; }
    static ChildIo Append(const std::string& file, int target) { return {target, -1, file}; }
};

// Starts `program` with `args` (args[0] included), the descriptors of `io`
// set up in their order, and `env` (the test's environment when null). The
// child's pid, or -1 with errno set (the start failed; nothing runs). The
// tie is to the calling thread: start children from the test's main thread.
pid_t StartTiedChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<ChildIo>& io = {}, char* const* env = nullptr);

}  // namespace vexo::test

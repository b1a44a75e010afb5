// The press program behind a kind-4 device link: finding, starting and ending
// vekstation, and the press's COM port that both programs share through the
// settings store.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vexo {
class IClock;
}

namespace zem {

class CRemoteApp {
public:
    // Executable of the press program in zem's program folder.
    static constexpr const char* kProgramName = "vekstation";
    // Its one argument: start minimised, not activated.
    static constexpr const char* kMinimizedArg = "--minimized";
    static constexpr const char* kKeyPath = "SOFTWARE\\Varix\\vekStation";
    static constexpr const char* kComPortValue = "ComPort";
    // Bound of the wait for a terminated press program before it is killed.
    static constexpr uint64_t kTerminateWaitMs = 2000;

    // Waits run on the clock (the program's when null).
    explicit CRemoteApp(vexo::IClock* clock = nullptr);
    // Does not end the press program (closing the link does); only reaps it
    // when it has ended already.
    ~CRemoteApp();
    CRemoteApp(const CRemoteApp&) = delete;
    CRemoteApp& operator=(const CRemoteApp&) = delete;

    // The executable name looked for and started: kProgramName, unless a test
    // has set the name of its own stand-in (empty restores kProgramName).
    static std::string ProgramName();
    static void OverrideProgramName(const std::string& name);

    // True when a process of this user runs whose executable's base name is
    // ProgramName() exactly; remembers its id. A press program started here
    // that has ended is reaped first and never counts.
    bool IsRunning();
    // Starts <program folder>/vekstation with {"vekstation", "--minimized"}
    // ("vekstation" being ProgramName()), no shell and no descriptor beyond
    // 0 to 2, unless one runs. A failed
    // start is not reported (the press program then never answers).
    void Start();
    // Ends the press program this link started: SIGTERM, a bounded wait,
    // then SIGKILL. One started by somebody else keeps running. `idle` runs
    // between the steps of the wait (the host serves its controls there, so
    // that a press program that says goodbye is not held up).
    void TerminateAll(const std::function<void()>& idle = {});

    // Creates or opens the key: a new key gets "ComPort" = ComPort, an
    // existing one gives its value (ComPort unchanged when it has none).
    // False when the key cannot be created or opened.
    bool LoadComPort();
    // Writes "ComPort" = ComPort; false when the key cannot be written.
    bool SaveComPort();

    int32_t ComPort() const { return comPort_; }
    void SetComPort(int32_t port) { comPort_ = port; }
    // The press program found last by IsRunning (0 when none).
    uint32_t ProcessId() const { return processId_; }
    // The press program started here and not yet reaped (0 when none).
    pid_t ChildPid();

private:
    // Reaps the child when it has ended; true when there is none (any more).
    bool ReapChild();

    vexo::IClock* clock_;
    std::mutex mutex_;
    int32_t comPort_ = 0;
    uint32_t processId_ = 0;
    pid_t child_ = 0;
};

}  // namespace zem

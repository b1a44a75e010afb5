// The press program: found by the exact base name of its executable, started
// from the program folder with its one argument and no inherited
// descriptors, ended only when the link started it; the shared COM port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/settings.h"
#include "tests/comm/press_fixture.h"
#include "tests/support/temp_dir.h"
#include "zem/devices/comm/qmv/qmv_remote_app.h"

namespace zem {
namespace {

using test::Contains;
using test::Count;

// ---- the shared COM port ----

std::optional<uint32_t> StoredPort() {
    auto key = vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, CRemoteApp::kKeyPath);
    return key ? key->GetDword("ComPort") : std::nullopt;
}

TEST(RemoteAppComPort, NewKeyGetsThePortAndAnExistingOneGivesItsValue) {
    vexo::test::ScopedRegistry registry;
    CRemoteApp app;
    ASSERT_TRUE(app.LoadComPort());  // created now: written with 0
    EXPECT_EQ(app.ComPort(), 0);
    EXPECT_EQ(StoredPort(), 0u);

    vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, CRemoteApp::kKeyPath)->SetDword("ComPort", 5);
    CRemoteApp second;
    ASSERT_TRUE(second.LoadComPort());
    EXPECT_EQ(second.ComPort(), 5);

    // Key present, value missing: the port stays as it was.
    vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, CRemoteApp::kKeyPath)->DeleteValue("ComPort");
    CRemoteApp third;
    third.SetComPort(7);
    ASSERT_TRUE(third.LoadComPort());
    EXPECT_EQ(third.ComPort(), 7);
    EXPECT_EQ(StoredPort(), std::nullopt);

    third.SetComPort(12);
    ASSERT_TRUE(third.SaveComPort());
    EXPECT_EQ(StoredPort(), 12u);
}

TEST(RemoteAppComPort, UnwritableSettingsFolderFailsBothWays) {
    vexo::test::TempDir dir;
    std::ofstream(dir.File("plain")) << "x";
    vexo::test::ScopedEnv env("VEXO_REGISTRY_DIR", dir.File("plain") + "/registry");
    CRemoteApp app;
    app.SetComPort(3);
    EXPECT_FALSE(app.LoadComPort());
    EXPECT_EQ(app.ComPort(), 3);
    EXPECT_FALSE(app.SaveComPort());
}

// ---- the program folder ----

TEST(ProgramFolder, BuildBinHoldsTheProgramsAndTheModule) {
    for (const char* name : {"regdump", "make_language_db", "libnexolink.so"})
        EXPECT_EQ(::access((std::string(VEXO_BIN_DIR) + "/" + name).c_str(), X_OK), 0) << name;
    EXPECT_EQ(std::filesystem::path(NEXOLINK_MODULE).parent_path(), std::filesystem::path(VEXO_BIN_DIR));
}

// ---- the process ----

class RemoteAppProcess : public ::testing::Test {
protected:
    // Starts the stand-in and waits until it handles its signals.
    static pid_t StartReady(CRemoteApp& app, const test::PressProgramFolder& folder) {
        app.Start();
        const pid_t child = app.ChildPid();
        if (child <= 0 || !test::WaitFor([&] { return Contains(folder.Log(), "ready"); })) return 0;
        return child;
    }

    test::StandInProgramName name_;
    test::RegisteredModule module_;  // the stand-in makes its controls
};

TEST_F(RemoteAppProcess, StartsOnceWithItsArgumentAndNoInheritedDescriptor) {
    test::PressProgramFolder folder;
    // A descriptor without close-on-exec, as a port lock would be.
    vexo::test::TempDir other;
    int leak = ::open(other.File("lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(leak, 3);
    CRemoteApp app;
    EXPECT_FALSE(app.IsRunning());
    app.Start();
    const pid_t child = app.ChildPid();
    ASSERT_GT(child, 0);
    ::close(leak);
    ASSERT_TRUE(test::WaitFor([&] { return Contains(folder.Log(), "ready"); }));
    EXPECT_TRUE(app.IsRunning());
    EXPECT_EQ(app.ProcessId(), static_cast<uint32_t>(child));
    app.Start();  // runs: starts none
    EXPECT_EQ(app.ChildPid(), child);

    vexo::VirtualClock clock;
    CRemoteApp closer(&clock);  // another link's helper did not start it
    closer.TerminateAll();
    EXPECT_TRUE(test::ProcessAlive(child));

    app.TerminateAll();
    auto log = folder.Log();
    EXPECT_EQ(log.front(), "argv " + test::StandInName() + " --minimized");
    EXPECT_EQ(Count(log, "argv"), 1);
    EXPECT_EQ(Count(log, "inherited"), 0) << log.size();
    EXPECT_EQ(app.ChildPid(), 0);
}

// SIGTERM ends it within the bound; one that ignores SIGTERM is killed
// after the bound. Either way it is reaped and no longer runs.
TEST_F(RemoteAppProcess, TerminatedPressProgramEndsWithinTheBoundOrIsKilled) {
    for (bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "ignores SIGTERM" : "ends on SIGTERM");
        test::PressProgramFolder folder(ignoresTerm ? std::vector<std::string>{"ignore-term"}
                                                    : std::vector<std::string>{});
        vexo::VirtualClock clock;
        CRemoteApp app(&clock);
        const pid_t child = StartReady(app, folder);
        ASSERT_GT(child, 0);
        const uint64_t before = clock.NowMs();
        app.TerminateAll();
        EXPECT_EQ(clock.NowMs() - before >= CRemoteApp::kTerminateWaitMs, ignoresTerm);
        EXPECT_EQ(Contains(folder.Log(), "term"), !ignoresTerm);
        EXPECT_FALSE(test::ProcessAlive(child));
        EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);  // reaped already
        EXPECT_FALSE(app.IsRunning());
    }
}

TEST_F(RemoteAppProcess, PressProgramStartedByTheUserKeepsRunning) {
    vexo::test::TempDir own;
    test::CopyProgram("/bin/sleep", own.File(test::StandInName()));
    test::OwnProcess user(own.File(test::StandInName()), {test::StandInName(), "30"});
    ASSERT_GT(user.pid(), 0);
    ASSERT_TRUE(test::WaitFor([&] {
        CRemoteApp probe;
        return probe.IsRunning();
    }));
    test::PressProgramFolder folder;
    vexo::VirtualClock clock;
    CRemoteApp app(&clock);
    EXPECT_TRUE(app.IsRunning());
    EXPECT_EQ(app.ProcessId(), static_cast<uint32_t>(user.pid()));
    app.Start();
    EXPECT_EQ(app.ChildPid(), 0);
    app.TerminateAll();
    EXPECT_TRUE(test::ProcessAlive(user.pid()));
    EXPECT_TRUE(folder.Log().empty());
}

TEST_F(RemoteAppProcess, OnlyTheExactNameCountsAndAnEndedChildDoesNot) {
    vexo::test::TempDir own;
    std::string upperName = test::StandInName();
    upperName[0] = 'V';
    const std::string longerName = test::StandInName() + "2";
    test::CopyProgram("/bin/sleep", own.File(upperName));
    test::CopyProgram("/bin/sleep", own.File(longerName));
    test::OwnProcess upper(own.File(upperName), {upperName, "30"});
    test::OwnProcess longer(own.File(longerName), {test::StandInName(), "30"});
    ASSERT_TRUE(
        test::WaitFor([&] { return test::ProcessAlive(upper.pid()) && test::ProcessAlive(longer.pid()); }));

    // A press program that ends at once.
    vexo::test::TempDir folder;
    test::CopyProgram("/bin/true", folder.File(test::StandInName()));
    vexo::OverrideProgramFolder(folder.path());
    CRemoteApp app;
    EXPECT_FALSE(app.IsRunning());
    app.Start();
    const pid_t child = static_cast<pid_t>(app.ProcessId());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(test::WaitFor([&] { return app.ChildPid() == 0; }));
    EXPECT_FALSE(app.IsRunning());
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    vexo::OverrideProgramFolder("");
}

}  // namespace
}  // namespace zem

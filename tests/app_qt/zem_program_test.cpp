// The zem program on a fresh machine: zem and libnexolink.so copied into a
// temp folder, started offscreen with an empty settings folder, and ended
// with SIGTERM once its project database exists.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "nexolink/create_control.h"
#include "platform/settings.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Polls a real process, at most the given time; false when it did not happen.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The PARAMETERS row count; -1 while the file or table is not there yet.
int ParameterRows(const std::string& path) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM PARAMETERS", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

TEST(ZemProgram, FreshMachineStartsOnANewDatabaseAndEndsOnSigterm) {
    vexo::test::ScopedRegistry registry;
    vexo::test::TempDir folder;
    const std::string program = folder.File("zem");
    std::filesystem::copy_file(ZEM_PROGRAM, program);
    std::filesystem::copy_file(NEXOLINK_LIBRARY, folder.File("libnexolink.so"));
    const std::string db = folder.File("projects.db");

    vexo::test::ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const bool created = WaitFor([&] { return std::filesystem::exists(db); }, 30000ms);
    // Let the start-up finish writing before the end is asked for.
    WaitFor([&] { return ParameterRows(db) == 1; }, 10000ms);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = -1;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000ms);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(created);
    ASSERT_TRUE(ended) << "zem did not end within 10 s of SIGTERM";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto key = vexo::SettingsStore::OpenKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetString("database").value_or(""), db);
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kReceiverClassId), folder.File("libnexolink.so"));
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kSenderClassId), folder.File("libnexolink.so"));
    EXPECT_EQ(zem::test::file::One(db, "SELECT COUNT(*) FROM ZEM7101"), "1");
    EXPECT_EQ(zem::test::file::One(db,
                                   "SELECT COUNT(*) || '|' || ComTimeOut || '|' || SpecificationLimitForce "
                                   "FROM PARAMETERS"),
              "1|250|3.0");
}

}  // namespace

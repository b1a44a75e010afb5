// The zem program on a fresh machine: zem and libnexolink.so copied into a
// temp folder, started offscreen with an empty settings folder, and ended
// with SIGTERM once its project database exists.
#include <gtest/gtest.h>
#include <signal.h>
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
#include "tests/support/tied_child.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;

// A wait on the real process: looked at every 20 ms, at most `limit`.
vexo::test::WaitOptions ProcessWait(std::chrono::milliseconds limit) {
    return {.limit = limit, .pause = 20ms};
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
    const pid_t pid = vexo::test::StartTiedChild(program, {program});
    ASSERT_GT(pid, 0);
    const bool created = vexo::test::WaitUntil(
        "the project database", [&] { return std::filesystem::exists(db); }, ProcessWait(30000ms));
    // Let the start-up finish writing before the end is asked for.
    vexo::test::WaitUntil(
        "the PARAMETERS row", [&] { return ParameterRows(db) == 1; }, ProcessWait(10000ms));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = -1;
    const bool ended = vexo::test::WaitUntil(
        "zem's end", [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ProcessWait(10000ms));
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

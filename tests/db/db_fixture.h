// Shared helpers of the database-engine tests: temp folder, scripted prompt,
// a raw SQLite connection to the same file, and the pool's watcher on a
// virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/connection_pool.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"

namespace zem::test {

// A second connection to a database file, as another program instance has.
class RawConnection {
public:
    explicit RawConnection(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
    }
    ~RawConnection() { sqlite3_close_v2(db_); }
    int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Installs a clock as the program clock for a scope; on leaving, sleepers
// are woken so that watcher threads can stop.
class ScopedClock {
public:
    explicit ScopedClock(bool autoAdvance = true) : clock_(autoAdvance) { vexo::SetSystemClock(&clock_); }
    ~ScopedClock() {
        clock_.SetAutoAdvance(true);
        vexo::SetSystemClock(nullptr);
    }
    vexo::VirtualClock& clock() { return clock_; }

private:
    vexo::VirtualClock clock_;
};

// The bound of a wait for the pool's watcher thread (real time).
inline const vexo::test::WaitOptions kWatcherWait{.limit = std::chrono::seconds(10),
                                                  .pause = std::chrono::microseconds(0)};

// Moves a blocking virtual clock forward and waits until the pool's watcher
// has looked at the new time: it either slept again or closed the connection.
inline void AdvanceWatcher(vexo::VirtualClock& clock, CDBConnectionPool& pool, uint64_t ms) {
    ASSERT_TRUE(vexo::test::WaitUntil(
        "the watcher asleep or the connection closed",
        [&] { return clock.Sleepers() > 0 || !pool.IsConnected(); }, kWatcherWait));
    const uint64_t slept = clock.SleptUs();
    clock.AdvanceMs(ms);
    ASSERT_TRUE(vexo::test::WaitUntil(
        "the watcher's look at the new time", [&] { return clock.SleptUs() > slept || !pool.IsConnected(); },
        kWatcherWait));
}

class DbTest : public ::testing::Test {
protected:
    DbTest() : scope_(prompt_) {}

    std::string File(const std::string& name) const { return dir_.File(name); }

    // A new SQLite file with the given statements run in it.
    std::string MakeSqliteFile(const std::string& name, const std::string& sql) {
        const std::string path = File(name);
        RawConnection raw(path);
        EXPECT_EQ(raw.Exec(sql), SQLITE_OK) << sqlite3_errmsg(raw.get());
        return path;
    }

    std::unique_ptr<CDBDatabase> OpenSqlite(const std::string& path, bool readOnly = false) {
        return OpenDatabase(path, DBEngineSqlite, readOnly, nullptr, true, false, false, false,
                            LookupLangText);
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_;
};

}  // namespace zem::test

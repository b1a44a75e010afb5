// The connection pool on a blocking virtual clock: idle close 250 ms after
// the last release, reuse within that time, permanent mode.
#include "tests/db/db_fixture.h"

namespace zem::test {
namespace {

// Tests build their own pools from owner_, which is initialised with the file but not opened
// itself. The clock stands still until a test advances it, so an idle period has an exact length.
class ConnectionPoolTest : public DbTest {
protected:
    ConnectionPoolTest() : clock_(false) {
        path_ = MakeSqliteFile("pool.db", "CREATE TABLE T (A INTEGER);");
        owner_.Init(DBEngineSqlite, path_, false, false, nullptr);
    }
    vexo::VirtualClock& clock() { return clock_.clock(); }

    // Declared after a pool or database: lets its watcher finish its sleep
    // before the pool is destroyed.
    struct Unblock {
        vexo::VirtualClock& clock;
        // Locals are destroyed in reverse order, so an Unblock declared after the pool runs first.
        // Declared before it, the pool's destructor would run with the clock still blocked.
        ~Unblock() { clock.SetAutoAdvance(true); }
    };

    ScopedClock clock_;
    std::string path_;
    CDBDatabase owner_{LookupLangText};
};

TEST_F(ConnectionPoolTest, IdleConnectionIsReusedWithin250msAndClosedAfter) {
    CDBConnectionPool pool(&owner_, true);
    Unblock unblock{clock()};
    EXPECT_FALSE(pool.IsConnected());
    sqlite3* first = pool.AcquireSqlite();
    ASSERT_NE(first, nullptr);
    // The second acquire shares the open connection: the use count goes to 2 while ConnectCount
    // stays 1, so the single Release below leaves UseCount at 1.
    ASSERT_NE(pool.AcquireSqlite(), nullptr);
    EXPECT_EQ(pool.ConnectCount(), 1);
    pool.Release();
    EXPECT_EQ(pool.UseCount(), 1);
    clock().AdvanceMs(1000);
    EXPECT_TRUE(pool.IsConnected());  // still in use: never idle
    pool.Release();                   // idle from here

    AdvanceWatcher(clock(), pool, 100);
    EXPECT_TRUE(pool.IsConnected());
    EXPECT_EQ(pool.AcquireSqlite(), first);
    EXPECT_EQ(pool.ConnectCount(), 1);  // reused, no new connection
    pool.Release();

    AdvanceWatcher(clock(), pool, 300);
    // The watcher does the closing in its own time, so the test waits for the state instead of
    // checking it right after the clock has moved.
    EXPECT_TRUE(vexo::test::WaitUntil(
        "the idle connection closed", [&] { return !pool.IsConnected(); }, kWatcherWait));
    // CurrentSqlite only looks: it gives null once the connection is closed, where AcquireSqlite
    // opens a new one.
    EXPECT_EQ(pool.CurrentSqlite(), nullptr);
    ASSERT_NE(pool.AcquireSqlite(), nullptr);
    EXPECT_EQ(pool.ConnectCount(), 2);  // the next use reopens
    EXPECT_NE(pool.CurrentSqlite(), nullptr);
    pool.Release();
}

TEST_F(ConnectionPoolTest, ReleaseWithoutUseChangesNothing) {
    CDBConnectionPool pool(&owner_, true);
    Unblock unblock{clock()};
    pool.Release();
    EXPECT_EQ(pool.UseCount(), 0);
    ASSERT_NE(pool.AcquireSqlite(), nullptr);
    pool.Release();
    // One release too many: the count goes 1, 0, 0. A count of -1 would let the next acquire bring
    // it to 0, and a connection in use would look idle.
    pool.Release();
    EXPECT_EQ(pool.UseCount(), 0);
}

TEST_F(ConnectionPoolTest, PermanentPoolStaysOpenWhateverIsReleased) {
    CDBConnectionPool pool(&owner_, true);
    Unblock unblock{clock()};
    ASSERT_TRUE(pool.MakePermanent());
    EXPECT_TRUE(pool.MakePermanent());
    sqlite3* handle = pool.AcquireSqlite();
    // The first pass returns both uses the test holds, its own and the one taken before the loop.
    // The four later passes each release once more than they acquire.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pool.AcquireSqlite(), handle);
        pool.Release();
        pool.Release();
    }
    clock().AdvanceMs(10'000);
    EXPECT_EQ(clock().Sleepers(), 0);  // nobody counts idle time
    EXPECT_TRUE(pool.IsConnected());
    EXPECT_EQ(pool.ConnectCount(), 1);
}

TEST_F(ConnectionPoolTest, DatabaseLevelUsesGoThroughThePool) {
    auto db = OpenSqlite(path_);
    Unblock unblock{clock()};
    ASSERT_TRUE(db);
    CDBConnectionPool& pool = *db->GetPool();
    // Opening the database may already have connected, so the final check counts from this
    // baseline.
    const int connects = pool.ConnectCount();
    ASSERT_NE(db->AcquireSqlite(), nullptr);
    EXPECT_EQ(db->CurrentSqlite(), pool.CurrentSqlite());
    EXPECT_TRUE(db->ExecuteSql(true, "INSERT INTO T VALUES (1)", nullptr));
    EXPECT_EQ(pool.UseCount(), 1);  // the command gave its own use back
    db->ReleaseConnection();
    AdvanceWatcher(clock(), pool, 300);
    EXPECT_TRUE(vexo::test::WaitUntil(
        "the idle connection closed", [&] { return !pool.IsConnected(); }, kWatcherWait));
    EXPECT_EQ(db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", nullptr), 1);
    EXPECT_EQ(pool.ConnectCount(), connects + 1);
}

TEST_F(ConnectionPoolTest, ReadOnlyPoolOnMissingFileGivesNoConnectionAndTheReason) {
    CDBDatabase missing(LookupLangText);
    missing.Init(DBEngineSqlite, File("missing.db"), true, false, nullptr);
    CDBConnectionPool pool(&missing, false);
    // The reason is appended, so text already in the string must survive.
    std::string error = "before: ";
    EXPECT_EQ(pool.AcquireSqlite(&error), nullptr);
    EXPECT_EQ(error, "before: unable to open database file");
    // A failed acquire takes no use, so the caller owes no Release.
    EXPECT_EQ(pool.UseCount(), 0);
    EXPECT_FALSE(pool.IsConnected());
    EXPECT_FALSE(std::filesystem::exists(File("missing.db")));
}

TEST_F(ConnectionPoolTest, ReadOnlyPoolRefusesWrites) {
    CDBDatabase readOnly(LookupLangText);
    readOnly.Init(DBEngineSqlite, path_, true, false, nullptr);
    CDBConnectionPool pool(&readOnly, false);
    Unblock unblock{clock()};
    sqlite3* handle = pool.AcquireSqlite();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(sqlite3_exec(handle, "INSERT INTO T VALUES (1)", nullptr, nullptr, nullptr), SQLITE_READONLY);
    pool.Release();
}

TEST_F(ConnectionPoolTest, OperationsAfterTheFileVanishedReportFailure) {
    auto db = OpenSqlite(path_);
    Unblock unblock{clock()};
    ASSERT_TRUE(db);
    CDBConnectionPool& pool = *db->GetPool();
    AdvanceWatcher(clock(), pool, 300);
    ASSERT_TRUE(vexo::test::WaitUntil(
        "the idle connection closed", [&] { return !pool.IsConnected(); }, kWatcherWait));
    // The file goes only after the connection has closed. An open connection could keep working on
    // the removed file, and the operations below are meant to need a new one.
    std::filesystem::remove(path_);

    std::string error;
    EXPECT_FALSE(db->ExecuteSql(true, "CREATE TABLE U (A)", &error));
    EXPECT_EQ(error, "\nSQL_CMD(CREATE TABLE U (A)): [unable to open database file]\n");
    // Starts as true so that the check shows the failed query cleared it.
    bool found = true;
    EXPECT_FALSE(db->QueryLong("SELECT 1 AS A", nullptr, "A", nullptr, &found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(db->BeginTransaction());
    CDBRecordset* rs = nullptr;
    EXPECT_FALSE(db->OpenRecordset(&rs, "SELECT 1", false));
    EXPECT_EQ(rs, nullptr);
    // The failed operations must hand back any use they took; one left over would keep a later
    // connection from becoming idle.
    EXPECT_EQ(pool.UseCount(), 0);
}

TEST_F(ConnectionPoolTest, PoolClosesEvenWithAStatementLeftUnfinalized) {
    sqlite3_stmt* statement = nullptr;
    {
        auto pool = std::make_unique<CDBConnectionPool>(&owner_, true);
        Unblock unblock{clock()};
        sqlite3* handle = pool->AcquireSqlite();
        ASSERT_NE(handle, nullptr);
        // sqlite3_close would refuse with SQLITE_BUSY while this statement exists, so the pool has
        // to close in a way that tolerates it.
        ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT A FROM T", -1, &statement, nullptr), SQLITE_OK);
        pool->Release();
        AdvanceWatcher(clock(), *pool, 300);
        EXPECT_TRUE(vexo::test::WaitUntil(
            "the idle connection closed", [&] { return !pool->IsConnected(); },
            kWatcherWait));  // the watcher did not hang
        pool.reset();
    }
    EXPECT_EQ(sqlite3_finalize(statement), SQLITE_OK);  // the connection goes with its last statement
}

}  // namespace
}  // namespace zem::test

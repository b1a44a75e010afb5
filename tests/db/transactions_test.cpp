// Transactions on SQLite: begin, commit, rollback, a busy database at the
// begin (virtual clock), commits that fail.
#include "platform/debug_sink.h"
#include "tests/db/db_fixture.h"
#include "zem/db/recordset.h"

namespace zem::test {
namespace {

class TransactionTest : public DbTest {
protected:
    TransactionTest() {
        path_ = MakeSqliteFile("tx.db", "CREATE TABLE T (A INTEGER);");
        db_ = OpenSqlite(path_);
    }
    // A failed query counts as 0 too, so the tests compare with counts above 0.
    int32_t Rows() { return db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", nullptr); }

    ScopedClock clock_;  // auto-advance: every pause passes at once
    std::string path_;
    std::unique_ptr<CDBDatabase> db_;
};

TEST_F(TransactionTest, CommitKeepsAndRollbackDropsTheChanges) {
    ASSERT_TRUE(db_);
    CDBConnectionPool& pool = *db_->GetPool();
    // Uses are compared with this starting value, so a connection that is not given back shows as
    // a difference.
    const int uses = pool.UseCount();
    ASSERT_TRUE(db_->BeginTransaction());
    EXPECT_TRUE(db_->InTransaction());
    EXPECT_EQ(pool.UseCount(), uses + 1);  // the transaction holds the connection
    // Transactions do not nest. The refused begin must not take a second use, because the single
    // commit below gives back only one.
    EXPECT_FALSE(db_->BeginTransaction());
    EXPECT_EQ(pool.UseCount(), uses + 1);
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO T VALUES (1)", nullptr));
    // Commit and rollback return whether a transaction is still open, so false means that it ended
    // and true that the commit failed.
    EXPECT_FALSE(db_->CommitTransaction());
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(pool.UseCount(), uses);

    ASSERT_TRUE(db_->BeginTransaction());
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO T VALUES (2)", nullptr));
    EXPECT_FALSE(db_->RollbackTransaction());
    EXPECT_FALSE(db_->InTransaction());
    // Row 1 was committed and row 2 rolled back, which leaves one.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(pool.UseCount(), uses);

    EXPECT_FALSE(db_->CommitTransaction());  // nothing open: nothing happens
    EXPECT_FALSE(db_->RollbackTransaction());
}

TEST_F(TransactionTest, CloseCommitsAnOpenTransaction) {
    ASSERT_TRUE(db_->BeginTransaction());
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO T VALUES (1)", nullptr));
    EXPECT_TRUE(db_->Close());
    EXPECT_FALSE(db_->InTransaction());
    // A separate connection sees committed data only, so it proves that Close committed the row
    // and did not just drop the transaction.
    RawConnection raw(path_);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.get(), "SELECT COUNT(*) FROM T", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
}

TEST_F(TransactionTest, ExclusiveLockOfAnotherConnectionFailsBeginAfterItsBudget) {
    RawConnection other(path_);
    // SQLite's plain BEGIN takes no lock and would succeed beside this one; the failure below
    // shows that the begin asks for a lock at once.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    CDBConnectionPool& pool = *db_->GetPool();
    ASSERT_NE(db_->AcquireSqlite(), nullptr);  // keeps the watcher off the clock
    vexo::DebugCapture debug;
    const uint64_t start = clock_.clock().NowMs();
    EXPECT_FALSE(db_->BeginTransaction());
    const uint64_t waited = clock_.clock().NowMs() - start;
    EXPECT_GE(waited, 5000u);
    // The sum is 5156 ms, so the wait must end between 5000 and 5155 ms on the virtual clock.
    EXPECT_LT(waited, 73u + 5000u + 10u + 73u);  // first try, budget, the try that crossed it
    EXPECT_FALSE(db_->InTransaction());
    // The one use left is the connection acquired above, which ReleaseConnection returns at the
    // end.
    EXPECT_EQ(pool.UseCount(), 1);  // the failed begin gave its use back
    EXPECT_TRUE(debug.Contains("TRANSACTION_START:database is locked"));

    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    EXPECT_TRUE(db_->BeginTransaction());
    EXPECT_FALSE(db_->CommitTransaction());
    db_->ReleaseConnection();
}

TEST_F(TransactionTest, FailedCommitIsReportedAndKeepsTheChanges) {
    // A deferred foreign key is checked at the commit and not at the insert. A row in C without
    // its parent in P is therefore accepted first and makes the COMMIT fail.
    ASSERT_TRUE(db_->ExecuteSql(true,
                                "CREATE TABLE P (ID INTEGER PRIMARY KEY);"
                                "CREATE TABLE C (P INTEGER REFERENCES P(ID) DEFERRABLE INITIALLY DEFERRED);",
                                nullptr));
    ASSERT_NE(db_->AcquireSqlite(), nullptr);  // one connection for the pragma and the transaction
    // SQLite keeps this setting per connection and ignores a change inside a transaction, so it
    // must come before the begin.
    ASSERT_TRUE(db_->ExecuteSql(true, "PRAGMA foreign_keys = ON;", nullptr));
    ASSERT_TRUE(db_->BeginTransaction());
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO T VALUES (7); INSERT INTO C VALUES (1);", nullptr));

    vexo::DebugCapture debug;
    std::string error;
    // C refers to row 1 of P, which does not exist yet. SQLite keeps the transaction open after
    // such a failure, and the object must report the same.
    EXPECT_TRUE(db_->CommitTransaction(&error));  // still in the transaction: nothing was committed
    EXPECT_TRUE(db_->InTransaction());
    EXPECT_EQ(error, "TRANSACTION_END(COMMIT TRANSACTION;): [FOREIGN KEY constraint failed]\n");
    EXPECT_TRUE(debug.Contains("TRANSACTION_END:FOREIGN KEY constraint failed"));

    // The changes are still there and can be mended and committed.
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO P VALUES (1);", nullptr));
    error.clear();
    EXPECT_FALSE(db_->CommitTransaction(&error));
    EXPECT_TRUE(error.empty());
    // The row with 7, inserted before the failed commit, came through to the second one.
    EXPECT_EQ(Rows(), 1);
    db_->ReleaseConnection();
}

TEST_F(TransactionTest, CommitBlockedByAReaderFailsAfterItsBudgetAndKeepsTheTransaction) {
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO T VALUES (1), (2);", nullptr));
    ASSERT_NE(db_->AcquireSqlite(), nullptr);
    RawConnection reader(path_);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader.get(), "SELECT A FROM T", -1, &st, nullptr), SQLITE_OK);
    // The statement has stepped to a row and is not finished, so its lock lasts until
    // sqlite3_finalize.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);  // the reader holds its shared lock

    // Beginning and inserting still work beside a reader; only the commit needs the file to itself
    // and has to wait.
    ASSERT_TRUE(db_->BeginTransaction());
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO T VALUES (3);", nullptr));
    std::string error;
    const uint64_t start = clock_.clock().NowMs();
    EXPECT_TRUE(db_->CommitTransaction(&error));
    EXPECT_GE(clock_.clock().NowMs() - start, 5000u);
    EXPECT_NE(error.find("database is locked"), std::string::npos) << error;
    EXPECT_TRUE(db_->InTransaction());

    // Finishing the read frees the lock, and the same transaction can then be committed without
    // repeating the insert: 2 + 1 = 3 rows.
    sqlite3_finalize(st);
    EXPECT_FALSE(db_->CommitTransaction());
    EXPECT_EQ(Rows(), 3);
    db_->ReleaseConnection();
}

TEST_F(TransactionTest, ResourceAndClosedDatabasesBeginNothing) {
    CDBDatabase closed(LookupLangText);
    EXPECT_FALSE(closed.BeginTransaction());
    // This database does open, so the refused begin is due to its kind and not to a failed open.
    auto resource = OpenResourceDatabase(41000, true, LookupLangText);
    ASSERT_TRUE(resource);
    EXPECT_FALSE(resource->BeginTransaction());
    EXPECT_FALSE(resource->InTransaction());
}

TEST_F(TransactionTest, CompactRunsInsideATransactionAndBeginsItAgain) {
    ASSERT_TRUE(
        db_->ExecuteSql(true, "INSERT INTO T VALUES (1), (2), (3); DELETE FROM T WHERE A > 1;", nullptr));
    ASSERT_TRUE(db_->BeginTransaction());
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO T VALUES (9)", nullptr));
    vexo::DebugCapture debug;
    db_->Compact(0);
    EXPECT_TRUE(db_->InTransaction());
    // The result of Compact is not looked at here; a failed command would show as an "Error" line
    // in the captured output.
    EXPECT_FALSE(debug.Contains("Error"));  // the three commands ran
    EXPECT_FALSE(db_->CommitTransaction());
    // Row 1 was left by the DELETE, and row 9 was inserted in the transaction that was open when
    // Compact ran; neither may be lost.
    EXPECT_EQ(Rows(), 2);
}

}  // namespace
}  // namespace zem::test

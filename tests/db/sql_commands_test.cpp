// SQL commands and scalar queries on SQLite: results, error lines, busy
// databases (virtual clock).
#include "platform/debug_sink.h"
#include "tests/db/db_fixture.h"

namespace zem::test {
namespace {

// Each test gets its own fixture object and so runs this constructor afresh, which keeps the
// UPDATE of one test out of the others. The counts and averages below rest on these three rows
// with their NULLs and on E staying empty.
class SqlCommandTest : public DbTest {
protected:
    SqlCommandTest() {
        path_ =
            MakeSqliteFile("sql.db",
                           "CREATE TABLE T (ID INTEGER PRIMARY KEY, V INTEGER, S TEXT, R REAL);"
                           "INSERT INTO T (V, S, R) VALUES (10, 'a', 1.5), (20, NULL, 2.5), (30, 'c', NULL);"
                           "CREATE TABLE E (V INTEGER);");
        db_ = OpenSqlite(path_);
    }

    // Members are destroyed in reverse order, so the clock outlives the database that runs on it.
    ScopedClock clock_;
    std::string path_;
    std::unique_ptr<CDBDatabase> db_;
};

TEST_F(SqlCommandTest, ExecuteSqlRunsStatementsAndAppendsOneErrorLinePerFailure) {
    ASSERT_TRUE(db_);
    vexo::DebugCapture debug;
    // Empty and null SQL succeed on an open database as nothing to do. The closed database below
    // refuses the same empty text.
    EXPECT_TRUE(db_->ExecuteSql(true, "", nullptr));
    EXPECT_TRUE(db_->ExecuteSql(true, nullptr, nullptr));
    EXPECT_TRUE(db_->ExecuteSql(true, "UPDATE T SET V = V + 1", nullptr));
    EXPECT_TRUE(debug.Lines().empty());

    std::string error;
    EXPECT_FALSE(db_->ExecuteSql(true, "DROP TABLE NOPE", &error));
    const std::string line = "\nSQL_CMD(DROP TABLE NOPE): [no such table: NOPE]\n";
    EXPECT_EQ(error, line);
    // Errors are appended and not replaced, so a second failure leaves the line twice; callers
    // clear the string when they want only the latest.
    EXPECT_FALSE(db_->ExecuteSql(true, "DROP TABLE NOPE", &error));
    EXPECT_EQ(error, line + line);
    EXPECT_TRUE(debug.Contains("Error: " + line));

    CDBDatabase closed(LookupLangText);
    EXPECT_FALSE(closed.ExecuteSql(true, "", nullptr));
    // Failed statements give their connection back as well.
    EXPECT_EQ(db_->GetPool()->UseCount(), 0);
}

TEST_F(SqlCommandTest, QueryLongReadsTheLastRowAndLeavesOutputWhenNothingFound) {
    int32_t value = -5;
    bool found = true;
    // No row is still a successful query: only found tells, and it starts as true so that the
    // false must come from the call.
    EXPECT_TRUE(db_->QueryLong("SELECT V FROM E", nullptr, "V", &value, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(value, -5);
    // Each row overwrites the one before (10, 20, 30), so the last wins; ORDER BY makes it clear
    // which row that is.
    EXPECT_TRUE(db_->QueryLong("SELECT V FROM T ORDER BY ID", nullptr, "V", &value, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(value, 30);
    EXPECT_TRUE(db_->QueryLong("SELECT V FROM T", nullptr, "v", &value, &found));  // names are case-sensitive
    EXPECT_FALSE(found);
    std::string error;
    EXPECT_FALSE(db_->QueryLong("SELECT X FROM T", &error, "X", &value, &found));
    EXPECT_EQ(error, "\nSQL_CMD_GETLONGVALUE(SELECT X FROM T): [no such column: X]\n");
}

TEST_F(SqlCommandTest, CountAverageAndStringQueries) {
    int32_t highest = 0;
    EXPECT_EQ(db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD, MAX(V) AS M FROM T", nullptr, "M", &highest),
              3);
    EXPECT_EQ(highest, 30);
    EXPECT_EQ(db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM E", nullptr), 0);
    std::string error;
    // A failed count gives 0 just as an empty table does; only the error text tells them apart.
    EXPECT_EQ(db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM NOPE", &error), 0);
    EXPECT_EQ(error.rfind("\nSQL_CMD_COUNT(", 0), 0u);

    // AVG skips the NULL in row 3: (1.5 + 2.5) / 2 = 2.0.
    EXPECT_DOUBLE_EQ(db_->QueryAverage("SELECT AVG(R) AS TEMP_FIELD FROM T", nullptr), 2.0);
    // Over no rows SQLite's AVG is NULL, which arrives as 0.0.
    EXPECT_DOUBLE_EQ(db_->QueryAverage("SELECT AVG(V) AS TEMP_FIELD FROM E", nullptr), 0.0);

    std::string text = "old";
    EXPECT_TRUE(db_->QueryString("SELECT S FROM T WHERE ID = 1", "S", &text, nullptr));
    EXPECT_EQ(text, "a");
    // A NULL column is a found value: it replaces the earlier "a" with empty text.
    EXPECT_TRUE(db_->QueryString("SELECT S FROM T WHERE ID = 2", "S", &text, nullptr));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(db_->QueryString("SELECT S FROM T", "", &text, nullptr));

    EXPECT_EQ(db_->BuildEmptyTest("S"), "LENGTH(S) = 0");
    EXPECT_EQ(db_->BuildEmptyTest(""), "");
    db_->DumpQuery(false, "SELECT * FROM T", nullptr);
    error.clear();
    db_->DumpQuery(false, "SELECT * FROM NOPE", &error);
    EXPECT_EQ(error.rfind("\nSQL_CMD_SPECIAL(", 0), 0u);
}

TEST_F(SqlCommandTest, QueriesOnADatabaseLockedByAnotherConnectionFailAfterTheBudget) {
    RawConnection other(path_);
    // An exclusive lock in SQLite's rollback-journal mode shuts out readers too, so even the
    // SELECT below is refused.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; UPDATE T SET V = 0;"), SQLITE_OK);
    std::string error;
    const uint64_t start = clock_.clock().NowMs();
    EXPECT_EQ(db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", &error), 0);
    EXPECT_GE(clock_.clock().NowMs() - start, 5000u);
    EXPECT_NE(error.find("database is locked"), std::string::npos) << error;

    int32_t value = 0;
    bool found = false;
    EXPECT_FALSE(db_->QueryLong("SELECT V FROM T", nullptr, "V", &value, &found));
    EXPECT_FALSE(db_->ExecuteSql(true, "INSERT INTO E VALUES (1)", nullptr));
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    // The rollback frees the lock, and the same database object works again after its failures.
    EXPECT_EQ(db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", nullptr), 3);
}

}  // namespace
}  // namespace zem::test

// Recordsets on SQLite: reading rows, statements that write rows, failures.
#include "zem/db/recordset.h"

#include "platform/debug_sink.h"
#include "tests/db/db_fixture.h"

namespace zem::test {
namespace {

// Exercises recordsets against a small SQLite file that the constructor builds for each test:
// table T with two rows, the second with a NULL blob, and the empty table E. A test opens a
// recordset through the database object, works on the row it stands on and hands the pointer back
// through CloseRecordset. Uses() reads the pool's use count, which shows whether an open recordset
// holds a use and whether a close or a failed open has returned it. The tests of failures also
// capture the debug output to check the reported message.
class RecordsetTest : public DbTest {
protected:
    RecordsetTest() {
        // No IDs are given, so SQLite numbers the two rows 1 and 2; later tests build on ID 1
        // being taken.
        path_ = MakeSqliteFile("rs.db",
                               "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT, Data BLOB);"
                               "INSERT INTO T (Name, Data) VALUES ('one', x'010203'), ('two', NULL);"
                               "CREATE TABLE E (ID INTEGER PRIMARY KEY);");
        db_ = OpenSqlite(path_);
    }
    int Uses() { return db_->GetPool()->UseCount(); }

    ScopedClock clock_;
    std::string path_;
    std::unique_ptr<CDBDatabase> db_;
};

TEST_F(RecordsetTest, ReadsRowsInOrderUntilTheEnd) {
    ASSERT_TRUE(db_);
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "SELECT ID, Name, Data FROM T ORDER BY ID", false));
    EXPECT_EQ(Uses(), 1);
    std::vector<std::string> names;
    std::vector<uint8_t> blob;
    // The open already stands on the first row, so the loop reads before it moves.
    while (!db_->IsEof(rs)) {
        names.push_back(db_->GetKeyFieldText(rs, "Name"));
        if (names.size() == 1) {
            EXPECT_EQ(db_->GetKeyFieldValue(rs, "ID"), 1);
            EXPECT_EQ(db_->GetKeyFieldValue64(rs, "ID"), 1);
            EXPECT_EQ(db_->GetKeyFieldValue(rs, "id"), 0);  // case-sensitive
            EXPECT_EQ(db_->GetKeyFieldValue(rs, "Missing"), 0);
            ASSERT_TRUE(db_->ReadBlob(rs, "Data", &blob));
            EXPECT_EQ(blob, (std::vector<uint8_t>{1, 2, 3}));
        } else {
            // Without a name the column goes by its number, counted from zero, so 2 is Data. The
            // vector still holds 1, 2, 3 from the first row, so this also shows that a NULL
            // empties it.
            ASSERT_TRUE(db_->ReadBlobAt(rs, nullptr, &blob, 2));
            EXPECT_TRUE(blob.empty());
        }
        // Stepping past the last row still counts as success; only IsEof tells that the rows have
        // run out.
        ASSERT_TRUE(db_->MoveNext(rs));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    // Past the end a field reads as 0, not as the last row's ID of 2.
    EXPECT_EQ(db_->GetKeyFieldValue(rs, "ID"), 0);
    EXPECT_TRUE(db_->CloseRecordset(&rs));
    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(Uses(), 0);
    // rs is null by now: closing nothing succeeds, while a missing pointer address fails.
    EXPECT_TRUE(db_->CloseRecordset(&rs));
    EXPECT_FALSE(db_->CloseRecordset(nullptr));
}

TEST_F(RecordsetTest, EmptyResultIsAtEndAtOnce) {
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "SELECT ID FROM E", false));
    EXPECT_TRUE(db_->IsEof(rs));
    EXPECT_EQ(db_->GetKeyFieldValue(rs, "ID"), 0);
    db_->CloseRecordset(&rs);
}

TEST_F(RecordsetTest, StatementInsertsRowsAndGivesTheirIds) {
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "INSERT INTO T (Name) VALUES (?)", true));
    EXPECT_TRUE(db_->UsesStatementWrites());
    for (const char* name : {"three", "four"}) {
        EXPECT_FALSE(db_->IsEof(rs));
        EXPECT_TRUE(db_->AddNew(rs));
        // Parameters count from 1, and SQLITE_TRANSIENT makes SQLite take its own copy of the
        // text.
        ASSERT_EQ(sqlite3_bind_text(rs->GetStatement(), 1, name, -1, SQLITE_TRANSIENT), SQLITE_OK);
        EXPECT_TRUE(db_->Update(rs));
        EXPECT_FALSE(db_->IsEof(rs));
        EXPECT_EQ(db_->GetNewId(rs), db_->QueryCount("SELECT MAX(ID) AS TEMP_FIELD FROM T", nullptr));
        // SQLite refuses to bind to a statement that has run and was not reset, so the second name
        // needs this.
        EXPECT_TRUE(db_->ResetStatement(rs));
    }
    db_->CloseRecordset(&rs);
    EXPECT_EQ(db_->GetNewId(nullptr), 0);
    // Two rows from the fixture and one for each Update make 4; opening the statement inserted
    // nothing.
    EXPECT_EQ(db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", nullptr), 4);
}

TEST_F(RecordsetTest, SyntaxErrorFailsTheOpenAndGivesTheUseBack) {
    vexo::DebugCapture debug;
    CDBRecordset* rs = nullptr;
    EXPECT_FALSE(db_->OpenRecordset(&rs, "SELEC ID FROM T", false));
    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(Uses(), 0);
    EXPECT_TRUE(debug.Contains("RECORDSET SQL:[SELEC ID FROM T] - Error:[near \"SELEC\": syntax error]\n"));
    EXPECT_FALSE(db_->OpenRecordset(nullptr, "SELECT 1", false));
}

TEST_F(RecordsetTest, FailingUpdateIsReportedWithTheEngineMessage) {
    vexo::DebugCapture debug;
    CDBRecordset* rs = nullptr;
    // The SQL is valid, so the open succeeds; the clash with the row of ID 1 only shows when
    // Update runs the statement.
    ASSERT_TRUE(db_->OpenRecordset(&rs, "INSERT INTO T (ID, Name) VALUES (1, 'dup')", true));
    EXPECT_FALSE(db_->Update(rs));
    EXPECT_EQ(rs->GetErrorText(), "UNIQUE constraint failed: T.ID");
    EXPECT_TRUE(debug.Contains("RECORDSET_UPDATE ERROR: [UNIQUE constraint failed: T.ID]\n"));
    db_->CloseRecordset(&rs);
}

TEST_F(RecordsetTest, LockedDatabaseFailsTheOpenInsteadOfReadingNoRows) {
    RawConnection other(path_);
    // The open exclusive transaction keeps the fixture's connection from reading until the
    // ROLLBACK below.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; UPDATE T SET Name = 'x';"), SQLITE_OK);
    CDBRecordset* rs = nullptr;
    vexo::DebugCapture debug;
    EXPECT_FALSE(db_->OpenRecordset(&rs, "SELECT ID FROM T", false));
    EXPECT_EQ(rs, nullptr);
    EXPECT_TRUE(debug.Contains("database is locked"));
    EXPECT_EQ(Uses(), 0);
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    // The same call works once the lock is gone, so the failed try left nothing behind that blocks
    // it.
    ASSERT_TRUE(db_->OpenRecordset(&rs, "SELECT ID FROM T", false));
    EXPECT_FALSE(db_->IsEof(rs));
    db_->CloseRecordset(&rs);
}

TEST_F(RecordsetTest, OperationsWithoutRecordsetOrOnAClosedDatabaseFail) {
    // No recordset counts as being at the end, so a loop on IsEof stops at once.
    EXPECT_TRUE(db_->IsEof(nullptr));
    EXPECT_FALSE(db_->MoveNext(nullptr));
    EXPECT_FALSE(db_->Update(nullptr));
    EXPECT_FALSE(db_->AddNew(nullptr));
    EXPECT_FALSE(db_->ResetStatement(nullptr));
    EXPECT_EQ(db_->GetKeyFieldText(nullptr, "Name"), "");
    std::vector<uint8_t> blob;
    EXPECT_FALSE(db_->ReadBlob(nullptr, "Data", &blob));
    db_->Close();
    CDBRecordset* rs = nullptr;
    EXPECT_FALSE(db_->OpenRecordset(&rs, "SELECT 1", false));
    EXPECT_EQ(rs, nullptr);
}

}  // namespace
}  // namespace zem::test

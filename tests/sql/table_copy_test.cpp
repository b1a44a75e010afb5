// Table rebuilds and table copies on real SQLite files.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/sql/schema_fixture.h"

namespace zem::schematest {
namespace {

using vexo::VT_BSTR;
using vexo::VT_I4;
using vexo::VT_R8;

using RebuildTest = SchemaTest;
using CopyTableTest = SchemaTest;

// ID as the auto-increment key (when asked) and a text column Name.
std::unique_ptr<CDBTableDef> KeyedDef(const char* name, bool autoKey = true) {
    auto table = std::make_unique<CDBTableDef>(name);
    // autoKey sets both key flags together. Without them ID is a plain column, and a rebuild has
    // no reason to drop rows with equal values.
    table->InsertField(new CDBFieldDef(1, "ID", VT_I4, 4, autoKey, autoKey, false, false, false, false));
    table->InsertField(new CDBFieldDef(2, "Name", VT_BSTR, 40, false, false, false, false, false, false));
    return table;
}

// Key 2 occurs twice, so four rows hold three different keys. Extra is absent from KeyedDef, and
// Name is NOT NULL here but not in the definition, so a rebuild changes the structure visibly.
const char* kDuplicates =
    "CREATE TABLE T (ID INTEGER, Name TEXT NOT NULL, Extra TEXT);"
    "INSERT INTO T VALUES (1, 'a', 'x'), (2, 'b1', 'y'), (2, 'b2', 'z'), (3, 'c', 'w');";

TEST_F(RebuildTest, KeepsOneRowPerKeyAndTakesTheNewStructure) {
    auto db = Make("a.db", kDuplicates);
    const std::string path = PathOf(*db);
    auto table = KeyedDef("T");
    std::string log;
    ASSERT_TRUE(db->RemoveDuplicateRows(table.get(), &log)) << log;
    const auto rows = Query(path, "SELECT ID, Name FROM T ORDER BY ID");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "1|a");
    // Either row of key 2 may survive, so the test accepts both and fixes only the number of rows.
    EXPECT_TRUE(rows[1] == "2|b1" || rows[1] == "2|b2") << rows[1];
    EXPECT_EQ(rows[2], "3|c");
    // The digit after each name is 1 for a NOT NULL column. Name shows 0 because the new table
    // follows the definition, and Extra is gone with its data.
    EXPECT_EQ(Columns(path, "T"), (std::vector<std::string>{"ID:0", "Name:0"}));
    EXPECT_EQ(One(path, "SELECT pk FROM pragma_table_info('T') WHERE name = 'ID'"), "1");
    // The intermediate table and the transaction of the rebuild both have to be gone after a
    // success.
    EXPECT_FALSE(db->TableExists("T_TMP_COPY"));
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(RebuildTest, WithoutAutoIncrementKeyEveryRowStays) {
    auto db = Make("a.db", kDuplicates);
    auto table = KeyedDef("T", false);
    ASSERT_TRUE(db->RemoveDuplicateRows(table.get(), nullptr));
    // All four rows remain, including both with ID 2, because the definition has no key that would
    // forbid them.
    EXPECT_EQ(Query(PathOf(*db), "SELECT ID FROM T ORDER BY ID, Name"),
              (std::vector<std::string>{"1", "2", "2", "3"}));
}

TEST_F(RebuildTest, RecordChoosesTheColumnsAndKeylessRowsStay) {
    auto db = Make("a.db",
                   "CREATE TABLE T (ID INTEGER, Name TEXT, Extra TEXT);"
                   "INSERT INTO T VALUES (1, 'a', 'x'), (NULL, 'n', 'y'), (5, 'e', 'z');");
    auto table = KeyedDef("T");
    // The definition knows Extra but the record does not, so the result shows that the record has
    // the last word on the columns.
    table->InsertField(new CDBFieldDef(3, "Extra", VT_BSTR, 40, false, false, false, false, false, false));
    CDataRecord record;
    record.AddTypedField("ID", VT_I4, 4, FieldRoleKey);
    record.AddTextField("Name", "", 40);
    // Rows 1 and 5 keep their keys. The row with a NULL key cannot, and SQLite numbers it one
    // above the highest key in use, which gives 6.
    ASSERT_TRUE(db->RemoveDuplicateRows(table.get(), nullptr, &record));
    const std::string path = PathOf(*db);
    EXPECT_EQ(Columns(path, "T"), (std::vector<std::string>{"ID:0", "Name:0"}));
    // The row without a key keeps its data under a new key after the kept ones.
    EXPECT_EQ(Query(path, "SELECT ID, Name FROM T ORDER BY ID"),
              (std::vector<std::string>{"1|a", "5|e", "6|n"}));
}

TEST_F(RebuildTest, FailureAfterTheDropLeavesTheTableAsItWas) {
    // Without a key column the rows cannot be moved back ordered by "ID".
    auto db = Make("a.db", "CREATE TABLE T (A TEXT NOT NULL, B TEXT); INSERT INTO T VALUES ('a', 'b');");
    const std::string path = PathOf(*db);
    auto table = std::make_unique<CDBTableDef>("T");
    table->InsertField(new CDBFieldDef(1, "A", VT_BSTR, 40, false, false, false, false, false, false));
    table->InsertField(new CDBFieldDef(2, "B", VT_BSTR, 40, false, false, false, false, false, false));
    std::string log;
    // The rows are already in the copy and the old table is dropped when the ordered move back
    // fails, so only a rollback can bring T back.
    EXPECT_FALSE(db->RemoveDuplicateRows(table.get(), &log));
    EXPECT_NE(log.find("ORDER BY [ID]"), std::string::npos) << log;
    EXPECT_EQ(Query(path, "SELECT * FROM T"), (std::vector<std::string>{"a|b"}));
    // A:1 shows that the original table returned with its NOT NULL, not a new one made from the
    // definition, which would give A:0.
    EXPECT_EQ(Columns(path, "T"), (std::vector<std::string>{"A:1", "B:0"}));
    EXPECT_FALSE(db->TableExists("T_TMP_COPY"));

    // Inside the caller's transaction the rebuild undoes its own steps only.
    ASSERT_TRUE(db->BeginTransaction());
    // This uncommitted row belongs to the caller. A failed rebuild that rolled back the whole
    // transaction would lose it.
    ASSERT_TRUE(db->ExecuteSql(false, "INSERT INTO T VALUES ('c', 'd')", nullptr));
    EXPECT_FALSE(db->RemoveDuplicateRows(table.get(), nullptr));
    EXPECT_TRUE(db->InTransaction());
    // False does not mean a failed commit here: the next check finds the caller's row c|d stored
    // beside the old one.
    EXPECT_FALSE(db->CommitTransaction());
    EXPECT_EQ(Query(path, "SELECT * FROM T ORDER BY A"), (std::vector<std::string>{"a|b", "c|d"}));
    EXPECT_FALSE(db->TableExists("T_TMP_COPY"));
}

TEST_F(RebuildTest, InsideTheCallersTransactionASuccessStaysWithIt) {
    auto db = Make("a.db", kDuplicates);
    auto table = KeyedDef("T");
    ASSERT_TRUE(db->BeginTransaction());
    ASSERT_TRUE(db->RemoveDuplicateRows(table.get(), nullptr));
    // The rebuild must not commit a transaction it did not begin, or the caller could no longer
    // take it back.
    EXPECT_TRUE(db->InTransaction());
    ASSERT_TRUE(db->RollbackTransaction() == false);
    // The caller's rollback takes the rebuild back as well.
    EXPECT_EQ(Query(PathOf(*db), "SELECT count(*) FROM T"), (std::vector<std::string>{"4"}));
}

TEST_F(RebuildTest, LeftoverCopyHoldingTheOnlyRowsIsRestored) {
    // T itself is missing and only the copy has rows, the state left when a rebuild stops between
    // dropping the table and moving the rows back. Clearing the copy first would lose the data.
    auto db = Make("a.db",
                   "CREATE TABLE T_TMP_COPY (ID INTEGER PRIMARY KEY, Name TEXT);"
                   "INSERT INTO T_TMP_COPY VALUES (1, 'a'), (2, 'b');");
    auto table = KeyedDef("T");
    ASSERT_TRUE(db->RemoveDuplicateRows(table.get(), nullptr));
    EXPECT_EQ(Query(PathOf(*db), "SELECT ID, Name FROM T ORDER BY ID"),
              (std::vector<std::string>{"1|a", "2|b"}));
    EXPECT_FALSE(db->TableExists("T_TMP_COPY"));
}

TEST_F(RebuildTest, NeverRunsWithoutATransaction) {
    vexo::VirtualClock clock;  // the busy waits pass at once
    vexo::SetSystemClock(&clock);
    auto db = Make("a.db", kDuplicates);
    const std::string path = PathOf(*db);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, so the database under test cannot start its
    // own transaction while this connection holds it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto table = KeyedDef("T");
    std::string log;
    // The rebuild has to give up before its first step, because without a transaction a later
    // failure could not be undone. The four rows and the missing copy confirm it.
    EXPECT_FALSE(db->RemoveDuplicateRows(table.get(), &log));
    EXPECT_NE(log.find("no transaction"), std::string::npos) << log;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(Query(path, "SELECT count(*) FROM T"), (std::vector<std::string>{"4"}));
    EXPECT_FALSE(db->TableExists("T_TMP_COPY"));
    // The database is closed while the virtual clock is still installed, and the clock is
    // uninstalled before this local object goes out of scope.
    db.reset();
    vexo::SetSystemClock(nullptr);
}

// SESSIONS with n rows: ID 1..n, a text, a real, an integer and a blob.
std::string SessionsSql(const char* table, int n, int firstKey = 1) {
    // The recursive query counts from firstKey to firstKey + n - 1, so -1 with 1100 rows ends at
    // 1098. Its first row comes without a condition, so n must be at least 1. Quarters are exact
    // in binary, and Data is NULL for keys divisible by 7.
    return std::string("CREATE TABLE ") + table +
           " (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40), Force REAL, Count INTEGER, Data BLOB);"
           "WITH RECURSIVE k(i) AS (SELECT " +
           std::to_string(firstKey) + " UNION ALL SELECT i + 1 FROM k WHERE i < " +
           std::to_string(firstKey + n - 1) + ") INSERT INTO " + table +
           " SELECT i, 'row ' || i, i * 0.25, i * 3, CASE WHEN i % 7 = 0 THEN NULL ELSE x'0102ff' END FROM "
           "k;";
}

// Copies the table of the source into a new target through CreateTable and CopyTableTo.
bool CopyInto(CDBDatabase& source, CDBDatabase& target, const char* table, std::string* log) {
    // def points into schema, which stays alive until both calls are done. The table has to exist
    // in the target before rows are copied, so a failed CreateTable skips the copy.
    auto schema = ReadOne(source, table);
    CDBTableDef* def = schema->FindTable(table);
    return def && target.CreateTable(def, nullptr, false, log) && source.CopyTableTo(&target, def, log);
}

TEST_F(CopyTableTest, ThousandAndOneSessionsArriveEqual) {
    // Tables over 1000 rows are copied in batches, so 1001 rows is the smallest size that takes
    // this path.
    auto source = Make("source.db", SessionsSql("SESSIONS", 1001));
    auto target = Make("target.db", "");
    ScopedProgress progress;
    std::string log;
    ASSERT_TRUE(source->ConvertTo(target.get(), &log)) << log;
    // hex() turns the blobs into text, so whole rows can be compared as strings.
    const std::string all = "SELECT ID, Name, Force, Count, hex(Data) FROM SESSIONS ORDER BY ID";
    const auto copied = Query(PathOf(*target), all);
    EXPECT_EQ(copied.size(), 1001u);
    EXPECT_EQ(copied, Query(PathOf(*source), all));
    // Index 6 is the row with ID 7: 7 * 0.25 is 1.75, 7 * 3 is 21, and 7 % 7 is 0, so its blob is
    // NULL and the last field is empty.
    EXPECT_EQ(copied[6], "7|row 7|1.75|21|");  // hex() of the NULL blob
    const auto counts = progress.Texts(false, 0);
    ASSERT_FALSE(counts.empty());
    // The first display comes before any row is counted and the last one after all of them, so the
    // progress starts at 0 and ends at 100 percent.
    EXPECT_EQ(counts.front(), "000000 / 001001      [   0% ]");
    EXPECT_EQ(counts.back(), "001001 / 001001      [ 100% ]");
    EXPECT_EQ(progress.Texts(true, 0), (std::vector<std::string>{"DATAROW: "}));
    EXPECT_FALSE(target->InTransaction());
}

// Moves the program clock on by 300 ms whenever the count is shown, so that
// the next row is past the 250 ms refresh interval.
class ClockedProgress : public RecordingProgress {
public:
    // Both pointers are borrowed, so the lines and the clock have to outlive every progress object
    // made with them.
    ClockedProgress(std::vector<Line>* lines, vexo::VirtualClock* clock)
        : RecordingProgress(lines), clock_(clock) {}
    void SetRightLine(const std::string& text, bool repaint, int line) override {
        // The text is recorded before the clock moves, so the time step affects only whether the
        // next row is shown.
        RecordingProgress::SetRightLine(text, repaint, line);
        clock_->AdvanceMs(300);
    }

private:
    vexo::VirtualClock* clock_;
};

TEST_F(CopyTableTest, ProgressCountsRowsOnTheClock) {
    vexo::VirtualClock clock;
    // The inner block ends the databases and the recorded lines while the virtual clock is still
    // installed. Only then is the clock removed.
    vexo::SetSystemClock(&clock);
    {
        auto source = Make("source.db", SessionsSql("CURVES", 1234));
        auto target = Make("target.db", "");
        std::vector<RecordingProgress::Line> lines;
        // The factory captures lines and clock by reference, so it is taken out again before lines
        // goes out of scope.
        SetConversionProgressFactory([&] { return std::make_unique<ClockedProgress>(&lines, &clock); });
        ASSERT_TRUE(source->ConvertTo(target.get(), nullptr));
        SetConversionProgressFactory(nullptr);
        std::vector<std::string> counts;
        for (const auto& l : lines)
            if (!l.left && l.line == 0) counts.push_back(l.text);
        // Every row is shown: each one comes more than 250 ms after the last display.
        ASSERT_GE(counts.size(), 1235u);
        // Entry 0 is the display before the first row, so the index equals the row count. 37 of
        // 1234 is 2.998 percent and shows as 3, so the percentage is rounded, not cut off.
        EXPECT_EQ(counts[37], "000037 / 001234      [   3% ]");
        EXPECT_EQ(counts[617], "000617 / 001234      [  50% ]");
    }
    vexo::SetSystemClock(nullptr);
}

TEST_F(CopyTableTest, BatchesStopWhenNoRowIsLeftAboveTheLastKey) {
    // Keys 0 and below are never reached by the batches of a table over 1000 rows.
    auto source = Make("source.db", SessionsSql("SESSIONS", 1100, -1));
    auto target = Make("target.db", "");
    std::string log;
    // Every batch itself succeeds. The copy fails because fewer rows arrived than the source
    // holds, and the rows already written stay in the target.
    EXPECT_FALSE(CopyInto(*source, *target, "SESSIONS", &log));
    EXPECT_NE(log.find("Rows not copied: [2 of 1100]"), std::string::npos) << log;
    EXPECT_NE(log.find("Position: [1098 of 1100]"), std::string::npos) << log;
    EXPECT_EQ(One(PathOf(*target), "SELECT count(*), min(ID), max(ID) FROM SESSIONS"), "1098|1|1098");
    EXPECT_FALSE(target->InTransaction());
}

TEST_F(CopyTableTest, SmallAndEmptyTablesGoInOnePass) {
    // E has no rows, K has no key and two equal rows, and Z has only keys that batches would pass
    // over. Being small, they are read without key ranges, so nothing is lost.
    auto source = Make(
        "source.db",
        "CREATE TABLE E (ID INTEGER PRIMARY KEY, A TEXT);"
        "CREATE TABLE K (A TEXT, B REAL); INSERT INTO K VALUES ('x', 1.5), ('x', 1.5), "
        "('\xC3\xA4\xE2\x82\xAC', 2);"
        "CREATE TABLE Z (ID INTEGER PRIMARY KEY, A TEXT); INSERT INTO Z VALUES (0, 'zero'), (-3, 'neg');");
    auto target = Make("target.db", "");
    std::string log;
    EXPECT_TRUE(CopyInto(*source, *target, "E", &log));
    EXPECT_TRUE(CopyInto(*source, *target, "K", &log));
    EXPECT_TRUE(CopyInto(*source, *target, "Z", &log));
    EXPECT_EQ(log, "");
    // Both equal rows arrive and the non-ASCII text is unchanged. The 2 reads as 2.0 because
    // column B is REAL.
    EXPECT_EQ(Query(PathOf(*target), "SELECT * FROM K ORDER BY rowid"),
              (std::vector<std::string>{"x|1.5", "x|1.5", "\xC3\xA4\xE2\x82\xAC|2.0"}));
    EXPECT_EQ(Query(PathOf(*target), "SELECT * FROM Z ORDER BY ID"),
              (std::vector<std::string>{"-3|neg", "0|zero"}));
}

TEST_F(CopyTableTest, RowsThatCannotBeWrittenFailTheCopy) {
    auto source = Make("source.db", SessionsSql("SESSIONS", 20));
    // The target already holds key 5, so the fifth row of the source collides with the primary key
    // after four rows have been written.
    auto target = Make("target.db",
                       "CREATE TABLE SESSIONS (ID INTEGER PRIMARY KEY, Name TEXT, Force REAL, Count INTEGER,"
                       " Data BLOB); INSERT INTO SESSIONS (ID) VALUES (5);");
    auto schema = ReadOne(*source, "SESSIONS");
    std::string log;
    // The copy is called directly, without CreateTable, because the target table has to keep its
    // row with key 5.
    EXPECT_FALSE(source->CopyTableTo(target.get(), schema->GetAt(0), &log));
    EXPECT_NE(log.find("TABLE_COPY_TO - Target Recordset"), std::string::npos) << log;
    EXPECT_NE(log.find("Position: [4 of 20]"), std::string::npos) << log;
    // Rows written before the failure stay committed.
    EXPECT_EQ(One(PathOf(*target), "SELECT count(*) FROM SESSIONS"), "5");
    EXPECT_FALSE(target->InTransaction());
}

}  // namespace
}  // namespace zem::schematest

// Extra columns and column defaults against a record, on SQLite files.
#include <gtest/gtest.h>

#include "tests/sql/schema_fixture.h"

namespace zem::schematest {
namespace {

using ColumnUpkeepTest = SchemaTest;

// ID (key), Name, Count; a computed "Total" that is never stored.
void MakeRecord(CDataRecord& record) {
    // The field roles steer the upkeep: the key and the data fields count as stored columns, the
    // aggregate does not.
    record.AddTypedField("ID", vexo::VT_I4, 4, FieldRoleKey);
    record.AddTextField("Name", "", 40);
    record.AddTypedField("Count", vexo::VT_I4, 4, FieldRoleData);
    record.AddAggregateField("Total", 0.0, "", "Count(*)", "");
}

TEST_F(ColumnUpkeepTest, ExtraColumnsGoInOneRebuild) {
    // Total exists in the table, but the record only computes it, so it is extra just like Old1
    // and Old2. The extra columns are spread between the kept ones, which shows that values are
    // moved by column and not by position.
    auto db = Make("a.db",
                   "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT, Old1 TEXT, Count INTEGER, Old2 REAL, "
                   "Total INTEGER);"
                   "INSERT INTO T VALUES (1, 'a', 'x', 5, 1.5, 9), (3, 'b', 'z', 7, 3.5, 9);");
    CDataRecord record;
    MakeRecord(record);
    auto schema = ReadOne(*db, "T");
    EXPECT_TRUE(db->HasExtraColumns(schema->GetAt(0), &record));
    db->RemoveExtraColumns("T", &record, nullptr);
    const std::string path = PathOf(*db);
    EXPECT_EQ(Columns(path, "T"), (std::vector<std::string>{"ID:0", "Name:0", "Count:0"}));
    // Each row keeps its key and values: (1, 'a', 'x', 5, 1.5, 9) becomes 1|a|5.
    EXPECT_EQ(Query(path, "SELECT * FROM T ORDER BY ID"), (std::vector<std::string>{"1|a|5", "3|b|7"}));
    // The structure is read again, because the first snapshot still describes the table before the
    // rebuild.
    auto after = ReadOne(*db, "T");
    EXPECT_FALSE(db->HasExtraColumns(after->GetAt(0), &record));
}

TEST_F(ColumnUpkeepTest, RecordStoringEveryColumnChangesNothing) {
    // Two rows share ID 1, so a count of 2 shows that no row was lost as a duplicate.
    auto db = Make("a.db",
                   "CREATE TABLE T (ID INTEGER, Name TEXT, Count INTEGER); INSERT INTO T VALUES (1, 'a', 1), "
                   "(1, 'b', 2);");
    CDataRecord record;
    MakeRecord(record);
    db->RemoveExtraColumns("T", &record, nullptr);
    EXPECT_EQ(Query(PathOf(*db), "SELECT count(*) FROM T"), (std::vector<std::string>{"2"}));
    // Without a table definition there is nothing to compare: no extra columns are reported and
    // dropping them returns false.
    EXPECT_FALSE(db->HasExtraColumns(nullptr, &record));
    EXPECT_FALSE(db->DropExtraColumns(nullptr, &record, nullptr));
}

TEST_F(ColumnUpkeepTest, DefaultsFillEmptyCells) {
    auto db = Make(
        "a.db",
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Force REAL, Count INTEGER, Data BLOB);"
        "INSERT INTO T VALUES (1, NULL, NULL, NULL, NULL), (2, 'b', 2.5, 7, NULL);");
    ASSERT_TRUE(db->FillColumnDefaults("T", nullptr));
    // Empty cells become an empty text, 0.0 and 0, while the blob stays NULL; quote() makes that
    // NULL visible. Row 2 keeps its own values.
    EXPECT_EQ(Query(PathOf(*db), "SELECT ID, Name, Force, Count, quote(Data) FROM T ORDER BY ID"),
              (std::vector<std::string>{"1||0.0|0|NULL", "2|b|2.5|7|NULL"}));
    EXPECT_FALSE(db->FillColumnDefaults("MISSING", nullptr));
    auto blobs = Make("b.db", "CREATE TABLE B (Data BLOB); INSERT INTO B VALUES (NULL);");
    std::string log;
    // A table with nothing but a blob has no cell to fill, which is still a success and leaves the
    // log empty.
    EXPECT_TRUE(blobs->FillColumnDefaults("B", &log));
    EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace zem::schematest

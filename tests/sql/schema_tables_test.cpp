// Tables, indexes and column drops on real SQLite files.
#include <gtest/gtest.h>

#include "tests/sql/schema_fixture.h"

namespace zem::schematest {
namespace {

using vexo::VT_BSTR;
using vexo::VT_I4;

using SchemaTablesTest = SchemaTest;

// ID (key), Name, PROJECTS; PROJECTS wanted-indexed or indexed as asked.
std::unique_ptr<CDBTableDef> Def(const char* name, bool projectsIndexed, bool projectsWanted) {
    // Positions run from 1 in insertion order, and the later column and index checks depend on
    // these names. The eighth argument of a field definition is its indexed flag.
    auto table = std::make_unique<CDBTableDef>(name);
    table->InsertField(new CDBFieldDef(1, "ID", VT_I4, 4, true, true, false, false, false, false));
    table->InsertField(new CDBFieldDef(2, "Name", VT_BSTR, 40, false, false, false, false, false, false));
    auto* link = new CDBFieldDef(3, "PROJECTS", VT_I4, 4, false, false, false, projectsIndexed, false, false);
    // keyLike only marks a column as wanting an index and does not say that one exists. Table A
    // below has it set with projectsIndexed false, table B the reverse.
    link->keyLike = projectsWanted;
    table->InsertField(link);
    auto* device = new CDBFieldDef(4, "DEVICES", VT_I4, 4, false, false, false, false, false, false);
    // DEVICES is wanted in each definition made here but never flagged as indexed, so its index
    // appears only when another column causes index creation.
    device->keyLike = true;
    table->InsertField(device);
    return table;
}

TEST_F(SchemaTablesTest, CreateTableMakesIndexesOnlyWithAnIndexedColumn) {
    auto db = Make("a.db", "");
    const std::string path = PathOf(*db);
    // Both PROJECTS and DEVICES are wanted here, yet with no column flagged as indexed the table
    // gets no index at all.
    auto wantedOnly = Def("A", false, true);
    ASSERT_TRUE(db->CreateTable(wantedOnly.get(), nullptr, false, nullptr));
    EXPECT_TRUE(IndexNames(path, "A").empty());
    // One indexed column is enough to start index creation, and the merely wanted DEVICES then
    // gets its index too. Names follow Index_table_column.
    auto indexed = Def("B", true, false);
    ASSERT_TRUE(db->CreateTable(indexed.get(), nullptr, false, nullptr));
    EXPECT_EQ(IndexNames(path, "B"), (std::vector<std::string>{"Index_B_DEVICES", "Index_B_PROJECTS"}));
    // The definition is named C but the table is created as C2, and the true flag leaves the
    // indexes out although PROJECTS is flagged as indexed.
    auto skipped = Def("C", true, false);
    ASSERT_TRUE(db->CreateTable(skipped.get(), "C2", true, nullptr));
    EXPECT_TRUE(IndexNames(path, "C2").empty());
    // Table B already exists, so the second CREATE TABLE fails and the failed statement must
    // appear in the log with its bracketed name.
    std::string log;
    EXPECT_FALSE(db->CreateTable(indexed.get(), nullptr, false, &log));
    EXPECT_NE(log.find("SQL_CMD(CREATE TABLE [B]"), std::string::npos) << log;
}

TEST_F(SchemaTablesTest, CreateTableWithRecordKeepsRecordOrderAndStoredFields) {
    auto db = Make("a.db", "");
    auto table = Def("A", false, false);
    CDataRecord record;
    // PROJECTS comes before ID to show that the record, not the definition, sets the column order.
    // NotInTable has no column in the definition and Name is a computed aggregate, so neither is
    // created. DEVICES drops out because the record lacks it.
    record.AddTypedField("PROJECTS", VT_I4, 4, FieldRoleParentLink);
    record.AddTypedField("ID", VT_I4, 4, FieldRoleKey);
    record.AddTypedField("NotInTable", VT_I4, 4, FieldRoleData);
    record.AddAggregateField("Name", 0.0, "", "Count(*)", "");
    ASSERT_TRUE(db->CreateTable(table.get(), nullptr, true, nullptr, &record));
    EXPECT_EQ(Columns(PathOf(*db), "A"), (std::vector<std::string>{"PROJECTS:0", "ID:0"}));
}

TEST_F(SchemaTablesTest, CreateIndexesAgainstTheExistingDefinition) {
    auto db = Make("a.db",
                   "CREATE TABLE S (ID INTEGER PRIMARY KEY, PROJECTS INTEGER, DEVICES INTEGER, Name TEXT);"
                   "CREATE INDEX Index_S_PROJECTS ON S (PROJECTS);");
    auto schema = ReadOne(*db, "S");
    // present points into schema, which therefore has to stay alive until the last CreateIndexes
    // call.
    CDBTableDef* present = schema->FindTable("S");
    auto wanted = std::make_unique<CDBTableDef>("S");
    wanted->InsertField(new CDBFieldDef(1, "PROJECTS", VT_I4, 4, false, false, false, true, false, false));
    wanted->InsertField(new CDBFieldDef(2, "Name", VT_BSTR, 40, false, false, false, false, false, false));
    wanted->InsertField(new CDBFieldDef(3, "ONLYWANTED", VT_I4, 4, false, false, false, true, false, false));
    ASSERT_TRUE(db->CreateIndexes(present, wanted.get(), nullptr));
    // PROJECTS has its index; DEVICES is index-wanted in the database; ONLYWANTED has no column.
    EXPECT_EQ(IndexNames(PathOf(*db), "S"), (std::vector<std::string>{"Index_S_PROJECTS"}));
    // The flag must still be false here, because the next call depends on DEVICES being seen as a
    // column without an index.
    EXPECT_FALSE(present->FindField("DEVICES")->indexed);
    // With no wanted definition the present one decides alone: DEVICES gets its index, and
    // PROJECTS, already indexed, is not indexed twice.
    ASSERT_TRUE(db->CreateIndexes(present, nullptr, nullptr));
    EXPECT_EQ(IndexNames(PathOf(*db), "S"),
              (std::vector<std::string>{"Index_S_DEVICES", "Index_S_PROJECTS"}));
}

TEST_F(SchemaTablesTest, DeleteIndexesDropsOnlyTheSystemsOwn) {
    // UNIQUE makes SQLite create sqlite_autoindex_S_1, which DROP INDEX cannot remove. SX checks
    // that a table whose name merely starts with S keeps its index, and ByB lacks the Index_
    // naming.
    auto db = Make("a.db",
                   "CREATE TABLE S (ID INTEGER PRIMARY KEY, Code TEXT UNIQUE, A INTEGER, B INTEGER,"
                   " PRIMARY_X TEXT);"
                   "CREATE TABLE SX (ID INTEGER PRIMARY KEY, A INTEGER);"
                   "CREATE INDEX Index_S_A ON S (A);"
                   "CREATE INDEX Index_SX_A ON SX (A);"
                   "CREATE INDEX ByB ON S (B);");
    ASSERT_TRUE(db->DeleteIndexes("S", nullptr));
    EXPECT_EQ(IndexNames(PathOf(*db), "S"), (std::vector<std::string>{"ByB", "sqlite_autoindex_S_1"}));
    EXPECT_EQ(IndexNames(PathOf(*db), "SX"), (std::vector<std::string>{"Index_SX_A"}));
    // A table that does not exist has no index to drop, which counts as success.
    EXPECT_TRUE(db->DeleteIndexes("NOTHING", nullptr));
}

TEST_F(SchemaTablesTest, DropTableAndDropColumn) {
    auto db = Make("a.db",
                   "CREATE TABLE S (ID INTEGER PRIMARY KEY, A INTEGER, Old TEXT);"
                   "CREATE INDEX Index_S_A ON S (A);"
                   "CREATE INDEX Index_S_Old ON S (Old);"
                   "INSERT INTO S VALUES (1, 10, 'x'), (2, 20, 'y');");
    const std::string path = PathOf(*db);
    // Dropping an absent table succeeds, unlike dropping an absent column further down.
    EXPECT_TRUE(db->DropTable("MISSING", nullptr));
    // SQLite refuses to drop a column that an index uses, so Index_S_Old has to go before the
    // column does.
    ASSERT_TRUE(db->DropColumn("S", "Old", nullptr));
    EXPECT_EQ(Columns(path, "S"), (std::vector<std::string>{"ID:0", "A:0"}));
    EXPECT_EQ(Query(path, "SELECT * FROM S ORDER BY ID"), (std::vector<std::string>{"1|10", "2|20"}));
    std::string log;
    EXPECT_FALSE(db->DropColumn("S", "Missing", &log));
    EXPECT_NE(log.find("SQL_CMD(ALTER TABLE [S] DROP COLUMN [Missing])"), std::string::npos) << log;
    ASSERT_TRUE(db->DropTable("S", nullptr));
    EXPECT_FALSE(db->TableExists("S"));
}

TEST_F(SchemaTablesTest, RenameTableMovesRowsOrderedByKey) {
    auto db = Make("a.db",
                   "CREATE TABLE OLD (ID INTEGER, Name TEXT, PROJECTS INTEGER);"
                   "INSERT INTO OLD VALUES (3, 'c', 1), (1, 'a', 1), (2, 'b', 2);");
    auto table = Def("NEW", true, false);
    table->DeleteFields();
    // ID carries no key flags on purpose. As an INTEGER PRIMARY KEY it would be the rowid itself,
    // and ordering by rowid would then give 1, 2, 3 whatever order the rows were moved in.
    table->InsertField(new CDBFieldDef(1, "ID", VT_I4, 4, false, false, false, false, false, false));
    table->InsertField(new CDBFieldDef(2, "Name", VT_BSTR, 40, false, false, false, false, false, false));
    table->InsertField(new CDBFieldDef(3, "PROJECTS", VT_I4, 4, false, false, false, true, false, false));
    ASSERT_TRUE(db->RenameTable(table.get(), "OLD", "NEW", nullptr));
    EXPECT_FALSE(db->TableExists("OLD"));
    EXPECT_EQ(Query(PathOf(*db), "SELECT ID, Name FROM NEW ORDER BY rowid"),
              (std::vector<std::string>{"1|a", "2|b", "3|c"}));
    // The index is named after the new table, not after OLD.
    EXPECT_EQ(IndexNames(PathOf(*db), "NEW"), (std::vector<std::string>{"Index_NEW_PROJECTS"}));
}

TEST_F(SchemaTablesTest, CountRows) {
    // The gap up to key 7 tells a real count of 3 from the highest key.
    auto db = Make("a.db", "CREATE TABLE S (ID INTEGER PRIMARY KEY); INSERT INTO S VALUES (1), (2), (7);");
    auto schema = ReadOne(*db, "S");
    EXPECT_EQ(db->CountRows(schema->GetAt(0), nullptr), 3);
    EXPECT_EQ(db->CountRows(nullptr, nullptr), 0);
    // A failed count also gives 0, the same as a null definition or an empty table, so only the
    // log tells them apart.
    CDBTableDef missing("MISSING");
    std::string log;
    EXPECT_EQ(db->CountRows(&missing, &log), 0);
    EXPECT_NE(log.find("SQL_CMD_COUNT"), std::string::npos);
}

}  // namespace
}  // namespace zem::schematest

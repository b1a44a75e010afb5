// Schema reading on real SQLite files.
#include <gtest/gtest.h>

#include "tests/sql/schema_fixture.h"

namespace zem::schematest {
namespace {

using ReadSchemaTest = SchemaTest;

// Checks what ReadSchema and TableExists report for real SQLite files: columns, key and index
// marks, name filters, and the choice of tables by record types. Make creates and opens a file,
// ReadSchema fills a CDBSchema through a pointer reference, and the caller then owns that object.
// This helper flattens a schema into its table names in schema order, so the comparisons check
// order as well as content.
std::vector<std::string> TableNames(const CDBSchema& schema) {
    std::vector<std::string> names;
    for (int i = 0; i < schema.GetCount(); ++i) names.push_back(schema.GetAt(i)->GetName());
    return names;
}

TEST_F(ReadSchemaTest, ColumnsKeysAndIndexMarks) {
    auto db =
        Make("a.db",
             "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
             "CREATE TABLE SESSIONS (ID INTEGER PRIMARY KEY, PROJECTS INTEGER, Name VARCHAR(20) NOT NULL,"
             " CtrlID INTEGER, Way_Range REAL, TCPIPURL TEXT, Tcpip2 TEXT);"
             "CREATE INDEX Index_SESSIONS_CtrlID ON SESSIONS (CtrlID);"
             "CREATE INDEX Index_SESSIONS_Way_Range ON SESSIONS (Way_Range);"
             "CREATE INDEX Other ON SESSIONS (Name);");
    CDBSchema* schema = new CDBSchema;  // an old schema is replaced
    ASSERT_TRUE(db->ReadSchema(schema, nullptr, nullptr));
    // Ownership is taken only after the read, because ReadSchema may change the pointer; wrapping
    // the old schema earlier would leave owned with a stale address.
    std::unique_ptr<CDBSchema> owned(schema);
    EXPECT_EQ(TableNames(*schema), (std::vector<std::string>{"PROJECTS", "SESSIONS"}));
    const CDBTableDef* sessions = schema->FindTable("SESSIONS");
    ASSERT_NE(sessions, nullptr);
    ASSERT_EQ(sessions->GetFieldCount(), 7);
    const CDBFieldDef* id = sessions->FindField("ID");
    // The column is declared INTEGER PRIMARY KEY without AUTOINCREMENT, yet it must read as
    // auto-increment: SQLite assigns such a key itself when none is given.
    EXPECT_TRUE(id->primaryKey && id->autoIncrement);
    EXPECT_TRUE(sessions->FindField("Name")->notNull);
    EXPECT_FALSE(sessions->FindField("Name")->keyLike);
    // Parent link and upper-case name of 4+ letters want an index.
    EXPECT_TRUE(sessions->FindField("PROJECTS")->keyLike);
    EXPECT_TRUE(sessions->FindField("TCPIPURL")->keyLike);
    EXPECT_FALSE(sessions->FindField("Tcpip2")->keyLike);
    // An indexed CtrlID wants no second index; an underscore name is split at its last two underscores.
    EXPECT_TRUE(sessions->FindField("CtrlID")->indexed);
    EXPECT_FALSE(sessions->FindField("CtrlID")->keyLike);
    // Index_SESSIONS_Way_Range splits into Index_SESSIONS, Way and Range, which does not name the
    // column Way_Range, so the existing index is not credited to it.
    EXPECT_FALSE(sessions->FindField("Way_Range")->indexed);
    // The index called Other does cover Name, but its name lacks the Index_table_column form, so
    // the mark stays off.
    EXPECT_FALSE(sessions->FindField("Name")->indexed);
}

TEST_F(ReadSchemaTest, FilterByNameIsExactAndBound) {
    auto db = Make("a.db",
                   "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY, Name TEXT);"
                   "CREATE TABLE \"it's] odd\" (ID INTEGER PRIMARY KEY, A TEXT);"
                   "CREATE TABLE SQLITE1X (ID INTEGER PRIMARY KEY);");
    auto one = ReadOne(*db, "PROJECTS");
    EXPECT_EQ(TableNames(*one), (std::vector<std::string>{"PROJECTS"}));
    auto none = ReadOne(*db, "MISSING");
    // An unknown table is not an error: ReadOne expects the read to succeed, and the schema is
    // just empty.
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_TRUE(db->TableExists("PROJECTS"));
    // SQLite itself ignores case in table names, but this lookup does not.
    EXPECT_FALSE(db->TableExists("projects"));
    EXPECT_FALSE(db->TableExists(""));
    // A name is a value of the query, never part of its text.
    EXPECT_FALSE(db->TableExists("x' or '1'='1"));
    EXPECT_FALSE(db->TableExists("PROJECTS';"));
    auto odd = ReadOne(*db, "it's] odd");
    ASSERT_EQ(odd->GetCount(), 1);
    // Finding both columns shows that the quote and the bracket in the name also survive the step
    // that reads the columns.
    EXPECT_EQ(odd->GetAt(0)->GetFieldCount(), 2);
    // The engine's own tables and names of that pattern stay out of a full read.
    auto all = ReadOne(*db, nullptr);
    // SQLITE1X is left out as a LIKE pattern of sqlite_% would do it: LIKE ignores ASCII case and
    // the underscore matches any one character, here the 1.
    EXPECT_EQ(TableNames(*all), (std::vector<std::string>{"PROJECTS", "it's] odd"}));
}

TEST_F(ReadSchemaTest, RecordTypesChooseTables) {
    auto db = Make("a.db",
                   "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY);"
                   "CREATE TABLE SESSIONS (ID INTEGER PRIMARY KEY, PROJECTS INTEGER);"
                   "CREATE TABLE FOREIGN_TABLE (ID INTEGER PRIMARY KEY);");
    TypeNode sessions("SESSIONS");
    TypeNode projects("PROJECTS");
    projects.Child(sessions);
    CDBSchema* schema = nullptr;
    ASSERT_TRUE(db->ReadSchema(schema, nullptr, nullptr, &projects));
    std::unique_ptr<CDBSchema> owned(schema);
    // SESSIONS is reached as a child of PROJECTS; FOREIGN_TABLE is in the file but not in the
    // tree, so it is skipped.
    EXPECT_EQ(TableNames(*schema), (std::vector<std::string>{"PROJECTS", "SESSIONS"}));
}

TEST_F(ReadSchemaTest, ClosedDatabaseGivesEmptySchemaAndFalse) {
    auto db = Make("a.db", "CREATE TABLE A (ID INTEGER PRIMARY KEY);");
    db->Close();
    CDBSchema* schema = nullptr;
    EXPECT_FALSE(db->ReadSchema(schema, nullptr, nullptr));
    // Even a failed read hands out a new, empty schema, so the caller must free it on this path
    // too.
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->GetCount(), 0);
    delete schema;
    EXPECT_FALSE(db->TableExists("A"));
}

}  // namespace
}  // namespace zem::schematest

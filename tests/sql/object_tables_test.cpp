// The not-null removal of the structure check, on SQLite files.
#include <gtest/gtest.h>

#include "tests/sql/schema_fixture.h"

namespace zem::schematest {
namespace {

using ObjectTablesTest = SchemaTest;

// Runs CheckObjectTables on small SQLite files and looks at which not-null marks it removes, both
// in the file and in the CDBSchema passed in. Each test fills a file from kTables, reads a schema
// with ReadSchema, runs the check on it and then inspects the file over a separate raw connection.
// The record-type tree and the table name passed along decide which tables are rebuilt.
const char* kTables =
    "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL);"
    "CREATE TABLE SESSIONS (ID INTEGER, Name TEXT NOT NULL, Note TEXT NOT NULL, PROJECTS INTEGER);"
    "CREATE TABLE OTHER (ID INTEGER PRIMARY KEY, A TEXT NOT NULL);"
    "INSERT INTO PROJECTS VALUES (1, 'p');"
    "INSERT INTO SESSIONS VALUES (1, 'a', 'n', 1), (1, 'b', 'n', 1), (2, 'c', 'n', 1);"
    "INSERT INTO OTHER VALUES (1, 'o');";

struct Tree {
    // The body runs after both members are built, so linking sessions here is sound although it is
    // declared after projects.
    Tree() { projects.Child(sessions); }
    TypeNode projects{"PROJECTS"};
    TypeNode sessions{"SESSIONS"};
};

TEST_F(ObjectTablesTest, WholeCheckRebuildsOnceAndLeavesProjectsAndUnknownTables) {
    auto db = Make("a.db", kTables);
    const std::string path = PathOf(*db);
    Tree tree;
    CDBSchema* schema = nullptr;
    ASSERT_TRUE(db->ReadSchema(schema, nullptr, nullptr, &tree.projects));
    std::unique_ptr<CDBSchema> owned(schema);
    std::string log;
    ASSERT_TRUE(db->CheckObjectTables(schema, nullptr, &log, &tree.projects)) << log;
    // SESSIONS is rebuilt from its read definition (no auto-increment key, so every row stays).
    EXPECT_EQ(Columns(path, "SESSIONS"),
              (std::vector<std::string>{"ID:0", "Name:0", "Note:0", "PROJECTS:0"}));
    // The IDs are 1, 1 and 2, so a rebuild that dropped repeated IDs would leave 2 rows.
    EXPECT_EQ(One(path, "SELECT count(*) FROM SESSIONS"), "3");
    EXPECT_FALSE(schema->FindTable("SESSIONS")->FindField("Note")->notNull);
    // PROJECTS is not rebuilt in a whole check, but its marks are cleared.
    EXPECT_EQ(Columns(path, "PROJECTS"), (std::vector<std::string>{"ID:0", "Name:1"}));
    EXPECT_FALSE(schema->FindTable("PROJECTS")->FindField("Name")->notNull);
    // OTHER has no node in the tree, so A keeps its mark.
    EXPECT_EQ(Columns(path, "OTHER"), (std::vector<std::string>{"ID:0", "A:1"}));
}

TEST_F(ObjectTablesTest, CheckLimitedToProjectsRebuildsIt) {
    auto db = Make("a.db", kTables);
    Tree tree;
    CDBSchema* schema = nullptr;
    ASSERT_TRUE(db->ReadSchema(schema, "PROJECTS", nullptr, &tree.projects));
    std::unique_ptr<CDBSchema> owned(schema);
    ASSERT_TRUE(db->CheckObjectTables(schema, "PROJECTS", nullptr, &tree.projects));
    EXPECT_EQ(Columns(PathOf(*db), "PROJECTS"), (std::vector<std::string>{"ID:0", "Name:0"}));
    EXPECT_EQ(One(PathOf(*db), "SELECT * FROM PROJECTS"), "1|p");
    // Entry 1 is the second column, Name. SESSIONS was not in the limited read, so its mark stays.
    EXPECT_EQ(Columns(PathOf(*db), "SESSIONS")[1], "Name:1");
}

TEST_F(ObjectTablesTest, FrozenRecordTypeAndNullableTablesStayUntouched) {
    auto db = Make("a.db", kTables);
    TypeNode projects("PROJECTS");
    TypeNode sessions("SESSIONS");
    // Adds the hidden $$DoNotTouchDesign field, which has to keep SESSIONS from being rebuilt even
    // though Name and Note are not-null.
    sessions.Frozen();
    projects.Child(sessions);
    CDBSchema* schema = nullptr;
    ASSERT_TRUE(db->ReadSchema(schema, "SESSIONS", nullptr, &projects));
    std::unique_ptr<CDBSchema> owned(schema);
    ASSERT_TRUE(db->CheckObjectTables(schema, nullptr, nullptr, &projects));
    EXPECT_EQ(Columns(PathOf(*db), "SESSIONS")[1], "Name:1");
    EXPECT_EQ(One(PathOf(*db), "SELECT count(*) FROM SESSIONS"), "3");
    CDBSchema empty;
    // A schema without tables counts as success, even with no record type; a null schema is a
    // failure.
    EXPECT_TRUE(db->CheckObjectTables(&empty, nullptr, nullptr, nullptr));
    EXPECT_FALSE(db->CheckObjectTables(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace zem::schematest

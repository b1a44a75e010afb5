// Table verification against record types and the repair by a new file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sql/schema_fixture.h"

namespace zem::schematest {
namespace {

using VerifyTableTest = SchemaTest;

// PROJECTS > SESSIONS > NOTES, each child linked to its parent.
struct Tree {
    // The members below are built before this body runs, so the links can refer to all three
    // nodes. The parent link is added after the data fields, which puts PROJECTS last among the
    // columns of SESSIONS.
    Tree() {
        projects.Text("Name");
        sessions.Text("Name").Int("Count");
        notes.Text("Text");
        sessions.Child(notes).Parent("PROJECTS");
        notes.Parent("SESSIONS");
        projects.Child(sessions);
    }
    TypeNode projects{"PROJECTS"};
    TypeNode sessions{"SESSIONS"};
    TypeNode notes{"NOTES"};
};

bool Verify(CDBDatabase& db, IDBDataObject* root, std::string* log) {
    CDBSchema* schema = nullptr;
    // The order matters: ReadSchema fills the schema that the next two steps take, and the first
    // failure skips the rest.
    bool ok = db.ReadSchema(schema, nullptr, log, root) && db.CheckObjectTables(schema, nullptr, log, root) &&
              db.VerifyObjectTable(root, schema, false, log);
    // This also runs after a failed step. The pointer starts as null, and deleting null does
    // nothing.
    delete schema;
    return ok;
}

TEST_F(VerifyTableTest, EmptyDatabaseGetsEveryTableAndIndex) {
    auto db = Make("a.db", "");
    Tree tree;
    std::string log;
    ASSERT_TRUE(Verify(*db, &tree.projects, &log)) << log;
    const std::string path = PathOf(*db);
    EXPECT_EQ(Columns(path, "SESSIONS"),
              (std::vector<std::string>{"ID:0", "Name:0", "Count:0", "PROJECTS:0"}));
    EXPECT_EQ(IndexNames(path, "SESSIONS"), (std::vector<std::string>{"Index_SESSIONS_PROJECTS"}));
    EXPECT_EQ(IndexNames(path, "NOTES"), (std::vector<std::string>{"Index_NOTES_SESSIONS"}));
    // PROJECTS has no parent and so no link column, which is why it alone gets no index.
    EXPECT_TRUE(IndexNames(path, "PROJECTS").empty());
    // A second check finds everything in place and changes nothing.
    ASSERT_TRUE(Verify(*db, &tree.projects, &log)) << log;
    EXPECT_EQ(IndexNames(path, "SESSIONS"), (std::vector<std::string>{"Index_SESSIONS_PROJECTS"}));
}

TEST_F(VerifyTableTest, MissingColumnAndTableAreAddedAndRowsKept) {
    // Three things are missing: the column Count, the table NOTES and the index on the parent
    // link. The keys 4 and 9 have a gap, so renumbered rows would be noticed.
    auto db =
        Make("a.db",
             "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
             "CREATE TABLE SESSIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, PROJECTS INTEGER);"
             "INSERT INTO PROJECTS VALUES (1, 'p');"
             "INSERT INTO SESSIONS VALUES (4, 's4', 1), (9, 's9', 1);");
    Tree tree;
    std::string log;
    ASSERT_TRUE(Verify(*db, &tree.projects, &log)) << log;
    const std::string path = PathOf(*db);
    // The added column reads 0 in the existing rows, not NULL, and the keys and links are
    // unchanged.
    EXPECT_EQ(Query(path, "SELECT ID, Name, Count, PROJECTS FROM SESSIONS ORDER BY ID"),
              (std::vector<std::string>{"4|s4|0|1", "9|s9|0|1"}));
    EXPECT_TRUE(db->TableExists("NOTES"));
    EXPECT_EQ(IndexNames(path, "SESSIONS"), (std::vector<std::string>{"Index_SESSIONS_PROJECTS"}));
}

TEST_F(VerifyTableTest, KeyThatIsNoPrimaryKeyRebuildsTheTableWithItsIndexes) {
    // ID is an ordinary column here and holds 2 twice, so it can become the primary key only after
    // one of those rows is given up.
    auto db = Make("a.db",
                   "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
                   "CREATE TABLE SESSIONS (ID INTEGER, Name TEXT NOT NULL, Count INTEGER, PROJECTS INTEGER);"
                   "CREATE INDEX Index_SESSIONS_PROJECTS ON SESSIONS (PROJECTS);"
                   "INSERT INTO SESSIONS VALUES (2, 'b', 1, 1), (2, 'b2', 1, 1), (1, 'a', 1, 1);");
    Tree tree;
    std::string log;
    ASSERT_TRUE(Verify(*db, &tree.projects, &log)) << log;
    const std::string path = PathOf(*db);
    EXPECT_EQ(One(path, "SELECT pk FROM pragma_table_info('SESSIONS') WHERE name = 'ID'"), "1");
    // Three rows become two. The test leaves open whether b or b2 survives for key 2.
    EXPECT_EQ(Query(path, "SELECT ID FROM SESSIONS ORDER BY ID"), (std::vector<std::string>{"1", "2"}));
    // SQLite drops the indexes of a table together with it, so the rebuild has to create this one
    // again.
    EXPECT_EQ(IndexNames(path, "SESSIONS"), (std::vector<std::string>{"Index_SESSIONS_PROJECTS"}));
}

TEST_F(VerifyTableTest, FrozenDesignFailsWithoutChangingAnything) {
    auto db = Make("a.db", "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY AUTOINCREMENT);");
    TypeNode projects("PROJECTS");
    projects.Text("Name").Frozen();
    std::string log;
    // The type has a Name column that the table lacks, so verification would have to alter the
    // table, which a frozen design forbids. The refusal is a plain false with nothing in the log.
    EXPECT_FALSE(Verify(*db, &projects, &log));
    EXPECT_EQ(log, "");
    EXPECT_EQ(Columns(PathOf(*db), "PROJECTS"), (std::vector<std::string>{"ID:0"}));
}

using RepairTest = SchemaTest;

std::vector<std::string> Backups(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first because size() - 4 would wrap around for a shorter name and
        // compare would throw. It also leaves out a file named just .old.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0) names.push_back(name);
    }
    return names;
}

TEST_F(RepairTest, EachRepairKeepsItsOwnBackup) {
    auto db = Make("p.db", "CREATE TABLE A (ID INTEGER PRIMARY KEY); INSERT INTO A VALUES (1);");
    // The first repair sets aside the file with A and continues with an empty one. B is then
    // created there, so the second backup has B but not A.
    ASSERT_TRUE(db->RenameAndRecreate(nullptr));
    ASSERT_TRUE(db->ExecuteSql(false, "CREATE TABLE B (ID INTEGER PRIMARY KEY)", nullptr));
    ASSERT_TRUE(db->RenameAndRecreate(nullptr));
    EXPECT_TRUE(db->IsOpen());
    EXPECT_FALSE(db->TableExists("A"));
    EXPECT_FALSE(db->TableExists("B"));
    const auto backups = Backups(dir_.path());
    // Two files show that the second repair did not overwrite the backup of the first.
    ASSERT_EQ(backups.size(), 2u);
    // Directory entries come in no fixed order, so the test counts which backup holds which table
    // instead of relying on positions.
    int withA = 0, withB = 0;
    for (const auto& name : backups) {
        withA += One(dir_.File(name), "SELECT count(*) FROM sqlite_master WHERE name = 'A'") == "1";
        withB += One(dir_.File(name), "SELECT count(*) FROM sqlite_master WHERE name = 'B'") == "1";
    }
    EXPECT_EQ(withA, 1);
    EXPECT_EQ(withB, 1);
}

TEST_F(RepairTest, FailedRenameFailsTheRepair) {
    auto db = Make("p.db", "CREATE TABLE A (ID INTEGER PRIMARY KEY);");
    std::filesystem::remove(File("p.db"));  // gone behind the database's back: nothing to rename
    std::string log;
    EXPECT_FALSE(db->RenameAndRecreate(&log));
    EXPECT_NE(log.find("DATABASE_EMPTY_RECREATE"), std::string::npos) << log;
    // No backup may appear when the rename failed.
    EXPECT_TRUE(Backups(dir_.path()).empty());
}

}  // namespace
}  // namespace zem::schematest

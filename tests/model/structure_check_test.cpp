// The structure check of the project schema on SQLite files, and its repair prompts.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/model/schema_check_fixture.h"

namespace zem::checktest {
namespace {

using StructureCheckTest = ProjectDbTest;

// Asks the file itself through raw SQL, so the set shows what the check really wrote and not what
// the tree holds. The LIKE pattern drops SQLite's internal objects, such as the sqlite_sequence
// table that AUTOINCREMENT brings along, which no record type declares.
std::set<std::string> Names(const std::string& path, const char* type) {
    std::set<std::string> names;
    for (const auto& name : Query(path, std::string("SELECT name FROM sqlite_master WHERE type='") + type +
                                            "' AND name NOT LIKE 'sqlite%'"))
        names.insert(name);
    return names;
}

TEST_F(StructureCheckTest, EmptyFileGetsTheWholeProjectSchema) {
    OpenFile();
    std::string log;
    ASSERT_TRUE(Attach(&log)) << log;
    EXPECT_EQ(root_->GetDatabase(), db_.get());
    std::set<std::string> tables, indexes;
    // The expected names come from walking the record types, and the sets are compared for
    // equality, so an extra table fails as well as a missing one. The fixed list of names covers a
    // type that has dropped out of the tree, which a comparison against that same tree could not
    // show.
    CollectTables(root_, &tables, &indexes);
    for (const char* table : {"ZEM7101", "PROJECTS", "SESSIONS", "CURVES", "NOTES", "PARAMETERS", "OPERATORS",
                              "DEVICES", "TORVASETUP"})
        EXPECT_TRUE(tables.count(table)) << table;
    // An index is named after the child table and its parent-link field: SESSIONS linked through
    // PROJECTS gives Index_SESSIONS_PROJECTS.
    EXPECT_TRUE(indexes.count("Index_SESSIONS_PROJECTS"));
    EXPECT_TRUE(indexes.count("Index_CURVES_SESSIONS"));
    EXPECT_EQ(Names(path_, "table"), tables);
    EXPECT_EQ(Names(path_, "index"), indexes);
    // Every stored field of a record type is a column of its table.
    EXPECT_EQ(One(path_,
                  "SELECT count(*) FROM pragma_table_info('DEVICES') WHERE name IN ('ID', 'DeviceType', "
                  "'Description', 'TCPIPURL', 'ZEM7101')"),
              "5");
    // The pk column counts positions in the primary key from 1 and is 0 for other columns, so "1"
    // means ID leads the key.
    EXPECT_EQ(One(path_, "SELECT pk FROM pragma_table_info('SESSIONS') WHERE name = 'ID'"), "1");
    EXPECT_EQ(prompt_.count(), 0u);
}

TEST_F(StructureCheckTest, MissingColumnAndTableAreAddedAndRowsKept) {
    OpenFile();
    ASSERT_TRUE(Attach());
    // The structure is changed behind the bound tree, so the second Attach has to look at the file
    // again and not rely on what the first one found. Dropping NOTES drops its index too, and both
    // must come back.
    Exec(path_,
         "ALTER TABLE SESSIONS DROP COLUMN Author; DROP TABLE NOTES;"
         "INSERT INTO PROJECTS (ID, Name) VALUES (3, 'p3');"
         "INSERT INTO SESSIONS (ID, Description, PROJECTS) VALUES (7, 'seven', 3), (8, 'eight', 3);");
    // Makes sure the damage took hold; otherwise finding the column after the second Attach would
    // prove nothing.
    ASSERT_EQ(One(path_, "SELECT count(*) FROM pragma_table_info('SESSIONS') WHERE name = 'Author'"), "0");
    std::string log;
    ASSERT_TRUE(Attach(&log)) << log;
    EXPECT_EQ(One(path_, "SELECT count(*) FROM pragma_table_info('SESSIONS') WHERE name = 'Author'"), "1");
    // Query joins the columns of a row with '|'. The keys 7 and 8 and the link to project 3 must
    // stay as inserted, because child rows refer to their parents by key.
    EXPECT_EQ(Query(path_, "SELECT ID, Description, PROJECTS FROM SESSIONS ORDER BY ID"),
              (std::vector<std::string>{"7|seven|3", "8|eight|3"}));
    EXPECT_EQ(One(path_, "SELECT Name FROM PROJECTS WHERE ID = 3"), "p3");
    // Descending type order puts "table" before "index", which fixes the order of the two names.
    EXPECT_EQ(Query(path_, "SELECT name FROM sqlite_master WHERE tbl_name = 'NOTES' ORDER BY type DESC"),
              (std::vector<std::string>{"NOTES", "Index_NOTES_SESSIONS"}));
    EXPECT_EQ(prompt_.count(), 0u);
}

// A record type whose design must not be changed by the check.
class FrozenTable : public CRecordType {
public:
    // Name is a field that the FROZEN table made by the tests lacks. The check would have to add
    // the column, the marker field forbids it, and so the check cannot succeed however often it
    // runs.
    FrozenTable() : CRecordType("FROZEN") {
        Text("Name", 20);
        Hidden("$$DoNotTouchDesign", 1);
    }
};

TEST_F(StructureCheckTest, FailedCheckAsksForRepairThenForANewDatabase) {
    OpenFile("CREATE TABLE FROZEN (ID INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO FROZEN VALUES (1);");
    FrozenTable frozen;
    // Repair? Yes (compact, check again); Repair? No; the error box; New database? No.
    prompt_.Answer(vexo::IDYES);
    prompt_.Answer(vexo::IDNO);
    prompt_.Answer(vexo::IDOK);
    prompt_.Answer(vexo::IDNO);
    EXPECT_FALSE(db_->AttachObject(&frozen, false, nullptr, true));
    // Stops the test here on another count, because the lines below index the four shown prompts.
    ASSERT_EQ(prompt_.count(), 4u);
    const std::string question = "Database [" + path_ + "]\n\nDatabase error! Repair Database?";
    EXPECT_EQ(prompt_.shown()[0].text, question);
    EXPECT_EQ(prompt_.shown()[0].caption, "Error");
    EXPECT_EQ(prompt_.shown()[1].text, question);
    EXPECT_EQ(prompt_.shown()[2].text, "Check-Table-Error");
    EXPECT_EQ(prompt_.shown()[3].text, "Rename database and create new Database?");
    EXPECT_EQ(prompt_.shown()[3].caption, "ZEM");
    // Bound all the same; the file keeps its rows.
    EXPECT_EQ(frozen.GetDatabase(), db_.get());
    // The database belongs to the fixture and the record type is a local, so the binding is undone
    // before the local goes.
    frozen.SetDatabase(nullptr, true);
    EXPECT_EQ(One(path_, "SELECT count(*) FROM FROZEN"), "1");
}

TEST_F(StructureCheckTest, NewDatabaseAfterTheRepairQuestion) {
    // FrozenTable does not know SESSIONS. The table only marks the old file: once it is gone, the
    // database is working on a new one.
    OpenFile(
        "CREATE TABLE SESSIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Broken TEXT NOT NULL);"
        "INSERT INTO SESSIONS VALUES (1, 'x');");
    FrozenTable frozen;
    prompt_.Answer(vexo::IDOK);   // the error box
    prompt_.Answer(vexo::IDYES);  // rename and create new
    // Without asking first: the check of FROZEN fails, the new file has no FROZEN either.
    EXPECT_FALSE(db_->AttachObject(&frozen, false, nullptr, false));
    // The database object is the same one as before and is used further below, so only the local
    // record type lets go of it.
    frozen.SetDatabase(nullptr, true);
    EXPECT_TRUE(db_->IsOpen());
    EXPECT_FALSE(db_->TableExists("SESSIONS"));
    int backups = 0;
    // A renamed file is recognised by its extension, and the comparison adds 0 or 1. Exactly one
    // backup means the old data was set aside and not deleted.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        backups += entry.path().extension() == ".old";
    EXPECT_EQ(backups, 1);
}

}  // namespace
}  // namespace zem::checktest

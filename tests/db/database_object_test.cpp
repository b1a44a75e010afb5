// Names, paths, engine helpers, the error line and the message texts of the
// database object.
#include <gtest/gtest.h>

#include "platform/program_folder.h"
#include "tests/db/db_fixture.h"
#include "zem/db/db_messages.h"

namespace zem {
namespace {

struct PathCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
    const char* display;
};

// The extension starts at the last dot after the last separator, so the dot in /srv/zem.d/ does
// not count and archive.v2.db splits into archive.v2 and db. The display name is folder, name, dot
// and extension joined again, which is why a path without an extension ends in a dot.
TEST(DatabaseNames, SplitsPathsWithEitherSeparatorAndWritesSlashes) {
    const PathCase cases[] = {
        {"C:\\Data\\projects.mdb", "C:/Data/", "projects", "mdb", "C:/Data/projects.mdb"},
        {"projects.mdb", "", "projects", "mdb", "projects.mdb"},
        {"/srv/zem/projects", "/srv/zem/", "projects", "", "/srv/zem/projects."},
        {"/srv/zem.d/projects", "/srv/zem.d/", "projects", "", "/srv/zem.d/projects."},
        {"/srv/zem\\archive.v2.db", "/srv/zem/", "archive.v2", "db", "/srv/zem/archive.v2.db"},
    };
    for (const PathCase& c : cases) {
        CDBDatabase db(LookupLangText);
        ASSERT_TRUE(db.Init(DBEngineSqlite, c.path, false, false, nullptr)) << c.path;
        EXPECT_EQ(db.GetFolder(), c.folder) << c.path;
        EXPECT_EQ(db.GetDatabaseName(), c.name) << c.path;
        EXPECT_EQ(db.GetExtension(), c.extension) << c.path;
        EXPECT_EQ(db.GetDisplayName(), c.display) << c.path;
    }
}

TEST(DatabaseNames, ProgramRelativePathAndResourceAndServerNames) {
    vexo::OverrideProgramFolder("/opt/zem");
    CDBDatabase db(LookupLangText);
    EXPECT_EQ(db.GetProgramFolder(), "/opt/zem/");
    db.Init(DBEngineSqlite, "/opt/zem/projects.db", false, false, nullptr);
    // Only a file inside the program folder loses that prefix; the file under /data below keeps
    // its full path.
    EXPECT_EQ(db.GetProgramRelativePath(), "projects.db");
    db.Init(DBEngineSqlite, "/data/projects.db", false, false, nullptr);
    EXPECT_EQ(db.GetProgramRelativePath(), "/data/projects.db");
    vexo::OverrideProgramFolder("");

    db.InitResourceDatabase(41000);
    EXPECT_EQ(db.GetDisplayName(), "Memory Database ID[41000]");

    CDBDatabase server(LookupLangText);
    ASSERT_TRUE(server.InitServer(DBEngineMySql, "dbhost", 3306, "zem", "user", "pw", false, false, nullptr));
    EXPECT_EQ(server.GetDisplayName(), "dbhost:3306@zem");
    // Port 0 means that none was given, and the display name leaves out the colon with it.
    server.InitServer(DBEngineMySql, "dbhost", 0, "zem", "user", "pw", false, false, nullptr);
    EXPECT_EQ(server.GetDisplayName(), "dbhost@zem");
    EXPECT_FALSE(server.InitServer(DBEngineSqlite, "dbhost", 0, "zem", "", "", false, false, nullptr));
}

TEST(DatabaseEngines, ExtensionsNamesAndHelpers) {
    // The extension is compared without regard to case, and one that is not known gives
    // DBEngineUnknown rather than a default engine.
    EXPECT_EQ(EngineFromExtension("x.Mdb"), DBEngineAccess);
    EXPECT_EQ(EngineFromExtension("x.db"), DBEngineSqlite);
    EXPECT_EQ(EngineFromExtension("x.vxo"), DBEngineTextFile);
    EXPECT_EQ(EngineFromExtension("x"), DBEngineUnknown);
    EXPECT_EQ(EngineFromExtension("x.accdb"), DBEngineUnknown);
    EXPECT_EQ(EngineFromExtension(""), DBEngineUnknown);
    EXPECT_EQ(DefaultExtension(1), "mdb");
    EXPECT_EQ(DefaultExtension(2), "db");
    EXPECT_EQ(DefaultExtension(10), "vxo");
    EXPECT_EQ(DefaultExtension(4), "");

    CDBDatabase db(LookupLangText);
    EXPECT_EQ(db.EngineName(), "UNKNOWN");
    EXPECT_EQ(db.EngineName(3), "MYSQL");
    EXPECT_EQ(db.EngineName(4), "SQLITE3_MEMORY");
    EXPECT_EQ(db.EngineName(7), "UNKNOWN");
    db.Init(DBEngineTextFile, "/tmp/x.vxo", false, false, nullptr);
    // Engine 0 stands for the object's own engine, here the text file set by Init; another number
    // names that engine whatever the object uses.
    EXPECT_EQ(db.EngineName(0), "Vexo Text File");
    EXPECT_TRUE(CDBDatabase::IsServerEngine(3));
    EXPECT_FALSE(CDBDatabase::IsServerEngine(2));

    EXPECT_EQ(db.GetProvider(false), "Microsoft.ACE.OLEDB.12.0");
    EXPECT_EQ(db.GetProvider(true), "Microsoft.Jet.OLEDB.4.0");
    // Asking for Jet once is remembered: the same call with false returned ACE before and returns
    // Jet from here on, so the order of these three checks matters.
    EXPECT_EQ(db.GetProvider(false), "Microsoft.Jet.OLEDB.4.0");

    EXPECT_TRUE(IsProjectsTable("PROJECTS"));
    EXPECT_FALSE(IsProjectsTable("Projects"));
    EXPECT_FALSE(IsProjectsTable(""));
    EXPECT_FALSE(IsProjectsTable(nullptr));
    EXPECT_EQ(GetSchemaVersion(), 110);
}

TEST(DatabaseEngines, SchemaRestrictionsNameOnlyTheTable) {
    const vexo::Variant restrictions = CDBDatabase::MakeSchemaRestrictions("CURVES");
    ASSERT_EQ(restrictions.vt, vexo::VT_ARRAY | vexo::VT_VARIANT);
    ASSERT_EQ(restrictions.parray->GetCount(), 3u);
    const vexo::Variant* items = restrictions.parray->Variants();
    // NULL leaves a position unrestricted; the table name has to stand in the third place to be
    // matched.
    EXPECT_EQ(items[0].vt, vexo::VT_NULL);
    EXPECT_EQ(items[1].vt, vexo::VT_NULL);
    EXPECT_EQ(items[2].vt, vexo::VT_BSTR);
    EXPECT_EQ(items[2].ToUtf8(), "CURVES");
}

TEST(DatabaseEngines, AccessInitialisedButNotOpenFailsCleanly) {
    CDBDatabase db(LookupLangText);
    // Init only records the engine and the path, so it succeeds without a file. Operations that
    // need a connection have to fail instead of using one that does not exist.
    EXPECT_TRUE(db.Init(DBEngineAccess, "/tmp/none.mdb", false, false, nullptr));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.BeginTransaction());
    EXPECT_FALSE(db.ExecuteSql(true, "SELECT 1", nullptr));
}

TEST(DbErrorLine, AppendsTheLineInItsParts) {
    struct Case {
        const char* tag;
        const char* sql;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {"SQL_CMD", "DROP TABLE X", "no such table: X", "SQL_CMD(DROP TABLE X): [no such table: X]\n"},
        {"", "", "", ": []\n"},
        {nullptr, nullptr, nullptr, ": []\n"},
        {"SQL_CMD_AVERAGE", "SELECT 1", "", "SQL_CMD_AVERAGE(SELECT 1): []\n"},
    };
    for (const Case& c : cases) {
        std::string out = "before";
        // The line is appended to what the text holds. Without tag and statement the parentheses
        // go too, but the colon, the brackets and the newline remain; null parts count as empty
        // ones.
        FormatDbErrorLine(&out, c.tag, c.sql, c.message);
        EXPECT_EQ(out, std::string("before") + c.expected);
    }
    FormatDbErrorLine(nullptr, "SQL_CMD", "x", "y");  // no output text: nothing happens
}

TEST(DbMessages, PlaceholderTakesTheDatabaseWord) {
    EXPECT_EQ(LookupDbText(LookupLangText, dbtext::kFileNotFound), "Database file not found!");
    EXPECT_EQ(LookupDbText(LookupLangText, dbtext::kCannotCreate),
              "Database cannot be created in the specified directory!");
    EXPECT_EQ(LookupDbText(nullptr, dbtext::kError), "");
    // The bytes C2 A0 are a no-break space in UTF-8. The literal is split because a hex escape
    // takes as many hex digits as follow: the c of contact and the A of Administrator would
    // otherwise become part of it.
    EXPECT_EQ(std::string(dbtext::kContactAdministrator.defaultText),
              "Please\xC2\xA0"
              "contact\xC2\xA0your\xC2\xA0"
              "Administrator");
}

TEST(DatabaseState, TextImportVersionCheckAndFlags) {
    CDBDatabase db(LookupLangText);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.InTransaction());
    // Before Init the object is no text import, so the answer is false for whatever version is
    // asked.
    EXPECT_FALSE(db.IsTextImportOlderThan(1));
    db.Init(DBEngineTextFile, "/tmp/x.vxo", true, true, nullptr);
    EXPECT_TRUE(db.GetUserFlag());
    EXPECT_TRUE(db.IsReadOnly());
    EXPECT_TRUE(db.IsTextImportOlderThan(1));  // version 0 before a header was read
    // The comparison is strict: version 0 is older than 1 but not older than 0.
    EXPECT_FALSE(db.IsTextImportOlderThan(0));
}

}  // namespace
}  // namespace zem

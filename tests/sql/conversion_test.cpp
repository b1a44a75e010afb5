// Conversion of a database into another engine's file.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "tests/sql/schema_fixture.h"

namespace zem::schematest {
namespace {

using ConversionTest = SchemaTest;

// The rows start at ID 5 in SESSIONS, so a copy that numbered rows anew would be noticed. Of the
// two indexes, ByNote does not follow the naming pattern and must stay behind.
const char* kSource =
    "CREATE TABLE PROJECTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40));"
    "CREATE TABLE SESSIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, PROJECTS INTEGER, Note TEXT);"
    "CREATE TABLE NOTES (ID INTEGER PRIMARY KEY AUTOINCREMENT, SESSIONS INTEGER);"
    "CREATE INDEX Index_SESSIONS_PROJECTS ON SESSIONS (PROJECTS);"
    "CREATE INDEX ByNote ON SESSIONS (Note);"
    "INSERT INTO PROJECTS VALUES (1, 'p1'), (2, 'p2');"
    "INSERT INTO SESSIONS VALUES (5, 1, 'n5'), (6, 2, 'n6');"
    "INSERT INTO NOTES VALUES (1, 5);";

// The progress callback is a plain function without an object, so its records go into this shared
// list. A test clears it before a run it wants to compare.
std::vector<std::array<int32_t, 6>> calls;
// Null means that the callback just records. Otherwise it points to the cancel flag the conversion
// reads.
int32_t* cancelAfterFirst = nullptr;

void Record(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t data) {
    calls.push_back({a, b, c, d, e, data});
    // The report with e 2 and d 0 belongs to the first table, so the flag is raised while PROJECTS
    // is copied and SESSIONS must not start.
    if (cancelAfterFirst && e == 2 && d == 0) *cancelAfterFirst = 1;
}

TEST_F(ConversionTest, CopiesEveryTableWithItsOwnIndexesAndShowsProgress) {
    auto source = Make("projects.db", kSource);
    // The target already has a SESSIONS table with another structure; neither its column nor its
    // row may survive the copy.
    auto target =
        Make("target.db", "CREATE TABLE SESSIONS (Old TEXT); INSERT INTO SESSIONS VALUES ('stale');");
    ScopedProgress progress;
    std::string log;
    ASSERT_TRUE(source->ConvertTo(target.get(), &log)) << log;
    const std::string path = PathOf(*target);
    EXPECT_EQ(Query(path, "SELECT * FROM SESSIONS ORDER BY ID"),
              (std::vector<std::string>{"5|1|n5", "6|2|n6"}));
    EXPECT_EQ(Query(path, "SELECT * FROM PROJECTS ORDER BY ID"), (std::vector<std::string>{"1|p1", "2|p2"}));
    // Only indexes of the system's naming travel with the tables.
    EXPECT_EQ(IndexNames(path, "SESSIONS"), (std::vector<std::string>{"Index_SESSIONS_PROJECTS"}));
    EXPECT_EQ(progress.Texts(true, 2), (std::vector<std::string>{"CONVERT DATABASE"}));
    EXPECT_EQ(progress.Texts(false, 2), (std::vector<std::string>{"projects.db"}));
    // The scan is announced first, then the tables follow in the order in which the source creates
    // them.
    EXPECT_EQ(progress.Texts(true, 1), (std::vector<std::string>{"SCAN SCRUCTURE...", "TABLE: PROJECTS",
                                                                 "TABLE: SESSIONS", "TABLE: NOTES"}));
    EXPECT_EQ(progress.Texts(false, 1),
              (std::vector<std::string>{"[ 001 / 003 ]", "[ 002 / 003 ]", "[ 003 / 003 ]"}));
}

TEST_F(ConversionTest, CallbackInsteadOfWindowAndCancelFails) {
    auto source = Make("projects.db", kSource);
    auto target = Make("target.db", "");
    ScopedProgress progress;
    // The result starts at -1, so the 0 expected later must really have been written.
    int32_t cancel = 0, resultCode = -1;
    calls.clear();
    // The 77 is handed back as the last argument of each call.
    source->SetProgressCallback(Record, 77, &cancel, &resultCode);
    ASSERT_TRUE(source->ConvertTo(target.get(), nullptr));
    // With a callback set, the progress window receives no line.
    EXPECT_TRUE(progress.lines.empty());
    EXPECT_EQ(resultCode, 0);
    // Two opening calls, the second with the table count 3, are followed by the steps with e 2,
    // whose d runs from 0 to 3 for the three tables.
    const std::vector<std::array<int32_t, 6>> expected{{0, 0, 1, 0, 3, 77}, {0, 3, 1, 0, 0, 77},
                                                       {0, 0, 0, 0, 2, 77}, {0, 0, 0, 1, 2, 77},
                                                       {0, 0, 0, 2, 2, 77}, {0, 0, 0, 3, 2, 77}};
    EXPECT_EQ(calls, expected);

    // A cancel after the first table stops before the second: no complete copy, no success.
    auto second = Make("second.db", "");
    calls.clear();
    cancelAfterFirst = &cancel;
    std::string log;
    EXPECT_FALSE(source->ConvertTo(second.get(), &log));
    // Reset at once, since the pointer is shared with other tests and leads to a local variable.
    cancelAfterFirst = nullptr;
    EXPECT_EQ(resultCode, 6);
    // The two opening calls and the first table's report; the report with d 1 is no longer made.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_TRUE(second->TableExists("PROJECTS"));
    EXPECT_FALSE(second->TableExists("SESSIONS"));
    EXPECT_NE(log.find("cancelled"), std::string::npos);
    // source is declared before cancel and resultCode and outlives them, so it must let go of
    // their addresses here.
    source->SetProgressCallback(nullptr, 0, nullptr, nullptr);
}

TEST_F(ConversionTest, SourceWithoutReadableStructureFails) {
    CDBDatabase text(LookupLangText);
    std::string error;
    ASSERT_TRUE(text.Init(DBEngineTextFile, File("export.vxo"), false, false, &error) &&
                text.EnsureFile(&error, false) && text.Open(false, &error))
        << error;
    auto target = Make("target.db", "");
    int32_t resultCode = -1;
    // Without a callback the result code is still written: 6, as after a cancel.
    text.SetProgressCallback(nullptr, 0, nullptr, &resultCode);
    std::string log;
    EXPECT_FALSE(text.ConvertTo(target.get(), &log));
    EXPECT_EQ(resultCode, 6);
    EXPECT_NE(log.find("cannot read the structure"), std::string::npos) << log;
}

// A source that names an Access file; this build cannot open it, so every
// conversion from it fails after the target file has been prepared.
class ConvertToEngineTest : public SchemaTest {
protected:
    ConvertToEngineTest() : source_(LookupLangText) {
        // The source is only named here; no error text is requested and no file is created by the
        // test.
        source_.Init(DBEngineAccess, File("data.mdb"), true, false, nullptr);
    }
    CDBDatabase source_;
};

TEST_F(ConvertToEngineTest, FailedCopyLeavesNoTargetFile) {
    ASSERT_EQ(source_.GetDisplayName(), File("data.mdb"));
    EXPECT_EQ(CDBDatabase::ConvertToEngine(&source_, DBEngineSqlite), nullptr);
    // The target name comes from the source name: data.mdb gives data.db in the same folder.
    EXPECT_FALSE(std::filesystem::exists(File("data.db")));
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().caption, "Error");
    // A result of 0 means that the message begins with this text. The literal is split because a
    // hex escape would take the "c" of "convert" and the "d" of "database" as further digits.
    EXPECT_EQ(prompt_.last().text.find("Could\xC2\xA0not\xC2\xA0"
                                       "convert\xC2\xA0"
                                       "database!\n" +
                                       File("data.db")),
              0u);
}

TEST_F(ConvertToEngineTest, ExistingTargetCancelNoAndYes) {
    // The row 'mine' tells later whether the old file is still the same.
    Exec(File("data.db"), "CREATE TABLE KEEP (A TEXT); INSERT INTO KEEP VALUES ('mine');");
    prompt_.Answer(vexo::IDCANCEL);
    EXPECT_EQ(CDBDatabase::ConvertToEngine(&source_, DBEngineSqlite), nullptr);
    EXPECT_EQ(One(File("data.db"), "SELECT * FROM KEEP"), "mine");
    EXPECT_EQ(prompt_.last().text.find("Conversion target database already exists!\n\n" + File("data.db")),
              0u);
    EXPECT_EQ(prompt_.last().flags, vexo::MB_YESNOCANCEL | vexo::MB_ICONERROR);

    // "No" uses the existing database as it is: it is opened and returned without a copy, so the
    // unreadable source does not matter.
    prompt_.Answer(vexo::IDNO);
    auto used = CDBDatabase::ConvertToEngine(&source_, DBEngineSqlite);
    ASSERT_NE(used, nullptr);
    EXPECT_TRUE(used->IsOpen());
    EXPECT_TRUE(used->TableExists("KEEP"));
    // The database has to let go of the file before the next round replaces it.
    used.reset();

    // "Yes" gives up the old file; as the copy then fails, no target remains at all.
    prompt_.Answer(vexo::IDYES);
    EXPECT_EQ(CDBDatabase::ConvertToEngine(&source_, DBEngineSqlite), nullptr);
    EXPECT_FALSE(std::filesystem::exists(File("data.db")));
}

TEST_F(ConversionTest, TargetThatIsTheSourceIsRefused) {
    auto source = Make("projects.db", kSource);
    // The SQLite name derived from projects.db is projects.db itself. The refusal has to come
    // before the file is touched, so the rows and the open connection stay as they were.
    EXPECT_EQ(CDBDatabase::ConvertToEngine(source.get(), DBEngineSqlite), nullptr);
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_NE(prompt_.last().text.find(File("projects.db")), std::string::npos);
    EXPECT_EQ(Query(File("projects.db"), "SELECT ID FROM SESSIONS ORDER BY ID"),
              (std::vector<std::string>{"5", "6"}));
    EXPECT_TRUE(source->IsOpen());
}

}  // namespace
}  // namespace zem::schematest

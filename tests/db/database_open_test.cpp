// Opening and closing databases: the factories, EnsureFile, Open and Close,
// the side lock database and the text file's header line.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/debug_sink.h"
#include "tests/db/db_fixture.h"
#include "tests/sql/raw_sqlite.h"
#include "zem/db/file_replace.h"
#include "zem/db/recordset.h"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and zero bytes as they are on disk, which the byte comparisons below
// rely on. A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are written out before the caller opens the file.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

using OpenDatabaseTest = DbTest;

TEST_F(OpenDatabaseTest, MissingPathWithoutExtensionBecomesNewSqliteFileWithNote) {
    const std::string path = File("projects");
    bool pathChanged = false;
    // The arguments after the path are the engine (0 lets the function find it), read-only, the
    // output for a changed path, quiet, and whether to take the lock database.
    auto db = OpenDatabase(path, 0, false, &pathChanged, false, false, false, false, LookupLangText);
    ASSERT_TRUE(db);
    EXPECT_TRUE(pathChanged);
    EXPECT_TRUE(db->IsOpen());
    EXPECT_EQ(db->GetEngineType(), DBEngineSqlite);
    EXPECT_TRUE(db->WasCreated());
    EXPECT_EQ(db->GetDisplayName(), path + ".db");
    EXPECT_TRUE(fs::exists(path + ".db"));
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Database file not found!\n" + path + ".db\nDatabase will be recreated.");
    EXPECT_EQ(prompt_.last().caption, "Error");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_OK | vexo::MB_ICONERROR);
}

TEST_F(OpenDatabaseTest, RecreationNoteOmittedWhenQuietAskedOrLockFile) {
    struct Case {
        const char* name;
        bool quiet;
        bool noNote;
    };
    // Each case suppresses the note by one means only: the quiet flag, the last argument, or a
    // name ending in _Lock. The file must still be created in all three.
    for (const Case& c : {Case{"quiet.db", true, false}, Case{"nonote.db", false, true},
                          Case{"projects_Lock.db", false, false}}) {
        auto db = OpenDatabase(File(c.name), 0, false, nullptr, c.quiet, false, false, false, LookupLangText,
                               false, c.noNote);
        ASSERT_TRUE(db) << c.name;
        EXPECT_TRUE(fs::exists(File(c.name)));
    }
    EXPECT_EQ(prompt_.count(), 0u);
}

TEST_F(OpenDatabaseTest, ReadOnlyOnMissingFileFailsWithNotFoundEvenWhenQuiet) {
    const std::string path = File("missing.db");
    // Read-only must not create the file, so there is nothing to open. Quiet mutes the recreation
    // note but not this failure.
    EXPECT_FALSE(OpenDatabase(path, 0, true, nullptr, true, false, false, false, LookupLangText));
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Database file not found!\n" + path + "\n");
    EXPECT_EQ(prompt_.last().caption, "Error");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(OpenDatabaseTest, EmptyPathOrNoLookupFailSilently) {
    EXPECT_FALSE(OpenDatabase("", 0, false, nullptr, false, false, false, false, LookupLangText));
    EXPECT_FALSE(OpenDatabase(File("a.db"), 0, false, nullptr, false, false, false, false, nullptr));
    EXPECT_EQ(prompt_.count(), 0u);
    // Without a lookup the call has to give up before it touches the disk, although the path
    // itself would do.
    EXPECT_FALSE(fs::exists(File("a.db")));
}

TEST_F(OpenDatabaseTest, ExistingFileIsDetectedAsSqliteAndKeepsItsRows) {
    const std::string path =
        MakeSqliteFile("data.dat", "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (5);");
    std::unique_ptr<CDBDatabase> found;
    // The extension dat names no engine, so the answer has to come from the file itself. The
    // database opened on the way is handed over through the output pointer; callers that want only
    // the engine pass null, as below.
    EXPECT_EQ(DetectDatabaseEngine(path, false, true, false, nullptr, &found, LookupLangText),
              DBEngineSqlite);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->IsOpen());
    // The two failures differ: -1 for a file that does not exist, -2 for an empty path.
    EXPECT_EQ(DetectDatabaseEngine(File("none.db"), false, true, false, nullptr, nullptr, LookupLangText),
              -1);
    EXPECT_EQ(DetectDatabaseEngine("", false, true, false, nullptr, nullptr, LookupLangText), -2);

    auto db = OpenDatabase(path, 0, false, nullptr, false, false, false, false, LookupLangText);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", nullptr), 1);
    EXPECT_EQ(prompt_.count(), 0u);
}

TEST_F(OpenDatabaseTest, OpenOnOpenObjectKeepsItsPool) {
    auto db = OpenSqlite(File("x.db"));
    ASSERT_TRUE(db);
    CDBConnectionPool* pool = db->GetPool();
    // Opening twice succeeds without replacing the pool, so pointers to it stay valid. They end
    // with Close, which can also be repeated.
    EXPECT_TRUE(db->Open(false, nullptr));
    EXPECT_EQ(db->GetPool(), pool);
    EXPECT_TRUE(db->Close());
    EXPECT_FALSE(db->IsOpen());
    EXPECT_EQ(db->GetPool(), nullptr);
    EXPECT_TRUE(db->Close());
}

TEST_F(OpenDatabaseTest, ReadOnlyOpensAndTheEngineDetectionWriteNothingAndLogNoError) {
    const std::string path = MakeSqliteFile("ro.db", "CREATE TABLE T (A); INSERT INTO T VALUES (1);");
    const std::string before = ReadFile(path);
    vexo::DebugCapture debug;
    auto db = OpenSqlite(path, true);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", nullptr), 1);
    // The connection has to be gone before the bytes are compared, so that anything it would write
    // on closing is included.
    db.reset();
    // The detection opens the file read-only before the writable open.
    EXPECT_EQ(DetectDatabaseEngine(path, false, true, false, nullptr, nullptr, LookupLangText),
              DBEngineSqlite);
    // A statement that fails leaves a line tagged SQL_CMD in the debug output, so a write
    // attempted on the read-only connection would show here even though the file stayed unchanged.
    EXPECT_FALSE(debug.Contains("SQL_CMD")) << debug.Text();
    EXPECT_FALSE(debug.Contains("readonly")) << debug.Text();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(prompt_.count(), 0u);
}

// The open compacts a sound file only when that gives back a real share of
// it or the last compaction is a period old; each compaction stamps its day.
TEST_F(OpenDatabaseTest, OpenCompactsOnlyWhenFreePagesOrThePeriodAskForIt) {
    const int64_t today = CDBDatabase::CompactionDay();
    const int64_t period = CDBDatabase::kCompactionPeriodDays;
    struct Case {
        const char* name;
        int deletedRows;  // of 200 rows of about a page each
        // The day of the last compaction, kept in the file's user_version; 0 means never. At
        // exactly one period of age compaction is due, one day less is not.
        int64_t stamp;
        bool compacted;
        int64_t stampAfter;
    } cases[] = {
        {"few free pages, stamped today", 10, today, false, today},
        {"few free pages, stamped within the period", 10, today - period + 1, false, today - period + 1},
        {"few free pages, a period old", 10, today - period, true, today},
        {"never compacted", 0, 0, true, today},
        {"more than a tenth free", 40, today, true, today},
        {"stamped ahead of the clock", 10, today + 400, false, today},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position of the case in the array numbers the file, c0.db to c5.db, so no case meets
        // the pages or the stamp of another.
        const std::string path = File(std::string("c") + std::to_string(&c - cases) + ".db");
        {
            // The file is built without CDBDatabase, which would set a stamp of its own. The block
            // ends the connection before the open under test. Rows of 3000 bytes fill about a page
            // each, so 10 deleted rows free about 5 percent of the file and 40 about 20.
            RawConnection raw(path);
            ASSERT_EQ(
                raw.Exec("CREATE TABLE T (A BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                         "FROM n WHERE i < 200) INSERT INTO T SELECT zeroblob(3000) FROM n; DELETE FROM T "
                         "WHERE rowid <= " +
                         std::to_string(c.deletedRows) +
                         "; PRAGMA user_version = " + std::to_string(c.stamp) + ";"),
                SQLITE_OK);
        }
        const std::string freeBefore = test::file::One(path, "PRAGMA freelist_count");
        const std::string before = ReadFile(path);
        auto db = OpenDatabase(path, 0, false, nullptr, true, false, false, false, LookupLangText);
        ASSERT_TRUE(db);
        EXPECT_FALSE(db->HasFailedIntegrityCheck());
        db.reset();
        EXPECT_EQ(test::file::One(path, "PRAGMA user_version"), std::to_string(c.stampAfter));
        if (c.compacted) {
            EXPECT_EQ(test::file::One(path, "PRAGMA freelist_count"), "0");
        } else {
            EXPECT_EQ(test::file::One(path, "PRAGMA freelist_count"), freeBefore);
            // Where the stamp was already right, the whole file must be identical. The case
            // stamped 400 days ahead is left out: it gets today's stamp without a compaction, as a
            // future day would otherwise put off the next one for too long.
            if (c.stampAfter == c.stamp) EXPECT_EQ(ReadFile(path), before);  // not a byte written
        }
        EXPECT_EQ(test::file::One(path, "SELECT count(*) FROM T"), std::to_string(200 - c.deletedRows));
    }
}

// A file the full check calls damaged whose rebuild keeps the damage (a row
// against its table's CHECK, which the check of a writable connection finds):
// the repair's compaction leaves the damaged bytes as they were, for the
// rename, and no copy behind.
TEST_F(OpenDatabaseTest, RepairThatDoesNotMendLeavesTheDamagedBytes) {
    // Switching the CHECK off for one insert gets -1 into the table. A rebuild copies that row
    // like any other, so the copy fails the same check as its source.
    const std::string path = MakeSqliteFile("checked.db",
                                            "CREATE TABLE T (A INTEGER CHECK (A > 0)); INSERT INTO T VALUES "
                                            "(1); PRAGMA ignore_check_constraints = ON; "
                                            "INSERT INTO T VALUES (-1);");
    const std::string before = ReadFile(path);
    auto db = OpenSqlite(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->HasFailedIntegrityCheck());
    EXPECT_TRUE(ReadFile(path) == before);  // the open wrote nothing
    // The compaction works on a copy and checks it before the exchange. This copy is no better
    // than the file, so it is thrown away, and the database stays open on the old bytes.
    db->Compact(0);
    EXPECT_TRUE(db->IsOpen());
    EXPECT_TRUE(db->HasFailedIntegrityCheck());
    EXPECT_TRUE(ReadFile(path) == before);
    EXPECT_FALSE(fs::exists(path + ".cba"));
    // Once the row is mended the same compaction replaces the file with its sound copy.
    ASSERT_TRUE(db->ExecuteSql(true, "DELETE FROM T WHERE A < 0;", nullptr));
    db->Compact(0);
    EXPECT_FALSE(db->HasFailedIntegrityCheck());
    EXPECT_EQ(db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM T", nullptr), 1);
    db.reset();
    EXPECT_EQ(test::file::One(path, "PRAGMA integrity_check"), "ok");
    // The stamp shows that the second compaction went through; the first, which replaced nothing,
    // left the file without one.
    EXPECT_EQ(test::file::One(path, "PRAGMA user_version"), std::to_string(CDBDatabase::CompactionDay()));
}

TEST_F(OpenDatabaseTest, CompactedCopyReplacesTheFileOnlyWhenItIsThere) {
    WriteFile(File("projects.mdb"), "old");
    std::string error;
    // The copy is missing, so the call has to fail before it touches the original. With a copy in
    // place it takes over the original's name, which is why no cba file remains at the end.
    EXPECT_FALSE(ReplaceFileWithCopy(File("projects.mdb"), File("projects.mdb.cba"), &error));
    EXPECT_EQ(ReadFile(File("projects.mdb")), "old");
    EXPECT_FALSE(error.empty());
    WriteFile(File("projects.mdb.cba"), "compacted");
    EXPECT_TRUE(ReplaceFileWithCopy(File("projects.mdb"), File("projects.mdb.cba"), nullptr));
    EXPECT_EQ(ReadFile(File("projects.mdb")), "compacted");
    EXPECT_FALSE(fs::exists(File("projects.mdb.cba")));
}

TEST_F(OpenDatabaseTest, FailedOpenReportsAndLeavesNothingOpen) {
    CDBDatabase db(LookupLangText);
    ASSERT_TRUE(db.Init(DBEngineSqlite, File("missing.db"), true, false, nullptr));
    std::string error;
    EXPECT_FALSE(db.Open(false, &error));
    EXPECT_FALSE(db.IsOpen());
    // A failed open leaves no half-built pool behind, so the object can be opened again, as
    // happens below after SetQuiet.
    EXPECT_EQ(db.GetPool(), nullptr);
    EXPECT_NE(error.find("unable to open database file"), std::string::npos) << error;
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Could not open database!\n" + error + "\n" + File("missing.db"));
    EXPECT_FALSE(db.ExecuteSql(true, "CREATE TABLE T (A)", nullptr));

    db.SetQuiet(true);
    error.clear();
    EXPECT_FALSE(db.Open(false, &error));
    EXPECT_FALSE(error.empty());
    // Quiet suppresses the prompt only: the reason still reaches the caller's string, and the
    // count stays at the one prompt from before.
    EXPECT_EQ(prompt_.count(), 1u);
}

TEST_F(OpenDatabaseTest, EnsureFileReportsMissingReadOnlyFileButSucceeds) {
    CDBDatabase db(LookupLangText);
    db.Init(DBEngineSqlite, File("ro.db"), true, false, nullptr);
    // A missing read-only file is reported but is no failure here, because there is nothing this
    // call may create. Callers cannot take true as proof that the file exists.
    EXPECT_TRUE(db.EnsureFile(nullptr, false));
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Database file not found!\n" + File("ro.db"));

    CDBDatabase other(LookupLangText);
    other.Init(DBEngineUnknown, File("x.abc"), false, false, nullptr);
    EXPECT_TRUE(other.EnsureFile(nullptr, false));  // no engine: nothing to create
    EXPECT_FALSE(fs::exists(File("x.abc")));

    CDBDatabase byExtension(LookupLangText);
    byExtension.Init(DBEngineUnknown, File("y.db"), false, false, nullptr);
    EXPECT_TRUE(byExtension.EnsureFile(nullptr, false));
    // With an unknown engine the extension decides: db selects SQLite and the file is created,
    // while abc above selects nothing and leaves the folder as it was.
    EXPECT_EQ(byExtension.GetEngineType(), DBEngineSqlite);
    EXPECT_TRUE(byExtension.WasCreated());
}

TEST_F(OpenDatabaseTest, EnsureFileReportsAFolderThatCannotTakeTheFile) {
    CDBDatabase db(LookupLangText);
    db.Init(DBEngineSqlite, File("no/such/folder/x.db"), false, false, nullptr);
    std::string error;
    EXPECT_FALSE(db.EnsureFile(&error, false));
    ASSERT_EQ(prompt_.count(), 1u);
    // rfind with position 0 tests for a prefix. What follows the first line is not compared in
    // full; only the path has to appear in it.
    EXPECT_EQ(prompt_.last().text.rfind("Database cannot be created in the specified directory!\n", 0), 0u);
    EXPECT_NE(prompt_.last().text.find(File("no/such/folder/x.db")), std::string::npos);
}

TEST_F(OpenDatabaseTest, CloseFinalizesStatementsOfRecordsetsLeftOpen) {
    auto db = OpenSqlite(File("x.db"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->ExecuteSql(true, "CREATE TABLE T (A); INSERT INTO T VALUES (1), (2);", nullptr));
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db->OpenRecordset(&rs, "SELECT A FROM T", false));
    // Reading a value leaves the recordset on its first row with the statement still active, which
    // is the state Close has to cope with.
    EXPECT_EQ(db->GetKeyFieldValue(rs, "A"), 1);
    EXPECT_TRUE(db->Close());  // statement unfinalized: the connection still closes
    // Close takes the statement away from the recordset but does not free the object. Reads then
    // give 0 instead of using a dead statement, and the caller still has to call CloseRecordset,
    // which sets the pointer to null.
    EXPECT_EQ(rs->GetStatement(), nullptr);
    EXPECT_EQ(db->GetKeyFieldValue(rs, "A"), 0);
    EXPECT_TRUE(db->CloseRecordset(&rs));
    EXPECT_EQ(rs, nullptr);
}

TEST_F(OpenDatabaseTest, ServerDatabaseNeverCountsAsOpen) {
    std::string error = "old";
    auto db = OpenServerDatabase("dbhost", "u", "p", 3306, "zem", DBEngineMySql, false, false, false, &error,
                                 LookupLangText);
    ASSERT_TRUE(db);
    // The call clears the old text, so an empty string afterwards means that no error was
    // reported, not that nothing was written.
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->ExecuteSql(true, "", nullptr));
    // SQLite works on a file and is no server engine, so no object is created at all.
    EXPECT_FALSE(OpenServerDatabase("h", "u", "p", 0, "zem", DBEngineSqlite, false, false, false, nullptr,
                                    LookupLangText));
}

TEST_F(OpenDatabaseTest, AccessSizeClassesAndConversionTarget) {
    EXPECT_EQ(GetAccessSizeClass("", DBEngineAccess), 0);
    const std::string path = File("big.mdb");
    WriteFile(path, "");
    struct Case {
        int64_t kb;
        int engine;
        int expected;
    };
    // Sizes are in KB and an upper limit still belongs to the lower class: 1,415,577 gives 0 and
    // one more gives 1, while 1,835,009 gives 2. The class applies to Access files only, so engine
    // 2 gets 0 at 1,900,000.
    for (const Case& c : {Case{1'415'577, 1, 0}, Case{1'415'578, 1, 1}, Case{1'500'000, 1, 1},
                          Case{1'835'009, 1, 2}, Case{1'900'000, 2, 0}}) {
        fs::resize_file(path, static_cast<uintmax_t>(c.kb) * 1024);  // sparse
        EXPECT_EQ(GetAccessSizeClass(path, c.engine), c.expected) << c.kb;
    }
    // Only the Access engine is converted; a text file keeps its own engine.
    EXPECT_EQ(ConversionTargetEngine(path, DBEngineAccess), DBEngineSqlite);
    EXPECT_EQ(ConversionTargetEngine(path, DBEngineTextFile), DBEngineTextFile);
}

// ---- lock database ----

TEST_F(OpenDatabaseTest, LockDatabaseExcludesASecondInstanceUntilReleased) {
    const std::string path = File("projects.db");
    // The lock file stands beside the database, with _Lock between the name and the extension.
    const std::string lockPath = File("projects_Lock.db");
    auto first = OpenDatabase(path, 0, false, nullptr, true, true, false, false, LookupLangText);
    ASSERT_TRUE(first);
    ASSERT_NE(first->GetLockDatabase(), nullptr);
    EXPECT_TRUE(first->GetLockDatabase()->IsOpen());
    EXPECT_TRUE(fs::exists(lockPath));
    EXPECT_EQ(prompt_.count(), 0u);

    // A second instance is refused and told why.
    auto second = OpenDatabase(path, 0, false, nullptr, false, true, false, false, LookupLangText);
    EXPECT_FALSE(second);
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Database locked by other computer / user!");
    // The refused instance must not delete the lock file while cleaning up, since it belongs to
    // the first one.
    EXPECT_TRUE(fs::exists(lockPath));
    EXPECT_TRUE(first->GetLockDatabase()->IsOpen());

    // Closing the database keeps the lock; resetting it releases and deletes the lock file.
    first->Close();
    // The lock belongs to the object and not to its connection, so a database that closes and
    // reopens keeps others out in between.
    EXPECT_TRUE(fs::exists(lockPath));
    first.reset();
    EXPECT_FALSE(fs::exists(lockPath));
    EXPECT_TRUE(OpenDatabase(path, 0, false, nullptr, true, true, false, false, LookupLangText));
}

// Another process that opens the database with its lock and holds it until Release.
class LockHolder {
public:
    // Returns only after the child has reported over ready_ whether its open worked, so the test
    // needs no delay. The child then waits on done_ with the database open until Release writes to
    // it.
    explicit LockHolder(const std::string& path) {
        if (pipe(ready_) != 0 || pipe(done_) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            auto db = OpenDatabase(path, 0, false, nullptr, true, true, false, false, LookupLangText);
            char c = db ? 'y' : 'n';
            (void)!write(ready_[1], &c, 1);
            (void)!read(done_[0], &c, 1);
            // Noted before the reset, which empties db and would turn the result into a failure.
            const bool opened = db != nullptr;
            // _exit runs no destructors, so the database has to be closed by hand for the lock to
            // be released in the regular way.
            db.reset();
            // A plain exit would also run the exit handlers and flush the buffers that the child
            // inherited from the test process.
            _exit(opened ? 0 : 1);
        }
        char c = 0;
        holding_ = child_ > 0 && read(ready_[0], &c, 1) == 1 && c == 'y';
    }
    ~LockHolder() {
        Release();
        for (int fd : {ready_[0], ready_[1], done_[0], done_[1]})
            if (fd >= 0) close(fd);
    }
    bool holding() const { return holding_; }
    // Lets the holder end; true when it had opened and closed the database.
    bool Release() {
        // Without a child, or after an earlier call, there is nothing to end. The destructor can
        // therefore call this again after a test has done so.
        if (child_ <= 0) return false;
        const char c = 'x';
        (void)!write(done_[1], &c, 1);
        int status = 0;
        // Waiting for the child's end means that the lock has been given up when Release returns,
        // so a test may take it at once. It also collects the ended process.
        waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int ready_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t child_ = -1;
    bool holding_ = false;
};

TEST_F(OpenDatabaseTest, LockHeldByAnotherProcessIsReported) {
    const std::string path = File("projects.db");
    LockHolder holder(path);
    ASSERT_TRUE(holder.holding());
    CDBDatabase db(LookupLangText);
    db.Init(DBEngineSqlite, path, false, false, nullptr);
    ASSERT_TRUE(db.EnsureFile(nullptr, false));
    // The lock is separate from opening: the database opens while another process holds it, and
    // only OpenLockDatabase is refused. The same object can ask again after the holder has ended.
    ASSERT_TRUE(db.Open(false, nullptr));
    EXPECT_FALSE(db.OpenLockDatabase());
    EXPECT_EQ(prompt_.count(), 1u);
    EXPECT_TRUE(holder.Release());
    EXPECT_TRUE(db.OpenLockDatabase());  // the other instance has ended
}

// Another process holds p.db; every other name of the same file meets its lock.
TEST_F(OpenDatabaseTest, LockMeetsTheFileUnderEveryName) {
    const std::string path = File("p.db");
    fs::create_directory(File("other"));
    // Creates the file and closes it again at once, because a hard link needs an existing target.
    ASSERT_TRUE(OpenDatabase(path, 0, false, nullptr, true, false, false, false, LookupLangText));
    fs::create_symlink(path, File("link.db"));
    fs::create_symlink(path, File("other/elsewhere.db"));
    fs::create_hard_link(path, File("other/hard.db"));
    LockHolder holder(path);
    ASSERT_TRUE(holder.holding());
    // A lock sought by name alone would look for link_Lock.db or other/hard_Lock.db and find
    // nothing. The symbolic links lead back to p.db, but a hard link carries no trace of the first
    // name, so it is the hardest of the three.
    for (const char* name : {"link.db", "other/elsewhere.db", "other/hard.db"}) {
        SCOPED_TRACE(name);
        // The prompts add up over the loop, so each name is checked for exactly one more.
        const size_t before = prompt_.count();
        EXPECT_FALSE(OpenDatabase(File(name), 0, false, nullptr, false, true, false, false, LookupLangText));
        ASSERT_EQ(prompt_.count(), before + 1);
        EXPECT_EQ(prompt_.last().text, "Database locked by other computer / user!");
    }
    EXPECT_TRUE(holder.Release());
    // Once the holder has ended, the hard link opens with its lock.
    EXPECT_TRUE(
        OpenDatabase(File("other/hard.db"), 0, false, nullptr, true, true, false, false, LookupLangText));
}

TEST_F(OpenDatabaseTest, LeftoverLockFileOfAnEndedInstanceIsTakenOver) {
    // The content is no database either. A lock file that merely exists must not count as held, or
    // a crashed instance would shut everyone out.
    WriteFile(File("projects_Lock.db"), "left over by an instance that ended");
    auto db = OpenDatabase(File("projects.db"), 0, false, nullptr, true, true, false, false, LookupLangText);
    ASSERT_TRUE(db);
    ASSERT_NE(db->GetLockDatabase(), nullptr);
    EXPECT_TRUE(db->GetLockDatabase()->IsOpen());
}

// ---- text file ----

TEST_F(OpenDatabaseTest, TextExportWritesTheHeaderLine) {
    CDBDatabase narrow(LookupLangText);
    narrow.Init(DBEngineTextFile, File("export.vxo"), false, false, nullptr);
    ASSERT_TRUE(narrow.Open(false, nullptr));
    EXPECT_TRUE(narrow.IsTextExport());
    EXPECT_FALSE(narrow.IsTextImport());
    // Read while the database is still open: the header is written out by Open and does not wait
    // for Close. The number in it equals GetSchemaVersion.
    EXPECT_EQ(ReadFile(File("export.vxo")), "[ZEM-110]\n");
    narrow.Close();
    EXPECT_FALSE(narrow.IsOpen());

    CDBDatabase wide(LookupLangText);
    // The flag has to be set before Open, which writes the header in the chosen encoding.
    wide.SetUnicodeTextFile(true);
    wide.Init(DBEngineTextFile, File("wide.vxo"), false, false, nullptr);
    ASSERT_TRUE(wide.Open(false, nullptr));
    wide.Close();
    std::string expected = "\xFF\xFE";
    // Each ASCII character becomes its byte followed by a zero byte, which is UTF-16 in
    // little-endian order. The 10 characters give 20 bytes, 22 with the mark FF FE in front.
    for (char ch : std::string("[ZEM-110]\n")) expected += std::string{ch, '\0'};
    EXPECT_EQ(ReadFile(File("wide.vxo")), expected);
}

TEST_F(OpenDatabaseTest, TextImportReadsTheVersionFromTheHeaderLine) {
    struct Case {
        const char* content;
        bool opens;
        int version;
    };
    const Case cases[] = {
        {"[ZEM-110]\nName=abc\n", true, 110},
        {"[ZEM-110]\r\nName=abc\r\n", true, 110},
        {"[ZEM]\nName=abc\n", true, 0},
        {"[Foo]\nName=abc\n", false, 0},
        {"Name=abc\n", true, 0},
        {"", true, 0},
    };
    for (const Case& c : cases) {
        WriteFile(File("import.vxo"), c.content);
        CDBDatabase db(LookupLangText);
        // The case with the foreign tag fails to open; quiet keeps that from raising a prompt.
        db.SetQuiet(true);
        db.Init(DBEngineTextFile, File("import.vxo"), true, false, nullptr);
        EXPECT_EQ(db.Open(false, nullptr), c.opens) << c.content;
        EXPECT_EQ(db.IsTextImport(), c.opens) << c.content;
        // Version 0 has several causes: a header without a number, no header at all, an empty file
        // or a refused one. Only the result of Open tells the refused file from the others.
        EXPECT_EQ(db.GetTextVersion(), c.version) << c.content;
    }
}

TEST_F(OpenDatabaseTest, TextFileCreateKeepsContentAndRunsNoSql) {
    WriteFile(File("keep.vxo"), "Name=abc\n");
    CDBDatabase db(LookupLangText);
    db.Init(DBEngineTextFile, File("keep.vxo"), false, false, nullptr);
    // Create succeeds on a file that is already there and leaves it alone, so WasCreated stays
    // false.
    EXPECT_TRUE(db.Create(nullptr));
    EXPECT_FALSE(db.WasCreated());
    EXPECT_EQ(ReadFile(File("keep.vxo")), "Name=abc\n");
    ASSERT_TRUE(db.Open(false, nullptr));
    // A text file runs no SQL, yet the command reports success, so code written for SQL engines
    // carries on. Queries answer with 0 in the same way.
    EXPECT_TRUE(db.ExecuteSql(true, "DELETE FROM X", nullptr));
    EXPECT_EQ(db.QueryCount("SELECT 1", nullptr), 0);
    EXPECT_EQ(db.QueryAverage("SELECT 1", nullptr), 0.0);
    EXPECT_EQ(db.BuildEmptyTest("A"), "");
    EXPECT_TRUE(db.BeginTransaction());
    // Begin reports success without starting anything, so Commit finds no transaction and returns
    // false. On a text file that result does not mean lost data.
    EXPECT_FALSE(db.CommitTransaction());
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(OpenDatabaseTest, CreateRefusesAnOpenObjectAndDeleteFileRemovesOwnFile) {
    auto db = OpenSqlite(File("x.db"));
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->Create(nullptr));
    // Closed first, because Create has just shown that an open object refuses to touch its file,
    // and the deletion should meet no connection.
    db->Close();
    EXPECT_TRUE(db->DeleteFile());
    EXPECT_FALSE(fs::exists(File("x.db")));
    EXPECT_FALSE(db->DeleteFile());
}

TEST_F(OpenDatabaseTest, SuspendAndResumeReopen) {
    auto db = OpenSqlite(File("x.db"));
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->Suspend());
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(db->Resume());
    EXPECT_TRUE(db->IsOpen());
    // Resuming an open database succeeds too, so a Resume without a matching Suspend does no harm.
    EXPECT_TRUE(db->Resume());
}

TEST_F(OpenDatabaseTest, ChangeFileMovesTheObjectToAnotherFile) {
    auto db = OpenSqlite(File("a.db"));
    ASSERT_TRUE(db);
    MakeSqliteFile("b.db", "CREATE TABLE B (X); INSERT INTO B VALUES (3);");
    db->ChangeFile(File("b.db"));
    EXPECT_TRUE(db->IsOpen());
    EXPECT_EQ(db->GetDisplayName(), File("b.db"));
    // QueryCount returns the value of the column named TEMP_FIELD, so with the alias it yields the
    // stored 3 and not the number of rows, which is 1. That proves the object now reads b.db.
    EXPECT_EQ(db->QueryCount("SELECT X AS TEMP_FIELD FROM B", nullptr), 3);
    EXPECT_TRUE(db->SetSynchronous(1));
}

}  // namespace
}  // namespace zem::test

// The version check and migration of the project database on SQLite files.
#include "zem/model/migration.h"

#include <gtest/gtest.h>

#include "tests/model/schema_check_fixture.h"
#include "zem/base/date_time.h"

namespace zem::checktest {
namespace {

// Runs CheckDatabaseVersion on SQLite files and compares its result, the prompts shown and the
// rows left behind. A database test first calls MakeProjectDb, which makes the schema and stamps a
// level, and queues the answer before the check where a question is expected. Levels are whole
// numbers of hundredths, so 105 is shown as 1.05. The test of the upgrade step statements needs no
// file and looks only at the SQL text for each engine.
class MigrationTest : public ProjectDbTest {
protected:
    // The project schema in place and DATABASEINFO at the level (no row: a new database).
    void MakeProjectDb(int level, const std::string& rows = "") {
        OpenFile();
        std::string log;
        // The tables have to be in place before the rows at the end are inserted.
        ASSERT_TRUE(Attach(&log)) << log;
        // A negative level leaves out the whole DATABASEINFO table, not just its row.
        if (level >= 0)
            Exec(path_,
                 "CREATE TABLE DATABASEINFO (ID INTEGER PRIMARY KEY AUTOINCREMENT, CreateDate VARCHAR(20), "
                 "VERSION INTEGER); INSERT INTO DATABASEINFO VALUES (1, '01-02-2003 04:05:06', " +
                     std::to_string(level) + ");");
        if (!rows.empty()) Exec(path_, rows);
    }
    // Gives for example "110|01-02-2003 04:05:06". Tests that compare just the first four
    // characters leave out the date, which an update stamps from the clock.
    std::string Info() { return One(path_, "SELECT VERSION || '|' || CreateDate FROM DATABASEINFO"); }
};

// Pairs a row that a step changes with one it must leave: device 4 goes from type 6 to 2 while
// device 5 stays, and height -2.5 becomes 135.78 while 1.25 stays. Session 9 has no devices of its
// own, so it can take 4 and 5 from project 1.
const char* kLevel105Rows =
    "INSERT INTO ZEM7101 (ID) VALUES (1);"
    "INSERT INTO DEVICES (ID, DeviceType, Description, ZEM7101) VALUES (4, 6, 'old', 1), (5, 3, 'keep', 1);"
    "INSERT INTO PARAMETERS (ID, OptimumHeight, ZEM7101) VALUES (1, -2.5, 1), (2, 1.25, 1);"
    "INSERT INTO PROJECTS (ID, HardwareDevice1, HardwareDevice2, ZEM7101) VALUES (1, 4, 5, 1);"
    "INSERT INTO SESSIONS (ID, PROJECTS, HardwareDevice1, HardwareDevice2, Way_Range) VALUES (9, 1, 0, 0, "
    "5);";

TEST_F(MigrationTest, NewDatabaseIsAskedAndEndsAtTheCurrentLevel) {
    MakeProjectDb(-1);
    // Fixes the clock so that the stamp can be compared: 3 February 2026 is written day first, as
    // 03-02-2026.
    SetLocalTimeOverride(MakeSystemTime(2026, 2, 3, 14, 5, 9));
    prompt_.Answer(vexo::IDOK);
    const bool checked = CheckDatabaseVersion(root_, true);
    // Reset before the first assertion, since a failing ASSERT returns at once and would leave the
    // fixed time to later tests.
    SetLocalTimeOverride(std::nullopt);
    ASSERT_TRUE(checked);
    ASSERT_EQ(prompt_.count(), 1u);
    // A database without DATABASEINFO counts as level 0, shown as 0.00.
    EXPECT_EQ(
        prompt_.last().text,
        "Database update necessary: \"Projects\" will be updated!\nLevel: 0.00 -> 1.10 - Execute update?");
    EXPECT_EQ(prompt_.last().caption, "ZEM");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_OKCANCEL | vexo::MB_ICONQUESTION);
    EXPECT_EQ(Info(), "110|03-02-2026 14:05:09");
    EXPECT_FALSE(db_->InTransaction());
}

TEST_F(MigrationTest, Level105RunsTheDataSteps) {
    MakeProjectDb(105, kLevel105Rows);
    prompt_.Answer(vexo::IDOK);
    ASSERT_TRUE(CheckDatabaseVersion(root_, true));
    EXPECT_NE(prompt_.last().text.find("\nLevel: 1.05 -> 1.10 - "), std::string::npos) << prompt_.last().text;
    EXPECT_EQ(Info().substr(0, 4), "110|");
    EXPECT_EQ(Query(path_, "SELECT ID, DeviceType, Description FROM DEVICES ORDER BY ID"),
              (std::vector<std::string>{"4|2|[KALDRONET TORVA]", "5|3|keep"}));
    EXPECT_EQ(Query(path_, "SELECT OptimumHeight FROM PARAMETERS ORDER BY ID"),
              (std::vector<std::string>{"135.78", "1.25"}));
    // The device links come from the project, the peak columns are set to 999 and Way_Range goes
    // from 5 to 1000.
    EXPECT_EQ(One(path_,
                  "SELECT HardwareDevice1, HardwareDevice2, MaxDigiPeakForce, MaxDigiPeakWay, "
                  "MaxDigiPeakForce_Device2, Way_Range FROM SESSIONS"),
              "4|5|999|999|999|1000");
}

TEST_F(MigrationTest, CurrentLevelPassesWithoutQuestion) {
    MakeProjectDb(110);
    EXPECT_TRUE(CheckDatabaseVersion(root_, true));
    EXPECT_EQ(prompt_.count(), 0u);
    // The old date shows that the stamp was not rewritten.
    EXPECT_EQ(Info(), "110|01-02-2003 04:05:06");
}

TEST_F(MigrationTest, NewerAndUnknownLevelsAreRefused) {
    const struct {
        int level;
        std::string text;
    } cases[] = {
        {111, "Database version \"Projects\" (1.11 <- 1.10) is too new. Please update the software!"},
        {150, "Database version \"Projects\" (1.50 <- 1.10) is too new. Please update the software!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        MakeProjectDb(c.level);
        EXPECT_FALSE(CheckDatabaseVersion(root_, true));
        EXPECT_EQ(prompt_.last().text, c.text);
        EXPECT_EQ(prompt_.last().flags, vexo::MB_OK | vexo::MB_ICONWARNING);
        EXPECT_EQ(Info(), std::to_string(c.level) + "|01-02-2003 04:05:06");
        // The tree is detached before it and the database are destroyed, and the file goes last.
        // The next case uses the same path, where CREATE TABLE DATABASEINFO would fail on a
        // leftover file.
        root_->SetDatabase(nullptr, true);
        root_->Destroy();
        root_ = nullptr;
        db_.reset();
        std::remove(path_.c_str());
    }
}

TEST_F(MigrationTest, CancelLeavesTheDatabaseUntouched) {
    MakeProjectDb(105, kLevel105Rows);
    prompt_.Answer(vexo::IDCANCEL);
    EXPECT_FALSE(CheckDatabaseVersion(root_, true));
    EXPECT_EQ(Info(), "105|01-02-2003 04:05:06");
    // The type 6 and the text "old" joined: neither column was changed.
    EXPECT_EQ(One(path_, "SELECT DeviceType || Description FROM DEVICES WHERE ID = 4"), "6old");
    EXPECT_EQ(One(path_, "SELECT OptimumHeight FROM PARAMETERS WHERE ID = 1"), "-2.5");
}

TEST_F(MigrationTest, FailingStepRollsBackAndKeepsTheLevel) {
    // A column that step 1.07 writes is gone: the steps before it are taken back.
    MakeProjectDb(105, std::string(kLevel105Rows) + "ALTER TABLE SESSIONS DROP COLUMN Way_Range;");
    prompt_.Answer(vexo::IDOK);
    EXPECT_FALSE(CheckDatabaseVersion(root_, true));
    // The question and then the error report, which is the last prompt.
    ASSERT_EQ(prompt_.count(), 2u);
    // A find result of 0 means the text starts this way. The three escaped bytes are an ellipsis
    // in UTF-8; the cause follows it and is searched for separately.
    EXPECT_EQ(prompt_.last().text.find(
                  "Database update error in Projects at 1.07 !\nRollback update\xE2\x80\xA6\n\n"),
              0u)
        << prompt_.last().text;
    EXPECT_NE(prompt_.last().text.find("Way_Range"), std::string::npos);
    EXPECT_EQ(Info(), "105|01-02-2003 04:05:06");
    // A full run from 105 turns these into 4 and 999, so the zeros show that the earlier writes
    // were undone.
    EXPECT_EQ(One(path_, "SELECT HardwareDevice1, MaxDigiPeakForce FROM SESSIONS"), "0|0");
    EXPECT_FALSE(db_->InTransaction());
}

TEST_F(MigrationTest, StepsWithoutQuestionStillRun) {
    MakeProjectDb(108, kLevel105Rows);
    // With false no answer is needed: the steps run without asking.
    ASSERT_TRUE(CheckDatabaseVersion(root_, false));
    EXPECT_EQ(prompt_.count(), 0u);
    EXPECT_EQ(Info().substr(0, 4), "110|");
    EXPECT_EQ(One(path_, "SELECT OptimumHeight FROM PARAMETERS WHERE ID = 1"), "135.78");
    // Level 1.08 starts with its own step: the steps of 1.05 to 1.07 stay out.
    EXPECT_EQ(One(path_, "SELECT DeviceType FROM DEVICES WHERE ID = 4"), "2");
    // The session keeps its values because the steps that fill them lie below 1.08. The device
    // type did change above, so that step belongs to 1.08 or later.
    EXPECT_EQ(One(path_, "SELECT HardwareDevice1, MaxDigiPeakForce, Way_Range FROM SESSIONS"), "0|0|5");
}

TEST(UpgradeStepSqlTest, StatementsPerEngine) {
    const DatabaseUpgradeStep* steps = kDatabaseUpgradeSteps;
    // The checks below use fixed positions, so a step added to the table shifts them and changes
    // this count.
    ASSERT_EQ(kDatabaseUpgradeStepCount, 12);
    EXPECT_STREQ(steps[0].text, "Projects");
    EXPECT_EQ(steps[11].kind, UpgradeEnd);
    EXPECT_EQ(steps[11].version, 110);
    EXPECT_EQ(UpgradeStepSql(steps[1], DBEngineAccess), "ALTER TABLE Sessions ALTER COLUMN UnitForce double");
    // SQLite has no statement that changes a column's type, so this step gives no SQL there.
    EXPECT_EQ(UpgradeStepSql(steps[1], DBEngineSqlite), "");
    EXPECT_EQ(UpgradeStepSql(steps[1], DBEngineMySql), "ALTER TABLE Sessions MODIFY COLUMN UnitForce double");
    // Access updates across two tables at once, while SQLite gets a subquery for each column. Both
    // checks look at the start of the statement only.
    EXPECT_EQ(UpgradeStepSql(steps[6], DBEngineAccess).find("Update Sessions, Projects  set"), 0u);
    EXPECT_EQ(UpgradeStepSql(steps[6], DBEngineSqlite).find("UPDATE SESSIONS SET HardwareDevice1 = (SELECT"),
              0u);
    EXPECT_EQ(UpgradeStepSql(steps[10], DBEngineMySql),
              "Update `PARAMETERS` set OptimumHeight = 135.78 where OptimumHeight < 0");
    EXPECT_EQ(UpgradeStepSql(steps[9], DBEngineSqlite), steps[9].text);
    EXPECT_EQ(UpgradeStepSql(steps[9], DBEngineTextFile), "");
}

TEST_F(MigrationTest, OtherRootsPassWithoutTest) {
    // Level 111 would be refused for the project root, so passing here shows that the level was
    // not tested.
    MakeProjectDb(111);
    CDatabaseInfoTable other;  // a list of another table name as root
    other.SetDatabase(db_.get(), false);
    EXPECT_TRUE(CheckDatabaseVersion(&other, true));
    // The local list only borrows the fixture's database and lets go of it before it goes out of
    // scope.
    other.SetDatabase(nullptr, true);
    EXPECT_EQ(prompt_.count(), 0u);
    EXPECT_TRUE(CheckDatabaseVersion(nullptr, true));
}

}  // namespace
}  // namespace zem::checktest

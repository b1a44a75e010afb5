// Statement shapes of the schema tools in the Access, SQLite and server dialects.
#include "zem/sql/schema_sql.h"

#include <gtest/gtest.h>

#include "zem/sql/conversion_progress.h"
#include "zem/sql/schema_log.h"

namespace zem {
namespace {

using vexo::VT_BSTR;
using vexo::VT_I4;

// ID (auto-increment key), Name (text of 40), PROJECTS (indexed link).
std::unique_ptr<CDBTableDef> SessionsDef() {
    auto table = std::make_unique<CDBTableDef>("SESSIONS");
    table->InsertField(new CDBFieldDef(1, "ID", VT_I4, 4, true, true, false, false, false, false));
    table->InsertField(new CDBFieldDef(2, "Name", VT_BSTR, 40, false, false, false, false, false, false));
    // The one flag set here marks the link as wanting an index. CREATE TABLE shows no trace of it;
    // the index comes from a statement of its own.
    table->InsertField(new CDBFieldDef(3, "PROJECTS", VT_I4, 4, false, false, false, true, false, false));
    return table;
}

TEST(SchemaSqlTest, StatementShapesPerEngine) {
    auto table = SessionsDef();
    // Rows are filled by position, so a new member needs its text at the same place in all three
    // rows. The engines differ in more than quoting: the text size 40 becomes VARCHAR(40) for 1
    // and 2 but VARCHAR(20) for 3, and only engine 2 drops an index without naming its table,
    // since SQLite index names are unique within a database.
    const struct {
        int engine;
        std::string create, index, dropIndex, dropColumn, copyBack, distinct, duplicates, count;
    } cases[] = {
        {1,
         "CREATE TABLE [SESSIONS] ([ID] COUNTER PRIMARY KEY NOT NULL,[Name] VARCHAR(40) DEFAULT "
         "'',[PROJECTS] LONG DEFAULT 0)",
         "CREATE INDEX [Index_SESSIONS_PROJECTS] ON [SESSIONS] ([PROJECTS])",
         "DROP INDEX [Index_SESSIONS_PROJECTS] ON [SESSIONS]", "ALTER TABLE [SESSIONS] DROP COLUMN [Name]",
         "INSERT INTO [SESSIONS] SELECT * FROM [SESSIONS_TMP_COPY] ORDER BY [ID]",
         "INSERT INTO [T] SELECT * FROM (SELECT 1)",
         "SELECT [ID] FROM [SESSIONS] GROUP BY [ID] HAVING COUNT([ID]) > 1",
         "SELECT COUNT(*) AS [TEMP_FIELD] FROM [SESSIONS]"},
        {2,
         "CREATE TABLE [SESSIONS] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0,[Name] VARCHAR(40) "
         "DEFAULT "
         "'',[PROJECTS] INTEGER DEFAULT 0)",
         "CREATE INDEX [Index_SESSIONS_PROJECTS] ON [SESSIONS] ([PROJECTS])",
         "DROP INDEX [Index_SESSIONS_PROJECTS]", "ALTER TABLE [SESSIONS] DROP COLUMN [Name]",
         "INSERT INTO [SESSIONS] SELECT * FROM [SESSIONS_TMP_COPY] ORDER BY [ID]",
         "INSERT INTO [T] SELECT * FROM (SELECT 1)",
         "SELECT [ID] FROM [SESSIONS] GROUP BY [ID] HAVING COUNT([ID]) > 1",
         "SELECT COUNT(*) AS [TEMP_FIELD] FROM [SESSIONS]"},
        {3,
         "CREATE TABLE `SESSIONS` (`ID` INT AUTO_INCREMENT PRIMARY KEY,`Name` VARCHAR(20) NULL DEFAULT "
         "'',`PROJECTS` INT NULL DEFAULT 0)",
         "CREATE INDEX `Index_SESSIONS_PROJECTS` ON `SESSIONS` (`PROJECTS`)",
         "DROP INDEX `Index_SESSIONS_PROJECTS` ON `SESSIONS`", "ALTER TABLE `SESSIONS` DROP COLUMN `Name`",
         "INSERT INTO `SESSIONS` SELECT * FROM `SESSIONS_TMP_COPY` ORDER BY `ID`",
         "INSERT INTO `T` SELECT * FROM (SELECT 1) as T",
         "SELECT `ID` FROM `SESSIONS` GROUP BY `ID` HAVING COUNT(`ID`) > 1",
         "SELECT COUNT(*) AS `TEMP_FIELD` FROM `SESSIONS`"},
    };
    for (const auto& c : cases) {
        // Adds the engine number to a failure message, as the expectations are shared by all rows.
        SCOPED_TRACE(c.engine);
        const CSqlDialect d(c.engine);
        // Without a record, the columns come from the table definition in its own order.
        EXPECT_EQ(CreateTableSql(d, *table, "SESSIONS", nullptr), c.create);
        EXPECT_EQ(CreateIndexSql(d, "SESSIONS", "PROJECTS"), c.index);
        EXPECT_EQ(DropIndexSql(d, "Index_SESSIONS_PROJECTS", "SESSIONS"), c.dropIndex);
        EXPECT_EQ(DropColumnSql(d, "SESSIONS", "Name"), c.dropColumn);
        // With no record the copy uses SELECT *, which matches columns by position, so both tables
        // need the same column order. The sort column ID is taken from the definition's key.
        EXPECT_EQ(CopyBackSql(d, *table, "SESSIONS_TMP_COPY", "SESSIONS", nullptr), c.copyBack);
        // The select is wrapped as a derived table. Engine 3 adds an alias to it, which MySQL
        // demands for derived tables.
        EXPECT_EQ(InsertFromSelectSql(d, "T", "*", "SELECT 1"), c.distinct);
        // Grouping returns a repeated key once, however many rows share it.
        EXPECT_EQ(DuplicateKeysSql(d, "SESSIONS", "ID"), c.duplicates);
        EXPECT_EQ(CountRowsSql(d, "SESSIONS"), c.count);
    }
    EXPECT_EQ(RenameTableSql(CSqlDialect(3), "A_TMP_COPY", "A"), "RENAME TABLE `A_TMP_COPY` TO `A`");
}

TEST(SchemaSqlTest, RecordChoosesAndOrdersColumns) {
    auto table = SessionsDef();
    CDataRecord record;
    // PROJECTS is added before ID, the reverse of the table definition, so the expected text shows
    // that the record sets the order.
    record.AddTypedField("PROJECTS", VT_I4, 4, FieldRoleParentLink);
    record.AddTypedField("Unknown", VT_I4, 4, FieldRoleData);
    record.AddTypedField("ID", VT_I4, 4, FieldRoleKey);
    record.AddField("$$sortfield", vexo::Variant(int32_t{0}), 4, FieldRoleHidden);
    // Name does have a column in the table, so only its being computed can keep it out of the
    // statement.
    record.AddAggregateField("Name", 0.0, "", "Count(*)", "");
    const CSqlDialect d(2);
    // The computed "Name" and the field without a column never become columns.
    EXPECT_EQ(
        CreateTableSql(d, *table, "X", &record),
        "CREATE TABLE [X] ([PROJECTS] INTEGER DEFAULT 0,[ID] INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0)");
    // A rebuild copies every field that is neither list, hidden nor computed.
    EXPECT_EQ(CopyColumnList(d, *table, &record), "[PROJECTS],[ID]");
    // Without a record there is nothing to choose from, and the star takes all columns.
    EXPECT_EQ(CopyColumnList(d, *table, nullptr), "*");
}

TEST(SchemaSqlTest, OnlyIndexesOfTheSystemsNamingAreItsOwn) {
    EXPECT_TRUE(IsSystemIndexOf("Index_SESSIONS_PROJECTS", "SESSIONS"));
    // Everything after Index_SESSIONS_ is taken as the column, so underscores inside the column
    // name do no harm here.
    EXPECT_TRUE(IsSystemIndexOf("Index_SESSIONS_Way_Range", "SESSIONS"));
    // The underscore after the table name is part of the match; without it, the indexes of
    // SESSIONSX would be taken for those of SESSIONS.
    EXPECT_FALSE(IsSystemIndexOf("Index_SESSIONSX_PROJECTS", "SESSIONS"));
    // The prefix alone is not enough: a column name must follow.
    EXPECT_FALSE(IsSystemIndexOf("Index_SESSIONS_", "SESSIONS"));
    // SQLite creates indexes of this name itself for key and unique constraints and refuses to
    // drop them, so they must not count as the system's own.
    EXPECT_FALSE(IsSystemIndexOf("sqlite_autoindex_SESSIONS_1", "SESSIONS"));
    EXPECT_FALSE(IsSystemIndexOf("PrimaryKey", "SESSIONS"));
}

TEST(SchemaSqlTest, LogLinesAndProgressText) {
    std::string log;
    FormatDbLogLine(&log, "TABLE_NAMES", "disk I/O error");
    // Empty texts still append a line, while a null log in the next call is ignored. Both lines
    // end up in one string because the function appends.
    FormatDbLogLine(&log, "", "");
    FormatDbLogLine(nullptr, "X", "Y");
    EXPECT_EQ(log, "TABLE_NAMES: [disk I/O error]\n: []\n");
    // 3700 / 1234 is about 2.998, so the expected 3% shows rounding; cutting off the fraction
    // would give 2%. Counts are padded with zeros to six digits and the percentage with blanks to
    // four places.
    EXPECT_EQ(FormatCopyProgress(37, 1234, 37 * 100.0 / 1234), "000037 / 001234      [   3% ]");
    EXPECT_EQ(FormatCopyProgress(1001, 1001, 100.0), "001001 / 001001      [ 100% ]");
    // The percentage is computed by the caller, so for an empty table it is the caller who must
    // avoid dividing by the zero total.
    EXPECT_EQ(FormatCopyProgress(0, 0, 0.0), "000000 / 000000      [   0% ]");
}

}  // namespace
}  // namespace zem

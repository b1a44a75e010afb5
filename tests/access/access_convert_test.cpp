// Converting Monitor.mdb into SQLite: the rows and values of the new file
// against what mdb-export prints for the Access file, and the conversion
// that opening an outdated Access database offers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "tests/ado/access_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_convert.h"
#include "zem/db/database_factory.h"
#include "zem/sql/engine_conversion.h"

namespace zem {
namespace {

using vexo::test::CsvRow;
using vexo::test::MonitorMdbTest;
using vexo::test::ReadBytes;

constexpr const char* kTable = "Monitor_Authenticate";
constexpr const char* kOutdated =
    "The current used database format is outdated!\nThe database must be converted to a new format.\n"
    "This can take some minutes.\nStart conversion?";

// Row 0 of the result is the header. Both date options get the same format, so date columns print
// alike with or without a time. On failure the result is empty, and the caller's row check stops
// the comparison.
std::vector<CsvRow> Export(const std::string& path, const std::string& table) {
    const std::string format = "%Y-%m-%d %H:%M:%S";
    auto out = vexo::test::RunProgram({"mdb-export", "-b", "hex", "-D", format, "-T", format, path, table});
    if (!out) ADD_FAILURE() << "mdb-export failed for " << table << " (is the mdbtools package installed?)";
    return out ? vexo::test::ParseCsv(*out) : std::vector<CsvRow>{};
}

// ADO types of the Access table's columns, by name.
std::map<std::string, vexo::ado::DataTypeEnum> AccessTypes(const std::string& path,
                                                           const std::string& table) {
    // SQLite's storage class cannot tell a boolean from a number or a date from a double, so the
    // comparison takes the column types from the Access side.
    vexo::ado::Connection connection;
    connection.Open(vexo::ado::kAceProviderName, path);
    vexo::ado::Recordset rs;
    rs.Open("SELECT * FROM [" + table + "]", connection);
    std::map<std::string, vexo::ado::DataTypeEnum> types;
    for (int i = 0; i < rs.GetFields().Count(); ++i) types[rs.GetField(i).Name()] = rs.GetField(i).Type();
    return types;
}

// Compares every row of the SQLite table with the CSV that mdb-export printed.
void ExpectSameRows(const std::string& sqlitePath, const std::string& mdbPath, const std::string& table) {
    const std::vector<CsvRow> exported = Export(mdbPath, table);
    ASSERT_GE(exported.size(), 2u) << "header and at least one row";
    const auto types = AccessTypes(mdbPath, table);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string select = "SELECT ";
    // Taking the columns from the CSV header makes index c mean the same column on both sides: a
    // header A,B gives SELECT [A],[B].
    for (size_t c = 0; c < exported[0].size(); ++c) select += (c ? ",[" : "[") + exported[0][c].text + "]";
    select += " FROM [" + table + "] ORDER BY rowid";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Starts at 1 to pass over the header. One data row makes exported.size() 2, and row also ends
    // at 2.
    size_t row = 1;
    for (; sqlite3_step(st) == SQLITE_ROW; ++row) {
        // Also guards the exported[row] access below against running past the end.
        ASSERT_LT(row, exported.size()) << "more rows than mdb-export printed";
        for (size_t c = 0; c < exported[0].size(); ++c) {
            const std::string& name = exported[0][c].text;
            const vexo::test::CsvCell& cell = exported[row][c];
            SCOPED_TRACE("row " + std::to_string(row) + " column " + name);
            // at() throws if the ADO side does not know a column that mdb-export printed.
            const vexo::ado::DataTypeEnum type = types.at(name);
            switch (sqlite3_column_type(st, static_cast<int>(c))) {
                case SQLITE_NULL:
                    // An empty text is told from NULL by its quotes, so an unquoted empty cell is
                    // required here.
                    EXPECT_TRUE(cell.text.empty() && !cell.quoted) << cell.text;
                    break;
                case SQLITE_INTEGER: {
                    const int64_t v = sqlite3_column_int64(st, static_cast<int>(c));
                    if (type == vexo::ado::adBoolean)  // Access keeps Yes as -1, mdb-export prints 1
                        EXPECT_EQ(v != 0, cell.text == "1") << v;
                    else
                        EXPECT_EQ(std::to_string(v), cell.text);
                    break;
                }
                case SQLITE_FLOAT: {
                    const double v = sqlite3_column_double(st, static_cast<int>(c));
                    // Dates are stored as a day count from 1899-12-30: 1.5 is 1899-12-31 12:00:00.
                    // Other doubles are compared with a tolerance of a few units in the last
                    // place, as the printed decimal need not give back the same bits.
                    if (type == vexo::ado::adDate)
                        EXPECT_EQ(vexo::test::OleDateText(v), cell.text);
                    else
                        EXPECT_DOUBLE_EQ(v, std::strtod(cell.text.c_str(), nullptr));
                    break;
                }
                case SQLITE_TEXT: {
                    // Stored texts end with one zero character; readers stop there.
                    const char* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(st, static_cast<int>(c)));
                    EXPECT_EQ(std::string(text ? text : ""), cell.text);
                    break;
                }
                default:
                    // Blob is the one storage class left, and no column of the compared table is
                    // expected to hold one.
                    ADD_FAILURE() << "unexpected blob";
            }
        }
    }
    // An error from sqlite3_step ends the loop just as the last row does, so this count also
    // reveals a read that broke off early.
    EXPECT_EQ(row, exported.size()) << "fewer rows than mdb-export printed";
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Keeps the source file's bytes for comparison after each test, and swaps the process-wide engine
// converter for the duration of one test.
class AccessConvertTest : public MonitorMdbTest {
protected:
    void SetUp() override {
        MonitorMdbTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // before the file is read.
        if (IsSkipped()) return;
        original_ = ReadBytes(path());
        // Must be read before the installation below, or the converter just installed would be
        // saved as the previous one.
        previous_ = GetEngineConverter();
        InstallEngineConversion();
    }
    void TearDown() override { SetEngineConverter(previous_); }
    // The conversion calls are given no target path; the tests expect the new file under this
    // name.
    std::string Target() const { return dir_.File("Monitor.db"); }

    vexo::test::ScriptedPrompt prompt_;
    // Declared after prompt_, which it refers to, so it is built later and destroyed earlier.
    vexo::test::ScopedPrompt scope_{prompt_};
    std::string original_;
    DBEngineConverter previous_ = nullptr;
};

// No target exists at the start, so the conversion must run without asking anything, and it must
// leave the Access file byte for byte as it was.
TEST_F(AccessConvertTest, ConvertedFileHoldsWhatMdbExportPrints) {
    std::unique_ptr<CDBDatabase> target = ConvertDatabaseFile(path(), DBEngineSqlite, LookupLangText);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetEngineType(), DBEngineSqlite);
    EXPECT_EQ(target->GetDisplayName(), Target());
    EXPECT_TRUE(target->TableExists(kTable));
    // Closes the converted database before the file is opened again through a plain SQLite handle.
    target.reset();
    ExpectSameRows(Target(), path(), kTable);
    EXPECT_TRUE(prompt_.shown().empty());
    EXPECT_EQ(ReadBytes(path()), original_);
}

// The answer is queued before the call, since the prompt comes up inside OpenDatabase. The caller
// learns through pathChanged that the opened file is not the one it named.
TEST_F(AccessConvertTest, OutdatedPromptAnsweredYesOpensTheConvertedDatabase) {
    prompt_.Answer(vexo::IDYES);
    bool pathChanged = false;
    std::unique_ptr<CDBDatabase> db = OpenDatabase(path(), DBEngineUnknown, false, &pathChanged, true, false,
                                                   false, false, LookupLangText, true);
    ASSERT_TRUE(db);
    // Fatal, because last() below relies on a prompt having been shown.
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, path() + "\n\n" + kOutdated);
    EXPECT_EQ(prompt_.last().caption, "Notify");
    EXPECT_TRUE(pathChanged);
    EXPECT_EQ(db->GetEngineType(), DBEngineSqlite);
    EXPECT_EQ(db->GetDisplayName(), Target());
    // Reads through the returned object itself, showing that it is usable and not merely that the
    // file on disk is right.
    EXPECT_EQ(db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM [Monitor_Authenticate]", nullptr), 1);
    db.reset();
    ExpectSameRows(Target(), path(), kTable);
    EXPECT_EQ(ReadBytes(path()), original_);
}

// A refusal yields a null result and no target file. The second half opens the same file
// read-only, which is the third argument.
TEST_F(AccessConvertTest, OutdatedPromptAnsweredNoOpensNothing) {
    prompt_.Answer(vexo::IDNO);
    EXPECT_FALSE(OpenDatabase(path(), DBEngineUnknown, false, nullptr, true, false, false, false,
                              LookupLangText, true));
    EXPECT_EQ(prompt_.count(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Target()));
    // Read-only, nothing is asked: the Access file opens as it is.
    std::unique_ptr<CDBDatabase> db =
        OpenDatabase(path(), DBEngineUnknown, true, nullptr, true, false, false, false, LookupLangText, true);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetEngineType(), DBEngineAccess);
    // Still 1 from the first call, so the read-only open asked nothing.
    EXPECT_EQ(prompt_.count(), 1u);
    db.reset();
    EXPECT_EQ(ReadBytes(path()), original_);
}

TEST_F(AccessConvertTest, ExistingTargetKeptOnNoAndReplacedOnYes) {
    // The returned database is a temporary that is destroyed at the end of this statement, which
    // leaves a closed target file for the steps below.
    ASSERT_TRUE(ConvertDatabaseFile(path(), DBEngineSqlite, LookupLangText));
    // No: the existing target is used without converting.
    prompt_.Answer(vexo::IDNO);
    std::unique_ptr<CDBDatabase> kept = ConvertDatabaseFile(path(), DBEngineSqlite, LookupLangText);
    ASSERT_TRUE(kept);
    ASSERT_EQ(prompt_.count(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test and the rest of
    // the message is left open.
    EXPECT_EQ(prompt_.last().text.rfind("Conversion target database already exists!\n\n" + Target(), 0), 0u);
    kept.reset();
    // Yes: deleted and converted anew, with the same rows.
    prompt_.Answer(vexo::IDYES);
    ASSERT_TRUE(ConvertDatabaseFile(path(), DBEngineSqlite, LookupLangText));
    // Rows added to the old table instead of replacing it would show up here as more rows than
    // mdb-export printed.
    ExpectSameRows(Target(), path(), kTable);
    EXPECT_EQ(ReadBytes(path()), original_);
}

}  // namespace
}  // namespace zem

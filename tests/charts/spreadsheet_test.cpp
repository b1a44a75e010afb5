/*
 * Exercises CSpreadSheet in its two modes, a BIFF workbook holding one named sheet and a separated
 * text file, by running it on files in temporary folders. Text results are compared byte for byte,
 * while saved workbooks go through XlrdDump, so the file is judged by a reader other than the
 * class under test. Most cases open a transaction, add the header row, then column types and data
 * rows, and commit, because outside a transaction a change goes to disk at once. Failure cases
 * check the returned bool and the exact LastError text, and often that rows in memory or bytes on
 * disk are unchanged. The data source list behind the driver lookup is replaced through a
 * process-wide factory, which has to be put back afterwards.
 */
#include "zem/charts/spreadsheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlrd_dump.h"
#include "zem/charts/data_source_list.h"
#include "zem/charts/dsn_collection.h"

namespace zem {
namespace {

using List = CSpreadSheet::StringList;
using vexo::test::TempDir;
using vexo::test::XlrdDump;

std::string ReadBytes(const std::string& path) {
    // Binary mode keeps CR LF visible to the comparisons. A file that cannot be opened reads as an
    // empty string, so comparing with "" does not prove that the file exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before a test opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    // Counts regular files directly in the folder, without descending. Tests use the total to show
    // that no backup or temporary file was left behind.
    for (auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

TEST(SpreadSheet, ModeFollowsTheLastFourCharactersOfTheName) {
    TempDir dir;
    const struct {
        const char* name;
        bool workbook;
    } cases[] = {{"S.XLS", true},  {"s.Xls", true}, {"S.xls", true},     {"S.xlsx", false},
                 {"S.csv", false}, {"xls", false},  {"S.xls.txt", false}};
    // The match ignores case and needs the dot: "S.xlsx" ends in "xlsx" and "xls" has only three
    // characters, so both are text files.
    for (const auto& c : cases) {
        CSpreadSheet s(dir.File(c.name), "Sheet", false);
        EXPECT_EQ(s.IsWorkbook(), c.workbook) << c.name;
        // The second constructor argument changes meaning with the mode. A workbook takes it as
        // the sheet name and uses the fixed separator ",;.?" for its rows in memory; a text file
        // takes it as the separator and has no sheet name.
        EXPECT_EQ(s.Separator(), c.workbook ? ",;.?" : "Sheet") << c.name;
        EXPECT_EQ(s.SheetName(), c.workbook ? "Sheet" : "") << c.name;
    }
    EXPECT_EQ(FilesIn(dir.path()), 0u);  // neither mode creates a file on construction
}

TEST(SpreadSheet, ReadRowSplitsQuotedPlainAndSingleFields) {
    TempDir dir;
    const std::string path = dir.File("rows.csv");
    // CR LF and LF line ends; a CR inside a line stays; "é" is one character.
    WriteBytes(path,
               "\"a\";\"b\"\r\n"
               "a;b\n"
               "\"a\";b\r\n"
               "\"a\"\r\n"
               "a\n"
               "\n"
               "x\";\"b\"\n"
               "\xC3\xA9\";\"b\xC3\xA4\n"
               "\"\"\n"
               "c\rd;e\r\n");
    CSpreadSheet s(path, ";", false);
    // Ten line ends make ten rows: the final CR LF does not start an eleventh, and the bare LF in
    // the sixth place counts as a row of its own.
    ASSERT_EQ(s.TotalRows(), 10);
    EXPECT_EQ(s.TotalColumns(), 2);
    EXPECT_TRUE(s.HasContent());
    EXPECT_EQ(s.HeaderNames(), (List{"a", "b"}));
    EXPECT_EQ(s.CurrentRow(), 11);  // the load read every row
    EXPECT_EQ(s.LastError(), "");
    // A line containing quote, separator, quote is split there, and its first and last characters
    // are dropped whatever they are: x";"b" gives "" and b, and the accented letters of row 8
    // vanish as whole characters. Row 3 has no such sequence, so it is split at the plain
    // separator and keeps its quotes. An empty line gives one empty field, not an empty list.
    const List expected[] = {{"a", "b"}, {"a", "b"}, {"\"a\"", "b"}, {"a"}, {"a"},
                             {""},       {"", "b"},  {"", "b"},      {""},  {"c\rd", "e"}};
    List fields;
    for (int r = 1; r <= 10; ++r) {
        ASSERT_TRUE(s.ReadRow(fields, r)) << r;
        EXPECT_EQ(fields, expected[r - 1]) << "row " << r;
    }
    // Row 0 reads on from the current row.
    ASSERT_TRUE(s.ReadRow(fields, 9));
    // Reading row 9 left the current row at 10, so this call returns row 10 and moves on to 11,
    // one past the end.
    ASSERT_TRUE(s.ReadRow(fields, 0));
    EXPECT_EQ(fields, expected[9]);
    EXPECT_EQ(s.CurrentRow(), 11);
}

TEST(SpreadSheet, ReadRowPastTheEnd) {
    TempDir dir;
    // A file that cannot be opened leaves its text; rows are then added in memory.
    CSpreadSheet s(dir.File("missing/rows.csv"), ";", false);
    EXPECT_EQ(s.LastError(), "Error in opening file\n");
    EXPECT_EQ(s.TotalRows(), 0);
    EXPECT_FALSE(s.HasContent());
    // The folder does not exist, so the rows have to stay in a transaction; outside one, AddRow
    // would try to write the file at once.
    s.BeginTransaction();
    ASSERT_TRUE(s.AddRow({"h1", "h2"}, 1, false));
    ASSERT_TRUE(s.AddRow({"v1", "v2"}, 0, false));
    List fields;
    ASSERT_TRUE(s.ReadRow(fields, 2));
    EXPECT_EQ(fields, (List{"v1", "v2"}));
    // Reading row 2 of 2 moved the current row to 3. Running off the end with row 0 is the normal
    // way for a loop to finish, so it returns false without changing the message or the list; an
    // explicit row beyond the total does set a message.
    EXPECT_FALSE(s.ReadRow(fields, 0));
    EXPECT_EQ(s.LastError(), "Error in opening file\n");  // untouched
    EXPECT_EQ(fields, (List{"v1", "v2"}));
    EXPECT_FALSE(s.ReadRow(fields, s.TotalRows() + 1));
    EXPECT_EQ(s.LastError(), "Desired row is greater than total number of rows in spreadsheet\n");
}

TEST(SpreadSheet, WindowsTextIsReadAsUtf8) {
    TempDir dir;
    const std::string path = dir.File("old.csv");
    WriteBytes(path,
               "\"Gr\xF6\xDF"
               "e\";\"\x80\"\r\n");
    CSpreadSheet s(path, ";", false);
    // The bytes F6, DF and 80 are not valid UTF-8 here and are taken as Windows-1252, giving o
    // umlaut, sharp s and the euro sign. The literals break before the "e" because a hex escape
    // would otherwise swallow it as another digit.
    EXPECT_EQ(s.HeaderNames(), (List{"Gr\xC3\xB6\xC3\x9F"
                                     "e",
                                     "\xE2\x82\xAC"}));
}

// A text sheet of a header and two rows, kept in a transaction.
void ThreeTextRows(CSpreadSheet& s) {
    // The ASSERT macros return only from this helper, not from the calling test, so a failure here
    // is recorded while the caller goes on. The transaction is left open for the caller.
    s.BeginTransaction();
    ASSERT_TRUE(s.AddHeaderRow({"A", "B"}, false));
    ASSERT_TRUE(s.AddRow({"1", "2"}, 0, false));
    ASSERT_TRUE(s.AddRow({"3", "4"}, 0, false));
    ASSERT_EQ(s.TotalRows(), 3);
}

TEST(SpreadSheet, AddRowAppendsInsertsReplacesAndFillsBlankRows) {
    TempDir dir;
    {
        CSpreadSheet s(dir.File("append.csv"), ";", false);
        ThreeTextRows(s);
        List fields;
        ASSERT_TRUE(s.ReadRow(fields, 2));
        ASSERT_EQ(s.CurrentRow(), 3);
        ASSERT_TRUE(s.AddRow({"5", "6"}, 0, false));
        // Reading row 2 put the current row at 3, and appending with row 0 leaves it there, so a
        // read loop can continue after an append.
        EXPECT_EQ(s.CurrentRow(), 3);
        EXPECT_EQ(s.Rows(), (List{"\"A\";\"B\"", "\"1\";\"2\"", "\"3\";\"4\"", "\"5\";\"6\""}));
    }
    {
        CSpreadSheet s(dir.File("gap.csv"), ";", false);
        ThreeTextRows(s);
        // Row 5 of a three-row sheet lies beyond the next free row, so row 4 is filled with blank
        // cells, one for each of the two columns, and the current row moves to 5.
        ASSERT_TRUE(s.AddRow({"9", "9"}, 5, false));
        EXPECT_EQ(s.TotalRows(), 5);
        EXPECT_EQ(s.CurrentRow(), 5);
        EXPECT_EQ(s.Rows(), (List{"\"A\";\"B\"", "\"1\";\"2\"", "\"3\";\"4\"", "\"\";\"\"", "\"9\";\"9\""}));
    }
    {
        CSpreadSheet s(dir.File("insert.csv"), ";", false);
        ThreeTextRows(s);
        // With the last argument false, an existing row number inserts and pushes later rows down,
        // so three rows become four. With true, as in the next call, the row is overwritten and
        // the count stays at four; in text mode the new row may be narrower.
        ASSERT_TRUE(s.AddRow({"x", "y"}, 2, false));
        EXPECT_EQ(s.TotalRows(), 4);
        EXPECT_EQ(s.Rows(), (List{"\"A\";\"B\"", "\"x\";\"y\"", "\"1\";\"2\"", "\"3\";\"4\""}));
        ASSERT_TRUE(s.AddRow({"z"}, 2, true));
        EXPECT_EQ(s.TotalRows(), 4);
        EXPECT_EQ(s.Rows()[1], "\"z\"");
        // A wider row widens the text sheet.
        ASSERT_TRUE(s.AddRow({"1", "2", "3"}, 0, false));
        EXPECT_EQ(s.TotalColumns(), 3);
    }
    {
        // Workbook blank cells are a blank between quotes.
        CSpreadSheet s(dir.File("gap.xls"), "S", false);
        s.BeginTransaction();
        ASSERT_TRUE(s.AddHeaderRow({"A", "B"}, false));
        ASSERT_TRUE(s.AddRow({"1", "2"}, 0, false));
        ASSERT_TRUE(s.AddRow({"3", "4"}, 0, false));
        ASSERT_TRUE(s.AddRow({"9", "9"}, 5, false));
        EXPECT_EQ(s.Rows()[3], "\" \",;.?\" \"");
        EXPECT_EQ(s.Rows()[4], "\"9\",;.?\"9\"");
        EXPECT_FALSE(Exists(dir.File("gap.xls")));  // nothing written inside the transaction
    }
}

TEST(SpreadSheet, ValuesAreStoredAsGivenAndTheCallersListIsKept) {
    TempDir dir;
    const std::string path = dir.File("quote.csv");
    CSpreadSheet s(path, ";", false);
    List values{"it's", "'", "''x'"};
    ASSERT_TRUE(s.AddRow(values, 0, false));  // outside a transaction: written at once
    EXPECT_EQ(values, (List{"it's", "'", "''x'"}));
    EXPECT_EQ(s.Rows()[0], "\"it's\";\"'\";\"''x'\"");
    EXPECT_EQ(ReadBytes(path), "\"it's\";\"'\";\"''x'\"\r\n");
    // Replacing the row with the same values has to give the same bytes. A second row would show
    // that it was appended, and extra apostrophes that the stored values were escaped again on the
    // way.
    ASSERT_TRUE(s.AddRow(values, 1, true));
    EXPECT_EQ(ReadBytes(path), "\"it's\";\"'\";\"''x'\"\r\n");
}

TEST(SpreadSheet, HeaderRows) {
    TempDir dir;
    {
        CSpreadSheet s(dir.File("h.xls"), "S", false);
        s.BeginTransaction();
        // A data row before any header row.
        EXPECT_FALSE(s.AddRow({"1"}, 0, false));
        EXPECT_EQ(s.LastError(), "No header row. Add header row first\n");
        // In a workbook the header names become column names, so a repeated one is refused. The
        // check comes before any change: both totals are still 0 afterwards.
        EXPECT_FALSE(s.AddHeaderRow({"A", "B", "A"}, false));
        EXPECT_EQ(s.LastError(), "Duplicate header row field:A\n");
        EXPECT_EQ(s.TotalColumns(), 0);
        EXPECT_EQ(s.TotalRows(), 0);

        ASSERT_TRUE(s.AddHeaderRow({"X", "Y"}, false));
        // Replacing row 1 of a workbook through AddRow counts as replacing the header and meets
        // the same duplicate check. The old header, its row text and the column count all survive
        // the refusal.
        EXPECT_FALSE(s.AddRow({"A", "B", "A"}, 1, true));
        EXPECT_EQ(s.LastError(), "Duplicate header row field:A\n");
        EXPECT_EQ(s.HeaderNames(), (List{"X", "Y"}));
        EXPECT_EQ(s.Rows(), (List{"\"X\",;.?\"Y\""}));
        EXPECT_EQ(s.TotalColumns(), 2);

        // A new workbook header may not shrink: one name against the two present is refused. Data
        // rows have the opposite limit, so three values for two columns fail below.
        EXPECT_FALSE(s.AddRow({"Z"}, 1, true));
        EXPECT_EQ(s.LastError(),
                  "Number of columns in new header row cannot be less than the number of columns in previous "
                  "header row");
        EXPECT_FALSE(s.AddRow({"1", "2", "3"}, 0, false));
        EXPECT_EQ(s.LastError(),
                  "Number of columns to be added cannot be greater than the number of fields\n");
    }
    {
        // Extending the header of a loaded text file.
        const std::string path = dir.File("h.csv");
        WriteBytes(path, "\"a\";\"b\"\r\n\"1\";\"2\"\r\n");
        CSpreadSheet s(path, ";", false);
        ASSERT_TRUE(s.HasContent());
        s.BeginTransaction();
        // On a sheet that already has content, false appends the names to the existing header
        // instead of inserting a row: two and two make four columns, while the sheet keeps its two
        // rows.
        ASSERT_TRUE(s.AddHeaderRow({"c", "a"}, false));  // text mode takes repeated names
        EXPECT_EQ(s.HeaderNames(), (List{"a", "b", "c", "a"}));
        EXPECT_EQ(s.TotalColumns(), 4);
        EXPECT_EQ(s.TotalRows(), 2);
        ASSERT_TRUE(s.AddHeaderRow({"n"}, true));
        EXPECT_EQ(s.Rows()[0], "\"n\"");
        // Replacing the header with a single name does not narrow a text sheet; the count stays at
        // the widest row seen so far.
        EXPECT_EQ(s.TotalColumns(), 4);
    }
    {
        // Extending the header of a committed worksheet.
        CSpreadSheet s(dir.File("ext.xls"), "S", false);
        s.BeginTransaction();
        ASSERT_TRUE(s.AddHeaderRow({"a", "b"}, false));
        ASSERT_TRUE(s.SetColumnTypes({"NUMBER", "TEXT"}));
        ASSERT_TRUE(s.Commit()) << s.LastError();
        ASSERT_TRUE(s.HasContent());
        // Two different refusals: "b" clashes with a name already in the sheet and is reported by
        // name, while "c" twice clashes within the new names and gives the general message.
        // Neither may leave a "c" behind, or the valid call after them would itself be a
        // duplicate.
        EXPECT_FALSE(s.AddHeaderRow({"c", "b"}, false));
        EXPECT_EQ(s.LastError(), "Duplicate header row field:b\n");
        EXPECT_FALSE(s.AddHeaderRow({"c", "c"}, false));
        EXPECT_EQ(s.LastError(), "Problems with adding headers\n");
        ASSERT_TRUE(s.AddHeaderRow({"c"}, false));
        EXPECT_EQ(s.HeaderNames(), (List{"a", "b", "c"}));
        ASSERT_TRUE(s.SetColumnTypes({"TEXT"}));  // appended: the sheet has content
        EXPECT_EQ(s.ColumnTypes(), (List{"NUMBER", "TEXT", "TEXT"}));
        ASSERT_TRUE(s.Commit()) << s.LastError();
        // A sheet line gives the name, rows and columns; a cell line gives row, column, cell type
        // and value, with type 1 for text and 2 for a number. The second commit replaced the
        // one-row sheet with a wider one.
        EXPECT_EQ(XlrdDump(dir.File("ext.xls")),
                  "biff 80\n"
                  "sheet 'S' 1 3\n"
                  "cell 0 0 1 'a'\n"
                  "cell 0 1 1 'b'\n"
                  "cell 0 2 1 'c'\n");
    }
}

// A data source list with two user sources.
class TwoSources : public IDataSourceList {
public:
    DataSourceEntry GetFirstDataSource(int kind) override {
        // Records the requested kind for the test to check, rewinds, and hands over to
        // GetNextDataSource, so first and next share one path and one end condition.
        kind_ = kind;
        next_ = 0;
        return GetNextDataSource();
    }
    DataSourceEntry GetNextDataSource() override {
        // The Excel entry comes second on purpose: a lookup that stopped at the first source would
        // not find "Excel Driver 9".
        static const DataSourceEntry entries[] = {
            {"dBASE Files", "Microsoft dBase Driver (*.dbf)", kSqlSuccess},
            {"Excel Files", "Excel Driver 9", kSqlSuccess}};
        // Past the last entry the status turns to kSqlNoData both in the returned entry and in
        // Status(), which tells the caller to stop.
        if (next_ >= 2) {
            status_ = kSqlNoData;
            return {"", "", kSqlNoData};
        }
        status_ = kSqlSuccess;
        return entries[next_++];
    }
    int16_t Status() const override { return status_; }
    const std::string& Message() const override { return message_; }
    // Static because the factory hands the object over to the code under test, and the test keeps
    // no pointer through which to read the kind.
    static inline int kind_ = 0;

private:
    int next_ = 0;
    int16_t status_ = kSqlSuccess;
    std::string message_;
};

TEST(SpreadSheet, DriverLookUpWalksTheUserDataSources) {
    TempDir dir;
    const std::string path = dir.File("d.xls");
    {
        CDSNCollection empty;  // the program's list
        EXPECT_EQ(empty.GetFirstDataSource(kUserDataSources).status, kSqlNoData);
        EXPECT_EQ(empty.Message(), "No more DSNs to enumerate");
        EXPECT_EQ(empty.GetFirstDataSource(7).status, kSqlError);
        EXPECT_EQ(empty.Message(), "Unknown DSN type");

        CSpreadSheet s(path, "S", false);
        // With no data sources to search, the lookup falls back to this driver name.
        EXPECT_EQ(s.DriverName(), "Microsoft Excel Driver (*.xls)");
        EXPECT_EQ(s.ConnectString(),
                  "DRIVER={Microsoft Excel Driver (*.xls)};DSN='';FIRSTROWHASNAMES=1;"
                  "READONLY=FALSE;CREATE_DB=\"" +
                      path + "\";DBQ=" + path);
        EXPECT_EQ(s.LastError(), "Table 'S' does not exist.");
    }
    auto old = SetDataSourceListFactory([] { return std::make_unique<TwoSources>(); });
    CSpreadSheet s(path, "S", false);
    // Put back right after construction so that later tests get the program's own list. The checks
    // below still see the replaced driver, which shows that the lookup runs in the constructor.
    SetDataSourceListFactory(old);
    EXPECT_EQ(TwoSources::kind_, kUserDataSources);
    EXPECT_EQ(s.DriverName(), "Excel Driver 9");
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(s.ConnectString().rfind("DRIVER={Excel Driver 9};", 0), 0u);
}

const List kExportHeader{"Index:", "Date", "Reference Force", "Shut Height", "Monitor", "Temperature"};
const List kExportTypes{"NUMBER", "TEXT", "NUMBER", "NUMBER", "NUMBER", "NUMBER"};

// The export's calling order: a new workbook in one transaction, then the
// text file beside it.
TEST(SpreadSheet, SessionExportWritesTheWorkbookAndTheTextFileBesideIt) {
    TempDir dir;
    const std::string path = dir.File("S.xls");
    List rows[] = {{"1", "19-12-2026 09:00:00", "2.015", "1.503", "0", "27.5"},
                   {"2", "it's", "2.1", "1.5", "1", "27.25"},
                   {"3", "19-12-2026 09:00:20", "1.98", "1.497", "0", "-3"}};
    std::string csv;
    {
        CSpreadSheet s(path, "Session_1", true);
        ASSERT_TRUE(s.IsWorkbook());
        s.BeginTransaction();
        // The export drops any old sheet first, whatever the file holds. On a new workbook that
        // fails with a message, yet the transaction stays usable and the following steps succeed.
        EXPECT_FALSE(s.DeleteSheet());  // a new workbook has no sheet to drop
        EXPECT_EQ(s.LastError(), "Error deleting sheet\n");
        EXPECT_TRUE(s.AddHeaderRow(kExportHeader, false));
        EXPECT_TRUE(s.SetColumnTypes(kExportTypes));
        for (List& row : rows) EXPECT_TRUE(s.AddRow(row, 0, false));
        EXPECT_EQ(rows[1][1], "it's");
        EXPECT_FALSE(Exists(path));
        ASSERT_TRUE(s.Commit()) << s.LastError();
        EXPECT_FALSE(s.InTransaction());
        std::string name = "unset";
        // From a workbook, Convert takes the separator of the text file to write and returns the
        // path through its second argument, replacing "unset".
        ASSERT_TRUE(s.Convert(";", name)) << s.LastError();
        EXPECT_EQ(name, dir.File("S.csv"));
    }
    // The declared column types decide the cell type: the string "2.015" is stored as a number,
    // while dates in the TEXT column stay text. The header cells are text in every column.
    EXPECT_EQ(XlrdDump(path),
              "biff 80\n"
              "sheet 'Session_1' 4 6\n"
              "cell 0 0 1 'Index:'\n"
              "cell 0 1 1 'Date'\n"
              "cell 0 2 1 'Reference Force'\n"
              "cell 0 3 1 'Shut Height'\n"
              "cell 0 4 1 'Monitor'\n"
              "cell 0 5 1 'Temperature'\n"
              "cell 1 0 2 1.0\n"
              "cell 1 1 1 '19-12-2026 09:00:00'\n"
              "cell 1 2 2 2.015\n"
              "cell 1 3 2 1.503\n"
              "cell 1 4 2 0.0\n"
              "cell 1 5 2 27.5\n"
              "cell 2 0 2 2.0\n"
              "cell 2 1 1 \"it's\"\n"
              "cell 2 2 2 2.1\n"
              "cell 2 3 2 1.5\n"
              "cell 2 4 2 1.0\n"
              "cell 2 5 2 27.25\n"
              "cell 3 0 2 3.0\n"
              "cell 3 1 1 '19-12-2026 09:00:20'\n"
              "cell 3 2 2 1.98\n"
              "cell 3 3 2 1.497\n"
              "cell 3 4 2 0.0\n"
              "cell 3 5 2 -3.0\n");
    // The text file carries the strings as they were added, not values read back from numeric
    // cells: "0" and "-3" here stand against 0.0 and -3.0 in the workbook.
    EXPECT_EQ(ReadBytes(dir.File("S.csv")),
              "\"Index:\";\"Date\";\"Reference Force\";\"Shut Height\";\"Monitor\";\"Temperature\"\r\n"
              "\"1\";\"19-12-2026 09:00:00\";\"2.015\";\"1.503\";\"0\";\"27.5\"\r\n"
              "\"2\";\"it's\";\"2.1\";\"1.5\";\"1\";\"27.25\"\r\n"
              "\"3\";\"19-12-2026 09:00:20\";\"1.98\";\"1.497\";\"0\";\"-3\"\r\n");
    EXPECT_EQ(FilesIn(dir.path()), 2u);  // no backup, no temporary file

    // Reopened: nothing is loaded, so a commit without dropping the old
    // worksheet is refused and leaves the file; after DeleteSheet it replaces it.
    const std::string before = ReadBytes(path);
    CSpreadSheet again(path, "Session_1", true);
    EXPECT_EQ(again.LastError(), "");
    EXPECT_EQ(again.TotalRows(), 0);
    EXPECT_FALSE(again.HasContent());
    again.BeginTransaction();
    ASSERT_TRUE(again.AddHeaderRow({"Index:"}, false));
    ASSERT_TRUE(again.SetColumnTypes({"NUMBER"}));
    EXPECT_FALSE(again.Commit());
    EXPECT_EQ(again.LastError(), "Table 'Session_1' already exists.");
    // The refused commit keeps the transaction open, so the caller can drop the old sheet and try
    // again without starting over.
    EXPECT_TRUE(again.InTransaction());
    EXPECT_EQ(ReadBytes(path), before);
    ASSERT_TRUE(again.DeleteSheet()) << again.LastError();
    EXPECT_EQ(again.TotalRows(), 0);
    // DeleteSheet also clears the rows held in memory, so the header and the column types have to
    // be given again before the commit.
    ASSERT_TRUE(again.AddHeaderRow({"Index:"}, false));
    ASSERT_TRUE(again.SetColumnTypes({"NUMBER"}));
    ASSERT_TRUE(again.Commit()) << again.LastError();
    // Outside a transaction each row rewrites the worksheet (dropped and created anew).
    ASSERT_TRUE(again.AddRow({"7"}, 0, false));
    ASSERT_TRUE(again.AddRow({"8"}, 0, false));
    EXPECT_EQ(XlrdDump(path),
              "biff 80\nsheet 'Session_1' 3 1\ncell 0 0 1 'Index:'\ncell 1 0 2 7.0\ncell 2 0 2 8.0\n");
}

TEST(SpreadSheet, WorkbookRowLimitFailsTheCommitAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.File("big.xls");
    CSpreadSheet s(path, "Session_1", false);
    s.BeginTransaction();
    ASSERT_TRUE(s.AddHeaderRow({"Index:", "Date"}, false));
    ASSERT_TRUE(s.SetColumnTypes({"NUMBER", "TEXT"}));
    // 65536 data rows and the header make 65537, one too many. AddRow still accepts each of them;
    // the limit is applied only at commit.
    for (int i = 1; i <= 65536; ++i) ASSERT_TRUE(s.AddRow({std::to_string(i), "d"}, 0, false));
    EXPECT_FALSE(s.Commit());
    EXPECT_EQ(s.LastError(), "Cannot expand the sheet 'Session_1': a sheet holds at most 65536 rows.");
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(s.HasContent());
    // One row fewer fits.
    CSpreadSheet fits(dir.File("fits.xls"), "Session_1", false);
    fits.BeginTransaction();
    ASSERT_TRUE(fits.AddHeaderRow({"Index:"}, false));
    ASSERT_TRUE(fits.SetColumnTypes({"NUMBER"}));
    for (int i = 1; i <= 65535; ++i) ASSERT_TRUE(fits.AddRow({std::to_string(i)}, 0, false));
    ASSERT_TRUE(fits.Commit()) << fits.LastError();
    // The second argument asks for a summary instead of every cell: one text cell for the header,
    // 65535 numbers, and the last row.
    EXPECT_EQ(XlrdDump(dir.File("fits.xls"), true),
              "biff 80\nsheet 'Session_1' 65536 1\ntypes [(1, 1), (2, 65535)]\nlast [65535.0]\n");
}

TEST(SpreadSheet, ConvertOntoATextFileWithContentIsRefused) {
    TempDir dir;
    const std::string csv = dir.File("S.csv");
    WriteBytes(csv, "\"old\"\r\n");
    CSpreadSheet s(dir.File("S.xls"), "Session_1", false);
    s.BeginTransaction();
    ASSERT_TRUE(s.AddHeaderRow({"new"}, false));
    std::string name;
    EXPECT_FALSE(s.Convert(";", name));
    // The target name is filled in even when the conversion is refused, so a caller can say which
    // file stood in the way.
    EXPECT_EQ(name, csv);
    EXPECT_EQ(ReadBytes(csv), "\"old\"\r\n");
}

TEST(SpreadSheet, TextFileConvertsIntoAWorkbookOfTextColumns) {
    TempDir dir;
    {
        const std::string path = dir.File("T.csv");
        WriteBytes(path, "\"n\";\"v\"\r\n\"1\";\"it's\"\r\n\"2\";\"3.5\"\r\n");
        CSpreadSheet s(path, ";", false);
        std::string name;
        ASSERT_TRUE(s.Convert("Sheet", name)) << s.LastError();
        EXPECT_EQ(name, dir.File("T.xls"));
        // A text file carries no column types, so every column becomes text: "2" and "3.5" are
        // type 1 cells here.
        EXPECT_EQ(XlrdDump(name),
                  "biff 80\nsheet 'Sheet' 3 2\n"
                  "cell 0 0 1 'n'\ncell 0 1 1 'v'\n"
                  "cell 1 0 1 '1'\ncell 1 1 1 \"it's\"\n"
                  "cell 2 0 1 '2'\ncell 2 1 1 '3.5'\n");
    }
    {
        // Repeated names: the columns are numbered and the old header becomes a row.
        const std::string path = dir.File("D.csv");
        WriteBytes(path, "\"x\";\"x\"\r\n\"1\";\"2\"\r\n");
        CSpreadSheet s(path, ";", false);
        std::string name;
        ASSERT_TRUE(s.Convert("Sheet", name)) << s.LastError();
        // Convert tries the old header first, and that attempt leaves its message behind although
        // the conversion goes on to succeed. The return value, not LastError, tells the outcome.
        EXPECT_EQ(s.LastError(), "Duplicate header row field:x\n");
        // Two input rows become three: row 0 holds the generated names 1 and 2, row 1 the old
        // header, and row 2 the data, which happens to hold the same texts as the names.
        EXPECT_EQ(XlrdDump(name),
                  "biff 80\nsheet 'Sheet' 3 2\n"
                  "cell 0 0 1 '1'\ncell 0 1 1 '2'\n"
                  "cell 1 0 1 'x'\ncell 1 1 1 'x'\n"
                  "cell 2 0 1 '1'\ncell 2 1 1 '2'\n");
        // Converting again meets the worksheet now present.
        EXPECT_FALSE(s.Convert("Sheet", name));
        EXPECT_EQ(s.LastError(), "Table 'Sheet' already exists.");
    }
}

// The field name is passed with its colon. std::stol skips the blanks after it and stops before
// the unit, so the result is the plain number of kilobytes, or -1 when no line matches.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// 16 MB of line feeds are 16 million rows: a few bytes each beside the file's text.
TEST(SpreadSheet, ALoadedTextFileCostsASmallMultipleOfItsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own memory hides the loader's";
#endif
    TempDir dir;
    const std::string path = dir.File("lf.csv");
    constexpr int kRows = 16 << 20;
    // One line feed fewer than kRows, then a last row without a line end, which must still be
    // counted.
    WriteBytes(path, std::string(kRows - 1, '\n') + "\"last\";\"row\"");
    const long before = StatusKb("VmRSS:");
    CSpreadSheet s(path, ";", false);
    // VmHWM is the peak resident size of the process, so buffers that the loader has already freed
    // are included. Of the 100 MB allowed, the text takes 16, which leaves about 5 bytes for each
    // row, far less than a string object would need.
    const long peakMb = (StatusKb("VmHWM:") - before) / 1024;
    EXPECT_LT(peakMb, 100);
    EXPECT_EQ(s.TotalRows(), kRows);
    List fields;
    ASSERT_TRUE(s.ReadRow(fields, kRows));
    EXPECT_EQ(fields, (List{"last", "row"}));
    ASSERT_TRUE(s.ReadRow(fields, kRows / 2));
    EXPECT_EQ(fields, (List{""}));
}

// The conversion is linear in the rows; a text beyond the workbook's rows is
// refused before any row is built, and nothing is written.
TEST(SpreadSheet, ConversionOfManyRowsIsQuickAndOneBeyondTheSheetIsRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        int rows;  // data rows below the header
        bool fits;
    } cases[] = {{"fits.csv", 65535, true}, {"million.csv", 1000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "\"n\";\"v\"\r\n";
        for (int i = 0; i < c.rows; ++i) text += "\"a\";\"1\"\r\n";
        WriteBytes(dir.File(c.name), text);
        CSpreadSheet s(dir.File(c.name), ";", false);
        ASSERT_EQ(s.TotalRows(), c.rows + 1);
        std::string name;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.Convert("Sheet", name), c.fits) << s.LastError();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(Exists(name), c.fits);
        if (!c.fits)
            EXPECT_EQ(s.LastError(), "Cannot expand the sheet 'Sheet': a sheet holds at most 65536 rows.");
    }
}

TEST(SpreadSheet, BackupCopiesALoadedFileWithContent) {
    TempDir dir;
    const std::string path = dir.File("b.csv");
    WriteBytes(path, "\"a\";\"b\"\n\"1\";\"2\"\n");
    {
        CSpreadSheet s(path, ";", true);
        EXPECT_TRUE(s.Backup());
        EXPECT_EQ(s.FileName(), path);
    }
    // The backup is written out from the loaded rows rather than copied byte for byte: the LF line
    // ends of the source become CR LF, while the source file itself keeps its own.
    EXPECT_EQ(ReadBytes(path + ".bak"), "\"a\";\"b\"\r\n\"1\";\"2\"\r\n");
    EXPECT_EQ(ReadBytes(path), "\"a\";\"b\"\n\"1\";\"2\"\n");

    WriteBytes(dir.File("empty.csv"), "");
    CSpreadSheet empty(dir.File("empty.csv"), ";", true);
    CSpreadSheet missing(dir.File("missing.csv"), ";", true);
    EXPECT_FALSE(Exists(dir.File("empty.csv.bak")));
    EXPECT_FALSE(Exists(dir.File("missing.csv.bak")));
    // The three files are b.csv, its backup and empty.csv; opening missing.csv did not create it.
    EXPECT_EQ(FilesIn(dir.path()), 3u);

    // Text-mode DeleteSheet empties the file.
    CSpreadSheet s(path, ";", false);
    ASSERT_TRUE(s.DeleteSheet());
    EXPECT_FALSE(s.HasContent());
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(SpreadSheet, TextCommitThatCannotCompleteKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("old.csv");
    std::string old;
    for (int i = 0; i < 50; ++i) old += "\"" + std::to_string(i) + "\";\"row\"\r\n";
    WriteBytes(path, old);

    // Root writes into read-only folders, so the file-size limit stops the write.
    EXPECT_TRUE(vexo::test::RunWithFileSizeLimit(old.size(), [&] {
        CSpreadSheet s(path, ";", false);
        s.BeginTransaction();
        // The new file differs from its first byte on.
        bool ok = s.TotalRows() == 50 && s.AddRow({"changed", "row"}, 1, true);
        // 500 further rows make the new text much longer than the limit of old.size(), so the
        // write fails partway and not at its start.
        for (int i = 0; ok && i < 500; ++i) ok = s.AddRow({std::to_string(i), "more"}, 0, false);
        const bool committed = ok && s.Commit();
        // The failed commit has to leave the transaction open as well, so the pending rows are not
        // lost.
        return ok && !committed && s.LastError() == "Error writing file\n" && s.InTransaction();
    }));
    // Row 1 was changed, so writing over the file in place would show here even if cut short. The
    // file count below shows that no partial output was left beside it.
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FilesIn(dir.path()), 1u);

    CSpreadSheet s(dir.File("missing/new.csv"), ";", false);
    // Outside a transaction AddHeaderRow already tries to write, so the failure may come from
    // either call; only the combined result and the message matter.
    EXPECT_FALSE(s.AddHeaderRow({"a"}, false) && s.Commit());
    EXPECT_EQ(s.LastError(), "Error writing file\n");
}

// Random text files: loading and reading them row by row stays in bounds, and
// the column count is the largest field count of any row.
TEST(SpreadSheet, RandomTextFilesLoadAndReadRowByRow) {
    TempDir dir;
    // A fixed seed makes every run produce the same files, so the index printed with a failure is
    // enough to reproduce it.
    std::mt19937 rng(4901);
    // Quotes, separators and line ends are over-represented so that short files still reach the
    // splitting rules, and the zero byte checks that text is not cut at it. The mixed kind draws
    // from the first nine entries only.
    const char alphabet[] = {'"', ';', ';', '"', '\r', '\n', 'a', 'b', ',', '\'', ' ', '\0'};
    const std::string separators[] = {";", ",;.?", "\"", ";;"};
    for (int i = 0; i < 2000; ++i) {
        const std::string path = dir.File("f" + std::to_string(i % 7) + ".csv");
        std::string bytes;
        const int kind = static_cast<int>(rng() % 4);
        // Every 97th file is over 200000 bytes long; the others stay below 600, which keeps 2000
        // rounds quick.
        const size_t length = i % 97 == 0 ? 200000 + rng() % 10000 : rng() % 600;
        for (size_t k = 0; k < length; ++k) {
            if (kind == 0)
                bytes += static_cast<char>(rng() & 0xFF);
            else if (kind == 1 || i % 97 == 0)
                bytes += alphabet[rng() % sizeof alphabet];
            else
                bytes += rng() % 8 == 0 ? static_cast<char>(0x80 + rng() % 0x80) : alphabet[rng() % 9];
        }
        WriteBytes(path, bytes);
        const std::string& separator = separators[rng() % 4];
        CSpreadSheet s(path, separator, false);
        ASSERT_EQ(s.LastError(), "") << i;
        List fields;
        int widest = 0;
        int rows = 0;
        ASSERT_TRUE(s.TotalRows() == 0 || s.ReadRow(fields, 1));
        // Row 1 was read explicitly to set the position; row 0 then advances until it fails past
        // the last row. An empty file never enters the loop, so rows and widest both stay 0.
        for (bool ok = s.TotalRows() > 0; ok; ok = s.ReadRow(fields, 0)) {
            widest = std::max(widest, static_cast<int>(fields.size()));
            ++rows;
            ASSERT_FALSE(fields.empty());
        }
        EXPECT_EQ(rows, s.TotalRows()) << i;
        EXPECT_EQ(s.TotalColumns(), widest) << i;
        // Each row has at least one field, so widest is 0 only for a file without rows, and that
        // is the one case without content.
        EXPECT_EQ(s.HasContent(), widest != 0) << i;
    }
}

}  // namespace
}  // namespace zem

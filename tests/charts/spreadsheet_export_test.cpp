// The session export: data source walk over a scripted catalog, rows from
// hand-made series, the file naming, and the command end to end over a
// real project database with the real writer, read back by python3-xlrd
// and Python's csv module.
#include "zem/charts/spreadsheet_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui_dispatcher.h"
#include "platform/variant.h"
#include "platform/xls_workbook.h"
#include "tests/charts/curve_scene.h"
#include "tests/charts/report_fixture.h"
#include "tests/support/recording_document_opener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlrd_dump.h"
#include "zem/charts/data_source_list.h"
#include "zem/charts/dsn_collection.h"
#include "zem/charts/spreadsheet.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/caption_table.h"
#include "zem/stats/statistic_series.h"

namespace zem {
namespace {

using Cells = std::vector<std::string>;
using vexo::test::TempDir;
using vexo::test::XlrdDump;

// ---- data sources ----

// A driver manager that answers the fetches from a script.
class ScriptedCatalog : public IDataSourceCatalog {
public:
    // One scripted fetch: the status returned and the two strings given out with it.
    struct Answer {
        int16_t status;
        std::string name, description;
    };
    // Belongs to the test rather than to the catalog, because the collection owns the catalog and
    // destroys it. What happened can therefore still be read afterwards.
    struct Log {
        std::vector<int> directions;
        bool freed = false;
    };
    ScriptedCatalog(std::vector<Answer> answers, Log* log) : answers_(std::move(answers)), log_(log) {}

    int16_t AllocEnvironment() override { return alloc; }
    int16_t SetOdbc3() override { return version; }
    int16_t DataSources(int direction, std::string* name, std::string* description) override {
        // Noted before the script is consulted, so a fetch beyond its end is seen as well.
        log_->directions.push_back(direction);
        // An exhausted script reports the end and leaves both strings as they were.
        if (next_ >= answers_.size()) return kSqlNoData;
        // The strings are filled in whatever the status is. When a failed fetch yields an empty
        // name, the collection itself has dropped it.
        const Answer& a = answers_[next_++];
        *name = a.name;
        *description = a.description;
        return a.status;
    }
    void Diagnostic(std::string* state, std::string* text) override {
        *state = "HY103";
        *text = "bad direction";
    }
    int16_t FreeEnvironment() override {
        log_->freed = true;
        return kSqlSuccess;
    }

    // Results of the two set-up calls, public so that a test can make either fail before handing
    // the catalog over.
    int16_t alloc = kSqlSuccess;
    int16_t version = kSqlSuccess;

private:
    std::vector<Answer> answers_;
    size_t next_ = 0;
    Log* log_;
};

const ScriptedCatalog::Answer kExcelSource{kSqlSuccess, "EXCEL Sheets", "Test Spreadsheet Driver"};

// Checks the same walk twice: called directly, and as the spreadsheet writer uses it to find its
// driver.
TEST(DSNCollection, WalksTheUserSourcesToTheEndAndTheWriterTakesTheExcelDriver) {
    ScriptedCatalog::Log log;
    {
        // The inner block ends the collection's life, so that the release of the environment can
        // be checked after it.
        CDSNCollection dsn(std::make_unique<ScriptedCatalog>(std::vector{kExcelSource}, &log));
        EXPECT_EQ(dsn.Status(), kSqlSuccess);
        std::string description;
        EXPECT_EQ(dsn.GetFirst(&description, kUserDataSources), "EXCEL Sheets");
        EXPECT_EQ(description, "Test Spreadsheet Driver");
        EXPECT_EQ(dsn.Status(), kSqlSuccess);
        // A marker text: a fetch that finds nothing returns an empty name but must not touch the
        // caller's description.
        description = "kept";
        EXPECT_EQ(dsn.GetNext(&description), "");
        EXPECT_EQ(description, "kept");
        EXPECT_EQ(dsn.Status(), kSqlNoData);
        EXPECT_EQ(dsn.Message(), "No more DSNs to enumerate");
    }
    EXPECT_EQ(log.directions, (std::vector<int>{kSqlFetchFirstUser, kSqlFetchNext}));
    EXPECT_TRUE(log.freed);

    // The writer's look-up, behind a dBASE source.
    ScriptedCatalog::Log lookUp;
    // The replaced factory is returned and has to be put back, since the new one refers to a local
    // log and would otherwise outlive it.
    auto old = SetDataSourceListFactory([&lookUp] {
        return std::make_unique<CDSNCollection>(std::make_unique<ScriptedCatalog>(
            std::vector<ScriptedCatalog::Answer>{{kSqlSuccess, "dBASE Files", "dBase Driver"}, kExcelSource},
            &lookUp));
    });
    TempDir dir;
    CSpreadSheet sheet(dir.File("d.xls"), "S", false);
    // Can be restored right after the constructor, because the writer looks up its driver there.
    SetDataSourceListFactory(old);
    EXPECT_EQ(sheet.DriverName(), "Test Spreadsheet Driver");
    // The dBASE source is passed over and the second fetch matches. There is no third fetch, so
    // the look-up stops at the first fitting driver.
    EXPECT_EQ(lookUp.directions, (std::vector<int>{kSqlFetchFirstUser, kSqlFetchNext}));
}

// Two tables: which fetch direction each kind of source starts with, and how each driver status is
// reported.
TEST(DSNCollection, KindsStatusesAndMessages) {
    struct KindCase {
        int kind;
        int direction;  // 0: none fetched
    };
    // Kinds 1 to 3 are valid. 0 and 4 lie just outside and must be refused before the driver is
    // asked.
    for (const KindCase& c : {KindCase{1, kSqlFetchFirstSystem}, KindCase{2, kSqlFetchFirstUser},
                              KindCase{3, kSqlFetchFirst}, KindCase{4, 0}, KindCase{0, 0}}) {
        SCOPED_TRACE(c.kind);
        ScriptedCatalog::Log log;
        CDSNCollection dsn(std::make_unique<ScriptedCatalog>(std::vector{kExcelSource}, &log));
        std::string description;
        const std::string name = dsn.GetFirst(&description, c.kind);
        if (c.direction) {
            EXPECT_EQ(name, "EXCEL Sheets");
            EXPECT_EQ(log.directions, std::vector<int>{c.direction});
        } else {
            EXPECT_EQ(name, "");
            EXPECT_EQ(description, "");
            EXPECT_EQ(dsn.Status(), kSqlError);
            EXPECT_EQ(dsn.Message(), "Unknown DSN type");
            // The error comes from the collection itself, as the catalog saw no fetch.
            EXPECT_TRUE(log.directions.empty());
        }
    }

    struct StatusCase {
        int16_t status;
        const char* message;  // null: a success, the name given
    };
    // Success with info still counts as a success. The error case puts the state and text of
    // Diagnostic into its message, and 7 stands for a status the collection does not know.
    for (const StatusCase& c :
         {StatusCase{kSqlSuccessWithInfo, nullptr}, StatusCase{kSqlNoData, "No more DSNs to enumerate"},
          StatusCase{kSqlError, "SQL_ERROR: HY103:bad direction"},
          StatusCase{kSqlInvalidHandle, "Invalid Handle"}, StatusCase{7, "Unknown ERROR"}}) {
        SCOPED_TRACE(c.status);
        ScriptedCatalog::Log log;
        CDSNCollection dsn(std::make_unique<ScriptedCatalog>(
            std::vector<ScriptedCatalog::Answer>{{c.status, "Excel Files", "Driver X"}}, &log));
        const DataSourceEntry entry = dsn.GetFirstDataSource(kAllDataSources);
        EXPECT_EQ(entry.status, c.status);
        EXPECT_EQ(dsn.Status(), c.status);
        // The script supplies "Excel Files" in each case, so the empty name shows that a failed
        // fetch gives nothing away.
        EXPECT_EQ(entry.name, c.message ? "" : "Excel Files");
        if (c.message) {
            EXPECT_EQ(dsn.Message(), c.message);
        }
    }
}

// Both set-up steps can fail, and the writer must then go on with a fixed driver name instead of
// giving up.
TEST(DSNCollection, AFailedEnvironmentEndsTheLookUpWithTheDefaultName) {
    struct Case {
        int16_t alloc, version;
        const char* message;
    };
    for (const Case& c : {Case{kSqlError, kSqlSuccess, "SQLAllocHandle failed"},
                          Case{kSqlSuccess, kSqlError, "SQLSetEnvAttr failed to set ODBC version"}}) {
        SCOPED_TRACE(c.message);
        ScriptedCatalog::Log log;
        // Captures the log and the loop's case by reference, so it must be replaced again before
        // the round ends.
        auto old = SetDataSourceListFactory([&] {
            auto catalog = std::make_unique<ScriptedCatalog>(std::vector{kExcelSource}, &log);
            // Must be set before the collection is made: its constructor already runs both steps,
            // as the status check directly after it shows.
            catalog->alloc = c.alloc;
            catalog->version = c.version;
            auto dsn = std::make_unique<CDSNCollection>(std::move(catalog));
            EXPECT_EQ(dsn->Status(), kSqlError);
            EXPECT_EQ(dsn->Message(), c.message);
            return dsn;
        });
        TempDir dir;
        CSpreadSheet sheet(dir.File("d.xls"), "S", false);
        SetDataSourceListFactory(old);
        EXPECT_EQ(sheet.DriverName(), "Microsoft Excel Driver (*.xls)");
        // After a failed set-up no source is fetched, although the script holds one that would
        // match.
        EXPECT_TRUE(log.directions.empty());
    }
    // The program's own list has no sources and ends at once.
    CDSNCollection own;
    EXPECT_EQ(own.Status(), kSqlSuccess);
    EXPECT_EQ(own.GetFirstDataSource(kUserDataSources).status, kSqlNoData);
    EXPECT_EQ(own.Message(), "No more DSNs to enumerate");
    EXPECT_EQ(MakeDataSourceList()->GetFirstDataSource(kUserDataSources).status, kSqlNoData);
}

// ---- rows ----

CStatisticSeries Series(std::initializer_list<StatisticSample> samples) {
    CStatisticSeries s;
    for (const StatisticSample& sample : samples) s.AddSample(sample);
    return s;
}

// Samples are pairs of curve number and value. Curve 2 lies in a gap and curve 4 behind the end of
// the series; both must still give complete rows.
TEST(SpreadsheetExportRows, CurvesWithoutEntriesGetZerosAndTheMonitorColumnUsesDevice1sFormat) {
    const CStatisticSeries force = Series({{1, 2000.0}, {3, 2010.0}});
    const CStatisticSeries height = Series({{1, 1.25}, {3, 1.26}});
    const CStatisticSeries temperature = Series({{1, 23.5}, {3, 23.7}});
    ExportRowFormat format;
    format.force = "%5.2f";
    format.height = "%5.3f";
    CExportRowBuilder rows({&force, &height, &temperature}, {}, format);
    // The formats pad to a width of five: 0 becomes " 0.00" with two decimals and "0.000" with
    // three, while "2000.00" is longer and stays whole. The monitor cell shows " 0.00" in device
    // 1's force format although there is no device 2.
    EXPECT_EQ(rows.Row(1, "d1"), (Cells{"1", "d1", "2000.00", "1.250", " 0.00", " 23.5"}));
    EXPECT_EQ(rows.Row(2, "d2"), (Cells{"2", "d2", " 0.00", "0.000", " 0.00", "  0.0"}));
    EXPECT_EQ(rows.Row(3, "d3"), (Cells{"3", "d3", "2010.00", "1.260", " 0.00", " 23.7"}));
    EXPECT_EQ(rows.Row(4, "d4"), (Cells{"4", "d4", " 0.00", "0.000", " 0.00", "  0.0"}));

    // Without device 1 the row keeps six cells, the temperature in the sixth.
    format.device1 = false;
    CExportRowBuilder without({&force, &height, &temperature}, {}, format);
    // The three cells that depend on device 1 are empty rather than left out, so the later column
    // does not shift.
    EXPECT_EQ(without.Row(1, "d1"), (Cells{"1", "d1", "", "", "", " 23.5"}));
}

// Gives the two devices gaps at different curves, so that a position shared between their series
// would put values into the wrong rows.
TEST(SpreadsheetExportRows, EachDeviceFindsItsCurvesWithItsOwnCursorAndTheUnitFactors) {
    // Device 2 misses curve 2, device 1 misses curve 3; a series whose curve
    // numbers run ahead is walked back.
    const CStatisticSeries force1 = Series({{1, 1.0}, {2, 2.0}, {4, 4.0}});
    const CStatisticSeries force2 = Series({{1, 10.0}, {3, 30.0}, {4, 40.0}});
    ExportRowFormat format;
    format.force = "%.1f";
    format.height = "%.4f";
    // Different factors show which one is applied where. Row 1 gives 1.0 * 2 = 2.0 for force 1,
    // 1.5 * 0.5 = 0.75 for the height and 10.0 * 3 = 30.0 for force 2.
    format.forceFactor1 = 2.0;
    format.forceFactor2 = 3.0;
    format.wayFactor = 0.5;
    const CStatisticSeries height = Series({{1, 1.5}, {2, 1.25}, {4, 1.0}});
    // A series may be null and then counts as having no entries, here the temperatures and two of
    // device 2's series.
    CExportRowBuilder rows({&force1, &height, nullptr}, {&force2, nullptr, nullptr}, format);
    const std::vector<Cells> expected = {{"1", "", "2.0", "0.7500", "30.0", "  0.0"},
                                         {"2", "", "4.0", "0.6250", "0.0", "  0.0"},
                                         {"3", "", "0.0", "0.0000", "90.0", "  0.0"},
                                         {"4", "", "8.0", "0.5000", "120.0", "  0.0"},
                                         {"5", "", "0.0", "0.0000", "0.0", "  0.0"}};
    // One builder answers the rows in rising order, so a position left wrong by a gap would show
    // in the next row. After the gap at curve 3, row 4 must find 4.0 * 2 = 8.0 again.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(rows.Row(i, ""), expected[size_t(i - 1)]) << i;
}

// ---- naming ----

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(SpreadsheetExportNaming, ANameIsTakenOnlyWhenNeitherFileExists) {
    TempDir dir;
    const std::string folder = dir.path() + "/";
    EXPECT_EQ(SpreadsheetExportBase(folder, "P"), folder + "P");
    Touch(folder + "P.xls");
    EXPECT_EQ(SpreadsheetExportBase(folder, "P"), folder + "P(1)");
    Touch(folder + "P(1).csv");
    EXPECT_EQ(SpreadsheetExportBase(folder, "P"), folder + "P(2)");
    Touch(folder + "Q.csv");
    EXPECT_EQ(SpreadsheetExportBase(folder, "Q"), folder + "Q(1)");
}

// ---- the command ----

std::vector<std::string> Lines(const std::string& text) {
    // Splits at newlines without making an empty line after the last one: "a\nb\n" gives two
    // lines, and a last line without a newline is kept.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Exports a session from a real database into a temporary folder. Scene prepares the session,
// Export runs the command with a recording view and opener, and the other helpers read what was
// shown and written.
class SpreadsheetExportTest : public test::CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        SetCaptionTable(&captions);
        // Kept with its trailing slash, because the expected paths and messages are made by
        // appending file names to it.
        folder_ = dir_.path() + "/";
    }
    void TearDown() override { CurveSceneTest::TearDown(); }

    // Project "P" with device 1 and a session of three curves; curve 2 does not count.
    void Scene(const std::string& description, int curves = 3) {
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        Put(project, "Name", vexo::Variant("P"));
        session_ = AddSession(project, curves);
        Put(session_, "Description", vexo::Variant(description));
        // The units stored with the session take part in the result: with 10 as the temperature
        // unit the stored 235 is exported as 23.5.
        Put(session_, "UnitForce", 1.0);
        Put(session_, "UnitTemp", 10.0);
        const double force[] = {2010000, 2100000, 1980000};
        const double temperature[] = {235, 240, 237};
        DBChildren* list = session_->GetChildListByName("CURVES");
        for (int i = 1; i <= curves; ++i) {
            CDataObject* curve = list->GetItem(i);
            ASSERT_NE(curve, nullptr);
            // The curve number becomes the last digit of the seconds, which gives a proper time
            // for up to nine curves.
            Put(curve, "CreateDate", vexo::Variant("19-12-2026 09:00:0" + std::to_string(i)));
            // The three values repeat for longer sessions: curve 4 would get the first one again.
            Put(curve, "MaxForce", force[(i - 1) % 3]);
            Put(curve, "Temperature", temperature[(i - 1) % 3]);
            Counts(curve, "bZEMCurve", i != 2);
        }
        CSessionContext& context = Open(project);
        context.SetFinishedSession(session_);
    }
    void Export(const std::string& folder, const vexo::UiRelay* relay = nullptr) {
        // Forgets the calls of an earlier export, so that Messages reports just this one. The
        // opener's list is not cleared and keeps growing.
        view_.Clear();
        ExportSessionToSpreadsheet(context_.get(), folder, view_, opener_, relay);
    }
    std::vector<std::string> Messages() const {
        // The view records its calls as text; those that do not begin with ShowMessage are left
        // out.
        std::vector<std::string> shown;
        for (const std::string& call : view_.calls)
            if (call.rfind("ShowMessage", 0) == 0) shown.push_back(call);
        return shown;
    }
    size_t FilesIn(const std::string& folder) const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    }

    TempDir dir_;
    std::string folder_;
    vexo::test::RecordingDocumentOpener opener_;
    CDataObject* session_ = nullptr;
};

// Reads both files back with Python and then exports again, to see the second pair of names.
TEST_F(SpreadsheetExportTest, WritesTheWorkbookAndTheTextFileSaysWhereAndOpensTheTextFile) {
    Scene("Shift A / die 4 / crimp 123 ok");
    // Makes sure that the description is longer than the sheet's name. The 30 characters are cut
    // to 25, and blanks and slashes become underscores.
    ASSERT_EQ(CDataObject::GetSafeDescriptionText(session_).size(), 30u);
    Export(dir_.path());  // without the trailing "/"

    ASSERT_EQ(Messages(),
              std::vector<std::string>{"ShowMessageText File: 'P.csv' saved in: '" + folder_ + "' "});
    EXPECT_EQ(opener_.opened, std::vector<std::string>{folder_ + "P.csv"});
    // Each cell line gives row, column, type and value, where xlrd's type 1 is text and 2 a
    // number. The size 4 x 6 is the heading and three curves. Curve 2 does not count: it keeps its
    // index and date but has zeros as values.
    EXPECT_EQ(XlrdDump(folder_ + "P.xls"),
              "biff 80\n"
              "sheet 'Shift_A___die_4___crimp_1' 4 6\n"
              "cell 0 0 1 'Index:'\n"
              "cell 0 1 1 'Date'\n"
              "cell 0 2 1 'Reference Force'\n"
              "cell 0 3 1 'Shut Height'\n"
              "cell 0 4 1 'Monitor'\n"
              "cell 0 5 1 'Temperature'\n"
              "cell 1 0 2 1.0\n"
              "cell 1 1 1 '19-12-2026 09:00:01'\n"
              "cell 1 2 2 2.01\n"
              "cell 1 3 2 0.0\n"
              "cell 1 4 2 0.0\n"
              "cell 1 5 2 23.5\n"
              "cell 2 0 2 2.0\n"
              "cell 2 1 1 '19-12-2026 09:00:02'\n"
              "cell 2 2 2 0.0\n"
              "cell 2 3 2 0.0\n"
              "cell 2 4 2 0.0\n"
              "cell 2 5 2 0.0\n"
              "cell 3 0 2 3.0\n"
              "cell 3 1 1 '19-12-2026 09:00:03'\n"
              "cell 3 2 2 1.98\n"
              "cell 3 3 2 0.0\n"
              "cell 3 4 2 0.0\n"
              "cell 3 5 2 23.7\n");
    // The text file holds the formatted cells, padding included, where the workbook holds numbers:
    // " 2.01" here is 2.01 there.
    const std::string csv = test::Shell(
        "python3 -c \"import csv,sys; [print('|'.join(r)) for r in csv.reader(open(sys.argv[1], newline=''), "
        "delimiter=';')]\" '" +
        folder_ + "P.csv'");
    EXPECT_EQ(Lines(csv),
              (std::vector<std::string>{"Index:|Date|Reference Force|Shut Height|Monitor|Temperature",
                                        "1|19-12-2026 09:00:01| 2.01|0.000| 0.00| 23.5",
                                        "2|19-12-2026 09:00:02| 0.00|0.000| 0.00|  0.0",
                                        "3|19-12-2026 09:00:03| 1.98|0.000| 0.00| 23.7"}));

    // Again: both names are taken, so "P(1)".
    Export(folder_);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"ShowMessageText File: 'P(1).csv' saved in: '" + folder_ + "' "});
    EXPECT_EQ(opener_.opened.back(), folder_ + "P(1).csv");
    // Two exports of two files each; nothing was overwritten.
    EXPECT_EQ(FilesIn(folder_), 4u);
}

// A session longer than a workbook holds: the user is told first, with both
// files; the workbook holds what fits, the text file every curve, and no
// curve row is made for it.
TEST_F(SpreadsheetExportTest, ASessionLongerThanAWorkbookPutsEveryCurveIntoTheTextFile) {
    constexpr int kCurves = 100'000;
    CDataObject* project = ProjectWith(kDeviceZem7101, 0);
    Put(project, "Name", vexo::Variant("P"));
    // Starts without curves. They are inserted straight into the table below, so that no curve
    // objects exist before the export.
    session_ = AddSession(project, 0);
    Put(session_, "Description", vexo::Variant("Long"));
    Put(session_, "UnitForce", 1.0);
    Put(session_, "UnitTemp", 10.0);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    // One transaction around all the inserts; otherwise SQLite would commit each of the 100,000
    // rows separately, which is very slow.
    sqlite3_exec(raw, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(raw,
                           "INSERT INTO CURVES (CreateDate, MaxForce, Temperature, bZEMCurve, SESSIONS) "
                           "VALUES ('19-12-2026 09:00:00', ?, 235, 1, ?)",
                           -1, &insert, nullptr),
        SQLITE_OK);
    for (int i = 0; i < kCurves; ++i) {
        sqlite3_bind_int(insert, 1, 2000000 + i % 1000);
        sqlite3_bind_int(insert, 2, session_->GetID());
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // A statement has to be reset after a step before new values can be bound to it.
        sqlite3_reset(insert);
    }
    // Must come before the close, which SQLite refuses while a statement is still open.
    sqlite3_finalize(insert);
    // The rows have to be committed before the session is opened, as other connections do not see
    // them earlier.
    ASSERT_EQ(sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    CSessionContext& context = Open(project);
    context.SetFinishedSession(session_);

    Export(folder_);
    // The heading takes one of the workbook's rows.
    const int fits = static_cast<int>(vexo::XlsWorkbook::kMaxRows) - 1;
    // The order matters: the notice about the limit comes before the one that tells where the text
    // file was saved.
    EXPECT_EQ(
        Messages(),
        (std::vector<std::string>{
            "ShowMessageText " + SpreadsheetRowLimitText(folder_ + "P.xls", folder_ + "P.csv", kCurves, fits),
            "ShowMessageText File: 'P.csv' saved in: '" + folder_ + "' "}));
    EXPECT_NE(Messages().front().find("'" + folder_ + "P.xls'"), std::string::npos);
    EXPECT_NE(Messages().front().find("'" + folder_ + "P.csv'"), std::string::npos);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{folder_ + "P.csv"});
    // Python counts the rows and prints just the number without the heading and the last row, so
    // two lines come back instead of the whole file.
    const std::vector<std::string> csv = Lines(test::Shell(
        "python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline=''), delimiter=';')); "
        "print(len(rows) - 1); print('|'.join(rows[-1]))\" '" +
        folder_ + "P.csv'"));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0], std::to_string(kCurves));
    // The last curve was stored with 2000000 + 99999 % 1000 = 2000999, which two decimals show as
    // 2.00.
    EXPECT_EQ(csv[1], "100000|19-12-2026 09:00:00| 2.00|0.000| 0.00| 23.5");
    const std::string sheet = XlrdDump(folder_ + "P.xls", true);
    EXPECT_NE(sheet.find("sheet 'Long' " + std::to_string(fits + 1) + " 6\n"), std::string::npos) << sheet;
    // The last index equals the number of curves that fit, so the workbook holds the first ones
    // without a gap.
    EXPECT_NE(sheet.find("last [" + std::to_string(fits) + ".0, '19-12-2026 09:00:00'"), std::string::npos)
        << sheet;
    // Shows that the export read the curves without creating an object for any of them.
    EXPECT_EQ(session_->GetChildListByName("CURVES")->GetCreatedCount(), 0);
}

// Goes through four exports: a refused open, a failure reported later, the same failure after the
// relay is gone, and a session without curves.
TEST_F(SpreadsheetExportTest,
       AFailedOpenSaysSoNamingTheFileAndASessionWithoutCurvesWritesShowsAndOpensNothing) {
    Scene("Run");
    const std::string saved = "ShowMessageText File: 'P.csv' saved in: '" + folder_ + "' ";
    const std::string notOpened = "ShowMessageText Mircosoft Excel not installed!\n" + folder_ + "P.csv";
    opener_.result = false;
    Export(folder_);
    EXPECT_EQ(Messages(), (std::vector<std::string>{saved, notOpened}));

    // The opener's program fails later, on its own thread: the message
    // reaches the view on the UI thread, while the relay lives.
    opener_.result = true;
    vexo::PumpedDispatcher ui;
    auto relay = std::make_unique<vexo::UiRelay>(&ui);
    // Frees the name again. With the old files in place the next export would be called "P(1)" and
    // the expected texts would not fit.
    std::filesystem::remove(folder_ + "P.xls");
    std::filesystem::remove(folder_ + "P.csv");
    Export(folder_, relay.get());
    std::thread([&] { opener_.FailAll(); }).join();
    // The failure has already been delivered from the other thread, but its message waits for the
    // pump.
    EXPECT_EQ(Messages(), std::vector<std::string>{saved});
    ui.Pump();
    EXPECT_EQ(Messages(), (std::vector<std::string>{saved, notOpened}));
    std::filesystem::remove(folder_ + "P.xls");
    std::filesystem::remove(folder_ + "P.csv");
    Export(folder_, relay.get());
    std::thread([&] { opener_.FailAll(); }).join();
    // Ending the relay before the pump drops the waiting message, so nothing reaches a view that
    // may be gone by then.
    relay.reset();
    ui.Pump();
    EXPECT_EQ(Messages(), std::vector<std::string>{saved});

    TempDir empty;
    Scene("Empty", 0);
    // Still holds the names of the earlier exports, which would hide whether this one opened
    // something.
    opener_.opened.clear();
    Export(empty.path());
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(opener_.opened.empty());
    // Not even files with a heading are written for a session without curves.
    EXPECT_EQ(FilesIn(empty.path()), 0u);
}

TEST_F(SpreadsheetExportTest, AnUnwritableFolderShowsTheWritersFailureAndOpensNothing) {
    Scene("Run");
    // Neither of the two folder levels exists, so the workbook cannot be written.
    const std::string missing = folder_ + "missing/inner";
    Export(missing);
    const std::vector<std::string> shown = Messages();
    // A single message: the failed workbook ends the export, so no second failure is shown for the
    // text file.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("ShowMessageText ", 0), 0u);
    // The writer's own text, naming the workbook.
    EXPECT_NE(shown[0].find(missing + "/P.xls"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("saved in"), std::string::npos) << shown[0];
    EXPECT_TRUE(opener_.opened.empty());
    // The export does not create the missing folders either.
    EXPECT_EQ(FilesIn(folder_), 0u);
}

}  // namespace
}  // namespace zem

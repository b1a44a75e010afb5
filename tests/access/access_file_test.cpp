// The Access engine on a real Jet 4 file (Monitor.mdb): detection, schema,
// rows, and the refusal of every change with the file left byte-identical.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ado/mdb_provider.h"
#include "platform/debug_sink.h"
#include "tests/ado/access_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/connection_pool.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/db/recordset.h"
#include "zem/db/table_def.h"
#include "zem/model/record_types.h"

namespace zem {
namespace {

using vexo::test::MonitorMdbTest;
using vexo::test::ReadBytes;
using vexo::test::WriteBytes;

constexpr const char* kTable = "Monitor_Authenticate";

// Each test works on the file supplied by the base fixture, and SetUp keeps its full contents in
// memory. Tests finish with ExpectUnchanged, which reads the file again and compares it with that
// copy, so a write that slips through shows up even when the call reported a failure.
class AccessFileTest : public MonitorMdbTest {
protected:
    void SetUp() override {
        MonitorMdbTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be tested again here
        // before the file is read.
        if (IsSkipped()) return;
        original_ = ReadBytes(path());
    }
    std::unique_ptr<CDBDatabase> Open(bool readOnly) {
        // The engine is passed as unknown, so opening also depends on the detection from the file
        // itself.
        return OpenDatabase(path(), DBEngineUnknown, readOnly, nullptr, true, false, false, false,
                            LookupLangText);
    }
    void ExpectUnchanged() { EXPECT_EQ(ReadBytes(path()), original_) << "the Access file was changed"; }

    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_{prompt_};
    std::string original_;
};

TEST_F(AccessFileTest, DetectedByItsSignatureWhateverItsName) {
    EXPECT_EQ(DetectDatabaseEngine(path(), false, true, false, nullptr, nullptr, LookupLangText),
              DBEngineAccess);
    // Named like an SQLite file, it is still never taken for one.
    const std::string renamed = dir_.File("Monitor.db");
    WriteBytes(renamed, original_);
    EXPECT_EQ(DetectDatabaseEngine(renamed, false, true, false, nullptr, nullptr, LookupLangText),
              DBEngineAccess);
    // A damaged Access file opens with no engine at all rather than as SQLite.
    const std::string damaged = dir_.File("Damaged.mdb");
    // The first 4096 bytes keep the start of the real file, so it still looks like Access at the
    // front, but the rest is cut off. The expected result is 0, neither the Access engine nor a
    // fallback to SQLite.
    WriteBytes(damaged, original_.substr(0, 4096));
    EXPECT_EQ(DetectDatabaseEngine(damaged, false, true, false, nullptr, nullptr, LookupLangText), 0);
    ExpectUnchanged();
}

TEST_F(AccessFileTest, SchemaGivesTheTableWithItsColumnTypes) {
    auto db = Open(true);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetEngineType(), DBEngineAccess);
    // ReadSchema fills this pointer and the test owns the result, which is why it is deleted at
    // the end.
    CDBSchema* schema = nullptr;
    std::string log;
    ASSERT_TRUE(db->ReadSchema(schema, nullptr, &log, nullptr)) << log;
    ASSERT_EQ(schema->GetCount(), 1);
    const CDBTableDef* table = schema->GetAt(0);
    EXPECT_EQ(table->GetName(), kTable);
    struct Expected {
        const char* name;
        int vartype;
        int size;
        bool notNull;
    };
    // The rows are in the order of the table, since the loop compares by position. The size is the
    // one the schema reports and need not be the width of the variant type: the VT_I2 columns
    // expect 4, although a VT_I2 value takes two bytes.
    const Expected columns[] = {
        {"ID", vexo::VT_I4, 4, false},
        {"LineNumber", vexo::VT_DECIMAL, 4, false},
        {"LinePassword", vexo::VT_LPSTR, 8, false},
        {"LineSpeed", vexo::VT_DECIMAL, 4, false},
        {"EMail_Address", vexo::VT_LPSTR, 50, false},
        {"Graph_Day", vexo::VT_I2, 4, true},
        {"Graph_Week", vexo::VT_I2, 4, true},
        {"Graph_Month", vexo::VT_I2, 4, true},
        {"Graph_Year", vexo::VT_I2, 4, true},
        {"Graph_EMail", vexo::VT_I2, 4, true},
        {"LastVisit", vexo::VT_DATE, 8, false},
        {"Comment", vexo::VT_LPSTR, 255, false},
    };
    // This must stop the test on a mismatch, because the loop below indexes both lists up to 11.
    ASSERT_EQ(table->GetFieldCount(), 12);
    for (int p = 0; p < 12; ++p) {
        const CDBFieldDef* c = table->GetFieldAt(p);
        SCOPED_TRACE(columns[p].name);
        EXPECT_EQ(c->name, columns[p].name);
        // Ordinals count from 1 while positions count from 0, so ID at position 0 has ordinal 1.
        EXPECT_EQ(c->ordinal, p + 1);
        EXPECT_EQ(c->vartype, columns[p].vartype);
        EXPECT_EQ(c->size, columns[p].size);
        EXPECT_EQ(c->notNull, columns[p].notNull);
    }
    // Filtered reads and existence tests go through the same rowsets.
    EXPECT_TRUE(db->TableExists(kTable));
    EXPECT_FALSE(db->TableExists("Missing"));
    delete schema;
    ExpectUnchanged();
}

TEST_F(AccessFileTest, RowsAreReadThroughRecordsetsAndQueries) {
    auto db = Open(true);
    ASSERT_TRUE(db);
    // The table holds a single row, and the end-of-rows checks further down rely on that.
    EXPECT_EQ(db->QueryCount("SELECT COUNT(*) AS [TEMP_FIELD] FROM [Monitor_Authenticate]", nullptr), 1);
    // Both outputs start with values that differ from the expected ones, so a query that left them
    // untouched would fail.
    int32_t speed = 0;
    bool found = false;
    EXPECT_TRUE(db->QueryLong("SELECT [LineSpeed] FROM [Monitor_Authenticate] WHERE [ID] = 1", nullptr,
                              "LineSpeed", &speed, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(speed, 33600);
    std::string mail;
    EXPECT_TRUE(db->QueryString("SELECT [EMail_Address] FROM [Monitor_Authenticate]", "EMail_Address", &mail,
                                nullptr));
    EXPECT_EQ(mail, "nobody@sunnyline.co.za");

    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db->OpenRecordset(&rs, "SELECT * FROM [Monitor_Authenticate] ORDER BY [ID]", false));
    ASSERT_FALSE(db->IsEof(rs));
    EXPECT_EQ(db->GetKeyFieldValue(rs, "ID"), 1);
    EXPECT_EQ(db->GetKeyFieldText(rs, "LinePassword"), "12345678");
    CDataRecord record;
    // The record asks for four of the twelve columns, in an order of its own, so values have to be
    // matched by name and not by position. Comment, for example, is second here and last in the
    // table.
    record.AddTypedField("ID", vexo::VT_I4, 4, FieldRoleKey);
    record.AddTypedField("Comment", vexo::VT_LPSTR, 4096, FieldRoleData);
    record.AddTypedField("Graph_Day", vexo::VT_I2, 4, FieldRoleData);
    record.AddTypedField("LastVisit", vexo::VT_DATE, 8, FieldRoleData);
    db->ReadValues(rs, &record);
    EXPECT_EQ(record.GetString("Comment"),
              "Example Circuit Added For Monitor Example To Potential New Clients");
    EXPECT_NE(record.GetValue("Graph_Day").lVal, 0);
    double visit = 0;
    // The date is held as the eight raw bytes of a double; memcpy reads them without assuming any
    // alignment of the buffer.
    std::memcpy(&visit, record.FieldBytes(record.FindField("LastVisit")), sizeof visit);
    EXPECT_EQ(vexo::test::OleDateText(visit), "2000-06-17 20:36:24");
    // Stepping past the last row is a success. Only IsEof tells that no row is left.
    EXPECT_TRUE(db->MoveNext(rs));
    EXPECT_TRUE(db->IsEof(rs));
    EXPECT_TRUE(db->CloseRecordset(&rs));
    // A count of 0 shows that the queries and the closed recordset have all given back their use
    // of the connection.
    EXPECT_EQ(db->GetPool()->UseCount(), 0);
    ExpectUnchanged();
}

TEST_F(AccessFileTest, EveryChangeFailsWithAClearTextAndLeavesTheFile) {
    // The database is opened for writing on purpose, so the refusals below do not come from a
    // read-only open.
    auto db = Open(false);
    ASSERT_TRUE(db);
    // The expected text comes from the same function the engine's message is compared with, so a
    // change of wording there needs no change here.
    const std::string refusal = vexo::ado::AccessReadOnlyText(path());

    // Statements: the error line of the command carries the refusal.
    std::string error;
    EXPECT_FALSE(db->ExecuteSql(true, "DELETE FROM [Monitor_Authenticate]", &error));
    EXPECT_EQ(error, "\nSQL_CMD(DELETE FROM [Monitor_Authenticate]): [" + refusal + "]\n");
    // Cleared so that the search below cannot match the refusal left by the DELETE.
    error.clear();
    EXPECT_FALSE(db->ExecuteSql(true, "ALTER TABLE [Monitor_Authenticate] ADD COLUMN [X] LONG", &error));
    EXPECT_NE(error.find(refusal), std::string::npos);
    EXPECT_FALSE(db->DropTable(kTable, &error));
    EXPECT_TRUE(db->TableExists(kTable));

    // A new row: AddNew, the values and Update all fail; the recordset names why.
    CDBRecordset* rs = nullptr;
    // The condition on a negative ID selects no existing row; the recordset serves only to take a
    // new one.
    ASSERT_TRUE(
        db->OpenRecordset(&rs, "SELECT [ID], [Comment] FROM [Monitor_Authenticate] WHERE [ID] < 0", true));
    CDataRecord record;
    record.AddTypedField("Comment", vexo::VT_LPSTR, 100, FieldRoleData);
    record.SetString("Comment", "new", false);
    EXPECT_FALSE(db->AddNew(rs));
    EXPECT_EQ(rs->GetErrorText(), refusal);
    // WriteValues returns true even though AddNew was refused. A caller has to look at Update to
    // learn that nothing was stored.
    EXPECT_TRUE(db->WriteValues(rs, &record, true));
    EXPECT_FALSE(db->Update(rs));
    EXPECT_EQ(rs->GetErrorText(), refusal);
    // The flag stays false after the refused Update; a caller can use it to tell whether the
    // record reached the table.
    EXPECT_FALSE(record.written);
    db->CloseRecordset(&rs);

    // A change of the current row fails the same way.
    ASSERT_TRUE(db->OpenRecordset(&rs, "SELECT [ID], [Comment] FROM [Monitor_Authenticate]", true));
    ASSERT_FALSE(db->IsEof(rs));
    EXPECT_TRUE(db->WriteValues(rs, &record, true));
    EXPECT_FALSE(db->Update(rs));
    EXPECT_EQ(rs->GetErrorText(), refusal);
    db->CloseRecordset(&rs);

    // Transactions have nothing to keep; compaction is refused and leaves no copy behind.
    EXPECT_TRUE(db->BeginTransaction());
    // False is not a refusal here. The scripted tests get false as well from a commit that does
    // reach the provider.
    EXPECT_FALSE(db->CommitTransaction());
    {
        // Compact is judged by its debug output and not by a return value, so the capture has to
        // exist before the call.
        vexo::DebugCapture capture;
        db->Compact(0);
        EXPECT_TRUE(capture.Contains("DATABASE_COMPACT:" + vexo::ado::AccessCompactText(path())))
            << capture.Text();
    }
    EXPECT_TRUE(db->IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path() + ".cba"));
    EXPECT_EQ(db->GetPool()->UseCount(), 0);
    // The database is closed first, so the comparison also covers whatever closing might write.
    db.reset();
    EXPECT_TRUE(prompt_.shown().empty());
    ExpectUnchanged();
}

TEST_F(AccessFileTest, ANewAccessFileCannotBeMadeAndSaysWhy) {
    const std::string missing = dir_.File("New.mdb");
    CDBDatabase db(LookupLangText);
    // Init accepts a path where no file exists; the failure comes only when EnsureFile tries to
    // create it.
    ASSERT_TRUE(db.Init(DBEngineAccess, missing, false, false, nullptr));
    std::string error;
    EXPECT_FALSE(db.EnsureFile(&error, false));
    EXPECT_EQ(error, vexo::ado::AccessCreateText(missing));
    ASSERT_EQ(prompt_.count(), 1u);
    // The message is built from three parts on lines of their own: the fixed sentence, the
    // provider's reason and the path.
    EXPECT_EQ(prompt_.last().text,
              "Database cannot be created in the specified directory!\n" + error + "\n" + missing);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The second try went through the Jet provider, which the object keeps.
    EXPECT_EQ(db.GetProvider(false), "Microsoft.Jet.OLEDB.4.0");
}

// A record type for the Access table that wants one more column.
class MonitorTable : public CRecordType {
public:
    // It takes the name of the real table and adds a column the file lacks, so the structure check
    // finds a difference that only a refused ALTER could mend.
    MonitorTable() : CRecordType(kTable) { Text("Extra", 20); }
};

TEST_F(AccessFileTest, StructureCheckNeverOffersToRenameTheFileAside) {
    auto db = Open(false);
    ASSERT_TRUE(db);
    MonitorTable table;
    // Answers are used in the order they are queued. The count of two further down shows that no
    // third question, such as one about renaming the file, was asked.
    prompt_.Answer(vexo::IDNO);  // repair? no
    prompt_.Answer(vexo::IDOK);  // the error box
    std::string error;
    EXPECT_FALSE(db->AttachObject(&table, true, &error, true));
    // The table object outlives db, which is reset below, so it is detached while the database
    // still exists.
    table.SetDatabase(nullptr, true);
    ASSERT_EQ(prompt_.count(), 2u);
    EXPECT_EQ(prompt_.shown()[1].text, "Check-Table-Error");
    EXPECT_NE(error.find(vexo::ado::AccessReadOnlyText(path())), std::string::npos) << error;
    // Even a direct call has to fail and leave the database open, whether or not a prompt would
    // lead there.
    EXPECT_FALSE(db->RenameAndRecreate(&error));
    EXPECT_TRUE(db->IsOpen());
    db.reset();
    // Any other name in the directory, such as a renamed original or a half-made copy, fails the
    // test.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename(), "Monitor.mdb");
    ExpectUnchanged();
}

}  // namespace
}  // namespace zem

// The Access engine against the scripted provider: connection modes and the
// Jet fallback, the statement shapes of the write paths as golden strings
// (TOP, "@@IDENTITY", ALTER COLUMN, DROP INDEX ... ON), schema rowsets,
// chunked long values and transactions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "platform/ado/scripted_provider.h"
#include "tests/ado/access_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/connection_pool.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/db/recordset.h"
#include "zem/db/table_def.h"

namespace zem {
namespace {

using namespace vexo::ado;
using vexo::ComError;
using vexo::Variant;

// Builds a column description for scripted rowsets. Size and counter flag default to 0 and false,
// since most rowsets here need only a name and a type.
ColumnInfo Column(const char* name, DataTypeEnum type, int32_t size = 0, bool autoIncrement = false) {
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.definedSize = size;
    c.autoIncrement = autoIncrement;
    return c;
}

Variant Text(const char* text) { return Variant(text); }

// Packs columns and rows into one answer. The values of each row must follow the order of the
// columns, because nothing but the position connects them.
ScriptedProvider::Answer Rows(std::vector<ColumnInfo> columns, std::vector<std::vector<Variant>> rows) {
    ScriptedProvider::Answer answer;
    answer.columns = std::move(columns);
    answer.rows = std::move(rows);
    return answer;
}

// The tests script the provider's answers by exact statement text, run a database operation and
// compare the provider's log with a golden list. A changed space or a reordered call therefore
// fails a test. The database objects are locals of the tests, so they are gone before the
// fixture's members, and scope_, declared last, is undone before ace_ is released.
class AccessScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("projects.mdb");
        vexo::test::WriteBytes(path_, "not read by the scripted provider");
    }
    std::unique_ptr<CDBDatabase> Open(bool readOnly = false) {
        // The engine is given outright, so the placeholder contents of the file need no Access
        // signature.
        auto db =
            OpenDatabase(path_, DBEngineAccess, readOnly, nullptr, true, false, false, false, LookupLangText);
        // Drops the calls made while opening, so each golden list starts with the test's own work.
        // Only the log is cleared: answers scripted before Open are still used after it.
        ace_->ClearLog();
        return db;
    }
    // The ADO calls after the connect, without the idle close of the pool.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        // The pool may close an idle connection and connect again between two calls, depending on
        // time. Leaving out those lines keeps the golden lists stable.
        for (const std::string& line : ace_->Log())
            if (line != "Disconnect" && line.rfind("Connect ", 0) != 0) calls.push_back(line);
        return calls;
    }
    // The tables rowset, the columns of T (ID counter, Name text(50) required), its key and indexes.
    void ScriptTableT() {
        // The view V is there to be ignored: a schema that took every row would hold two tables.
        ace_->AddSchemaAnswer(adSchemaTables,
                              Rows({Column("TABLE_NAME", adVarWChar), Column("TABLE_TYPE", adVarWChar)},
                                   {{Text("T"), Text("TABLE")}, {Text("V"), Text("VIEW")}}));
        // Types are given as ADO type codes and must be translated by the schema reader. The
        // length of ID is null, as a number has no character length, and both columns are marked
        // as not nullable.
        ace_->AddSchemaAnswer(
            adSchemaColumns,
            Rows({Column("COLUMN_NAME", adVarWChar), Column("ORDINAL_POSITION", adUnsignedInt),
                  Column("DATA_TYPE", adUnsignedSmallInt), Column("CHARACTER_MAXIMUM_LENGTH", adUnsignedInt),
                  Column("IS_NULLABLE", adBoolean)},
                 {{Text("ID"), Variant(int32_t{1}), Variant(int32_t{adInteger}), Variant::Null(),
                   Variant::Bool(false)},
                  {Text("Name"), Variant(int32_t{2}), Variant(int32_t{adVarWChar}), Variant(int32_t{50}),
                   Variant::Bool(false)}}));
        ace_->AddSchemaAnswer(adSchemaPrimaryKeys,
                              Rows({Column("TABLE_NAME", adVarWChar), Column("COLUMN_NAME", adVarWChar)},
                                   {{Text("T"), Text("ID")}}));
        // Each row is there for a reason. Index_T_Name comes twice, as an index over two columns
        // would, and must be handled once; PrimaryKey belongs to the key and must not be dropped
        // by itself; the row of U belongs to another table and must be passed over.
        ace_->AddSchemaAnswer(adSchemaIndexes,
                              Rows({Column("TABLE_NAME", adVarWChar), Column("INDEX_NAME", adVarWChar)},
                                   {{Text("T"), Text("PrimaryKey")},
                                    {Text("T"), Text("Index_T_Name")},
                                    {Text("T"), Text("Index_T_Name")},
                                    {Text("U"), Text("Index_U_Name")}}));
        // The columns rowset above has no field for a counter, so the automatic numbering of ID is
        // told to the provider here.
        ace_->SetTableColumns("T", {Column("ID", adInteger, 4, true), Column("Name", adVarWChar, 50)});
    }

    vexo::test::TempDir dir_;
    std::string path_;
    std::shared_ptr<ScriptedProvider> ace_ = std::make_shared<ScriptedProvider>(kAceProviderName);
    ScopedProvider scope_{ace_};
};

TEST_F(AccessScriptedTest, ConnectsWithTheFilePathAndTheModeOfTheDatabase) {
    ace_->ClearLog();
    for (const bool readOnly : {false, true}) {
        // Cleared in each round, so that entry 0 is the connect of this round and not one of the
        // round before.
        ace_->ClearLog();
        auto db =
            OpenDatabase(path_, DBEngineAccess, readOnly, nullptr, true, false, false, false, LookupLangText);
        ASSERT_TRUE(db);
        // Guards the access to entry 0 below.
        ASSERT_FALSE(ace_->Log().empty());
        // The path is the provider's own argument: no connection string around it.
        EXPECT_EQ(ace_->Log()[0], "Connect " + path_ + " mode=" + (readOnly ? "1" : "3"));
        EXPECT_EQ(db->GetPool()->UseCount(), 0);
    }
}

TEST_F(AccessScriptedTest, FailingAceProviderFallsBackToJetForGood) {
    auto jet = std::make_shared<ScriptedProvider>(kJetProviderName);
    ScopedProvider jetScope(jet);
    // The failure has to be armed before Open, since the connect happens inside it.
    ace_->FailNextConnect(ComError(hr::kFail, "ACE cannot open it"));
    auto db = Open();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetProvider(false), kJetProviderName);
    ASSERT_FALSE(jet->Log().empty());
    // The fallback passes on the same path and the same writable mode, 3, that ACE would have been
    // given.
    EXPECT_EQ(jet->Log()[0], "Connect " + path_ + " mode=3");
    // Both failing: the open fails with the Jet provider's description.
    ace_->FailNextConnect(ComError(hr::kFail, "ACE cannot open it"));
    jet->FailNextConnect(ComError(hr::kFail, "Jet cannot open it either"));
    // db has already settled on Jet, so the case of two failures needs a fresh object.
    CDBDatabase other(LookupLangText);
    // No scripted prompt is installed in this fixture, so nothing could answer a message box.
    other.SetQuiet(true);
    std::string error;
    // Init succeeds in spite of the armed failures; they only take effect in Open.
    ASSERT_TRUE(other.Init(DBEngineAccess, path_, false, false, &error));
    EXPECT_FALSE(other.Open(true, &error));
    // The whole text is compared, so the earlier ACE message must not be mixed into it.
    EXPECT_EQ(error, "Jet cannot open it either");
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(AccessScriptedTest, NewRowsAreAddedAndTheirIdentityRead) {
    auto db = Open();
    ASSERT_TRUE(db);
    // The negative ID makes this an empty rowset used only for adding. The same string is the key
    // of the scripted answer and part of the golden log, so the engine must send it unchanged.
    const std::string select = "SELECT [ID],[Name] FROM [T] WHERE [ID] < 0 ORDER BY [ID]";
    ScriptedProvider::Answer rows =
        Rows({Column("ID", adInteger, 4, true), Column("Name", adVarWChar, 50)}, {});
    // Names the column the provider numbers by itself. Together with SetNextIdentity(41) it makes
    // the logged insert carry [ID]=41, though the test never sets ID. The scripted @@IDENTITY
    // answer repeats 41 by hand, so the two must be changed together.
    rows.identityColumn = "ID";
    ace_->AddAnswer(select, rows);
    ace_->AddAnswer("SELECT @@IDENTITY AS NewID",
                    Rows({Column("NewID", adInteger)}, {{Variant(int32_t{41})}}));
    ace_->SetNextIdentity(41);
    CDataRecord record;
    record.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    record.AddTextField("Name", "", 51);
    // The apostrophe checks that the value passes through a recordset as it is; the doubled quote
    // in the log is the log's own notation.
    record.SetString("Name", "O'Neill", false);

    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db->OpenRecordset(&rs, select.c_str(), true));
    // False means that rows go through AddNew and Update of the recordset, which is why the log
    // has an Insert line and no INSERT statement.
    EXPECT_FALSE(db->UsesStatementWrites());
    EXPECT_TRUE(db->AddNew(rs));
    EXPECT_TRUE(db->WriteValues(rs, &record, false));
    EXPECT_TRUE(db->Update(rs));
    EXPECT_TRUE(record.written);
    // The new ID is asked for twice, by column name and without one, yet the log below has a
    // single @@IDENTITY statement. An extra round trip for either form would break the golden
    // list.
    EXPECT_EQ(db->GetNewId(rs, "ID"), 41);
    EXPECT_EQ(db->GetNewId(rs, nullptr), 41);
    EXPECT_TRUE(db->CloseRecordset(&rs));
    const std::vector<std::string> expected = {
        "Open " + select + " cursor=0 lock=3",
        "Insert [ID]=41, [Name]='O''Neill'",
        "Execute SELECT @@IDENTITY AS NewID",
    };
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(db->GetPool()->UseCount(), 0);
}

TEST_F(AccessScriptedTest, SchemaRowsetsGiveTablesColumnsKeysAndIndexes) {
    ScriptTableT();
    auto db = Open();
    ASSERT_TRUE(db);
    CDBSchema* schema = nullptr;
    ASSERT_TRUE(db->ReadSchema(schema, nullptr, nullptr, nullptr));
    // The tables are listed once, then columns and keys are read with the table name as a
    // restriction. The index rowset is opened without one, so it returns rows of other tables too,
    // and the reader has to filter them.
    const std::vector<std::string> expected = {"OpenSchema 20 [MISSING]", "OpenSchema 4 [NULL, NULL, 'T']",
                                               "OpenSchema 28 [NULL, NULL, 'T']", "OpenSchema 12"};
    EXPECT_EQ(Calls(), expected);
    ASSERT_EQ(schema->GetCount(), 1);  // the view is left out
    const CDBTableDef* t = schema->GetAt(0);
    const CDBFieldDef* id = t->FindField("ID");
    const CDBFieldDef* name = t->FindField("Name");
    ASSERT_TRUE(id && name);
    // The two flags have different sources: the key comes from the primary key rowset, the counter
    // from the columns set for the table.
    EXPECT_TRUE(id->primaryKey && id->autoIncrement);
    EXPECT_EQ(id->vartype, vexo::VT_I4);
    EXPECT_EQ(name->vartype, vexo::VT_LPSTR);
    EXPECT_EQ(name->size, 50);
    EXPECT_TRUE(name->notNull);
    // The scripted index rows name no column, so the link to Name can only be drawn from the index
    // name, Index_T_Name.
    EXPECT_TRUE(name->indexed);
    delete schema;
    EXPECT_EQ(db->GetPool()->UseCount(), 0);
}

TEST_F(AccessScriptedTest, RequiredColumnIsFreedWithAlterColumn) {
    ScriptTableT();
    auto db = Open();
    ASSERT_TRUE(db);
    CDBSchema* schema = nullptr;
    ASSERT_TRUE(db->ReadSchema(schema, nullptr, nullptr, nullptr));
    // Reading the schema logged four OpenSchema calls, which would otherwise stand before the
    // statement expected below.
    ace_->ClearLog();
    std::string log;
    EXPECT_TRUE(db->CheckObjectTables(schema, nullptr, &log, nullptr)) << log;
    // The column is freed by restating its type without NOT NULL. ID is not nullable either, but
    // as the primary key it is left alone. The double space after [Name] is part of the compared
    // text.
    const std::vector<std::string> expected = {
        "Execute ALTER TABLE [T] ALTER COLUMN [Name]  VARCHAR(50) DEFAULT ''"};
    EXPECT_EQ(Calls(), expected);
    delete schema;
}

TEST_F(AccessScriptedTest, DroppingATableDropsItsOwnIndexesOnIt) {
    ScriptTableT();
    auto db = Open();
    ASSERT_TRUE(db);
    std::string log;
    EXPECT_TRUE(db->DropTable("T", &log)) << log;
    // Statements gives the bare SQL, without the schema reads the drop needs to find the indexes.
    const std::vector<std::string> statements = ace_->Statements();
    // The index goes before its table. It is dropped once despite its two rows, and neither
    // PrimaryKey nor the index of U appears.
    const std::vector<std::string> expected = {"DROP INDEX [Index_T_Name] ON [T]", "DROP TABLE [T]"};
    EXPECT_EQ(statements, expected);
}

TEST_F(AccessScriptedTest, BatchedCopyReadsWithTopAndWritesThroughARecordset) {
    // Source on Access with more rows than one pass takes: read in batches with TOP.
    auto source = Open();
    ASSERT_TRUE(source);
    // Only the count is scripted, not the batch query that follows. The copy therefore expects
    // 1500 rows and receives none.
    ace_->AddAnswer("SELECT COUNT(*) AS [TEMP_FIELD] FROM [T]",
                    Rows({Column("TEMP_FIELD", adInteger)}, {{Variant(int32_t{1500})}}));
    CDBTableDef table("T");
    table.InsertField(new CDBFieldDef(1, "ID", vexo::VT_I4, 4, true, true, false, false, false, false));
    table.InsertField(
        new CDBFieldDef(2, "Name", vexo::VT_LPSTR, 50, false, false, false, false, false, false));
    const std::string targetPath = dir_.File("target.db");
    auto target =
        OpenDatabase(targetPath, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->CreateTable(&table, nullptr, true, nullptr));
    std::string log;
    // The copy has to compare what it wrote with what was counted: 0 of 1500 arrived, so it
    // returns false and the log names 1500 as missing.
    EXPECT_FALSE(source->CopyTableTo(target.get(), &table, &log));  // the script has no rows: none copied
    const std::vector<std::string> reads = ace_->Statements();
    ASSERT_EQ(reads.size(), 2u);
    // Entry 0 is the count and entry 1 the first batch, which starts above ID 0 and relies on the
    // order by ID. The irregular spaces belong to the golden text.
    EXPECT_EQ(reads[1], "SELECT  TOP 150 [ID],[Name] FROM [T]  Where [ID] > 0 ORDER BY [ID] ");
    EXPECT_NE(log.find("Rows not copied: [1500 of 1500] in T"), std::string::npos) << log;

    // Target on Access: the rows go through a writable recordset in a transaction.
    ASSERT_TRUE(target->ExecuteSql(true, "INSERT INTO [T] ([ID],[Name]) VALUES (7,'a'),(9,'b')", nullptr));
    ace_->ClearLog();
    const std::string write = "SELECT [ID],[Name] FROM [T] WHERE [ID] < 0 ORDER BY [ID]";
    // No identity column is named in this answer, so the IDs in the log are the ones the copy
    // wrote.
    ace_->AddAnswer(write, Rows({Column("ID", adInteger, 4, true), Column("Name", adVarWChar, 50)}, {}));
    ace_->AddAnswer("SELECT COUNT(*) AS [TEMP_FIELD] FROM [T]",
                    Rows({Column("TEMP_FIELD", adInteger)}, {{Variant(int32_t{0})}}));
    EXPECT_TRUE(target->CopyTableTo(source.get(), &table, &log)) << log;
    // Both rows go through one recordset inside a single transaction, so the commit comes after
    // the last insert.
    const std::vector<std::string> expected = {"BeginTrans", "Open " + write + " cursor=0 lock=3",
                                               "Insert [ID]=7, [Name]='a'", "Insert [ID]=9, [Name]='b'",
                                               "CommitTrans"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(source->GetPool()->UseCount(), 0);
}

TEST_F(AccessScriptedTest, LongValuesAreReadInChunks) {
    auto db = Open();
    ASSERT_TRUE(db);
    // 40000 characters make 80000 bytes in UTF-16. The character lies outside ASCII, so a detour
    // through a narrow encoding would change the bytes.
    const std::u16string memo(40000, u'\u00e9');
    std::vector<uint8_t> data(40000);
    // The cast keeps the low byte, so the values wrap: index 37 gives 259, stored as 3.
    // Neighbouring bytes always differ, which makes a shift by one byte visible.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const std::string select = "SELECT [Notes],[Data] FROM [M]";
    ace_->AddAnswer(select,
                    Rows({Column("Notes", adLongVarWChar), Column("Data", adLongVarBinary)},
                         {{Variant(std::u16string_view(memo)), Variant::Bytes(data.data(), data.size())},
                          {Variant::Null(), Variant::Null()}}));
    CDataRecord asBlobs;
    asBlobs.AddBlobField("Notes");
    asBlobs.AddBlobField("Data");
    CDataRecord asText;
    // The same column is read into a second record because the field's type decides the form: raw
    // bytes for a blob field, a string for this one. The size of 100000 leaves room for all 80000
    // bytes.
    asText.AddTypedField("Notes", vexo::VT_BSTR, 100000, FieldRoleData);

    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db->OpenRecordset(&rs, select.c_str(), false));
    db->ReadValues(rs, &asBlobs);
    EXPECT_EQ(rs->GetErrorText(), "");
    // A memo column gives its text in pieces: its UTF-16 bytes.
    const DBBlob* notes = asBlobs.GetBlob("Notes");
    // The count is in bytes, twice the number of characters. It has to be checked before memcmp,
    // which would otherwise read past a shorter block.
    ASSERT_EQ(notes->count, memo.size() * 2);
    EXPECT_EQ(std::memcmp(notes->bytes, memo.data(), notes->count), 0);
    const DBBlob* bytes = asBlobs.GetBlob("Data");
    ASSERT_EQ(bytes->count, data.size());
    EXPECT_EQ(std::memcmp(bytes->bytes, data.data(), data.size()), 0);
    EXPECT_TRUE(db->MoveNext(rs));
    // Null long values empty the blobs.
    db->ReadValues(rs, &asBlobs);
    // The record still held the 80000 bytes of the first row, so a count of 0 proves that a null
    // clears the old value and does not just skip the field.
    EXPECT_EQ(asBlobs.GetBlob("Notes")->count, 0u);
    EXPECT_EQ(asBlobs.GetBlob("Data")->count, 0u);
    db->CloseRecordset(&rs);

    // One column by name, and a wide text field longer than 1020 bytes takes the memo's text.
    ASSERT_TRUE(db->OpenRecordset(&rs, select.c_str(), false));
    std::vector<uint8_t> block;
    EXPECT_TRUE(db->ReadBlob(rs, "Data", &block));
    EXPECT_EQ(block, data);
    // The text is read from the same row after ReadBlob, so fetching one column must not move the
    // recordset.
    db->ReadValues(rs, &asText);
    const Variant text = asText.GetValue("Notes");
    ASSERT_EQ(text.vt, vexo::VT_BSTR);
    // The string is built with its stored length and not up to a terminator, so a cut or an extra
    // character is noticed.
    EXPECT_EQ(std::u16string(text.bstrVal, vexo::SysStringLen(text.bstrVal)), memo);
    db->CloseRecordset(&rs);
}

TEST_F(AccessScriptedTest, TransactionsHoldOneUseOfTheConnection) {
    auto db = Open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->BeginTransaction());
    // Transactions do not nest: the second begin is refused, takes no further use of the
    // connection and reaches the provider with no second BeginTrans.
    EXPECT_FALSE(db->BeginTransaction());
    EXPECT_EQ(db->GetPool()->UseCount(), 1);
    // False is the expected result of both commit and rollback, although the log shows that they
    // were carried out. Callers must not read it as a failure.
    EXPECT_FALSE(db->CommitTransaction());
    EXPECT_EQ(db->GetPool()->UseCount(), 0);
    EXPECT_TRUE(db->BeginTransaction());
    EXPECT_FALSE(db->RollbackTransaction());
    // The rollback ends the transaction for the database object too, so a new one could be
    // started.
    EXPECT_FALSE(db->InTransaction());
    const std::vector<std::string> expected = {"BeginTrans", "CommitTrans", "BeginTrans", "RollbackTrans"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(AccessScriptedTest, QueriesReportNullsAndFailuresInTheirErrorLines) {
    auto db = Open();
    ASSERT_TRUE(db);
    const std::string average = "SELECT Avg([X]) AS [TEMP_FIELD] FROM [T]";
    ace_->AddAnswer(average, Rows({Column("TEMP_FIELD", adDouble)}, {{Variant::Null()}}));
    std::string error;
    // An average over no values is null in SQL. It becomes 0.0, and the error line with empty
    // brackets is the only way to tell it from a true zero.
    EXPECT_EQ(db->QueryAverage(average.c_str(), &error), 0.0);
    EXPECT_EQ(error, "\nSQL_CMD_AVERAGE(" + average + "): []\n");

    // Both outputs are preset so that a change shows. No answer is scripted for this query, so it
    // yields no row: the call still succeeds, found turns false and value keeps its 5.
    int32_t value = 5;
    bool found = true;
    EXPECT_TRUE(db->QueryLong("SELECT [X] FROM [T]", nullptr, "X", &value, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(value, 5);

    ScriptedProvider::Answer failing;
    // An answer with an error set makes the statement fail in the provider, and its description
    // ends up between the brackets of the error line.
    failing.error = ComError(hr::kFail, "scripted failure");
    ace_->AddAnswer("DELETE FROM [T]", failing);
    error.clear();
    EXPECT_FALSE(db->ExecuteSql(true, "DELETE FROM [T]", &error));
    EXPECT_EQ(error, "\nSQL_CMD(DELETE FROM [T]): [scripted failure]\n");
    // The failed statement, too, has to give back its use of the connection; otherwise the pool
    // could never close it as idle.
    EXPECT_EQ(db->GetPool()->UseCount(), 0);
}

}  // namespace
}  // namespace zem

/*
 * Tests the scripted provider itself, since other tests rely on its answers and its log. Answers
 * are registered under a statement's text, a connection opened through the usual provider name
 * then receives them, and the log keeps the resulting calls in order. The cases cover replacing a
 * provider for a scope, a full row save, repeated answers, injected errors and the text form of
 * logged values.
 */
#include "platform/ado/scripted_provider.h"

#include <gtest/gtest.h>

#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "tests/ado/scripted_fixture.h"

namespace vexo::ado {
namespace {

using ScriptedProviderTest = ScriptedProviderFixture;

TEST_F(ScriptedProviderTest, TakesThePlaceOfTheAccessProviderForItsLifetime) {
    EXPECT_EQ(FindProvider(kAceProviderName), provider_);
    {
        // Registrations nest: the inner one hides the outer, and leaving the block brings the
        // outer one back.
        auto other = std::make_shared<ScriptedProvider>();
        ScopedProvider inner(other);
        EXPECT_EQ(FindProvider(kAceProviderName), other);
    }
    EXPECT_EQ(FindProvider(kAceProviderName), provider_);
    // No provider had this name before, so after the scope the lookup gives nullptr. The
    // lower-case lookup shows that case does not matter.
    auto custom = std::make_shared<ScriptedProvider>("Test.Provider");
    {
        ScopedProvider scoped(custom);
        EXPECT_EQ(FindProvider("test.provider"), custom);
    }
    EXPECT_EQ(FindProvider("Test.Provider"), nullptr);
}

TEST_F(ScriptedProviderTest, RecordsTheStatementsAndChangesOfAnAccessRowSave) {
    // An answer with columns but no rows opens at the end, yet still describes the fields that
    // AddNew needs.
    ScriptedProvider::Answer empty;
    empty.columns = {Column("ID", adInteger, 4), Column("Author", adVarWChar, 50),
                     Column("SESSIONS", adInteger, 4)};
    empty.identityColumn = "ID";
    const std::string select = "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [ID]=0 ";
    provider_->AddAnswer(select, empty);
    ScriptedProvider::Answer identity;
    identity.columns = {Column("NewID", adInteger, 4)};
    identity.rows = {{Variant(int32_t{41})}};
    provider_->AddAnswer("SELECT @@IDENTITY AS NewID", identity);
    // Works together with identityColumn: the next inserted row gets 41 in ID. The scripted
    // @@IDENTITY answer is separate and must be given the same number by hand.
    provider_->SetNextIdentity(41);

    Connection connection;
    connection.SetMode(adModeReadWrite);
    connection.Open(kAceProviderName, "/data/projects.mdb");
    EXPECT_EQ(connection.BeginTrans(), 1);
    {
        Recordset rs;
        rs.Open(select, connection, adOpenForwardOnly, adLockOptimistic, adCmdText);
        EXPECT_TRUE(rs.IsEof());
        rs.AddNew();
        rs.GetField("Author").SetValue(Variant("O'Neil"));
        rs.GetField("SESSIONS").SetValue(Variant(int32_t{4}));
        rs.Update();
        // The generated key can be read straight after Update, without running the statement
        // again.
        EXPECT_EQ(rs.GetField("ID").Value().lVal, 41);
        // Setting a field without AddNew edits the current row, so this Update is logged as an
        // update naming just the changed column.
        rs.GetField("Author").SetValue(Variant("Smith"));
        rs.Update();
        rs.Delete();
    }
    auto id = connection.Execute("SELECT @@IDENTITY AS NewID", nullptr, adCmdUnspecified);
    EXPECT_EQ(id->GetField("NewID").Value().lVal, 41);
    // Starts at a value no statement would return, so the 0 proves that Execute wrote to it. The
    // DELETE has no scripted answer.
    int32_t affected = -5;
    connection.Execute("DELETE FROM [NOTES] WHERE [SESSIONS]=4", &affected, adCmdText);
    EXPECT_EQ(affected, 0);
    connection.CommitTrans();
    connection.OpenSchema(adSchemaTables, {Variant::Null(), Variant::Null(), Variant("NOTES")});
    connection.Close();

    // The log shows ADO constants as numbers: mode 3 is read/write, cursor 0 forward-only, lock 3
    // optimistic and schema 20 the tables. Quotes inside text are doubled, so O'Neil becomes
    // 'O''Neil'.
    EXPECT_EQ(provider_->Log(), (std::vector<std::string>{
                                    "Connect /data/projects.mdb mode=3",
                                    "BeginTrans",
                                    "Open " + select + " cursor=0 lock=3",
                                    "Insert [ID]=41, [Author]='O''Neil', [SESSIONS]=4",
                                    "Update [Author]='Smith'",
                                    "Delete",
                                    "Execute SELECT @@IDENTITY AS NewID",
                                    "Execute DELETE FROM [NOTES] WHERE [SESSIONS]=4",
                                    "CommitTrans",
                                    "OpenSchema 20 [NULL, NULL, 'NOTES']",
                                    "Disconnect",
                                }));
    // This list holds just the SQL texts, without the connection, transaction, row change and
    // schema entries of the log.
    EXPECT_EQ(provider_->Statements(), (std::vector<std::string>{select, "SELECT @@IDENTITY AS NewID",
                                                                 "DELETE FROM [NOTES] WHERE [SESSIONS]=4"}));
    EXPECT_EQ(provider_->ConnectionCount(), 0);
}

TEST_F(ScriptedProviderTest, AnswersInOrderRepeatingTheLastAndRaisesScriptedErrors) {
    ScriptedProvider::Answer one, two, failing;
    one.columns = two.columns = {Column("TEMP_FIELD", adInteger, 4)};
    one.rows = {{Variant(int32_t{1})}};
    two.rows = {{Variant(int32_t{2})}};
    failing.error = ComError(hr::kFail, "disk full");
    // Two answers under one text are used in turn, and the last one stays: three calls give 1, 2,
    // 2.
    provider_->AddAnswer("Q", one);
    provider_->AddAnswer("Q", two);
    provider_->AddAnswer("BAD", failing);
    // The failure applies to one connect, so the second Open on the same connection succeeds.
    provider_->FailNextConnect(ComError(hr::kFail, "locked"));

    Connection connection;
    EXPECT_THROW(connection.Open(kAceProviderName, "/x.mdb"), ComError);
    EXPECT_FALSE(connection.IsOpen());
    connection.Open(kAceProviderName, "/x.mdb");
    std::vector<int32_t> values;
    for (int i = 0; i < 3; ++i)
        values.push_back(connection.Execute("Q")->GetField("TEMP_FIELD").Value().lVal);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 2}));
    try {
        connection.Execute("BAD");
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Description(), "disk full");
    }
    EXPECT_EQ(connection.Execute("UNSCRIPTED")->State(), adStateClosed);  // no rows

    // Also used up by one call: the second Create goes through.
    provider_->FailNextCreate(ComError(hr::kFail, "no room"));
    Catalog catalog;
    EXPECT_THROW(catalog.Create(kAceProviderName, "/new.mdb"), ComError);
    catalog.Create(kAceProviderName, "/new.mdb");
    JetEngine().CompactDatabase(kAceProviderName, "/x.mdb", "/x.mdb.cba");
    const auto log = provider_->Log();
    // Counted from the end because of the many entries before it; one more entry lies between
    // Create and Compact.
    EXPECT_EQ(log[log.size() - 3], "Create /new.mdb");
    EXPECT_EQ(log.back(), "Compact /x.mdb -> /x.mdb.cba");
}

TEST(ScriptedValueTextTest, ValuesAreWrittenUnambiguously) {
    const uint8_t bytes[] = {0x00, 0xAB, 0x10};
    // Text is quoted, bytes are in hex and dates stand between # signs, so a logged value also
    // shows its type. The date is a day count whose fraction is the time, .5 being noon.
    struct Case {
        Variant value;
        const char* text;
    } cases[] = {
        {Variant(), "EMPTY"},
        {Variant::Null(), "NULL"},
        {Variant::Bool(true), "TRUE"},
        {Variant(int32_t{-7}), "-7"},
        {Variant(2.5), "2.5"},
        {Variant(0.1), "0.1"},
        {Variant("it's"), "'it''s'"},
        {Variant::Bytes(bytes, 3), "0x00AB10"},
        {Variant::Date(36694.5), "#36694.5#"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatScriptedValue(c.value), c.text);
}

}  // namespace
}  // namespace vexo::ado

// The builders' statements run on a real SQLite file: rows written with the
// INSERT and UPDATE statements and WriteValues, read back with the object and
// list selects in the order of the hidden sort fields; the guarded deletes
// and selects of an unsaved parent; names that hold a closing bracket; field
// conditions on small numbers and project texts.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sql/sql_records.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/db/table_def.h"

namespace zem::test {
namespace {

using vexo::Variant;

// Each test gets a fresh SQLite file with empty SESSIONS, NOTES and CURVES tables. Write and
// ReadRows carry records through the builders' statements, and Count checks the stored rows
// independently of ReadValues.
class SqliteStatements : public ::testing::Test {
protected:
    SqliteStatements() : scope_(prompt_) {
        // A failed open may leave db_ null. A constructor cannot use the fatal assertions of
        // gtest, so each test starts with its own ASSERT_TRUE(db_).
        db_ = OpenDatabase(dir_.File("project.db"), DBEngineSqlite, false, nullptr, true, false, false, false,
                           LookupLangText);
        // The tables are new and their keys automatic, so the first inserted row gets key 1. The
        // tests rely on this when they name sessions by number.
        for (const char* sql : {
                 "CREATE TABLE SESSIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Description TEXT, PROJECTS "
                 "INTEGER)",
                 "CREATE TABLE NOTES (ID INTEGER PRIMARY KEY AUTOINCREMENT, Author TEXT, SESSIONS INTEGER)",
                 "CREATE TABLE CURVES (ID INTEGER PRIMARY KEY AUTOINCREMENT, SESSIONS INTEGER, MaxForce "
                 "REAL)",
             }) {
            EXPECT_TRUE(db_ && db_->ExecuteSql(false, sql, nullptr)) << sql;
        }
    }

    int32_t Count(const std::string& sql) { return db_->QueryCount(sql.c_str(), nullptr); }

    // Runs an INSERT (with the record's values) or an UPDATE and gives the new key.
    int32_t Write(const std::string& sql, CDataRecord& record, bool withKey = false, bool keyLast = false) {
        // The recordset is prepared from the statement, filled from the record and then run by
        // Update. withKey and keyLast must agree with the way the statement was built, or values
        // and parameters no longer line up.
        CDBRecordset* rs = nullptr;
        EXPECT_TRUE(db_->OpenRecordset(&rs, sql.c_str(), true)) << sql;
        EXPECT_TRUE(db_->WriteValues(rs, &record, true, nullptr, withKey, keyLast));
        EXPECT_TRUE(db_->Update(rs)) << sql;
        // The new key is asked for while the recordset is still open. After an UPDATE the callers
        // ignore it.
        const int32_t id = db_->GetNewId(rs);
        db_->CloseRecordset(&rs);
        return id;
    }

    // Every row of the statement, read into copies of the template.
    template <class Each>
    void ReadRows(const std::string& sql, const CDataRecord& templ, Each&& each) {
        CDBRecordset* rs = nullptr;
        // A fatal assertion leaves only this helper, not the calling test, so callers also check
        // what they collected or counted.
        ASSERT_TRUE(db_->OpenRecordset(&rs, sql.c_str(), false)) << sql;
        for (; !db_->IsEof(rs); db_->MoveNext(rs)) {
            // A fresh copy for each row keeps values of the previous row from showing through, and
            // gives ReadValues the fields to fill. The reference passed to each is valid only
            // during that call.
            CDataRecord row;
            row.CopyFrom(&templ);
            db_->ReadValues(rs, &row);
            each(row);
        }
        db_->CloseRecordset(&rs);
    }

    // Members are destroyed in reverse order, so the database goes first, while its folder and the
    // prompt still exist. scope_ is built from prompt_ and has to follow it.
    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_;
    std::unique_ptr<CDBDatabase> db_;
};

TEST_F(SqliteStatements, RowsWrittenByTheBuildersReadBackSortedWithTheirChildCounts) {
    ASSERT_TRUE(db_);
    // The child fields of the session records are given pointers to these prototype lists, so the
    // lists are declared first and outlive the records.
    SessionPrototypes prototypes;
    CDataRecord sessions;
    MakeSessions(sessions, prototypes, 0, 5);

    // Three sessions of project 5 and one of project 6, written as new rows.
    std::vector<int32_t> ids;
    // The descriptions are out of alphabetical order, so sorting by Description gives another
    // order than sorting by key and a missing ORDER BY would show.
    for (const auto& [description, project] : std::vector<std::pair<const char*, int>>{
             {"b-second", 5}, {"c-third", 5}, {"a-first", 5}, {"other", 6}}) {
        CDataRecord row;
        row.CopyFrom(&sessions);
        row.SetString("Description", description, false);
        SetParent(row, project);
        ids.push_back(Write(db_->BuildInsertSql("SESSIONS", &row, false), row));
    }
    ASSERT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));

    // An existing row changed through the UPDATE with its key as value, and
    // one with the key as last parameter.
    CDataRecord changed;
    changed.CopyFrom(&sessions);
    // Key 2 is the row inserted as c-third. Here the key is part of the statement text, so Write
    // leaves it out of the values.
    changed.SetIntValueOfKind(2, FieldRoleKey);
    changed.SetString("Description", "c-third changed", false);
    SetParent(changed, 5);
    Write(db_->BuildUpdateSql("SESSIONS", &changed, false), changed);
    changed.SetIntValueOfKind(4, FieldRoleKey);
    changed.SetString("Description", "d-moved", false);
    SetParent(changed, 6);
    // The true of BuildUpdateSql leaves a parameter for the key at the end, and the two true flags
    // of Write fill it. Key 4 is the row of project 6.
    Write(db_->BuildUpdateSql("SESSIONS", &changed, true), changed, true, true);

    // Children: two curves of session 3, one note of session 1, inserted with links only.
    CDataRecord curve;
    // The copy takes the fields of the prototype, an ID and the link to SESSIONS. MaxForce is not
    // among them and stays NULL in both rows.
    curve.CopyFrom(&prototypes.curves.record);
    for (int32_t session : {3, 3}) {
        SetParent(curve, session);
        Write(db_->BuildInsertSql("CURVES", &curve, true), curve);
    }
    CDataRecord note;
    MakeNotes(note, 0, 1);
    note.SetString("Author", "Ann", false);
    Write(db_->BuildInsertSql("NOTES", &note, false), note);

    // The hidden field stores the index of the sort column in the record, not its name, so it is
    // valid only for records with the same field order.
    SortBy(sessions, "Description");
    std::vector<std::string> seen;
    ReadRows(
        db_->BuildObjectSelectSql("SESSIONS", &sessions, 0, false, false, false, nullptr, nullptr, false),
        sessions, [&](const CDataRecord& row) {
            seen.push_back(row.GetString("Description") + ":" +
                           std::to_string(static_cast<int>(row.GetValue("CURVES_Count").dblVal)) + ":" +
                           std::to_string(static_cast<int>(row.GetValue("NOTES_Count").dblVal)));
        });
    // Session 3 is a-first with two curves, session 1 is b-second with one note, and session 2 has
    // neither. The row of project 6 is missing because the template links to project 5.
    EXPECT_EQ(seen, (std::vector<std::string>{"a-first:2:0", "b-second:0:1", "c-third changed:0:0"}));

    // Sorted by the child count (a derived table), the excluded row left out.
    SortBy(sessions, "CURVES_Count");
    SortBy(sessions, "Description", "$$sortfield2");
    std::vector<int32_t> order;
    ReadRows(
        db_->BuildObjectSelectSql("SESSIONS", &sessions, 2, false, false, false, nullptr, nullptr, false),
        sessions, [&](const CDataRecord& row) { order.push_back(row.GetIntValueOfKind(FieldRoleKey)); });
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3}));
    // This confirms the update with the key as last parameter, whose row the selects of project 5
    // never show. LIKE is used because texts written from records carry a terminating zero, which
    // = would compare as well.
    EXPECT_EQ(
        Count(
            "SELECT Count(*) AS TEMP_FIELD FROM SESSIONS WHERE Description LIKE 'd-moved' AND PROJECTS = 6"),
        1);

    // The list select and the sorted child select agree on the rows of project 5.
    SortBy(sessions, "Description");
    // A null field stores 0, which switches the second sort off and leaves Description alone to
    // order the rows.
    SortBy(sessions, nullptr, "$$sortfield2");
    std::vector<std::string> listed, sorted;
    ReadRows(db_->BuildObjectListSelectSql("SESSIONS", &sessions, 0, false, false, false, nullptr, false),
             sessions, [&](const CDataRecord& row) { listed.push_back(row.GetString("Description")); });
    SetParent(sessions, 5);
    ReadRows(db_->BuildSortedChildSelectSql("SESSIONS", &sessions, 0, nullptr, nullptr, nullptr, false),
             sessions, [&](const CDataRecord& row) { sorted.push_back(row.GetString("Description")); });
    EXPECT_EQ(listed, (std::vector<std::string>{"a-first", "b-second", "c-third changed"}));
    // Both builders must give the same rows in the same order, so the second list is compared with
    // the first rather than with its own constants.
    EXPECT_EQ(sorted, listed);
}

TEST_F(SqliteStatements, AnUnsavedParentsChildrenAreNeitherDeletedNorSelected) {
    ASSERT_TRUE(db_);
    // Rows that link to 0 and -1 (left over from unsaved parents) and to session 7.
    ASSERT_TRUE(db_->ExecuteSql(
        false, "INSERT INTO CURVES (SESSIONS, MaxForce) VALUES (-1, 1), (0, 2), (7, 3), (7, 4)", nullptr));
    // The key is -1 and the parent link is never given a value, so the record stands for a child
    // whose parent has not been saved.
    CDataRecord curves;
    AddKey(curves, -1);
    curves.AddParentKeyField("SESSIONS");
    curves.AddTypedField("MaxForce", vexo::VT_R8, 8, FieldRoleData);
    AddSortFields(curves);

    // One counter serves all three selects. A total of 0 means that none of them returned a row,
    // although the table holds four.
    int rows = 0;
    ReadRows(db_->BuildObjectSelectSql("CURVES", &curves, 0, false, false, false, nullptr, nullptr, false),
             curves, [&](const CDataRecord&) { ++rows; });
    ReadRows(db_->BuildObjectListSelectSql("CURVES", &curves, 0, false, false, false, nullptr, false), curves,
             [&](const CDataRecord&) { ++rows; });
    ReadRows(db_->BuildSortedChildSelectSql("CURVES", &curves, 0, nullptr, nullptr, nullptr, false), curves,
             [&](const CDataRecord&) { ++rows; });
    EXPECT_EQ(rows, 0);

    // Rows linking to exactly -1 and 0 exist, so an unguarded condition on SESSIONS would delete
    // one row in each round and leave two instead of four.
    for (int32_t parent : {-1, 0}) {
        ASSERT_TRUE(db_->ExecuteSql(
            false, db_->BuildDeleteSql("CURVES", "ID", -1, "SESSIONS", parent, "", 0).c_str(), nullptr));
    }
    EXPECT_EQ(Count("SELECT Count(*) AS TEMP_FIELD FROM CURVES"), 4);
    // A real parent key does delete: both rows of session 7 go, and the rows with links -1 and 0
    // remain, which makes 2.
    ASSERT_TRUE(db_->ExecuteSql(false, db_->BuildDeleteSql("CURVES", "ID", -1, "SESSIONS", 7, "", 0).c_str(),
                                nullptr));
    EXPECT_EQ(Count(db_->BuildCountSql("CURVES", "", 0, "", 0)), 2);
    // The statement for the whole table has no parent condition, so it also removes the two rows
    // that the guarded deletes left.
    ASSERT_TRUE(db_->ExecuteSql(false, db_->BuildDeleteAllSql("CURVES").c_str(), nullptr));
    EXPECT_EQ(Count(db_->BuildCountSql("CURVES", "", 0, "", 0)), 0);
}

TEST_F(SqliteStatements, NamesWithAClosingBracketStayNamesInEveryStatement) {
    ASSERT_TRUE(db_);
    // Unless the closing bracket is doubled, it ends the quoted name and the rest is read as SQL,
    // here a DROP TABLE. The column name adds a double quote, the other character that can delimit
    // a name in SQLite.
    const std::string table = "x]; DROP TABLE NOTES; --", column = "v] FROM SESSIONS; --\"";
    ASSERT_TRUE(
        db_->ExecuteSql(false,
                        ("CREATE TABLE " + db_->QuoteIdentifier(table) + " (" + db_->QuoteIdentifier("ID") +
                         " INTEGER PRIMARY KEY AUTOINCREMENT, " + db_->QuoteIdentifier(column) + " INTEGER)")
                            .c_str(),
                        nullptr));
    // The definition holds the raw names. Quoting is left to the builders, so each statement below
    // has to do it for itself.
    CDBTableDef def(table);
    def.InsertField(new CDBFieldDef(1, "ID", vexo::VT_I4, 4, true, true, false, false, false, false));
    def.InsertField(
        new CDBFieldDef(2, column.c_str(), vexo::VT_I4, 4, false, false, false, false, false, false));

    CDataRecord row;
    AddKey(row, 1);
    row.AddTypedField(column.c_str(), vexo::VT_I4, 4, FieldRoleData);
    // Field indexes start at 1: the key added first is field 1 and the oddly named column is field
    // 2.
    row.SetValueAt(2, Variant(int32_t{42}), false);
    Write(db_->BuildStatementSql(&def), row, true);  // every column in order, the key first
    EXPECT_EQ(Count(db_->BuildCountSql(table.c_str(), column.c_str(), 42, "", 0)), 1);
    // The expectation inside the callback never runs if the select returns nothing, so the row
    // count is checked as well.
    int copied = 0;
    ReadRows(db_->BuildSelectSql(&def, "ID", 0, 10, false, 0, nullptr), row, [&](const CDataRecord& r) {
        EXPECT_EQ(r.GetValueAt(2).lVal, 42);
        ++copied;
    });
    EXPECT_EQ(copied, 1);
    ASSERT_TRUE(
        db_->ExecuteSql(false, db_->BuildDeleteSql(table.c_str(), "ID", 1, "", 0, "", 0).c_str(), nullptr));
    EXPECT_EQ(Count(db_->BuildCountSql(table.c_str(), "", 0, "", 0)), 0);
    // NOTES is still listed in the schema table, so no part of the odd names ran as a statement of
    // its own.
    EXPECT_EQ(Count("SELECT Count(*) AS TEMP_FIELD FROM sqlite_master WHERE name = 'NOTES'"), 1);
}

TEST_F(SqliteStatements, FieldConditionsFindSmallNumbersAndProjectTexts) {
    ASSERT_TRUE(db_);
    // The value 1e-7 becomes 0.000000 when written with six decimals and would then match the row
    // with 0, so the three values check that conditions keep their full precision.
    ASSERT_TRUE(db_->ExecuteSql(false,
                                "INSERT INTO CURVES (SESSIONS, MaxForce) VALUES (7, 0), (7, 1e-7), (7, 0.1);"
                                "INSERT INTO NOTES (Author, SESSIONS) VALUES ('Bob', 7)",
                                nullptr));
    CDataRecord curves;
    AddKey(curves);
    curves.AddParentKeyField("SESSIONS");
    SetParent(curves, 7);
    curves.AddTypedField("MaxForce", vexo::VT_R8, 8, FieldRoleData);
    AddSortFields(curves);
    // The select takes the condition as a pointer to a field index, and null means no condition.
    // The index stays valid while the record's fields do not change.
    const int32_t force = curves.FindField("MaxForce");
    for (const double value : {1e-7, 0.1, 0.0}) {
        curves.SetValueAt(force, Variant(value), false);
        std::vector<double> found;
        ReadRows(db_->BuildObjectSelectSql("CURVES", &curves, 0, false, false, false, &force, nullptr, false),
                 curves, [&](const CDataRecord& r) { found.push_back(r.GetValueAt(force).dblVal); });
        // Exactly one row may match. For 0.0 this also shows that the row with 1e-7 is not taken
        // for zero.
        EXPECT_EQ(found, std::vector<double>{value});
    }

    CDataRecord notes;
    MakeNotes(notes, 0, 7);
    notes.SetString("Author", "Ann O'Neil", false);
    Write(db_->BuildInsertSql("NOTES", &notes, false), notes);  // stored with its terminating zero
    const int32_t author = notes.FindField("Author");
    // The search text is only a part of the stored name, and its apostrophe would end an SQL text
    // literal if it were not escaped. Bob has the same session, so only the text condition can
    // leave him out.
    notes.SetString("Author", "O'Ne", false);
    std::vector<std::string> authors;
    ReadRows(db_->BuildSortedChildSelectSql("NOTES", &notes, 0, &author, nullptr, nullptr, true), notes,
             [&](const CDataRecord& r) { authors.push_back(r.GetString("Author")); });
    EXPECT_EQ(authors, std::vector<std::string>{"Ann O'Neil"});
}

TEST_F(SqliteStatements, DefinitionBuildersNeedAnOpenDatabaseAndADefinition) {
    ASSERT_TRUE(db_);
    CDBTableDef def("CURVES");
    // A single column keeps the expected statements short enough to compare as whole strings.
    def.InsertField(new CDBFieldDef(1, "ID", vexo::VT_I4, 4, true, true, false, false, false, false));
    CDBFieldDef column(4, "Peak", vexo::VT_R8, 8, false, false, false, false, false, false);
    EXPECT_EQ(db_->BuildStatementSql(&def), "INSERT INTO [CURVES] ([ID]) VALUES (?)");
    // The comparison is exact, including the double spaces around parts that stay empty. With an
    // empty key name and -1 for both numbers there is no WHERE and no LIMIT, and the order falls
    // back to ID.
    EXPECT_EQ(db_->BuildSelectSql(&def, "", -1, -1, false, 0), "SELECT  [ID] FROM [CURVES]  ORDER BY [ID] ");
    // Only the start is compared, as rfind with position 0 matches nowhere else. The column type
    // after it is checked by running the statement on the next lines.
    EXPECT_EQ(db_->BuildAddColumnSql("CURVES", &column).rfind("ALTER TABLE [CURVES] ADD COLUMN [Peak] ", 0),
              0u);
    EXPECT_TRUE(db_->ExecuteSql(false, db_->BuildAddColumnSql("CURVES", &column).c_str(), nullptr));
    // A null definition or column gives an empty statement rather than a failure, so callers must
    // test for empty text before running it.
    EXPECT_EQ(db_->BuildSelectSql(nullptr, "", -1, -1, false, 0), "");
    EXPECT_EQ(db_->BuildStatementSql(nullptr), "");
    EXPECT_EQ(db_->BuildAlterColumnSql("CURVES", nullptr), "");

    // The same calls that gave statements above now give empty text, which shows that the builders
    // ask whether the database is open.
    ASSERT_TRUE(db_->Close());
    EXPECT_EQ(db_->BuildStatementSql(&def), "");
    EXPECT_EQ(db_->BuildSelectSql(&def, "", -1, -1, false, 0), "");
    EXPECT_EQ(db_->BuildAddColumnSql("CURVES", &column), "");
    EXPECT_EQ(db_->BuildAlterColumnSql("CURVES", &column), "");
    EXPECT_EQ(db_->BuildUpdateFieldSql("CURVES", "Peak", "0"),
              "UPDATE [CURVES] SET [Peak] = 0 WHERE [Peak] is null");  // no open test

    // The server database is initialised but never opened, so it needs no running server and its
    // builders answer with empty text.
    CDBDatabase server(LookupLangText);
    server.InitServer(DBEngineMySql, "localhost", 3306, "zem", "", "", false, false, nullptr);
    EXPECT_EQ(server.BuildStatementSql(&def), "");
    EXPECT_EQ(server.BuildAlterColumnSql("CURVES", &column), "");

    // The text file engine is open and still builds no insert and no column change. Its added
    // column has neither brackets nor a type.
    CDBDatabase text(LookupLangText);
    ASSERT_TRUE(text.Init(DBEngineTextFile, dir_.File("export.vxo"), false, false, nullptr));
    ASSERT_TRUE(text.Open(true, nullptr));
    EXPECT_EQ(text.BuildAddColumnSql("CURVES", &column), "ALTER TABLE CURVES ADD COLUMN Peak ");
    EXPECT_EQ(text.BuildAlterColumnSql("CURVES", &column), "");
    EXPECT_EQ(text.BuildStatementSql(&def), "");
    text.Close();
}

}  // namespace
}  // namespace zem::test

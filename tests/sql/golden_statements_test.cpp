// Every statement shape of the builders, character for character, for each
// engine it names. Builders over definitions are composed by the dialect of
// the engine (their open-database gate is tested in builder_gates_test).
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/sql/sql_records.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/column_types.h"
#include "zem/db/database.h"
#include "zem/sql/sql_dialect.h"

namespace zem::test {
namespace {

using vexo::Variant;

// The engine numbers link three places: a table row lists the numbers it applies to, the fixture
// keeps one database under each number, and the dialect composes its text by the number alone.
// Text files have 10, outside the sequence, which is why the databases sit in a map and not in an
// array.
constexpr int kAccess = 1, kSqlite = 2, kMySql = 3, kMemory = 4, kText = 10;

// One expected statement. The same text can serve several engines; where the engines differ, a
// further row with the same name carries the other text.
struct Golden {
    const char* what;
    std::vector<int> engines;
    // Builds the statement from the database it is given, so one function runs once for each
    // engine in the list. Records and definitions are created inside it and shared by no two runs.
    std::function<std::string(const CDBDatabase&)> build;
    // Compared after ForEngine has replaced name marks such as ?CURVES?; a text without that mark
    // is compared as written.
    std::string expected;
};

// Takes nothing but the engine type from the database, so the state of the database has no
// influence on these statements.
CSqlDialect Dialect(const CDBDatabase& db) { return CSqlDialect(db.GetEngineType()); }

// CURVES with the auto-increment column ID and MaxForce.
std::unique_ptr<CDBTableDef> CurvesDef(bool autoIncrement = true) {
    auto table = std::make_unique<CDBTableDef>("CURVES");
    // The flag goes into two neighbouring arguments of the ID column, so false takes both
    // properties away. Then the builders find no column to sort or limit by: the select loses its
    // ORDER BY and the write statement its WHERE [ID] < 0.
    table->InsertField(
        new CDBFieldDef(1, "ID", vexo::VT_I4, 4, autoIncrement, autoIncrement, false, false, false, false));
    table->InsertField(
        new CDBFieldDef(2, "MaxForce", vexo::VT_R8, 8, false, false, false, false, false, false));
    return table;
}

// A record choosing the columns: ID and MaxForce, a computed MaxForce-named
// field is never taken, nor a field the table lacks.
void CurvesRecord(CDataRecord& r) {
    AddKey(r);
    // Stands between the two real columns, so leaving it out must not leave a stray comma behind.
    r.AddTypedField("Unknown", vexo::VT_I4, 4, FieldRoleData);
    r.AddTypedField("MaxForce", vexo::VT_R8, 8, FieldRoleData);
}

// The select used for copying tables. With key "ID", last 0 and limit 5000 it reads the next
// batch, [ID] > 0, as TOP 5000 on Access and LIMIT 5000 on SQLite. A last key of -1 drops the
// condition and a limit of -1 drops the limit, while a limit of 0 is written out. With filter set,
// a value of 17 asks for that one key and 0 for the keys that occur once.
std::string Select(const CDBDatabase& db, const char* key, int32_t last, int32_t limit, bool filter,
                   uint32_t value, bool withRecord) {
    const auto table = CurvesDef();
    CDataRecord record;
    CurvesRecord(record);
    // Without a record the columns come from the table definition; with one, the record chooses
    // among them.
    return Dialect(db).BuildSelectSql(*table, key, last, limit, filter, value,
                                      withRecord ? &record : nullptr);
}

// DEVICES linked to root row 1, with DeviceType 2 and Enable set.
void MakeDevices(CDataRecord& r) {
    // The fields are added in the order ID, ZEM7101, DeviceType, Enable, and the column lists
    // expected below follow it. The condition tests look the positions up by name.
    AddKey(r);
    r.AddParentKeyField("ZEM7101");
    SetParent(r, 1);
    r.AddTypedField("DeviceType", vexo::VT_I4, 4, FieldRoleData);
    r.SetValue("DeviceType", Variant(int32_t{2}), false);
    r.AddTypedField("Enable", vexo::VT_BOOL, 2, FieldRoleData);
    r.SetValue("Enable", Variant::Bool(true), false);
    // The sort fields are part of the record but not of the table, so they must not turn up in a
    // column list.
    AddSortFields(r);
}

// SESSIONS in the field order ID, PROJECTS (3), Name, CURVES with CURVES_Count.
struct SortedSessions {
    // An id of 0 leaves the row to be found by its parent, a positive id asks for that row, and -1
    // for the project stands for a parent not saved yet.
    explicit SortedSessions(int32_t id = 0, int32_t project = 3) {
        AddKey(record, id);
        record.AddParentKeyField("PROJECTS");
        SetParent(record, project);
        record.AddTextField("Name", "", 64);
        // Adds a list, not a column. In the statements it appears as the sub-select that counts
        // the child rows under the name CURVES_Count.
        record.AddChildField("CURVES", &prototypes.curves);
        AddSortFields(record);
    }
    // The record keeps the address of prototypes.curves, so the prototypes are declared first and
    // destroyed last.
    SessionPrototypes prototypes;
    CDataRecord record;
};

std::string FieldCondition(const CDBDatabase& db, int vartype, const Variant& value, bool wildcard,
                           const char* name = "Name", int size = 64) {
    // The record has a single field. Field positions start at 1, so that is the position used
    // below.
    CDataRecord r;
    // The two text types are added in different ways and use the given size; other types get a
    // fixed 8 and ignore it.
    if (vartype == vexo::VT_LPSTR)
        r.AddTextField(name, "", size);
    else if (vartype == vexo::VT_BSTR)
        r.AddField(name, Variant(""), size, FieldRoleData);
    else
        r.AddTypedField(name, vartype, 8, FieldRoleData);
    r.SetValueAt(1, value, false);
    // With wildcard set, text is enclosed in percent signs: A-17 becomes '%A-17%', and an empty
    // text becomes '%%'. Numbers are compared with = and text with like.
    return db.BuildFieldCondition(&r, 1, wildcard);
}

// The count is tied to the outer row by [SESSIONS].[ID], so it works as a column of a select on
// SESSIONS. The link column in the child table has the name of the parent table.
const char* const kCurvesCount =
    "(SELECT Count(*) FROM [CURVES] where [CURVES].[SESSIONS] = [SESSIONS].[ID]) as [CURVES_Count]";
const char* const kNotesCount =
    "(SELECT Count(*) FROM [NOTES] where [NOTES].[SESSIONS] = [SESSIONS].[ID]) as [NOTES_Count]";

// The rows are grouped by builder. Within a group, neighbouring rows change one input at a time,
// so the difference between two expected texts shows what that input does.
std::vector<Golden> Table() {
    using S = std::string;
    const int32_t two = 2, three = 3;
    // Blanks count: double blanks and blanks at the end are part of the expected text, and a
    // change in a builder that only tidies them fails here.
    return {
        // ---- dialect ----
        {"name",
         {kAccess, kSqlite, kMemory},
         [](auto& db) { return db.QuoteIdentifier("CURVES"); },
         "[CURVES]"},
        {"name", {kMySql}, [](auto& db) { return db.QuoteIdentifier("CURVES"); }, "`CURVES`"},
        {"name", {kText}, [](auto& db) { return db.QuoteIdentifier("CURVES"); }, "CURVES"},
        {"empty name", {kAccess, kSqlite, kMemory}, [](auto& db) { return db.QuoteIdentifier(""); }, "[]"},
        {"empty name", {kMySql}, [](auto& db) { return db.QuoteIdentifier(""); }, "``"},
        {"null name",
         {kSqlite},
         [](auto& db) { return db.QuoteIdentifier(static_cast<const char*>(nullptr)); },
         "[]"},
        {"closing quote", {kAccess}, [](auto& db) { return db.QuoteIdentifier("a]b"); }, "[a]]b]"},
        {"closing quote",
         {kSqlite, kMemory},
         [](auto& db) { return db.QuoteIdentifier("a]\"b"); },
         "\"a]\"\"b\""},
        {"quote in brackets", {kSqlite}, [](auto& db) { return db.QuoteIdentifier("a\"b"); }, "[a\"b]"},
        {"closing quote", {kMySql}, [](auto& db) { return db.QuoteIdentifier("a`b"); }, "`a``b`"},
        {"text", {kSqlite, kMemory}, [](auto& db) { return db.QuoteText("O'Neil"); }, "'O''Neil'"},
        {"text", {kAccess}, [](auto& db) { return db.QuoteText("O'Neil"); }, "\"O'Neil\""},
        {"text", {kAccess}, [](auto& db) { return db.QuoteText("a\"b"); }, "\"a\"\"b\""},
        {"text", {kMySql, kText}, [](auto& db) { return db.QuoteText("O'Neil"); }, "O'Neil"},
        {"empty text", {kAccess}, [](auto& db) { return db.QuoteText(""); }, "\"\""},
        {"empty text", {kSqlite}, [](auto& db) { return db.QuoteText(""); }, "''"},
        {"mod", {kAccess}, [](auto& db) { return db.TranslateExpression("a % 2"); }, "a mod 2"},
        {"mod",
         {kSqlite, kMemory},
         [](auto& db) { return db.TranslateExpression("a mod 2 + INT(b)"); },
         "a % 2 + abs(b)"},
        {"mod",
         {kMySql, kText},
         [](auto& db) { return db.TranslateExpression("a mod 2 + INT(b)"); },
         "a mod 2 + INT(b)"},
        {"no blanks",
         {kAccess, kSqlite, kMySql, kMemory, kText},
         [](auto& db) { return db.TranslateExpression("a%2 int(b)"); },
         "a%2 int(b)"},

        // ---- table copy ----
        {"batch",
         {kAccess},
         [](auto& db) { return Select(db, "ID", 0, 5000, false, 0, false); },
         "SELECT  TOP 5000 [ID],[MaxForce] FROM [CURVES]  Where [ID] > 0 ORDER BY [ID] "},
        {"batch",
         {kSqlite, kMemory},
         [](auto& db) { return Select(db, "ID", 0, 5000, false, 0, false); },
         "SELECT  [ID],[MaxForce] FROM [CURVES]  Where [ID] > 0 ORDER BY [ID]  LIMIT 5000"},
        {"keys once",
         {kAccess, kSqlite},
         [](auto& db) { return Select(db, "", 0, -1, true, 0, true); },
         "SELECT  [ID],[MaxForce] FROM [CURVES]  WHERE [ID] IN (SELECT [ID] FROM [CURVES] GROUP BY [ID] "
         "HAVING "
         "Count([ID]) < 2)  "},
        {"one by key",
         {kAccess},
         [](auto& db) { return Select(db, "", 0, 1, true, 17, true); },
         "SELECT  TOP 1 [ID],[MaxForce] FROM [CURVES]  WHERE [ID] = 17  "},
        {"one by key",
         {kSqlite},
         [](auto& db) { return Select(db, "", 0, 1, true, 17, true); },
         "SELECT  [ID],[MaxForce] FROM [CURVES]  WHERE [ID] = 17   LIMIT 1"},
        {"limit 0, last key -1",
         {kAccess},
         [](auto& db) { return Select(db, "ID", -1, 0, false, 0, false); },
         "SELECT  TOP 0 [ID],[MaxForce] FROM [CURVES]  ORDER BY [ID] "},
        {"limit 0",
         {kSqlite},
         [](auto& db) { return Select(db, "", 0, 0, false, 0, false); },
         "SELECT  [ID],[MaxForce] FROM [CURVES]  ORDER BY [ID]  LIMIT 0"},
        {"computed field",
         {kSqlite},
         [](auto& db) {
             // The computed field has the name of a real column. It is still not selected, so [ID]
             // is the one column left. The last key -1 and the limit -1 leave out the condition
             // and the limit.
             const auto table = CurvesDef();
             CDataRecord r;
             AddKey(r);
             r.AddAggregateField("MaxForce", 0, nullptr, "Max(x)", nullptr);
             return Dialect(db).BuildSelectSql(*table, "", -1, -1, false, 0, &r);
         },
         "SELECT  [ID] FROM [CURVES]  ORDER BY [ID] "},
        {"no auto-increment",
         {kSqlite},
         [](auto& db) { return Dialect(db).BuildSelectSql(*CurvesDef(false), "", 0, -1, true, 0, nullptr); },
         "SELECT  [ID],[MaxForce] FROM [CURVES]   "},
        {"write rows",
         {kAccess},
         [](auto& db) { return Dialect(db).BuildStatementSql(*CurvesDef()); },
         "SELECT [ID],[MaxForce] FROM [CURVES] WHERE [ID] < 0 ORDER BY [ID]"},
        {"write rows",
         {kSqlite, kMySql, kMemory},
         [](auto& db) { return Dialect(db).BuildStatementSql(*CurvesDef()); },
         S("INSERT INTO ") + "?CURVES? (?ID?,?MaxForce?) VALUES (?,?)"},
        {"write rows", {kText}, [](auto& db) { return Dialect(db).BuildStatementSql(*CurvesDef()); }, ""},
        {"write rows, no auto-increment",
         {kAccess},
         [](auto& db) { return Dialect(db).BuildStatementSql(*CurvesDef(false)); },
         "SELECT [ID],[MaxForce] FROM [CURVES] "},

        // ---- column changes ----
        {"update field",
         {kSqlite},
         [](auto& db) { return db.BuildUpdateFieldSql("SESSIONS", "MaxDigiPeakForce", "0"); },
         "UPDATE [SESSIONS] SET [MaxDigiPeakForce] = 0 WHERE [MaxDigiPeakForce] is null"},
        {"update field",
         {kMySql},
         [](auto& db) { return db.BuildUpdateFieldSql("S", "C", "''"); },
         "UPDATE `S` SET `C` = '' WHERE `C` is null"},
        {"update field", {kText}, [](auto& db) { return db.BuildUpdateFieldSql("S", "C", "0"); }, ""},

        // ---- counts and deletes ----
        {"count",
         {kAccess, kSqlite, kMemory},
         [](auto& db) { return db.BuildCountSql("CURVES", "SESSIONS", 17, "ID", 0); },
         "SELECT Count(*) as [TEMP_FIELD] FROM [CURVES] WHERE [SESSIONS] = 17  AND [ID] <> 0 "},
        {"count all",
         {kSqlite},
         [](auto& db) { return db.BuildCountSql("CURVES", "", 0, nullptr, 0); },
         "SELECT Count(*) as [TEMP_FIELD] FROM [CURVES]"},
        {"count unequal",
         {kSqlite},
         [](auto& db) { return db.BuildCountSql("CURVES", "", 0, "ID", 0); },
         "SELECT Count(*) as [TEMP_FIELD] FROM [CURVES] WHERE [ID] <> 0 "},
        {"count",
         {kText},
         [](auto& db) { return db.BuildCountSql("CURVES", "SESSIONS", 17, "ID", 0); },
         "SELECT Count(*) as TEMP_FIELD FROM CURVES WHERE SESSIONS = 17  AND ID <> 0 "},
        {"delete row",
         {kSqlite},
         [](auto& db) { return db.BuildDeleteSql("CURVES", "ID", 42, "SESSIONS", 17, "", 0); },
         "DELETE FROM [CURVES] WHERE [ID]=42 "},
        {"delete children",
         {kSqlite},
         [](auto& db) { return db.BuildDeleteSql("CURVES", "ID", -1, "SESSIONS", 17, "S", -1); },
         "DELETE FROM [CURVES] WHERE [SESSIONS]=17 "},
        {"delete by key wins",
         {kAccess},
         [](auto& db) { return db.BuildDeleteSql("CURVES", "ID", 5, "SESSIONS", 17, "S", 3); },
         "DELETE FROM [CURVES] WHERE [ID]=5 "},
        {"delete by secondary key",
         {kSqlite},
         [](auto& db) { return db.BuildDeleteSql("CURVES", "ID", 0, "SESSIONS", 0, "S", 3); },
         "DELETE FROM [CURVES] WHERE [S]=3 "},
        {"delete parent and secondary",
         {kSqlite},
         [](auto& db) { return db.BuildDeleteSql("CURVES", "ID", 0, "SESSIONS", 4, "S", 3); },
         "DELETE FROM [CURVES] WHERE [SESSIONS]=4  AND [S]=3 "},
        {"delete of an unsaved parent's rows",
         {kSqlite},
         [](auto& db) { return db.BuildDeleteSql("CURVES", "ID", -1, "SESSIONS", -1, "S", 0); },
         "DELETE FROM [CURVES] WHERE 1=0 "},
        {"delete all",
         {kSqlite},
         [](auto& db) { return db.BuildDeleteAllSql("CURVES"); },
         "DELETE FROM [CURVES]"},
        {"average",
         {kSqlite},
         [](auto& db) { return db.BuildAverageSql("CURVES", "MaxForce", "SESSIONS", 17, "ID", 3); },
         "SELECT Avg([MaxForce]) as [TEMP_FIELD] FROM [CURVES] WHERE [SESSIONS] = 17  AND [ID] <> 3 "},
        {"filtered select",
         {kAccess},
         [](auto& db) {
             // Three kinds of condition are joined here: the parent 17, two text filters and the
             // excluded key 3. Access puts text in double quotes and limits with TOP 1 at the
             // front, where SQLite has LIMIT 1 at the end.
             return db.BuildFilteredSelectSql("CURVES", "Name", "SESSIONS", 17,
                                              {{"Name", "A%"}, {"Tag", "x"}}, "ID", 3);
         },
         "SELECT  TOP 1 [Name] FROM [CURVES] WHERE [SESSIONS] = 17 AND [Name] like \"A%\" AND [Tag] like "
         "\"x\" AND [ID] <> 3"},
        {"filtered select",
         {kSqlite},
         [](auto& db) {
             // Parent 0 and excluded key 0 mean "no condition", so the text filter stands alone.
             // The apostrophe is doubled to 'O''N'.
             return db.BuildFilteredSelectSql("CURVES", "Name", "SESSIONS", 0, {{"Name", "O'N"}}, "ID", 0);
         },
         "SELECT [Name] FROM [CURVES] WHERE [Name] like 'O''N' LIMIT 1"},
        {"filtered select",
         {kSqlite},
         [](auto& db) { return db.BuildFilteredSelectSql("CURVES", "Name", "", 0, {}, "", 0); },
         "SELECT [Name] FROM [CURVES] LIMIT 1"},
        {"filtered count",
         {kSqlite},
         [](auto& db) {
             // Unlike the filtered select, the count keeps a parent of 0 as a condition. The last
             // argument adds [Name] as a second column; the next row, which has no filters, does
             // without it.
             return db.BuildFilteredCountSql("CURVES", "SESSIONS", 0, {{"Name", "A"}}, "ID", 3, "Name");
         },
         "SELECT Count(*) as [TEMP_FIELD], [Name] FROM [CURVES] WHERE [SESSIONS] = 0  AND [Name] like 'A'  "
         "AND [ID] <> 3 "},
        {"filtered count",
         {kAccess},
         [](auto& db) { return db.BuildFilteredCountSql("CURVES", "SESSIONS", 4, {}, "ID", 0, "Name"); },
         "SELECT Count(*) as [TEMP_FIELD] FROM [CURVES] WHERE [SESSIONS] = 4 "},
        {"delete orphans",
         {kSqlite},
         [](auto& db) { return db.BuildDeleteOrphansSql("CURVES", "SESSIONS", "PROJECTS", 5, "ID"); },
         "DELETE FROM [CURVES] WHERE [SESSIONS] NOT IN (SELECT [ID] FROM [SESSIONS])"},
        {"distinct values",
         {kSqlite},
         [](auto& db) {
             // Author is a stored column, so its quoted name serves as the distinct value, the
             // null check and the sort.
             CDataRecord r;
             MakeNotes(r, 0, 4);
             return db.BuildChildSelectSql("NOTES", "SESSIONS", 4, "Author", &r);
         },
         "SELECT DISTINCT [Author] FROM [NOTES] WHERE [SESSIONS] = 4 and [Author] IS NOT NULL  ORDER BY "
         "[Author]"},
        {"distinct child counts",
         {kSqlite},
         [](auto& db) {
             // CURVES_Count is not stored in SESSIONS. The sub-select takes the place of the
             // column, and its alias is used in the condition and the sort.
             SessionPrototypes p;
             CDataRecord r;
             MakeSessions(r, p, 0, 5);
             return db.BuildChildSelectSql("SESSIONS", "PROJECTS", 5, "CURVES_Count", &r);
         },
         S("SELECT DISTINCT ") + kCurvesCount +
             " FROM [SESSIONS] WHERE [PROJECTS] = 5 and [CURVES_Count] IS NOT NULL  ORDER BY [CURVES_Count]"},
        {"distinct count, aggregate with value",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             r.AddAggregateField("N", 3, nullptr, "Count(*)", nullptr);
             return db.BuildChildCountSql("SESSIONS", "PROJECTS", 5, "N", &r);
         },
         "SELECT Count(*) as [TEMP_FIELD] FROM (SELECT DISTINCT (Count(*)) as [N] FROM [SESSIONS] WHERE "
         "[PROJECTS] = 5 "
         "and [N] IS NOT NULL) [N]=3 "},

        // ---- field conditions ----
        {"integer",
         {kAccess, kSqlite, kMemory},
         [](auto& db) { return FieldCondition(db, vexo::VT_I4, Variant(int32_t{2}), false, "DeviceType"); },
         "[DeviceType] = 2"},
        {"negative",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_INT, Variant(int32_t{-3}), false, "N"); },
         "[N] = -3"},
        {"unsigned",
         {kSqlite},
         [](auto& db) {
             // 4000000000 is above the signed 32-bit limit of 2147483647; printed as a signed
             // number it would read -294967296.
             return FieldCondition(db, vexo::VT_UI4, Variant(uint32_t{4000000000u}), false, "N");
         },
         "[N] = 4000000000"},
        {"64-bit",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_I8, Variant(int64_t{-1} << 40), false, "N"); },
         "[N] = -1099511627776"},
        {"boolean",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_BOOL, Variant::Bool(true), false, "B"); },
         "[B] = 1"},
        {"boolean",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_BOOL, Variant::Bool(false), false, "B"); },
         "[B] = 0"},
        {"double",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_R8, Variant(0.1), false, "D"); },
         "[D] = 0.1"},
        {"small double",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_R8, Variant(1e-7), false, "D"); },
         "[D] = 1e-07"},
        {"single",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_R4, Variant(2.5f), false, "F"); },
         "[F] = 2.5"},
        {"date (a day number)",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_DATE, Variant(int32_t{45123}), false, "T"); },
         "[T] = 45123"},
        {"decimal",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_R8, Variant(45123.5), false, "T"); },
         "[T] = 45123.5"},
        {"wide text",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant("A-17"), false); },
         "[Name] like 'A-17'"},
        {"wide text",
         {kAccess},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant("A-17"), false); },
         "[Name] like \"A-17\""},
        {"wide text, wildcard",
         {kSqlite, kMemory},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant("A-17"), true); },
         "[Name] like '%A-17%'"},
        {"empty text",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant(""), false); },
         "[Name] like ''"},
        {"empty text, wildcard",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant(""), true); },
         "[Name] like '%%'"},
        {"apostrophe",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant("O'Neil"), false); },
         "[Name] like 'O''Neil'"},
        {"apostrophe",
         {kAccess},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant("O'Neil"), false); },
         "[Name] like \"O'Neil\""},
        {"long wide text",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant("x"), false, "Name", 256); },
         "[Name] like "},
        {"wide text",
         {kMySql},
         [](auto& db) { return FieldCondition(db, vexo::VT_BSTR, Variant("x"), false); },
         "`Name` like "},
        {"project text",
         {kSqlite},
         [](auto& db) { return FieldCondition(db, vexo::VT_LPSTR, Variant("A'1"), true, "Author"); },
         "[Author] like '%A''1%'"},
        {"project text",
         {kAccess},
         [](auto& db) { return FieldCondition(db, vexo::VT_LPSTR, Variant("P1"), false, "Author", 1024); },
         "[Author] like \"P1\""},
        {"project text",
         {kText},
         [](auto& db) { return FieldCondition(db, vexo::VT_LPSTR, Variant("P1"), false, "Author"); },
         "Author like "},

        // ---- sorted child select ----
        {"sorted by name",
         {kSqlite},
         [](auto& db) {
             // The project 3 gives the condition and the first sort field gives the order. As Name
             // is a stored column, the select needs no outer statement.
             SortedSessions s;
             SortBy(s.record, "Name");
             return db.BuildSortedChildSelectSql("SESSIONS", &s.record, 0, nullptr, nullptr, nullptr, false);
         },
         S("SELECT [ID],[PROJECTS],[Name],") + kCurvesCount +
             " FROM [SESSIONS]  WHERE [PROJECTS]=3  ORDER BY [Name]"},
        {"sorted by count",
         {kSqlite},
         [](auto& db) {
             SortedSessions s;
             // Sorting first by a count puts the select into an outer SELECT *. The parent
             // condition and the order then stand outside, where CURVES_Count is a plain column.
             SortBy(s.record, "CURVES_Count");
             return db.BuildSortedChildSelectSql("SESSIONS", &s.record, 0, nullptr, nullptr, nullptr, false);
         },
         S("SELECT * FROM (SELECT [ID],[PROJECTS],[Name],") + kCurvesCount +
             " FROM [SESSIONS])  WHERE [PROJECTS]=3  ORDER BY [CURVES_Count]"},
        {"by key",
         {kSqlite},
         [](auto& db) {
             // The key 5 wins over the parent 3: the condition names the key alone, and as no sort
             // field is set, no order follows.
             SortedSessions s(5, 3);
             return db.BuildSortedChildSelectSql("SESSIONS", &s.record, 0, nullptr, nullptr, nullptr, false);
         },
         S("SELECT [ID],[PROJECTS],[Name],") + kCurvesCount + " FROM [SESSIONS]  WHERE [ID]=5  "},
        {"filters",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeDevices(r);
             // The condition fields are passed as pointers to positions, so a null pointer can
             // mean "no condition". Here two are set and the third is null.
             const int32_t type = r.FindField("DeviceType"), enable = r.FindField("Enable");
             return db.BuildSortedChildSelectSql("DEVICES", &r, 0, &type, &enable, nullptr, false);
         },
         "SELECT [ID],[ZEM7101],[DeviceType],[Enable] FROM [DEVICES]  WHERE [ZEM7101]=1  AND [DeviceType] = "
         "2 AND "
         "[Enable] = 1 "},
        {"excluded, second sort only",
         {kSqlite},
         [](auto& db) {
             SortedSessions s;
             // The second sort field is used even when the first is empty; Name then becomes the
             // whole order, with no leading comma.
             SortBy(s.record, "Name", "$$sortfield2");
             // The 7 is a key to leave out and is added to the parent condition as [ID]<>7.
             return db.BuildSortedChildSelectSql("SESSIONS", &s.record, 7, nullptr, nullptr, nullptr, false);
         },
         S("SELECT [ID],[PROJECTS],[Name],") + kCurvesCount +
             " FROM [SESSIONS]  WHERE [PROJECTS]=3  AND [ID]<>7  ORDER BY [Name]"},
        {"parent and secondary key",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             r.AddParentKeyField("PROJECTS");
             SetParent(r, 3);
             r.AddSecondaryKeyField("S");
             // The secondary key is set to 2 and narrows the parent condition; it does not replace
             // it.
             r.SetIntValueOfKind(2, FieldRoleSecondaryKey);
             return db.BuildSortedChildSelectSql("T", &r, 0, nullptr, nullptr, nullptr, false);
         },
         "SELECT [ID],[PROJECTS],[S] FROM [T]  WHERE [PROJECTS]=3   AND [S]=2  "},
        {"unsaved parent",
         {kSqlite},
         [](auto& db) {
             // Neither the row nor its project is saved, so there can be no stored rows: the
             // condition becomes 1=0. The name filter is passed but left out, as it could not find
             // anything.
             SortedSessions s(-1, -1);
             const int32_t name = s.record.FindField("Name");
             return db.BuildSortedChildSelectSql("SESSIONS", &s.record, 0, &name, nullptr, nullptr, true);
         },
         S("SELECT [ID],[PROJECTS],[Name],") + kCurvesCount + " FROM [SESSIONS]  WHERE 1=0  "},
        {"root list with filter",
         {kSqlite},
         [](auto& db) {
             // There is no parent field, so this is a root list. A key of -1 therefore does not
             // lead to 1=0, and the filter is the whole condition.
             CDataRecord r;
             AddKey(r, -1);
             r.AddTextField("Name", "P", 64);
             AddSortFields(r);
             // Fields are counted from 1: ID is 1 and Name is 2. The wildcard flag turns the value
             // P into '%P%'.
             const int32_t name = 2;
             return db.BuildSortedChildSelectSql("PROJECTS", &r, 0, &name, nullptr, nullptr, true);
         },
         "SELECT [ID],[Name] FROM [PROJECTS]  WHERE [Name] like '%P%' "},
        {"aggregate filter wraps, second sort does not",
         {kSqlite},
         [](auto& db) {
             SortedSessions s;
             // A count in the second sort field does not cause the outer select; here the filter
             // on CURVES_Count does, as it has to compare the computed column.
             SortBy(s.record, "CURVES_Count", "$$sortfield2");
             // The value is set as 2.0 and written as 2, without decimals.
             s.record.SetValue("CURVES_Count", Variant(2.0), false);
             const int32_t count = s.record.FindField("CURVES_Count");
             return db.BuildSortedChildSelectSql("SESSIONS", &s.record, 0, &count, nullptr, nullptr, false);
         },
         S("SELECT * FROM (SELECT [ID],[PROJECTS],[Name],") + kCurvesCount +
             " FROM [SESSIONS])  WHERE [PROJECTS]=3  AND [CURVES_Count] = 2 ORDER BY [CURVES_Count]"},
        {"in list",
         {kSqlite},
         [](auto& db) {
             SortedSessions s;
             // The node's name gives the column and its rows give the keys, 4, 8 and 15. The
             // record's own project 3 and the excluded key 7 stay in the condition beside the
             // list.
             FakeNode list("PROJECTS");
             for (int id : {4, 8, 15}) list.AddRow(id);
             return db.BuildSortedChildSelectInListSql("SESSIONS", &s.record, 7, &list, 0, 0, false);
         },
         S("SELECT [ID],[PROJECTS],[Name],") + kCurvesCount +
             " FROM [SESSIONS] WHERE  [PROJECTS]=3  AND [ID]<>7  AND [PROJECTS] in (4,8,15)  "},
        {"in list, every second row, counted",
         {kSqlite},
         [](auto& db) {
             // The project is -1, but the list supplies the parents, so this does not become 1=0
             // and the in condition stands alone.
             SortedSessions s(0, -1);
             SortBy(s.record, "Name");
             FakeNode list("PROJECTS");
             for (int id : {4, 8, 15, 16, 23}) list.AddRow(id);
             // Start 1 and step 2 take the first, third and fifth of the five rows: 4, 15 and 23.
             // The last argument puts the select into an outer Count(*), with its order still
             // inside.
             return db.BuildSortedChildSelectInListSql("SESSIONS", &s.record, 0, &list, 1, 2, true);
         },
         S("SELECT Count(*) as [TEMP_FIELD] From (SELECT [ID],[PROJECTS],[Name],") + kCurvesCount +
             " FROM [SESSIONS] WHERE [PROJECTS] in (4,15,23)  ORDER BY [Name])"},
        {"in empty list",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             // No rows give an empty list, "in ()". SQLite accepts this and finds nothing, so an
             // empty selection does not turn into "all rows".
             FakeNode list("PROJECTS");
             return db.BuildSortedChildSelectInListSql("SESSIONS", &r, 0, &list, 0, 0, false);
         },
         "SELECT [ID] FROM [SESSIONS] WHERE [PROJECTS] in ()  "},
        {"of row",
         {kSqlite},
         [](auto& db) {
             SortedSessions s(0, -1);
             FakeNode project("PROJECTS");
             // One row instead of a list: its key 9 is compared with =, and the column again has
             // the node's name.
             AddKey(project.record, 9);
             return db.BuildSortedChildSelectOfRowSql("SESSIONS", &s.record, 0, &project, 0, 0, false);
         },
         S("SELECT [ID],[PROJECTS],[Name],") + kCurvesCount + " FROM [SESSIONS] WHERE [PROJECTS] = 9  "},
        {"of no row, unsaved parent",
         {kSqlite},
         [](auto& db) {
             // Without a row and without a saved parent there is nothing to link to, so the
             // condition is 1=0. Dropping it would read the sessions of all projects.
             SortedSessions s(0, -1);
             return db.BuildSortedChildSelectOfRowSql("SESSIONS", &s.record, 0, nullptr, 0, 0, false);
         },
         S("SELECT [ID],[PROJECTS],[Name],") + kCurvesCount + " FROM [SESSIONS] WHERE 1=0  "},

        // ---- ordered key select ----
        {"ordered keys",
         {kAccess, kSqlite},
         [](auto& db) {
             // This select is meant for keys: it takes the key and the link column and leaves out
             // the text field Name. The order is the key, without any sort field being set.
             CDataRecord r;
             AddKey(r);
             r.AddParentKeyField("PROJECTS");
             SetParent(r, 3);
             r.AddTextField("Name", "", 8);
             return db.BuildOrderedSelectSql("SESSIONS", &r, nullptr, nullptr);
         },
         "SELECT [ID],[PROJECTS] FROM [SESSIONS]  WHERE [PROJECTS]=3  ORDER BY [ID]"},
        {"ordered keys, not linked",
         {kSqlite},
         [](auto& db) {
             // The link column is selected, but its value was not set, so it gives no condition.
             CDataRecord r;
             AddKey(r);
             r.AddParentKeyField("PROJECTS");
             return db.BuildOrderedSelectSql("SESSIONS", &r, nullptr, nullptr);
         },
         "SELECT [ID],[PROJECTS] FROM [SESSIONS]  ORDER BY [ID]"},
        {"ordered keys, secondary key -1, parent first",
         {kSqlite},
         [](auto& db) {
             // The columns follow the order of the record, here with the parent in front of the
             // key. The secondary key was not set and is still compared, as [S]=-1.
             CDataRecord r;
             r.AddParentKeyField("PROJECTS");
             SetParent(r, 3);
             AddKey(r);
             r.AddSecondaryKeyField("S");
             return db.BuildOrderedSelectSql("T", &r, nullptr, nullptr);
         },
         "SELECT [PROJECTS],[ID],[S] FROM [T]  WHERE [PROJECTS]=3  AND [S]=-1  ORDER BY [ID]"},

        // ---- object select ----
        {"one row",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             // With the key 12 given, the session 4 is not part of the condition, though its
             // column is selected.
             MakeNotes(r, 12, 4);
             return db.BuildObjectSelectSql("NOTES", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [ID]=12 "},
        {"one row",
         {kText},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 12, 4);
             return db.BuildObjectSelectSql("NOTES", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         "SELECT ID,Author,SESSIONS FROM NOTES  WHERE ID=12 "},
        {"rows of a project",
         {kSqlite},
         [](auto& db) {
             SessionPrototypes p;
             CDataRecord r;
             // Key 0 asks for the rows of project 5. The two child lists appear as counts, and the
             // link column comes last because the columns follow the record.
             MakeSessions(r, p, 0, 5);
             return db.BuildObjectSelectSql("SESSIONS", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         S("SELECT [ID],[Description],") + kCurvesCount + "," + kNotesCount +
             ",[PROJECTS] FROM [SESSIONS]  WHERE [PROJECTS]=5 "},
        {"keys, excluded, sorted",
         {kSqlite},
         [](auto& db) {
             SessionPrototypes p;
             CDataRecord r;
             MakeSessions(r, p, 0, 5);
             // Sorting works by a column that is not selected: the third flag reduces the columns
             // to the key, while the order still names Description.
             SortBy(r, "Description");
             return db.BuildObjectSelectSql("SESSIONS", &r, 7, false, false, true, nullptr, nullptr, false);
         },
         "SELECT [ID] FROM [SESSIONS]  WHERE [PROJECTS]=5   AND [ID]<>7  ORDER BY [Description]"},
        {"sorted by count",
         {kSqlite},
         [](auto& db) {
             SessionPrototypes p;
             CDataRecord r;
             MakeSessions(r, p, 0, 5);
             // As in the sorted child select, a count in the first sort field moves the condition
             // and the order outside the select.
             SortBy(r, "CURVES_Count");
             return db.BuildObjectSelectSql("SESSIONS", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         S("SELECT * FROM (SELECT [ID],[Description],") + kCurvesCount + "," + kNotesCount +
             ",[PROJECTS] FROM [SESSIONS])  WHERE [PROJECTS]=5  ORDER BY [CURVES_Count]"},
        {"keys sorted by count",
         {kSqlite},
         [](auto& db) {
             SessionPrototypes p;
             CDataRecord r;
             MakeSessions(r, p, 0, 5);
             // Only the keys are wanted, but the outer ORDER BY needs CURVES_Count, so that count
             // is kept beside the key. NOTES_Count, which nothing refers to, is left out.
             SortBy(r, "CURVES_Count");
             return db.BuildObjectSelectSql("SESSIONS", &r, 0, false, false, true, nullptr, nullptr, false);
         },
         S("SELECT * FROM (SELECT [ID],") + kCurvesCount +
             " FROM [SESSIONS])  WHERE [PROJECTS]=5  ORDER BY [CURVES_Count]"},
        {"count as second sort",
         {kSqlite},
         [](auto& db) {
             SessionPrototypes p;
             CDataRecord r;
             MakeSessions(r, p, 0, 5);
             SortBy(r, "Description");
             // As the second sort field, the count is named by its alias in the ORDER BY and no
             // outer select is built. Compare the row sorted by count alone.
             SortBy(r, "NOTES_Count", "$$sortfield2");
             return db.BuildObjectSelectSql("SESSIONS", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         S("SELECT [ID],[Description],") + kCurvesCount + "," + kNotesCount +
             ",[PROJECTS] FROM [SESSIONS]  WHERE [PROJECTS]=5  ORDER BY [Description],[NOTES_Count]"},
        {"no primary sort",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 0, 4);
             SortBy(r, "Author");
             SortBy(r, "ID", "$$sortfield2");
             // The last flag drops the first sort field: Author does not appear, and the second
             // field, ID, becomes the whole order.
             return db.BuildObjectSelectSql("NOTES", &r, 0, false, false, false, nullptr, nullptr, true);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [SESSIONS]=4  ORDER BY [ID]"},
        {"condition field",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeDevices(r);
             // One condition field is added behind the parent condition. Its value, 2, comes from
             // the record, as just the position is passed.
             const int32_t type = r.FindField("DeviceType");
             return db.BuildObjectSelectSql("DEVICES", &r, 0, false, false, false, &type, nullptr, false);
         },
         "SELECT [ID],[ZEM7101],[DeviceType],[Enable] FROM [DEVICES]  WHERE [ZEM7101]=1  AND [DeviceType] = "
         "2"},
        {"all columns",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 12, 4);
             // The first flag overrides the rest: the key 12, the excluded key 3 and the two other
             // flags leave no trace, and the whole table is selected.
             return db.BuildObjectSelectSql("NOTES", &r, 3, true, true, true, nullptr, nullptr, false);
         },
         "SELECT  *  FROM [NOTES] "},
        {"template",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 12, 4);
             SortBy(r, "Author");
             // The second flag asks for the columns without a stored row: the key 12 is replaced
             // by -1. The condition field and the excluded key go with it, while the order stays.
             const int32_t author = 2;
             return db.BuildObjectSelectSql("NOTES", &r, 3, false, true, false, &author, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [ID]= -1  ORDER BY [Author]"},
        {"key wins over parent",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 12, 4);
             // The excluded key is added even beside the row's own key. With 12 and 3 both
             // conditions hold together; the same key in both places would find nothing.
             return db.BuildObjectSelectSql("NOTES", &r, 3, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [ID]=12   AND [ID]<>3 "},
        {"parent and secondary key",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             r.AddParentKeyField("PROJECTS");
             SetParent(r, 5);
             r.AddSecondaryKeyField("S");
             // With no key given, the parent 5 and the secondary key 2 are both compared.
             r.SetIntValueOfKind(2, FieldRoleSecondaryKey);
             return db.BuildObjectSelectSql("T", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],[PROJECTS],[S] FROM [T]  WHERE [PROJECTS]=5   AND [S]=2 "},
        {"group flag",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             // The flag on the field is enough to produce an order: the key first, then the
             // flagged column, although no sort field exists.
             r.AddFlaggedField("Grp", Variant(int32_t{0}), 4, FieldRoleData);
             return db.BuildObjectSelectSql("T", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],[Grp] FROM [T]  ORDER BY [ID],[Grp]"},
        {"grandparent filter",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             r.AddParentKeyField("SESSIONS");
             // CURVES has no PROJECTS column, so the filter is not selected. It goes one level up:
             // the curves whose session is among the sessions of project 5. The parent field
             // SESSIONS names the table in between.
             r.AddFilterField("PROJECTS", 5);
             return db.BuildObjectSelectSql("CURVES", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],[SESSIONS] FROM [CURVES] WHERE [CURVES].[SESSIONS] in (Select [ID] from [SESSIONS] "
         "where "
         "[SESSIONS].[PROJECTS] = 5)"},
        {"unsaved parent",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             // Key and parent are both -1. The excluded key 7 is left out beside 1=0, but the
             // order is still written.
             MakeNotes(r, -1, -1);
             SortBy(r, "Author");
             return db.BuildObjectSelectSql("NOTES", &r, 7, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE 1=0  ORDER BY [Author]"},
        {"root list",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             // Without a parent field, the key -1 means the whole root list and not "no rows"; the
             // statement has no condition.
             AddKey(r, -1);
             r.AddTextField("Name", "", 64);
             AddSortFields(r);
             SortBy(r, "ID");
             return db.BuildObjectSelectSql("PROJECTS", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],[Name] FROM [PROJECTS]  ORDER BY [ID]"},
        {"aggregate cases 2 to 4",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             // Three uses of an expression. E is just a column. V has the value 4 and is both a
             // column and a condition. X names the table LINKS and is no column; its text A=1
             // becomes the condition of a select inside "in".
             r.AddExpressionField("E", 0, nullptr, "1+1", nullptr, true);
             r.AddExpressionField("V", 4, nullptr, "Count(*)", nullptr, false);
             r.AddExpressionField("X", 0, nullptr, "A=1", "LINKS", false);
             return db.BuildObjectSelectSql("T", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         "SELECT [ID],(1+1) as [E],(Count(*)) as [V] FROM [T] WHERE  [V]=4  AND  [LINKS] in (Select [ID] "
         "FROM [LINKS] "
         "WHERE A=1) "},
        {"child list without prototype",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             // The prototype may be null: the count needs the child table's name and this table's
             // name, and both are known without it.
             r.AddChildField("CURVES", nullptr);
             r.AddParentKeyField("PROJECTS");
             SetParent(r, 5);
             return db.BuildObjectSelectSql("SESSIONS", &r, 0, false, false, false, nullptr, nullptr, false);
         },
         S("SELECT [ID],") + kCurvesCount + ",[PROJECTS] FROM [SESSIONS]  WHERE [PROJECTS]=5 "},

        // ---- list select ----
        {"list: one row",
         {kAccess},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 12, 4);
             // The key 12 finds at most one row, so the sort field is set but no order is written.
             SortBy(r, "Author");
             return db.BuildObjectListSelectSql("NOTES", &r, 0, false, false, false, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [ID]=12 "},
        {"list: rows of a session",
         {kAccess},
         [](auto& db) {
             CDataRecord r;
             // With key 0 the session 4 takes over the condition, and now the sort field gives the
             // order.
             MakeNotes(r, 0, 4);
             SortBy(r, "Author");
             return db.BuildObjectListSelectSql("NOTES", &r, 0, false, false, false, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [SESSIONS]=4  ORDER BY [Author]"},
        {"list: parent and secondary key",
         {kAccess},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 0, 4);
             r.AddSecondaryKeyField("S");
             // The conditions follow in a fixed order: parent 4, secondary key 2, then the
             // excluded key 7.
             r.SetIntValueOfKind(2, FieldRoleSecondaryKey);
             return db.BuildObjectListSelectSql("NOTES", &r, 7, false, false, false, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS],[S] FROM [NOTES]  WHERE [SESSIONS]=4  AND [S]=2  AND [ID]<>7 "},
        {"list: child lists left out",
         {kAccess},
         [](auto& db) {
             SessionPrototypes p;
             CDataRecord r;
             // The same record gives two counts in the object select. In the list select they are
             // left out, and just the stored columns remain.
             MakeSessions(r, p, 0, 5);
             return db.BuildObjectListSelectSql("SESSIONS", &r, 0, false, false, false, nullptr, false);
         },
         "SELECT [ID],[Description],[PROJECTS] FROM [SESSIONS]  WHERE [PROJECTS]=5 "},
        {"list: keys with sort",
         {kAccess},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 0, 4);
             SortBy(r, "Author");
             // The third flag reduces the columns to the key; the condition and the order keep
             // using columns that are not selected.
             return db.BuildObjectListSelectSql("NOTES", &r, 0, false, false, true, nullptr, false);
         },
         "SELECT [ID] FROM [NOTES]  WHERE [SESSIONS]=4  ORDER BY [Author]"},
        {"list: condition field",
         {kAccess},
         [](auto& db) {
             CDataRecord r;
             MakeDevices(r);
             const int32_t type = r.FindField("DeviceType");
             // The list select puts one blank before AND where the object select puts two. The
             // texts are compared exactly, so the two builders cannot share one expected string.
             return db.BuildObjectListSelectSql("DEVICES", &r, 0, false, false, false, &type, false);
         },
         "SELECT [ID],[ZEM7101],[DeviceType],[Enable] FROM [DEVICES]  WHERE [ZEM7101]=1 AND [DeviceType] = "
         "2"},
        {"list: unsaved parent",
         {kAccess},
         [](auto& db) {
             CDataRecord r;
             // Here the key is 0 and the session -1; the unsaved parent alone is enough for 1=0.
             MakeNotes(r, 0, -1);
             return db.BuildObjectListSelectSql("NOTES", &r, 0, false, false, false, nullptr, false);
         },
         "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE 1=0 "},

        // ---- row writes ----
        {"insert",
         {kSqlite, kMemory},
         [](auto& db) {
             CDataRecord r;
             // The key is left out of the column list, so the engine gives the new number. Each
             // column has one "?", in the same order, which is the order in which values must be
             // bound.
             MakeNotes(r, 0, 4);
             return db.BuildInsertSql("NOTES", &r, false);
         },
         "INSERT INTO [NOTES] ([Author],[SESSIONS]) VALUES (?,?)"},
        {"insert",
         {kText},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 0, 4);
             return db.BuildInsertSql("NOTES", &r, false);
         },
         "INSERT INTO NOTES (Author,SESSIONS) VALUES (?,?)"},
        {"insert links only",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 0, 4);
             // With the flag set, just the link to the session is written and Author is left out,
             // so one parameter remains.
             return db.BuildInsertSql("NOTES", &r, true);
         },
         "INSERT INTO [NOTES] ([SESSIONS]) VALUES (?)"},
        {"insert without fields",
         {kAccess, kSqlite, kMemory},
         [](auto& db) {
             CDataRecord r;
             // The record has nothing but its key, so there is no column to name. SQL allows no
             // empty column list here, and each engine has its own form: DEFAULT VALUES, or VALUES
             // () on MySQL.
             AddKey(r);
             return db.BuildInsertSql("ZEM7101", &r, true);
         },
         "INSERT INTO [ZEM7101] DEFAULT VALUES"},
        {"insert without fields",
         {kMySql},
         [](auto& db) {
             CDataRecord r;
             // A record with just its key again; the engine changes both the quotes and the form
             // of the empty insert.
             AddKey(r);
             return db.BuildInsertSql("ZEM7101", &r, true);
         },
         "INSERT INTO `ZEM7101` VALUES ()"},
        {"insert without fields",
         {kText},
         [](auto& db) {
             CDataRecord r;
             AddKey(r);
             // For a text file no statement is built when there is nothing to write; the caller
             // gets an empty string.
             return db.BuildInsertSql("ZEM7101", &r, false);
         },
         ""},
        {"insert leaves out lists, counts, hidden fields",
         {kSqlite},
         [](auto& db) {
             SessionPrototypes p;
             CDataRecord r;
             MakeSessions(r, p, 0, 5);
             // The count is given a value on purpose: even then it must not be written, because
             // CURVES_Count is computed from the child table.
             r.SetValue("CURVES_Count", Variant(3.0), false);
             // Insert and update are checked in one text with "|" between them. Both must choose
             // the same columns; the update adds the key as its last parameter.
             return db.BuildInsertSql("SESSIONS", &r, false) + "|" + db.BuildUpdateSql("SESSIONS", &r, true);
         },
         "INSERT INTO [SESSIONS] ([Description],[PROJECTS]) VALUES (?,?)|UPDATE [SESSIONS] SET "
         "[Description]=?,[PROJECTS]=? WHERE [ID]=?"},
        {"update",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 12, 4);
             // Without the flag the key 12 is part of the text, so just the two columns are bound.
             // With it, as in the next row, the key becomes a third "?" at the end.
             return db.BuildUpdateSql("NOTES", &r, false);
         },
         "UPDATE [NOTES] SET [Author]=?,[SESSIONS]=? WHERE [ID]=12"},
        {"update, key as parameter",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             MakeNotes(r, 12, 4);
             return db.BuildUpdateSql("NOTES", &r, true);
         },
         "UPDATE [NOTES] SET [Author]=?,[SESSIONS]=? WHERE [ID]=?"},
        {"update of key -1",
         {kSqlite},
         [](auto& db) {
             CDataRecord r;
             // The key -1 is written like any other number; this builder does not turn it into
             // 1=0.
             MakeNotes(r, -1, 4);
             return db.BuildUpdateSql("NOTES", &r, false);
         },
         "UPDATE [NOTES] SET [Author]=?,[SESSIONS]=? WHERE [ID]=-1"},
        {"named columns",
         {kSqlite},
         [](auto& db) {
             // The column names come in one string, separated by blanks, and are quoted one by
             // one. The parent 1 and the excluded key 7 become the condition.
             return db.BuildNamedColumnSelectSql("PROJECTS", "Name PressID", "ZEM7101", 1, "ID", 7);
         },
         "Select [Name],[PressID] FROM [PROJECTS]  WHERE [ZEM7101] = 1  AND [ID] <> 7 "},
        {"named columns",
         {kAccess},
         [](auto& db) { return db.BuildNamedColumnSelectSql("PROJECTS", "*", "", 0, "", 0); },
         "Select * FROM [PROJECTS] "},
        {"named update",
         {kSqlite, kMemory},
         [](auto& db) { return db.BuildNamedColumnUpdateSql("PROJECTS", "Name Description", "ID", 12); },
         "Update [PROJECTS] Set [Name]=?,[Description]=?  WHERE [ID]=12  "},
        {"named update",
         {kAccess},
         [](auto& db) { return db.BuildNamedColumnUpdateSql("PROJECTS", "Name Description", "ID", 12); },
         "Select [Name],[Description] FROM [PROJECTS]  WHERE [ID]=12  "},
        {"named update, key as parameter",
         {kSqlite},
         [](auto& db) { return db.BuildNamedColumnUpdateSql("PROJECTS", "Name", "ID", -1); },
         "Update [PROJECTS] Set [Name]=?  WHERE [ID]=?  "},
        {"named update, key as parameter",
         {kAccess},
         [](auto& db) { return db.BuildNamedColumnUpdateSql("PROJECTS", "Name", "ID", -1); },
         "Select [Name] FROM [PROJECTS]  "},
        {"named update",
         {kText},
         [](auto& db) { return db.BuildNamedColumnUpdateSql("PROJECTS", "Name", "ID", 1); },
         ""},
    };
}

// "?" in an expected text stands for the engine's quote around a name.
std::string ForEngine(std::string text, int engine) {
    // The guard protects the other texts: in them a "?" is a bound parameter and must stay.
    if (text.find("?CURVES?") == std::string::npos) return text;
    const std::string open = engine == kMySql ? "`" : "[", close = engine == kMySql ? "`" : "]";
    for (const char* name : {"CURVES", "ID", "MaxForce"}) {
        // The marks enclose a whole name. "?CURVES? (?ID?,?MaxForce?) VALUES (?,?)" becomes
        // "[CURVES] ([ID],[MaxForce]) VALUES (?,?)"; the last two stay because no name stands
        // between them.
        const std::string quoted = std::string("?") + name + "?";
        // The search starts at the beginning after each replacement. It ends because the inserted
        // text has no "?" and so cannot match again.
        for (size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted))
            text.replace(at, quoted.size(), open + name + close);
    }
    return text;
}

class GoldenStatements : public ::testing::Test {
protected:
    GoldenStatements() {
        // The server engine is not in this list, as it is set up with a host and a port instead of
        // a file.
        for (const int engine : {kAccess, kSqlite, kMemory, kText}) {
            auto db = std::make_unique<CDBDatabase>(LookupLangText);
            // The memory database is set up by a resource number and has no path. The file engines
            // get names inside the temporary folder.
            if (engine == kMemory)
                db->InitResourceDatabase(41000);
            else
                db->Init(engine, dir_.File(engine == kText ? "x.vxo" : "x.db"), true, false, nullptr);
            databases_[engine] = std::move(db);
        }
        auto server = std::make_unique<CDBDatabase>(LookupLangText);
        // The connection data only have to give the database its engine type; the tests ask it for
        // statement texts.
        server->InitServer(kMySql, "localhost", 3306, "zem", "", "", true, false, nullptr);
        databases_[kMySql] = std::move(server);
    }
    // Declared before the databases, so they are destroyed first and the folder is removed after
    // them.
    vexo::test::TempDir dir_;
    std::map<int, std::unique_ptr<CDBDatabase>> databases_;
};

TEST_F(GoldenStatements, EveryStatementMatchesCharacterForCharacter) {
    for (const Golden& g : Table()) {
        for (const int engine : g.engines) {
            // at() throws for an engine without a database, where the index operator would add a
            // null pointer.
            const CDBDatabase& db = *databases_.at(engine);
            // The type is checked first, since a text built for another engine would lead to a
            // misleading comparison.
            ASSERT_EQ(db.GetEngineType(), engine);
            // A mismatch does not stop the loop, so one run reports all differing statements, with
            // the row's name and the engine number.
            EXPECT_EQ(g.build(db), ForEngine(g.expected, engine)) << g.what << ", engine " << engine;
        }
    }
}

TEST_F(GoldenStatements, ColumnChangesPlaceTheEngineColumnClause) {
    // A text column of size 256. The size matters here only through the type clause, which the
    // engine words in its own way.
    CDBFieldDef description(3, "Description", vexo::VT_LPSTR, 256, false, false, false, false, false, false);
    for (const int engine : {kAccess, kSqlite, kMemory}) {
        const CSqlDialect dialect(engine);
        // The clause is taken from ColumnTypeSql and not written out, so this test checks where
        // the clause stands and not how it reads.
        const std::string clause = ColumnTypeSql(static_cast<DBEngineType>(engine), &description);
        // An empty clause would let the comparisons below pass without any type in the statement.
        ASSERT_FALSE(clause.empty());
        EXPECT_EQ(dialect.BuildAddColumnSql("PROJECTS", description),
                  "ALTER TABLE [PROJECTS] ADD COLUMN [Description] " + clause);
        EXPECT_EQ(dialect.BuildAlterColumnSql("PROJECTS", description),
                  "ALTER TABLE [PROJECTS] ALTER COLUMN [Description] " + clause);
    }
    // MySQL changes a column with MODIFY COLUMN, the others here with ALTER COLUMN.
    const std::string mysql = ColumnTypeSql(DBEngineMySql, &description);
    EXPECT_EQ(CSqlDialect(kMySql).BuildAlterColumnSql("PROJECTS", description),
              "ALTER TABLE `PROJECTS` MODIFY COLUMN `Description` " + mysql);
    // The text engine cannot change a column and gives an empty string, while adding one is still
    // composed, ending in a blank with no type behind it.
    EXPECT_EQ(CSqlDialect(kText).BuildAlterColumnSql("PROJECTS", description), "");
    EXPECT_EQ(CSqlDialect(kText).BuildAddColumnSql("PROJECTS", description),
              "ALTER TABLE PROJECTS ADD COLUMN Description ");
}

TEST_F(GoldenStatements, OrderedSelectFlagsTellAKeyOnlyStatement) {
    CDataRecord root;
    AddKey(root);
    // Name is not a key or a link, so it is not selected and the statement still counts as
    // key-only.
    root.AddTextField("Name", "", 8);
    CDataRecord linked;
    AddKey(linked);
    // The link column is selected too, even without a value, so the statement is no longer
    // key-only.
    linked.AddParentKeyField("PROJECTS");
    struct Case {
        int engine;
        const CDataRecord* record;
        // The first flag tells that the key is the only column. The second is true just for Access
        // among the engines tried here, and false there as well once a link column is selected.
        bool keyOnly, accessKeyOnly;
        const char* sql;
    } cases[] = {
        {kAccess, &root, true, true, "SELECT [ID] FROM [T]  ORDER BY [ID]"},
        {kSqlite, &root, true, false, "SELECT [ID] FROM [T]  ORDER BY [ID]"},
        {kMemory, &root, true, false, "SELECT [ID] FROM [T]  ORDER BY [ID]"},
        {kAccess, &linked, false, false, "SELECT [ID],[PROJECTS] FROM [T]  ORDER BY [ID]"},
    };
    for (const Case& c : cases) {
        // Both start as the opposite of what is expected, so a builder that does not write them
        // fails the checks.
        bool keyOnly = !c.keyOnly, accessKeyOnly = !c.accessKeyOnly;
        EXPECT_EQ(databases_.at(c.engine)->BuildOrderedSelectSql("T", c.record, &keyOnly, &accessKeyOnly),
                  c.sql);
        EXPECT_EQ(keyOnly, c.keyOnly) << c.engine;
        EXPECT_EQ(accessKeyOnly, c.accessKeyOnly) << c.engine;
        // Both flags may be left out with null; the statement must stay the same.
        EXPECT_EQ(databases_.at(c.engine)->BuildOrderedSelectSql("T", c.record, nullptr, nullptr), c.sql);
    }
}

}  // namespace
}  // namespace zem::test

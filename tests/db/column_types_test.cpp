/*
 * Checks how field types are translated into database columns and back. Table-driven tests compare
 * the SQL clause for a type, size and key flag on each engine, the mapping of type codes, and the
 * definitions parsed from SQLite and MySQL type names. The ProjectRecord tests then join these
 * steps: a record becomes a table definition, the definition becomes a CREATE TABLE in a real
 * SQLite file, and the table is read back and turned into a record again. Types may widen on the
 * way, but names, order and keys must hold.
 */
#include "zem/db/column_types.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/debug_sink.h"
#include "tests/support/temp_dir.h"

namespace zem {
namespace {

using namespace vexo;

// One flag is passed for all three boolean arguments, so a column is tested either as a full key
// or as a plain one. The default text is optional and is skipped when def is null.
std::string Clause(DBEngineType engine, int vartype, int size, bool key, std::string* def = nullptr) {
    std::string clause;
    BuildColumnSql(engine, vartype, size, key, key, key, &clause, def);
    return clause;
}

TEST(ColumnSqlTest, ClausesPerEngine) {
    // Expected clauses are compared whole, including the leading space that lets them follow a
    // column name directly. MySQL halves the size of a narrow text: 51 gives VARCHAR(25) and 300
    // gives VARCHAR(150), while Access and SQLite keep VARCHAR(51) but turn 300 into an unlimited
    // text type. Types without a match, such as VT_CY, give just " NULL".
    const struct {
        int vartype;
        int size;
        bool key;
        const char* access;
        const char* sqlite;
        const char* mysql;
    } cases[] = {
        {VT_INT, 4, true, " COUNTER PRIMARY KEY NOT NULL", " INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0",
         " INT AUTO_INCREMENT PRIMARY KEY"},
        {VT_I4, 4, false, " LONG DEFAULT 0", " INTEGER DEFAULT 0", " INT NULL DEFAULT 0"},
        {VT_LPSTR, 51, false, " VARCHAR(51) DEFAULT ''", " VARCHAR(51) DEFAULT ''",
         " VARCHAR(25) NULL DEFAULT ''"},
        {VT_LPSTR, 300, false, " LONGTEXT NULL", " TEXT NULL", " VARCHAR(150) NULL DEFAULT ''"},
        {VT_LPSTR, 0, false, " LONGTEXT NULL", " TEXT NULL", " TEXT NULL"},
        {VT_BSTR, 600, false, " MEMO NULL", " TEXT NULL", " TEXT NULL"},
        {VT_DATE, 4, false, " DATETIME NULL", " NUMERIC DEFAULT 0", " DATETIME NULL"},
        {VT_R8, 8, false, " DOUBLE DEFAULT 0.0", " REAL DEFAULT 0.0", " DOUBLE NULL DEFAULT 0.0"},
        {VT_BOOL, 1, false, " SHORT DEFAULT 0", " INTEGER DEFAULT 0", " TINYINT NULL DEFAULT 0"},
        {VT_UI1, 4, false, " BYTE DEFAULT 0", " INTEGER DEFAULT 0", " TINYINT UNSIGNED NULL DEFAULT 0"},
        {VT_I1, 4, false, " CHAR DEFAULT 0", " INTEGER DEFAULT 0", " TINYINT NULL DEFAULT 0"},
        {VT_UI4, 4, false, " LONG DEFAULT 0", " INTEGER DEFAULT 0", " INT UNSIGNED NULL DEFAULT 0"},
        {VT_DECIMAL, 16, false, " NUMERIC DEFAULT 0.0", " NUMERIC DEFAULT 0.0", " DECIMAL NULL DEFAULT 0.0"},
        {VT_BLOB_OBJECT, 8, false, " OLEObject NULL", " BLOB NULL", " LONGBLOB NULL"},
        {4095, 0, false, " OLEObject NULL", " NULL", " NULL"},
        {VT_CY, 8, false, " NULL", " NULL", " NULL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Clause(DBEngineAccess, c.vartype, c.size, c.key), c.access) << c.vartype << "/" << c.size;
        EXPECT_EQ(Clause(DBEngineSqlite, c.vartype, c.size, c.key), c.sqlite) << c.vartype << "/" << c.size;
        // The in-memory engine has no expectations of its own: it must produce the same SQL as
        // SQLite on file.
        EXPECT_EQ(Clause(DBEngineSqliteMemory, c.vartype, c.size, c.key), c.sqlite);
        EXPECT_EQ(Clause(DBEngineMySql, c.vartype, c.size, c.key), c.mysql) << c.vartype << "/" << c.size;
    }
}

TEST(ColumnSqlTest, DefaultsAndEnginesWithoutTypes) {
    // Starts with a marker, and the same variable is reused for the following calls, so a default
    // left over from the previous call would show up.
    std::string def = "x";
    Clause(DBEngineSqlite, VT_LPSTR, 51, false, &def);
    EXPECT_EQ(def, "''");
    Clause(DBEngineAccess, VT_INT, 4, true, &def);
    EXPECT_EQ(def, "") << "Access counters have no default";
    Clause(DBEngineSqlite, VT_INT, 4, true, &def);
    EXPECT_EQ(def, "0");
    Clause(DBEngineAccess, VT_R4, 4, false, &def);
    EXPECT_EQ(def, "0.0");

    std::string clause = "x";
    def = "x";
    // A text file has no column types, yet both outputs must be overwritten and not left at "x".
    BuildColumnSql(DBEngineTextFile, VT_I4, 4, false, false, false, &clause, &def);
    EXPECT_EQ(clause, "");
    EXPECT_EQ(def, "");
    BuildColumnSql(static_cast<DBEngineType>(7), VT_I4, 4, false, false, false, &clause, nullptr);
    EXPECT_EQ(clause, "");
    // Nothing is checked afterwards; the call only has to return when neither output is wanted.
    BuildColumnSql(DBEngineSqlite, VT_I4, 4, false, false, false, nullptr, nullptr);

    _datainfo id;
    id.vartype = VT_INT;
    id.size = 4;
    // The key role alone must lead to the same clause as three true flags do in BuildColumnSql.
    id.role = FieldRoleKey;
    EXPECT_EQ(ColumnTypeSqlFromFieldInfo(DBEngineSqlite, &id),
              " INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0");
    // A null field gives a string without a clause, not a failure; the same holds for a null
    // column definition below.
    EXPECT_EQ(ColumnTypeSqlFromFieldInfo(DBEngineAccess, nullptr), "");
    // The size goes into the clause unchanged: 21 becomes VARCHAR(21) on Access.
    const CDBFieldDef text(2, "Name", VT_LPSTR, 21, false, false, false, false, false, false);
    EXPECT_EQ(ColumnTypeSql(DBEngineAccess, &text), " VARCHAR(21) DEFAULT ''");
    EXPECT_EQ(ColumnTypeSql(DBEngineAccess, nullptr), "");
}

TEST(ColumnTypeMapTest, AdoAndStorableTypes) {
    EXPECT_EQ(AdoTypeToVarType(DBEngineAccess, 201), VT_BLOB_OBJECT);
    EXPECT_EQ(AdoTypeToVarType(DBEngineAccess, 204), VT_NULL);
    EXPECT_EQ(AdoTypeToVarType(DBEngineAccess, 202), VT_BSTR);
    EXPECT_EQ(AdoTypeToVarType(DBEngineAccess, 11), VT_I2);
    EXPECT_EQ(AdoTypeToVarType(DBEngineAccess, 131), VT_DECIMAL);
    // Code 19 comes back as it went in, whereas the codes above are translated. The translation is
    // for Access; SQLite gets 0.
    EXPECT_EQ(AdoTypeToVarType(DBEngineAccess, 19), 19);
    EXPECT_EQ(AdoTypeToVarType(DBEngineSqlite, 3), 0);

    // The pairs around the limits matter most. A wide text of 1020 bytes stays VT_BSTR (8) and one
    // of 1021 becomes VT_BLOB_OBJECT (70); a narrow text changes in the same way between 255 and
    // 256. SQLite folds the integer types into VT_I8 (20) and dates into VT_DECIMAL (14). A result
    // of 0 means that the type cannot be stored.
    const struct {
        int vartype, size, access, sqlite, mysql;
    } cases[] = {
        {VT_I4, 4, 3, 20, 3},        {VT_BOOL, 1, 3, 20, 16},     {VT_BSTR, 1020, 8, 8, 8},
        {VT_BSTR, 1021, 70, 70, 70}, {VT_LPSTR, 255, 30, 30, 30}, {VT_LPSTR, 256, 70, 70, 70},
        {VT_DATE, 4, 7, 14, 7},      {VT_UI1, 4, 17, 20, 17},     {VT_CY, 8, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorableVarType(DBEngineAccess, c.vartype, c.size), c.access) << c.vartype;
        EXPECT_EQ(StorableVarType(DBEngineSqlite, c.vartype, c.size), c.sqlite) << c.vartype;
        EXPECT_EQ(StorableVarType(DBEngineSqliteMemory, c.vartype, c.size), c.sqlite) << c.vartype;
        EXPECT_EQ(StorableVarType(DBEngineMySql, c.vartype, c.size), c.mysql) << c.vartype;
        // A text file stores none of these types, whatever the size.
        EXPECT_EQ(StorableVarType(DBEngineTextFile, c.vartype, c.size), 0);
    }
}

TEST(ColumnTypeMapTest, DefinitionsFromSqliteColumns) {
    // Auto-increment needs an INTEGER that is both the first column and the primary key; the first
    // three rows each change one condition. Text sizes are in bytes, two per character, so
    // VARCHAR(50) gives 100. Case and blanks do not matter: "varchar ( 20 )" gives 40. Without a
    // length, VARCHAR gives 0 but TEXT gives 1020.
    const struct {
        const char* type;
        bool first;
        bool pk;
        int vartype;
        int size;
        bool autoIncrement;
    } cases[] = {
        {"INTEGER", true, true, VT_I8, 8, true},
        {"integer", false, true, VT_I8, 8, false},
        {"INTEGER", true, false, VT_I8, 8, false},
        {"REAL", false, false, VT_R8, 8, false},
        {"NUMERIC", false, false, VT_DECIMAL, 16, false},
        {"BLOB", false, false, VT_BLOB_OBJECT, 0, false},
        {"TEXT", false, false, VT_BSTR, 1020, false},
        {"VARCHAR(50)", false, false, VT_BSTR, 100, false},
        {"varchar ( 20 )", false, false, VT_BSTR, 40, false},
        {"TEXT(30)", false, false, VT_BSTR, 60, false},
        {"VARCHAR", false, false, VT_BSTR, 0, false},
    };
    for (const auto& c : cases) {
        // The function hands over a new object, so the result goes straight into a unique_ptr.
        std::unique_ptr<CDBFieldDef> column(
            FieldDefFromSqliteColumn(DBEngineSqlite, 1, "C", c.type, c.first, false, c.pk));
        ASSERT_NE(column, nullptr) << c.type;
        EXPECT_EQ(column->vartype, c.vartype) << c.type;
        EXPECT_EQ(column->size, c.size) << c.type;
        EXPECT_EQ(column->autoIncrement, c.autoIncrement) << c.type;
        EXPECT_EQ(column->primaryKey, c.pk) << c.type;
    }
    // Capturing has to start before the call, because the message about the unknown type is
    // written during it.
    DebugCapture capture;
    std::unique_ptr<CDBFieldDef> unknown(
        FieldDefFromSqliteColumn(DBEngineSqlite, 1, "D", "DATETIME", false, true, false));
    // An unknown type still yields a definition, with type and size 0, so the column and its NOT
    // NULL flag are not lost.
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->vartype, 0);
    EXPECT_EQ(unknown->size, 0);
    EXPECT_TRUE(unknown->notNull);
    EXPECT_TRUE(capture.Contains("Unknown DataType: DATETIME\n"));
    EXPECT_EQ(FieldDefFromSqliteColumn(DBEngineSqlite, 1, "C", "", false, false, false), nullptr);
    // Unlike an unknown type, a null name gives no definition at all, and neither does an engine
    // other than SQLite.
    EXPECT_EQ(FieldDefFromSqliteColumn(DBEngineSqlite, 1, nullptr, "TEXT", false, false, false), nullptr);
    EXPECT_EQ(FieldDefFromSqliteColumn(DBEngineAccess, 1, "C", "TEXT", false, false, false), nullptr);
}

TEST(ColumnTypeMapTest, DefinitionsFromMySqlColumns) {
    // The number in parentheses sets the size of a text but not of an integer: varchar(50) gives
    // 100 bytes, int(10) unsigned gives 4. The word "unsigned" selects VT_UI4.
    const struct {
        const char* type;
        const char* extra;
        int vartype;
        int size;
    } cases[] = {
        {"int(11)", "auto_increment", VT_I4, 8},
        {"int(10) unsigned", "", VT_UI4, 4},
        {"tinyint(1)", "", VT_I1, 1},
        {"varchar(50)", "", VT_BSTR, 100},
        {"datetime", "", VT_DATE, 4},
        {"longblob", "", 70, 0},
    };
    for (const auto& c : cases) {
        // "NO" and "PRI" are the same for every row and must come out as notNull and primaryKey.
        // Only the last argument decides about auto-increment.
        std::unique_ptr<CDBFieldDef> column(
            FieldDefFromMySqlColumn(DBEngineMySql, 1, "C", c.type, "NO", "PRI", c.extra));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->vartype, c.vartype) << c.type;
        EXPECT_EQ(column->size, c.size) << c.type;
        EXPECT_TRUE(column->primaryKey);
        EXPECT_TRUE(column->notNull);
    }
    // The MySQL parser refuses another engine even when the type name is a valid one.
    EXPECT_EQ(FieldDefFromMySqlColumn(DBEngineSqlite, 1, "C", "int", "", "", ""), nullptr);
}

// A record type as the object model builds it: key, parent link, values,
// child list with its count, hidden fields.
class ProjectRecord : public ::testing::Test {
protected:
    // The order of these calls is part of the tests, as columns are compared by position. The
    // first eight fields are stored; the child list and the hidden sort field come last and must
    // not become columns.
    void SetUp() override {
        record.AddTypedField("ID", VT_INT, 4, FieldRoleKey);
        record.AddParentKeyField("PROJECTS");
        record.AddTypedField("Channel", VT_I4, 4, FieldRoleData);
        record.AddTypedField("Enable", VT_BOOL, 1, FieldRoleData);
        record.AddTypedField("Force", VT_R8, 8, FieldRoleData);
        record.AddTextField("Name", "", 21);
        record.AddBlobField("Curve");
        record.AddLinkField("DEVICES");
        record.AddChildField("NOTES", nullptr);
        record.AddTypedField("$$sortfield", VT_I4, 4, FieldRoleHidden);
        // Marks a plain data field by hand, so that an index on request is tested beside the one a
        // parent key gets by itself.
        record.GetFieldInfoByName("Channel")->indexFlag = 1;
    }
    CDataRecord record;
};

TEST_F(ProjectRecord, DefinitionsTakeTheStoredFields) {
    std::unique_ptr<CDBTableDef> table = TableDefFromRecord("SESSIONS", &record);
    ASSERT_EQ(table->GetFieldCount(), 8);
    const CDBFieldDef* id = table->GetFieldAt(0);
    EXPECT_EQ(id->name, "ID");
    EXPECT_TRUE(id->primaryKey && id->autoIncrement);
    EXPECT_TRUE(table->FindField("PROJECTS")->indexed);
    EXPECT_TRUE(table->FindField("Channel")->indexed);
    EXPECT_FALSE(table->FindField("Force")->indexed);
    // Ordinals count from one and GetFieldAt from zero, so the eighth stored field has ordinal 8
    // and position 7.
    EXPECT_EQ(table->FindField("DEVICES")->ordinal, 8);
    EXPECT_EQ(table->FindField("NOTES"), nullptr);
    // The counter that belongs to the child list must be left out as well as the list itself.
    EXPECT_EQ(table->FindField("NOTES_Count"), nullptr);
    EXPECT_EQ(table->FindField("$$sortfield"), nullptr);
    EXPECT_EQ(table->FindField("Name")->size, 21);
    EXPECT_EQ(FieldDefsFromRecord(nullptr), nullptr);
    EXPECT_EQ(RecordFromFieldDefs(nullptr), nullptr);

    // The way back without a database loses nothing: the narrow text keeps its type and size, and
    // the key its role.
    std::unique_ptr<CDataRecord> back = RecordFromFieldDefs(&table->GetColumns());
    ASSERT_EQ(back->GetFieldCount(), 8);
    EXPECT_STREQ(back->GetFieldNameOfKind(FieldRoleKey), "ID");
    EXPECT_EQ(back->GetFieldInfoByName("Name")->vartype, VT_LPSTR);
    EXPECT_EQ(back->GetFieldInfoByName("Name")->size, 21u);
    // The blob object must exist in the new record although no data was ever assigned.
    EXPECT_NE(back->GetBlob("Curve"), nullptr);
}

// Joins each quoted name with its clause without adding a space, since the clause brings its own;
// Channel becomes "Channel" INTEGER DEFAULT 0. Indexes are not created here, so the indexed flag
// is not compared after reading back.
std::string CreateTableSql(const CDBTableDef& table) {
    std::string sql = "CREATE TABLE \"" + table.GetName() + "\" (";
    for (int p = 0; p < table.GetFieldCount(); ++p) {
        const CDBFieldDef* column = table.GetFieldAt(p);
        if (p) sql += ", ";
        sql += "\"" + column->name + "\"" + ColumnTypeSql(DBEngineSqlite, column);
    }
    return sql + ")";
}

TEST_F(ProjectRecord, CreateTableReadsBackTheSameDefinitions) {
    vexo::test::TempDir dir;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("projects.db").c_str(), &db), SQLITE_OK);
    // Declared after dir, so it is destroyed first and the database is closed before the directory
    // object goes.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);

    std::unique_ptr<CDBTableDef> wanted = TableDefFromRecord("SESSIONS", &record);
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, CreateTableSql(*wanted).c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");

    std::string error;
    std::unique_ptr<CDBTableDef> present = ReadSqliteTableDef(db, DBEngineSqlite, "SESSIONS", &error);
    ASSERT_NE(present, nullptr) << error;
    // Must be an ASSERT: the loop below uses one position for wanted, present and the table of
    // stored types.
    ASSERT_EQ(present->GetFieldCount(), wanted->GetFieldCount());

    // What SQLite keeps of each wanted column: integers come back as 64-bit, a
    // narrow text of n bytes as a wide text of n characters.
    const struct {
        const char* name;
        int vartype;
        int size;
    } stored[] = {
        {"ID", VT_I8, 8},    {"PROJECTS", VT_I8, 8},    {"Channel", VT_I8, 8},        {"Enable", VT_I8, 8},
        {"Force", VT_R8, 8}, {"Name", VT_BSTR, 2 * 21}, {"Curve", VT_BLOB_OBJECT, 0}, {"DEVICES", VT_I8, 8}};
    for (int p = 0; p < present->GetFieldCount(); ++p) {
        const CDBFieldDef* w = wanted->GetFieldAt(p);
        const CDBFieldDef* s = present->GetFieldAt(p);
        EXPECT_EQ(s->name, w->name);
        // Position and keys must survive exactly, while type and size are compared with what
        // SQLite reports: the 21-byte Name comes back as 2 * 21 = 42 bytes.
        EXPECT_EQ(s->ordinal, w->ordinal) << w->name;
        EXPECT_EQ(s->primaryKey, w->primaryKey) << w->name;
        EXPECT_EQ(s->autoIncrement, w->autoIncrement) << w->name;
        EXPECT_EQ(s->name, stored[p].name);
        EXPECT_EQ(s->vartype, stored[p].vartype) << w->name;
        EXPECT_EQ(s->size, stored[p].size) << w->name;
        // The structure check on SQLite: no rebuild wanted for a table it created itself.
        EXPECT_FALSE(w->autoIncrement && !s->autoIncrement) << w->name;
        EXPECT_FALSE(w->primaryKey && !s->primaryKey) << w->name;
    }

    // A record made from the present table holds every value of a row.
    std::unique_ptr<CDataRecord> copy = RecordFromFieldDefs(&present->GetColumns());
    // Twenty characters and the terminating zero fill the 21 bytes of Name, so a column read back
    // too short would cut the text.
    record.SetString("Name", "12345678901234567890", false);
    record.SetValue("Force", Variant(135.78), false);
    // Values are matched by field name and converted where the types differ: Name is a narrow text
    // in the source and a wide one in the copy. Force is a double on both sides and must be equal
    // to the last bit.
    copy->AssignValuesByName(record);
    EXPECT_EQ(copy->GetValue("Name").ToUtf8(), "12345678901234567890");
    EXPECT_EQ(copy->GetValue("Force").dblVal, 135.78);

    // A table made from read definitions keeps their keys and types.
    std::unique_ptr<CDBTableDef> again = TableDefFromRecord("SESSIONS_TMP_COPY", copy.get());
    // Creates the second table in the same database, which is why it needs a name of its own.
    ASSERT_EQ(sqlite3_exec(db, CreateTableSql(*again).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    std::unique_ptr<CDBTableDef> reread = ReadSqliteTableDef(db, DBEngineSqlite, "SESSIONS_TMP_COPY", &error);
    ASSERT_NE(reread, nullptr);
    for (int p = 0; p < reread->GetFieldCount(); ++p) {
        // Compared with the first table as read, not with the original record. The types were
        // widened on the first trip, and a second one must leave them alone: VT_I8 has to stay
        // VT_I8.
        EXPECT_EQ(reread->GetFieldAt(p)->primaryKey, present->GetFieldAt(p)->primaryKey);
        EXPECT_EQ(reread->GetFieldAt(p)->vartype, present->GetFieldAt(p)->vartype);
    }

    // A missing table gives a definition without fields, whereas a null database handle gives no
    // definition. Callers can thus tell "not there yet" from "could not look".
    EXPECT_EQ(ReadSqliteTableDef(db, DBEngineSqlite, "MISSING", &error)->GetFieldCount(), 0);
    EXPECT_EQ(ReadSqliteTableDef(nullptr, DBEngineSqlite, "SESSIONS", &error), nullptr);
}

}  // namespace
}  // namespace zem

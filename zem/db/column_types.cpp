/*
 * Translates field types both ways between records, column definitions and the SQL of Access,
 * SQLite and MySQL. Going out, a column definition or field info is reduced to a VARTYPE, a size
 * and key flags, and BuildColumnSql turns these into a type text followed by the constraints of
 * the engine. Coming in, the type text of a schema row is put in upper case without blanks, its
 * parenthesised size is taken off, and the remaining name selects the VARTYPE. StorableVarType
 * connects the two directions by naming the VARTYPE a written field comes back as. The functions
 * keep no state between calls.
 */
#include "zem/db/column_types.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "platform/debug_sink.h"

namespace zem {

using namespace vexo;

namespace {

// Accepted by AccessType alone, which gives it the same column type as the blob types.
constexpr int kAccessBinary = 4095;

bool UsesSqliteTypes(DBEngineType engine) {
    return engine == DBEngineSqlite || engine == DBEngineSqliteMemory;
}

// Points at string literals, so nothing is owned or freed. Type texts start with a blank because
// they are appended straight after other SQL text, and an empty default means that no DEFAULT
// clause is written.
struct TypePart {
    const char* type = nullptr;  // null: no type
    const char* defaultText = "";
};

std::string VarcharClause(int n) { return " VARCHAR(" + std::to_string(n) + ")"; }

// Type part and default of one engine; text types are built by the caller.
TypePart AccessType(int vartype) {
    switch (vartype) {
        case VT_I2:
            return {" SHORT", "0"};
        case VT_I4:
            return {" LONG", "0"};
        case VT_R4:
            return {" SINGLE", "0.0"};
        case VT_R8:
            return {" DOUBLE", "0.0"};
        case VT_DATE:
            return {" DATETIME", ""};
        case VT_DISPATCH:
        case VT_BLOB_OBJECT:
        case kAccessBinary:
            return {" OLEObject", ""};
        case VT_BOOL:
            return {" SHORT", "0"};
        case VT_DECIMAL:
            return {" NUMERIC", "0.0"};
        case VT_I1:
            return {" CHAR", "0"};
        case VT_UI1:
            return {" BYTE", "0"};
        case VT_UI2:
            return {" SHORT", "0"};
        // These integer types share LONG with VT_I4, so the column no longer tells them apart;
        // StorableVarType reports VT_I4 for all of them.
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return {" LONG", "0"};
        default:
            return {};
    }
}

// SQLite columns keep only the storage family: each integer type and VT_BOOL becomes INTEGER and
// is read back as VT_I8.
TypePart SqliteType(int vartype) {
    switch (vartype) {
        case VT_I2:
        case VT_I4:
        case VT_BOOL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return {" INTEGER", "0"};
        case VT_R4:
        case VT_R8:
            return {" REAL", "0.0"};
        // A date shares NUMERIC with VT_DECIMAL and is therefore read back as VT_DECIMAL, but its
        // default is "0" rather than "0.0".
        case VT_DATE:
            return {" NUMERIC", "0"};
        case VT_DISPATCH:
        case VT_BLOB_OBJECT:
            return {" BLOB", ""};
        case VT_DECIMAL:
            return {" NUMERIC", "0.0"};
        default:
            return {};
    }
}

TypePart MySqlType(int vartype) {
    switch (vartype) {
        case VT_I2:
            return {" SMALLINT", "0"};
        case VT_I4:
            return {" INT", "0"};
        case VT_R4:
            return {" FLOAT", "0.0"};
        case VT_R8:
            return {" DOUBLE", "0.0"};
        case VT_DATE:
            return {" DATETIME", ""};
        case VT_DISPATCH:
        case VT_BLOB_OBJECT:
            return {" LONGBLOB", ""};
        // VT_BOOL and VT_I1 both become TINYINT, so a boolean is read back as VT_I1.
        case VT_BOOL:
            return {" TINYINT", "0"};
        case VT_DECIMAL:
            return {" DECIMAL", "0.0"};
        case VT_I1:
            return {" TINYINT", "0"};
        case VT_UI1:
            return {" TINYINT UNSIGNED", "0"};
        case VT_UI2:
            return {" SMALLINT UNSIGNED", "0"};
        case VT_UI4:
            return {" INT UNSIGNED", "0"};
        case VT_I8:
            return {" BIGINT", "0"};
        case VT_UI8:
            return {" BIGINT UNSIGNED", "0"};
        case VT_INT:
            return {" INT", "0"};
        case VT_UINT:
            return {" INT UNSIGNED", "0"};
        default:
            return {};
    }
}

// Chooses a text column by size. The outputs are written only where a branch assigns them, so the
// caller passes empty strings; long text types leave the default empty and the column ends up
// without a DEFAULT clause.
void TextType(DBEngineType engine, int n, std::string* type, std::string* defaultText) {
    if (engine == DBEngineAccess) {
        // Size 255 gives VARCHAR(255) with default '', 256 gives LONGTEXT, 511 gives MEMO, and 0
        // counts as unlimited and gives LONGTEXT.
        if (n >= 1 && n <= 255) {
            *type = VarcharClause(n);
            *defaultText = "''";
        } else if (n == 0 || (n >= 256 && n <= 510)) {
            *type = " LONGTEXT";
        } else if (n > 510) {
            *type = " MEMO";
        }
    } else if (engine == DBEngineMySql) {
        // The size is halved here and doubled again by TakeParenthesisedSize when the schema is
        // read: size 100 is written as VARCHAR(50) and comes back as 100. The limit of 510 thus
        // gives at most VARCHAR(255).
        if (n >= 1 && n <= 510) {
            *type = VarcharClause(n / 2);
            *defaultText = "''";
        } else {
            *type = " TEXT";
        }
    } else {
        // SQLite takes the size as it is: 255 gives VARCHAR(255), while 0 and 256 both give TEXT.
        if (n >= 1 && n <= 255) {
            *type = VarcharClause(n);
            *defaultText = "''";
        } else {
            *type = " TEXT";
        }
    }
}

// A null text becomes an empty string, which lets FieldDefFromMySqlColumn compare optional schema
// texts without checking them first. Only ASCII letters change, whatever the locale.
std::string Upper(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Joins the words of a type text, so "INT(10) UNSIGNED" becomes "INT(10)UNSIGNED" and the name
// that is left after removing the size and UNSIGNED compares equal to "INT".
std::string WithoutBlanks(std::string s) {
    std::string out;
    for (char c : s) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

void RemoveAll(std::string& text, const std::string& part) {
    // An empty part is found at position 0 every time, so without this return the loop below would
    // not end. TakeParenthesisedSize passes one for "VARCHAR()".
    if (part.empty()) return;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part))
        text.erase(at, part.size());
}

// The "(n)" part of a type text: returns twice the leading integer and removes
// the parentheses and every occurrence of the text between them. 0 without one.
int TakeParenthesisedSize(std::string& type) {
    const size_t open = type.find('(');
    const size_t close = type.find(')');
    // Without a well-ordered pair of parentheses the type text stays untouched.
    if (open == std::string::npos || close == std::string::npos || open >= close) return 0;
    const std::string inner = type.substr(open + 1, close - open - 1);
    long long n = 0;
    for (char c : inner) {
        // Stops at the first non-digit, so "10,2" counts as 10 and the function returns 20.
        if (c < '0' || c > '9') break;
        // Further digits are dropped once n reaches 100000000. The largest n is therefore
        // 999999999, and twice that, 1999999998, still fits an int.
        if (n < 100000000) n = n * 10 + (c - '0');
    }
    RemoveAll(type, "(");
    RemoveAll(type, ")");
    // With the parentheses gone, "VARCHAR(50)" is now "VARCHAR50"; taking out the inner text
    // leaves the bare name "VARCHAR" that callers compare with.
    RemoveAll(type, inner);
    return static_cast<int>(2 * n);
}

// Fields with any other role exist in the record only and get no column definition in
// FieldDefsFromRecord.
bool IsStoredRole(int role) {
    return role == FieldRoleData || role == FieldRoleKey || role == FieldRoleParentLink ||
           role == FieldRoleSecondaryKey || role == FieldRoleLink;
}

std::string QuoteSqliteName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted.push_back(c);
        if (c == '"') quoted.push_back('"');
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace

// Works in two steps: first the type text and default are looked up for the engine, then the
// constraints are appended in an order that differs per engine. For any other engine neither step
// applies and both results are empty.
void BuildColumnSql(DBEngineType engine, int vartype, int size, bool /*notNull*/, bool primaryKey,
                    bool autoIncrement, std::string* clause, std::string* defaultText) {
    std::string type;
    std::string def;
    const bool sqlite = UsesSqliteTypes(engine);
    if (engine == DBEngineAccess || sqlite || engine == DBEngineMySql) {
        // Text types depend on the size and go through TextType; the other types are looked up by
        // VARTYPE alone.
        if (vartype == VT_BSTR || vartype == VT_LPSTR) {
            TextType(engine, size, &type, &def);
        } else {
            const TypePart part = engine == DBEngineAccess ? AccessType(vartype)
                                  : sqlite                 ? SqliteType(vartype)
                                                           : MySqlType(vartype);
            if (part.type) type = part.type;
            def = part.defaultText;
        }
    }

    std::string text = type;
    if (engine == DBEngineAccess) {
        // COUNTER replaces the looked-up type whatever the VARTYPE was. Clearing the default also
        // empties the returned default text, so a key column becomes " COUNTER PRIMARY KEY NOT
        // NULL".
        if (autoIncrement) {
            text = " COUNTER";
            def.clear();
        }
        if (primaryKey) text += " PRIMARY KEY";
        if (!def.empty()) {
            text += " DEFAULT " + def;
        } else {
            if (autoIncrement) text += " NOT NULL";
            // Reached only without a default, so a VT_I4 column ends as " LONG DEFAULT 0" and a
            // date column as " DATETIME NULL".
            if (!primaryKey && !autoIncrement) text += " NULL";
        }
    } else if (sqlite) {
        // SQLite accepts AUTOINCREMENT only directly after PRIMARY KEY, so an auto-increment
        // column gets the key clause even when primaryKey is false.
        if (primaryKey || autoIncrement) text += " PRIMARY KEY";
        if (autoIncrement) text += " AUTOINCREMENT";
        if (!def.empty())
            text += " DEFAULT " + def;
        else if (!primaryKey && !autoIncrement)
            text += " NULL";
    } else if (engine == DBEngineMySql) {
        if (autoIncrement) text += " AUTO_INCREMENT";
        if (!autoIncrement && !primaryKey) text += " NULL";
        if (primaryKey) text += " PRIMARY KEY";
        // MySQL rejects a default on an AUTO_INCREMENT column, so it is left out of the clause: a
        // VT_I4 key gives " INT AUTO_INCREMENT PRIMARY KEY". The returned default text is still
        // "0". A plain VT_I4 column gives " INT NULL DEFAULT 0".
        if (!def.empty() && !autoIncrement) text += " DEFAULT " + def;
    }
    // The out texts are replaced, not appended to.
    if (clause) *clause = text;
    if (defaultText) *defaultText = def;
}

void ColumnTypeAndDefaultSql(DBEngineType engine, const CDBFieldDef* column, std::string* clause,
                             std::string* defaultText) {
    // A null column leaves both out texts as they were; ColumnTypeSql then returns its own empty
    // string.
    if (!column) return;
    BuildColumnSql(engine, column->vartype, column->size, column->notNull, column->primaryKey,
                   column->autoIncrement, clause, defaultText);
}

std::string ColumnTypeSql(DBEngineType engine, const CDBFieldDef* column) {
    std::string clause;
    ColumnTypeAndDefaultSql(engine, column, &clause, nullptr);
    return clause;
}

void ColumnSqlFromFieldInfo(DBEngineType engine, const _datainfo* info, std::string* clause,
                            std::string* defaultText) {
    if (!info) return;
    // The role is the only source of the key flags here, so a secondary key or parent link gets an
    // ordinary column clause.
    const bool key = info->role == FieldRoleKey;
    BuildColumnSql(engine, info->vartype, static_cast<int>(info->size), key, key, key, clause, defaultText);
}

std::string ColumnTypeSqlFromFieldInfo(DBEngineType engine, const _datainfo* info) {
    std::string clause;
    ColumnSqlFromFieldInfo(engine, info, &clause, nullptr);
    return clause;
}

int AdoTypeToVarType(DBEngineType engine, int adoType) {
    // 0 means that the engine has no ADO types, while an unlisted code on Access gives VT_NULL, so
    // callers can tell the two apart.
    if (engine != DBEngineAccess) return 0;
    switch (adoType) {
        case 0:
        case 128:
        case 201:
        case 203:
        case 205:
            return VT_BLOB_OBJECT;
        case 2:
        case 11:
        case 16:
            return VT_I2;
        case 3:
            return VT_I4;
        case 4:
            return VT_R4;
        case 5:
            return VT_R8;
        case 6:
        case 14:
        case 131:
            return VT_DECIMAL;
        case 7:
            return VT_DATE;
        case 8:
        case 130:
        case 200:
        case 202:
            return VT_BSTR;
        // These numbers serve both as ADO code and as VARTYPE, so they pass through unchanged.
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return adoType;
        default:
            return VT_NULL;
    }
}

// Keep this in step with the type tables and the schema readers above and below: a changed column
// type there changes what a field is read back as.
int StorableVarType(DBEngineType engine, int vartype, int size) {
    enum { kAccess, kSqlite, kMySql } column;
    if (engine == DBEngineAccess)
        column = kAccess;
    else if (UsesSqliteTypes(engine))
        column = kSqlite;
    else if (engine == DBEngineMySql)
        column = kMySql;
    else
        return 0;
    // Takes the results in the order Access, SQLite, MySQL.
    const auto pick = [column](int access, int sqlite, int mysql) {
        return column == kAccess ? access : column == kSqlite ? sqlite : mysql;
    };
    switch (vartype) {
        case VT_I2:
            return pick(VT_I4, VT_I8, VT_I2);
        case VT_I4:
        case VT_INT:
            return pick(VT_I4, VT_I8, VT_I4);
        case VT_R4:
            return pick(VT_R4, VT_R8, VT_R4);
        case VT_R8:
            return VT_R8;
        case VT_DATE:
            return pick(VT_DATE, VT_DECIMAL, VT_DATE);
        case VT_BSTR:
            // 1020 is the size the schema readers give a plain TEXT column, so it still counts as
            // text; 1021 becomes a blob.
            return size <= 1020 ? VT_BSTR : VT_BLOB_OBJECT;
        case VT_DISPATCH:
        case VT_BLOB_OBJECT:
            return VT_BLOB_OBJECT;
        case VT_BOOL:
        case VT_I1:
            return pick(VT_I4, VT_I8, VT_I1);
        case VT_DECIMAL:
            return VT_DECIMAL;
        case VT_UI1:
            return pick(VT_UI1, VT_I8, VT_UI1);
        case VT_UI2:
            return pick(VT_I4, VT_I8, VT_UI2);
        case VT_UI4:
        case VT_UINT:
            return pick(VT_I4, VT_I8, VT_UI4);
        case VT_I8:
            return pick(VT_I4, VT_I8, VT_I8);
        case VT_UI8:
            return pick(VT_I4, VT_I8, VT_UI8);
        case VT_LPSTR:
            return size <= 255 ? VT_LPSTR : VT_BLOB_OBJECT;
        default:
            return 0;
    }
}

// Recognises the names that SqliteType and TextType write. The definition is allocated here and
// handed to the caller, who must delete it or pass it on.
CDBFieldDef* FieldDefFromSqliteColumn(DBEngineType engine, int ordinal, const char* name,
                                      const char* declaredType, bool firstColumn, bool notNull,
                                      bool primaryKey) {
    if (!name || !declaredType || !*declaredType || !UsesSqliteTypes(engine)) return nullptr;
    auto* column = new CDBFieldDef(ordinal, name);
    column->primaryKey = primaryKey;
    column->notNull = notNull;
    std::string type = WithoutBlanks(Upper(declaredType));
    if (type == "INTEGER") {
        column->vartype = VT_I8;
        column->size = 8;
        // The rows of table_info do not say whether a column is AUTOINCREMENT, so it is inferred:
        // an INTEGER primary key that is the first column counts as one.
        column->autoIncrement = firstColumn && primaryKey;
        return column;
    }
    if (type == "REAL") {
        column->vartype = VT_R8;
        column->size = 8;
        return column;
    }
    if (type == "NUMERIC") {
        column->vartype = VT_DECIMAL;
        column->size = 16;
        return column;
    }
    if (type == "BLOB") {
        column->vartype = VT_BLOB_OBJECT;
        column->size = 0;
        return column;
    }
    if (type == "TEXT") {
        column->vartype = VT_BSTR;
        column->size = 1020;
        return column;
    }
    // The bare names are handled above, so what arrives here usually carries a size: "VARCHAR(50)"
    // leaves "VARCHAR" and size 100.
    const int size = TakeParenthesisedSize(type);
    if (type == "TEXT") {
        column->vartype = VT_BSTR;
        // TEXT without a usable number, such as "TEXT()", falls back to the size of plain TEXT.
        column->size = size ? size : 1020;
    } else if (type == "VARCHAR") {
        column->vartype = VT_BSTR;
        column->size = size;
    } else {
        // An unknown type still yields a definition, with its size set and the VARTYPE left as the
        // constructor made it, so the column is logged rather than lost.
        column->size = size;
        DebugOutput("Unknown DataType: " + type + "\n");
    }
    return column;
}

// The key, null and extra texts may be null and then count as not set; a null name or an empty
// type gives no definition. The caller receives a newly allocated object.
CDBFieldDef* FieldDefFromMySqlColumn(DBEngineType engine, int position, const char* name,
                                     const char* dataType, const char* nullText, const char* keyText,
                                     const char* extraText) {
    if (engine != DBEngineMySql || !name || !dataType || !*dataType) return nullptr;
    auto* column = new CDBFieldDef(position, name);
    std::string type = WithoutBlanks(Upper(dataType));
    column->primaryKey = Upper(keyText) == "PRI";
    column->notNull = Upper(nullText) == "NO";
    column->autoIncrement = Upper(extraText) == "AUTO_INCREMENT";
    // The size must come off before the name is compared: "int(10) unsigned" becomes "INTUNSIGNED"
    // here and "INT" after the next step.
    const int size = TakeParenthesisedSize(type);
    bool isUnsigned = false;
    if (type.find("UNSIGNED") != std::string::npos) {
        isUnsigned = true;
        RemoveAll(type, "UNSIGNED");
    }
    const auto set = [column](int vartype, int bytes) {
        column->vartype = vartype;
        column->size = bytes;
    };
    // Integer and floating types take their byte width and ignore the number in parentheses, which
    // for them is no storage size. Character types and DECIMAL take the doubled number, so
    // DECIMAL(10,2) becomes text of size 20.
    if (type == "TINYINT") {
        set(isUnsigned ? VT_UI1 : VT_I1, 1);
    } else if (type == "SMALLINT") {
        set(isUnsigned ? VT_UI2 : VT_I2, 2);
    } else if (type == "MEDIUMINT" || type == "INT") {
        set(isUnsigned ? VT_UI4 : VT_I4, column->autoIncrement ? 8 : 4);
    } else if (type == "BIGINT") {
        set(isUnsigned ? VT_UI8 : VT_I8, 8);
    } else if (type == "FLOAT") {
        set(VT_R4, 4);
    } else if (type == "DOUBLE") {
        set(VT_R8, 8);
    } else if (type == "DECIMAL" || type == "CHAR" || type == "VARCHAR" || type == "BINARY" ||
               type == "VARBINARY") {
        set(VT_BSTR, size);
    } else if (type == "TINYTEXT") {
        set(VT_BSTR, 510);
    } else if (type == "TEXT" || type == "MEDIUMTEXT") {
        set(VT_BSTR, 1020);
    } else if (type == "BLOB" || type == "MEDIUMBLOB" || type == "LONGTEXT" || type == "LONGBLOB") {
        set(VT_BLOB_OBJECT, size);
    } else if (type == "DATE" || type == "TIME" || type == "DATETIME" || type == "TIMESTAMP") {
        set(VT_DATE, 4);
        // Set for the four date and time types alone; YEAR is treated as a plain unsigned integer.
        column->date = true;
    } else if (type == "YEAR") {
        set(VT_UI4, 4);
    } else {
        set(0, size);
        // An unmatched type is kept with VARTYPE 0. Null texts are replaced because printing a
        // null string with %s is undefined.
        DebugPrintf("Pos: %d, FieldName: %s, DataType: %s, NotNull: %s, PrimaryKey: %s, Extra: %s\n",
                    position, name, dataType, nullText ? nullText : "", keyText ? keyText : "",
                    extraText ? extraText : "");
    }
    return column;
}

std::unique_ptr<CDataRecord> RecordFromFieldDefs(const FieldDefList* columns) {
    if (!columns) return nullptr;
    try {
        auto record = std::make_unique<CDataRecord>();
        // List positions count from 1, as do the field positions of a record.
        for (int i = 1; i <= columns->GetCount(); ++i) {
            const CDBFieldDef* column = columns->GetAt(i);
            if (!column) continue;
            // The key role follows autoIncrement, not primaryKey, so a primary key without
            // auto-increment becomes a data field.
            record->AddTypedField(column->GetName(), column->vartype, column->size,
                                  column->autoIncrement ? FieldRoleKey : FieldRoleData);
        }
        return record;
    } catch (const std::exception&) {
        return nullptr;
    }
}

FieldDefList* FieldDefsFromRecord(const CDataRecord* record) {
    if (!record) return nullptr;
    auto* list = new FieldDefList;
    try {
        // Counts accepted fields apart from the loop index, so ordinals stay gapless: if field 2
        // of 3 is not stored, fields 1 and 3 get ordinals 1 and 2.
        int ordinal = 0;
        for (int i = 1; i <= record->GetFieldCount(); ++i) {
            const _datainfo* info = record->GetFieldInfo(i);
            if (!info || !IsStoredRole(info->role)) continue;
            const bool key = info->role == FieldRoleKey;
            // A parent link sets the index argument even when the field's own indexFlag is off.
            list->Add(new CDBFieldDef(++ordinal, info->name, info->vartype, static_cast<int>(info->size), key,
                                      key, false, info->role == FieldRoleParentLink || info->indexFlag, false,
                                      info->dateFlag != 0));
        }
    } catch (const std::exception&) {
        // Frees the definitions collected so far, so a failure gives null and not a partial list.
        DeleteFieldDefList(list);
        return nullptr;
    }
    return list;
}

std::unique_ptr<CDBTableDef> TableDefFromRecord(const std::string& tableName, const CDataRecord* record) {
    if (!record) return nullptr;
    // The table definition takes over the new list, so it is not deleted here.
    return std::make_unique<CDBTableDef>(tableName, FieldDefsFromRecord(record));
}

std::unique_ptr<CDBTableDef> ReadSqliteTableDef(sqlite3* db, DBEngineType engine,
                                                const std::string& tableName, std::string* error) {
    if (!db) return nullptr;
    const std::string sql = "PRAGMA table_info(" + QuoteSqliteName(tableName) + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        if (error) *error += sqlite3_errmsg(db);
        // After a failed prepare the statement is null, and finalizing null does nothing.
        sqlite3_finalize(statement);
        return nullptr;
    }
    auto table = std::make_unique<CDBTableDef>(tableName);
    int rc;
    // The name and type pointers belong to SQLite and are valid only until the next step or
    // finalize, so each row is converted at once. A table that does not exist yields no rows and
    // gives a definition without columns, not null.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const int cid = sqlite3_column_int(statement, 0);
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const char* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        const bool notNull = sqlite3_column_int(statement, 3) != 0;
        // This column holds the 1-based position within the primary key, or 0, so every member of
        // a composite key is marked.
        const bool primaryKey = sqlite3_column_int(statement, 5) != 0;
        // The first column is the first one accepted, since columns without a declared type give
        // null and are skipped.
        if (CDBFieldDef* column = FieldDefFromSqliteColumn(engine, cid + 1, name, type,
                                                           table->GetFieldCount() == 0, notNull, primaryKey))
            table->InsertField(column);
    }
    if (rc != SQLITE_DONE) {
        // The message is read before finalize, because a later call on the connection may replace
        // it. The partly filled table is dropped on return.
        if (error) *error += sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    sqlite3_finalize(statement);
    return table;
}

}  // namespace zem

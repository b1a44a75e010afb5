// Reading the structure of an open database: user tables, their columns with
// type and marks, the system's own indexes, and the columns that want one.
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

#include "platform/debug_sink.h"
#include "zem/db/column_types.h"
#include "zem/db/database.h"
#include "zem/db/table_def.h"
#include "zem/sql/data_object_view.h"
#include "zem/sql/record_types.h"
#include "zem/sql/schema_log.h"
#include "zem/sql/sqlite_statement.h"

namespace zem {

namespace {

// Reads the columns of one table into the definition. False when the
// statement cannot run; the table then keeps the columns read so far.
bool ReadSqliteColumns(sqlite3* db, DBEngineType engine, CDBTableDef* table) {
    // The table name is bound, never spliced into the text.
    SqliteStatement columns(db,
                            "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
    if (!columns.ok()) return false;
    columns.Bind(1, table->GetName());
    int rc;
    while ((rc = columns.Step()) == SQLITE_ROW) {
        // SQLite counts cid from 0, so the first column gets position 1. The pk value is a
        // column's place within the primary key, so in a key of two columns the values 1 and 2
        // both count as true.
        CDBFieldDef* column =
            FieldDefFromSqliteColumn(engine, columns.Int(0) + 1, columns.TextOrNull(1), columns.TextOrNull(2),
                                     table->GetFieldCount() == 0, columns.Int(3) != 0, columns.Int(5) != 0);
        if (column) table->InsertField(column);
    }
    return rc == SQLITE_DONE;
}

}  // namespace

// Replaces the caller's schema with a fresh one, which the caller owns and must delete even when
// the result is false. The pointer has to be null or a live schema on entry, because it is deleted
// first.
bool CDBDatabase::ReadSchema(CDBSchema*& schema, const char* tableName, std::string* log,
                             IDBDataObject* recordTypes) {
    delete schema;
    schema = new CDBSchema;
    if (!IsOpen()) return false;
    const std::string filter = tableName ? tableName : "";
    bool success = false;
    switch (engine_) {
        case DBEngineAccess:
            // Without a connection the read fails and nothing is logged.
            success = ReadAccessSchema(schema, filter, log, recordTypes);
            break;
        case DBEngineSqlite:
        case DBEngineSqliteMemory: {
            sqlite3* db = TakeSqlite(nullptr);
            // Nothing was taken, so nothing is given back. From here on each path must reach
            // GiveBackSqlite.
            if (!db) return false;
            try {
                // Both scans share this condition. Without a filter it leaves out SQLite's
                // internal tables; with one, the name is bound as parameter 1, which is why Bind
                // is called only then.
                const char* nameCondition = filter.empty() ? " not like 'sqlite_%'" : " = ?1";
                SqliteStatement tables(
                    db, (std::string("SELECT name FROM sqlite_master WHERE type='table' and name") +
                         nameCondition)
                            .c_str());
                if (tables.ok()) {
                    if (!filter.empty()) tables.Bind(1, filter);
                    int rc;
                    while ((rc = tables.Step()) == SQLITE_ROW) {
                        const std::string name = tables.Text(0);
                        // Tables unknown to the object tree are left out of the schema.
                        if (recordTypes && !FindRecordType(recordTypes, name.c_str())) continue;
                        auto table = std::make_unique<CDBTableDef>(name);
                        ReadSqliteColumns(db, engine_, table.get());
                        // The schema takes over the table here; until then the unique_ptr frees it
                        // if reading the columns throws.
                        schema->Add(table.release());
                    }
                    // Any end other than SQLITE_DONE means an incomplete list. The throw leads to
                    // the handler that logs SQLite's message and reports failure.
                    if (rc != SQLITE_DONE) throw std::runtime_error("table scan");
                    tables.Finalize();
                    SqliteStatement indexes(
                        db, (std::string(
                                 "SELECT tbl_name, name FROM sqlite_master WHERE type='index' and tbl_name") +
                             nameCondition)
                                .c_str());
                    if (indexes.ok()) {
                        if (!filter.empty()) indexes.Bind(1, filter);
                        while (indexes.Step() == SQLITE_ROW) {
                            // An index can belong to a table skipped above, so the lookup may find
                            // nothing.
                            if (CDBTableDef* table = schema->FindTable(indexes.Text(0).c_str()))
                                table->MarkIndexFromName(indexes.Text(1).c_str());
                        }
                    }
                    success = true;
                }
            } catch (const std::exception&) {
                FormatDbLogLine(log, "TABLE_NAMES SQLITE", sqlite3_errmsg(db));
                success = false;
            }
            // Both statements have been destroyed with the try block by now, so none outlives the
            // use of the connection.
            GiveBackSqlite();
            break;
        }
        default:
            return false;  // the server engine and the text file have no schema to read
    }
    // Runs after all tables are present, since links are recognised by the names of other tables.
    if (success) MarkDefaultIndexes(schema);
    return success;
}

bool CDBDatabase::TableExists(const char* tableName, std::string*) {
    if (!IsOpen() || !tableName || !*tableName) return false;
    // Must start as null because ReadSchema deletes what it is given.
    CDBSchema* schema = nullptr;
    bool found = false;
    try {
        // The lookup is needed as well: a read that finds no table of this name still succeeds,
        // with an empty schema.
        found = ReadSchema(schema, tableName, nullptr, nullptr) && schema->FindTable(tableName) != nullptr;
    } catch (...) {
        found = false;
    }
    delete schema;
    return found;
}

// Marks the columns that want an index and returns the number of tables, not of marks. Null gives
// 0.
int CDBDatabase::MarkDefaultIndexes(CDBSchema* schema) {
    if (!schema) return 0;
    const int count = schema->GetCount();
    for (int a = 0; a < count; ++a) {
        const CDBTableDef* parent = schema->GetAt(a);
        for (int b = 0; b < count; ++b) {
            if (b == a) continue;
            // A column named like another table is taken as a link to it: with a table ORDERS, the
            // column ORDERS in ITEMS is marked.
            if (CDBFieldDef* link = schema->GetAt(b)->FindField(parent->GetName().c_str()))
                link->keyLike = true;
        }
    }
    for (int t = 0; t < count; ++t) {
        const CDBTableDef* table = schema->GetAt(t);
        for (int p = 0; p < table->GetFieldCount(); ++p) {
            CDBFieldDef* column = table->GetFieldAt(p);
            // Columns that already have an index are passed over by the name rules below, though
            // not by the link rule above.
            if (column->indexed) continue;
            if (column->name == "CtrlID" || column->IsUpperCaseName(4)) column->keyLike = true;
        }
    }
    return count;
}

}  // namespace zem

// The structure of an Access database from the ADO schema rowsets: tables,
// columns with type, size and marks, primary keys and the system's indexes.
#include <memory>
#include <vector>

#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/db/column_types.h"
#include "zem/db/database.h"
#include "zem/db/table_def.h"
#include "zem/sql/record_types.h"
#include "zem/sql/schema_log.h"
#include "zem/sql/schema_sql.h"
#include "zem/sql/sql_dialect.h"

namespace zem {

namespace {

using namespace vexo;

// Size of an Access text column whose maximum length reads 0.
constexpr int kDefaultTextSize = 510;
// DISP_E_PARAMNOTFOUND: the error code that stands for an omitted argument.
constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004u);

// The restriction list of one table: {Null, Null, name}.
std::vector<Variant> TableRestrictions(const std::string& table) {
    // An array of another type or without elements gives an empty list. The elements are copied,
    // so the list does not depend on the local array.
    const Variant array = CDBDatabase::MakeSchemaRestrictions(table.c_str());
    std::vector<Variant> list;
    if (array.vt == (VT_ARRAY | VT_VARIANT) && array.parray && array.parray->Variants())
        list.assign(array.parray->Variants(), array.parray->Variants() + array.parray->GetCount());
    return list;
}

// The placeholder of an omitted argument.
std::vector<Variant> NoRestrictions() { return {Variant::OfType(VT_ERROR, kParamNotFound)}; }

// Null and empty both read as an empty text. Any other type is converted, and a failed conversion
// throws, which ends the reading in the calling method's catch.
std::string TextField(ado::Recordset& rs, const char* name) {
    Variant value = rs.GetField(name).Value();
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return std::string();
    value.ChangeTypeOrThrow(VT_BSTR);
    return value.ToUtf8();
}

// Null reads as 0, so a text column without a stated maximum length takes the default size in
// ReadAccessSchema.
int32_t IntField(ado::Recordset& rs, const char* name) {
    Variant value = rs.GetField(name).Value();
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return 0;
    value.ChangeTypeOrThrow(VT_I4);
    return value.lVal;
}

// Takes a copy because the conversion changes the variant in place. The test is against 0, as a
// true VARIANT_BOOL is -1 and not 1.
bool BoolValue(Variant value) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return false;
    value.ChangeTypeOrThrow(VT_BOOL);
    return value.boolVal != 0;
}

}  // namespace

// Reads the tables one by one with their columns and keys, then the indexes of the whole database.
// An empty filter reads all tables. On an exception the result is false, but tables added before
// it remain in the schema.
bool CDBDatabase::ReadAccessSchema(CDBSchema* schema, const std::string& filter, std::string* log,
                                   IDBDataObject* recordTypes) {
    std::shared_ptr<ado::Connection> connection = AcquireAdo();
    if (!connection) return false;
    bool success = false;
    try {
        ado::Catalog catalog;
        catalog.SetActiveConnection(*connection);
        std::unique_ptr<ado::Recordset> tables = connection->OpenSchema(
            ado::adSchemaTables, filter.empty() ? NoRestrictions() : TableRestrictions(filter));
        for (; !tables->IsEof(); tables->MoveNext()) {
            if (TextField(*tables, "TABLE_TYPE") != "TABLE") continue;  // views, system and linked tables
            const std::string name = TextField(*tables, "TABLE_NAME");
            // When record types are given, a table without one is left out of the schema, and the
            // index pass below then skips it too.
            if (recordTypes && !FindRecordType(recordTypes, name.c_str())) continue;
            // Held by the unique_ptr until the table is complete, so an exception while reading
            // its columns or keys frees it and no half-read table enters the schema.
            auto table = std::make_unique<CDBTableDef>(name);
            const std::vector<Variant> restrictions = TableRestrictions(name);
            std::unique_ptr<ado::Recordset> columns =
                connection->OpenSchema(ado::adSchemaColumns, restrictions);
            for (; !columns->IsEof(); columns->MoveNext()) {
                const std::string column = TextField(*columns, "COLUMN_NAME");
                const int ordinal = IntField(*columns, "ORDINAL_POSITION");
                int vartype = AdoTypeToVarType(engine_, IntField(*columns, "DATA_TYPE"));
                // Text and date columns set their own size below; every other type keeps 4,
                // whatever its real width.
                int size = 4;
                if (vartype == VT_BSTR) {
                    // A stated length of 50 stays 50, and 0 becomes 510. The type is then changed
                    // to VT_LPSTR, which is how the field definition holds text.
                    size = IntField(*columns, "CHARACTER_MAXIMUM_LENGTH");
                    if (size == 0) size = kDefaultTextSize;
                    vartype = VT_LPSTR;
                } else if (vartype == VT_DATE) {
                    // Room for the whole OLE date, so that a copy keeps it.
                    size = sizeof(DATE);
                }
                const bool nullable = BoolValue(columns->GetField("IS_NULLABLE").Value());
                // The columns rowset has no mark for automatic numbering, so it is asked of the
                // ADOX catalog, which shares the same connection.
                const bool autoIncrement = BoolValue(catalog.ColumnProperty(name, column, "AutoIncrement"));
                table->InsertField(new CDBFieldDef(ordinal, column.c_str(), vartype, size, false,
                                                   autoIncrement, !nullable, false, false,
                                                   vartype == VT_DATE));
            }
            columns->Close();
            std::unique_ptr<ado::Recordset> keys =
                connection->OpenSchema(ado::adSchemaPrimaryKeys, restrictions);
            for (; !keys->IsEof(); keys->MoveNext()) {
                // The keys are read after the columns because the mark is set on field definitions
                // that must already be in the table.
                if (CDBFieldDef* key = table->FindField(TextField(*keys, "COLUMN_NAME").c_str()))
                    key->primaryKey = true;
            }
            keys->Close();
            schema->Add(table.release());
        }
        tables->Close();
        // Opened once without restrictions, after all tables have been added, since each index row
        // is matched to its table by name. Rows of tables not in the schema are ignored.
        std::unique_ptr<ado::Recordset> indexes = connection->OpenSchema(ado::adSchemaIndexes);
        for (; !indexes->IsEof(); indexes->MoveNext()) {
            if (CDBTableDef* table = schema->FindTable(TextField(*indexes, "TABLE_NAME").c_str()))
                table->MarkIndexFromName(TextField(*indexes, "INDEX_NAME").c_str());
        }
        indexes->Close();
        success = true;
    } catch (const ComError& e) {
        FormatDbLogLine(log, "TABLE_NAMES", e.Description());
    } catch (...) {
        vexo::DebugOutput("TABLE_NAMES\n");
    }
    // Reached after success and failure alike, because both kinds of exception end in the catch
    // blocks above.
    ReleaseConnection();
    return success;
}

// Only collects the DROP statements and runs none of them, so no index disappears while the rowset
// is being read. After an exception the result is false, though statements already added stay in
// the list.
bool CDBDatabase::CollectAccessIndexDrops(const std::string& table, std::vector<std::string>* statements,
                                          std::string* log) {
    std::shared_ptr<ado::Connection> connection = AcquireAdo();
    if (!connection) {
        FormatDbLogLine(log, "TABLE_DeleteIndex ACCESS", "no connection");
        return false;
    }
    bool success = false;
    try {
        const CSqlDialect dialect(engine_);
        std::unique_ptr<ado::Recordset> indexes = connection->OpenSchema(ado::adSchemaIndexes);
        std::vector<std::string> seen;
        for (; !indexes->IsEof(); indexes->MoveNext()) {
            if (TextField(*indexes, "TABLE_NAME") != table) continue;
            const std::string index = TextField(*indexes, "INDEX_NAME");
            // Only the system's own indexes go, once each (the rowset has a row
            // per key column): never the primary key or an index someone else made.
            if (!IsSystemIndexOf(index, table)) continue;
            bool known = false;
            // An index over two columns appears in two rows; the second finds its name in seen and
            // adds no further statement.
            for (const std::string& s : seen) known = known || s == index;
            if (known) continue;
            seen.push_back(index);
            statements->push_back(DropIndexSql(dialect, index, table));
        }
        indexes->Close();
        success = true;
    } catch (const ComError& e) {
        FormatDbLogLine(log, "TABLE_DeleteIndex ACCESS", e.Description());
    } catch (...) {
        vexo::DebugOutput("TABLE_DeleteIndex\n");
    }
    ReleaseConnection();
    return success;
}

}  // namespace zem

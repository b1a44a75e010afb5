// Statement texts of the schema tools in the dialect of one engine: table and
// index creation, drops, the copy statements of a table rebuild and the row
// count. They execute nothing; the CDBDatabase schema tools run them.
#pragma once

#include <string>

#include "zem/db/data_record.h"
#include "zem/db/table_def.h"
#include "zem/sql/sql_dialect.h"

namespace zem {

// Name of the system's own index of a column: "Index_" + table + "_" + column.
std::string SystemIndexName(const std::string& table, const std::string& column);
// True when the index name is one of the system's own indexes of the table.
bool IsSystemIndexOf(const std::string& indexName, const std::string& table);

// Fields of a record that become columns of a created table: no aggregate text.
bool IsStoredRecordField(const _datainfo* info);
// Fields of a record that a rebuild copies: none of the list, hidden,
// aggregate and filter roles.
bool IsCopiedRecordField(const _datainfo* info);

// "CREATE TABLE [t] ([c] clause,...)"; with a record only its stored fields
// that the definition knows, in record order.
std::string CreateTableSql(const CSqlDialect& dialect, const CDBTableDef& table, const std::string& tableName,
                           const CDataRecord* record);
// "CREATE INDEX [Index_t_c] ON [t] ([c])".
std::string CreateIndexSql(const CSqlDialect& dialect, const std::string& table, const std::string& column);
// Access: "DROP INDEX [i] ON [t]"; every other engine: "DROP INDEX [i]".
std::string DropIndexSql(const CSqlDialect& dialect, const std::string& index, const std::string& table);
std::string DropTableSql(const CSqlDialect& dialect, const std::string& table);
std::string DropColumnSql(const CSqlDialect& dialect, const std::string& table, const std::string& column);
// Column list of a rebuild: [name] of each copied field of the record that the
// definition knows, joined by ","; "*" without a record.
std::string CopyColumnList(const CSqlDialect& dialect, const CDBTableDef& table, const CDataRecord* record);
// Columns a select over the definition reads: [name] of each stored field of
// the record that the definition knows, else every column of the definition.
std::string SelectColumnList(const CSqlDialect& dialect, const CDBTableDef& table, const CDataRecord* record);
// "INSERT INTO [new] SELECT columns FROM [old] ORDER BY [order]".
std::string CopyBackSql(const CSqlDialect& dialect, const CDBTableDef& table, const std::string& oldName,
                        const std::string& newName, const CDataRecord* record);
// "RENAME TABLE `old` TO `new`" (the server engine's rename).
std::string RenameTableSql(const CSqlDialect& dialect, const std::string& oldName,
                           const std::string& newName);
// "INSERT INTO [target] SELECT columns FROM (select)" (" as T" appended for the server engine).
std::string InsertFromSelectSql(const CSqlDialect& dialect, const std::string& target,
                                const std::string& columns, const std::string& select);
// Key values that occur more than once: "SELECT [K] FROM [t] GROUP BY [K] HAVING COUNT([K]) > 1".
std::string DuplicateKeysSql(const CSqlDialect& dialect, const std::string& table, const std::string& key);
// "SELECT COUNT(*) AS [TEMP_FIELD] FROM [t]".
std::string CountRowsSql(const CSqlDialect& dialect, const std::string& table);

}  // namespace zem

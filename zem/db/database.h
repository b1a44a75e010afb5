// CDBDatabase: the one engine-neutral database object. Its engine code says
// how the database is reached: Access file, SQLite file, the read-only SQLite
// database inside a program resource, the server engine (dialect only) or
// the line-oriented text file. The object raises nothing to its callers:
// operations return false, 0 or an empty text and append the engine's error
// description to an optional error text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "zem/db/db_types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vexo::ado {
class Connection;
class Recordset;
}  // namespace vexo::ado

namespace zem {

class CDataRecord;
class CDBConnectionPool;
class CDBRecordset;
class CResourceDatabaseVfs;
struct DbText;

// Progress window of an engine conversion; the database object owns it and
// frees a leftover one on reset.
class IDBProgressWindow {
public:
    virtual ~IDBProgressWindow() = default;
};

// Progress hook of a conversion: six 32-bit arguments, the last one the
// callback data given with it.
using DBProgressCallback = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

class CDBDatabase {
public:
    explicit CDBDatabase(DBTextLookup lookup);
    ~CDBDatabase();
    CDBDatabase(const CDBDatabase&) = delete;
    CDBDatabase& operator=(const CDBDatabase&) = delete;

    // Frees a leftover progress window, closes, frees the text buffer, closes
    // the lock database and forgets the names. Keeps engine, flags, resource
    // id, provider, program folder and callbacks.
    void Reset();

    // ---- names and paths ----
    void SetFilePath(const std::string& path);
    void SetServer(const std::string& host, int port, const std::string& database, const std::string& user,
                   const std::string& password);
    std::string GetDisplayName() const;
    std::string GetProgramRelativePath() const;
    std::string GetFileName() const;
    std::string GetExtension() const { return extension_; }
    std::string GetDatabaseName() const { return name_; }
    std::string GetFolder() const { return folder_; }
    std::string GetUser() const { return user_; }
    std::string GetPassword() const { return password_; }
    int GetPort() const { return port_; }
    const std::string& GetProgramFolder() const { return programFolder_; }

    // ---- engine helpers ----
    DBEngineType GetEngineType() const { return engine_; }
    // Name of the code; a code below 1 names this object's own engine.
    std::string EngineName(int code = 0) const;
    static bool IsServerEngine(int code) { return code == DBEngineMySql; }
    // With useJet the provider switches to "Microsoft.Jet.OLEDB.4.0" for good.
    std::string GetProvider(bool useJet);
    // Restriction argument of a schema query: {null catalog, null schema, table name}.
    static vexo::Variant MakeSchemaRestrictions(const char* tableName);
    // File size in KB of a file engine's file (-1 when unreadable); 0 for the server engine.
    int64_t GetDatabaseSizeKB() const;

    // ---- flags and state ----
    bool IsOpen() const;
    bool IsTextFileOpen() const;
    bool IsTextExport() const;
    bool IsTextImport() const;
    bool IsTextImportOlderThan(int version) const;
    void UngetTextLine() { repeatLine_ = true; }
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    bool IsQuiet() const { return quiet_; }
    void SetUnicodeTextFile(bool unicode) { unicodeText_ = unicode; }
    void SetProgressCallback(DBProgressCallback callback, int32_t data, int32_t* cancelFlag,
                             int32_t* resultCode);
    bool IsReadOnly() const { return readOnly_; }
    // True when the last open or compaction of a writable SQLite file found it
    // damaged (PRAGMA quick_check); the structure check then fails.
    bool HasFailedIntegrityCheck() const { return damaged_; }
    bool WasCreated() const { return created_; }
    bool GetUserFlag() const { return userFlag_; }
    bool HasResourceVfs() const { return resourceVfs_ != nullptr; }
    uint32_t GetResourceId() const { return resourceId_; }
    bool IsSuspended() const { return suspended_; }
    int GetTextVersion() const { return textVersion_; }
    int GetTextObjectCounter() const { return textObjectCounter_; }
    void AdvanceTextObjectCounter() { ++textObjectCounter_; }
    DBTextLookup GetTextLookup() const { return textLookup_; }

    // ---- opening and closing ----
    bool Init(int engine, const std::string& path, bool readOnly, bool userFlag, std::string* errorText);
    bool InitServer(int engine, const std::string& host, int port, const std::string& database,
                    const std::string& user, const std::string& password, bool readOnly, bool userFlag,
                    std::string* errorText);
    bool InitResourceDatabase(uint32_t resourceId, std::string* errorText = nullptr);
    bool EnsureFile(std::string* errorText, bool compact);
    bool Open(bool connectNow, std::string* errorText);
    bool Close();
    bool Suspend();
    bool Resume();
    bool MakePermanent();
    // Opens the side lock database "<name>_Lock.<ext>" beside the file's real
    // path (symlinks resolved) and holds exclusive advisory locks on it and on
    // the database file; false (text 10314 unless quiet) while another
    // instance holds either, under whatever name it opened the file.
    bool OpenLockDatabase();
    void CloseLockDatabase();
    CDBDatabase* GetLockDatabase() const { return lockDatabase_.get(); }

    // ---- files ----
    bool Create(std::string* errorText);
    bool DeleteFile(const std::string& path = std::string());
    void Compact(int64_t sizeLimitKB);
    // The open of a sound writable SQLite file compacts it only when that gives
    // back a real share of it (more than a tenth of its pages free) or its last
    // compaction is this many days old or older: a compaction rewrites the
    // whole file. Each compaction stamps its day (CompactionDay) into the
    // file's user_version.
    static constexpr int64_t kCompactionPeriodDays = 30;
    // Today as days since 1970-01-01 (UTC).
    static int64_t CompactionDay();
    void ChangeFile(const std::string& newPath);
    bool SetSynchronous(int level);

    // ---- transactions ----
    bool InTransaction() const;
    bool BeginTransaction();
    // The transaction flag after the call: false after a commit. A COMMIT that
    // fails leaves the transaction open (true) while the engine keeps it, so
    // nothing is lost; every failure is described in *errorText.
    bool CommitTransaction(std::string* errorText = nullptr);
    bool RollbackTransaction();

    // ---- connection pool entry points ----
    sqlite3* AcquireSqlite();
    void ReleaseConnection();
    sqlite3* CurrentSqlite();
    // The pooled ADO connection of an Access database (one counted use), and
    // the one a transaction holds; null without a pool or a connection.
    std::shared_ptr<vexo::ado::Connection> AcquireAdo();
    std::shared_ptr<vexo::ado::Connection> CurrentAdo();
    CDBConnectionPool* GetPool() const { return pool_.get(); }
    // Trace hook of the database layer: writes nothing.
    static void Trace(const char* subject, const char* event, bool flag = false, uint32_t reserved = 0) {}

    // ---- SQL commands and scalar queries ----
    bool ExecuteSql(bool unused, const char* sql, std::string* errorText);
    bool QueryLong(const char* sql, std::string* errorText, const char* column, int32_t* value, bool* found);
    int32_t QueryCount(const char* sql, std::string* errorText, const char* column2 = nullptr,
                       int32_t* value2 = nullptr);
    double QueryAverage(const char* sql, std::string* errorText);
    bool QueryString(const char* sql, const char* column, std::string* value, std::string* errorText);
    void DumpQuery(bool traceFlag, const char* sql, std::string* errorText);
    std::string BuildEmptyTest(const char* column) const;

    // ---- recordsets ----
    bool OpenRecordset(CDBRecordset** rs, const char* sql, bool writable, CDataRecord* record = nullptr,
                       bool flag = false);
    bool IsEof(CDBRecordset* rs);
    bool MoveNext(CDBRecordset* rs);
    bool AddNew(CDBRecordset* rs);
    bool Update(CDBRecordset* rs);
    bool ResetStatement(CDBRecordset* rs);
    bool CloseRecordset(CDBRecordset** rs);
    bool UsesStatementWrites() const;
    int32_t GetKeyFieldValue(CDBRecordset* rs, const char* column, CDataRecord* record = nullptr,
                             int index = 0);
    int64_t GetKeyFieldValue64(CDBRecordset* rs, const char* column, CDataRecord* record = nullptr,
                               int index = 0);
    std::string GetKeyFieldText(CDBRecordset* rs, const char* column, CDataRecord* record = nullptr,
                                int index = 0);
    int32_t GetNewId(CDBRecordset* rs, const char* keyColumn = nullptr);
    // The blob of the named column of the current row; the block is resized to
    // the value's size.
    bool ReadBlob(CDBRecordset* rs, const char* column, std::vector<uint8_t>* block);
    bool ReadBlobAt(CDBRecordset* rs, const char* column, std::vector<uint8_t>* block, int columnIndex);

    // ---- row values ----
    void ReadValues(CDBRecordset* rs, CDataRecord* record, const char* tableName = nullptr);
    // Binds (SQLite) the record's values; the record counts as written, and
    // loses its modified flag, once Update has stored them.
    bool WriteValues(CDBRecordset* rs, CDataRecord* record, bool force, const char* tableName = nullptr,
                     bool withKey = false, bool keyLast = false, bool linksOnly = false);
    bool WriteVariant(CDBRecordset* rs, const char* column, int position, const vexo::Variant& value);
    bool WriteBlob(CDBRecordset* rs, const char* column, int position, const uint8_t* bytes, uint32_t count);

    // ---- Schema tools (defined in zem/sql) ----
    // "log" is the caller's log text or null (no logging). The record-type tree
    // is the root list of a data object tree; only tables it knows are handled.
    // AttachObject binds a data object tree and is defined in zem/model.
    bool ReadSchema(class CDBSchema*& schema, const char* tableName, std::string* log,
                    class IDBDataObject* recordTypes = nullptr);
    bool TableExists(const char* tableName, std::string* log = nullptr);
    int MarkDefaultIndexes(CDBSchema* schema);
    bool CreateTable(class CDBTableDef* table, const char* otherName, bool skipIndexes, std::string* log,
                     const CDataRecord* record = nullptr);
    bool CreateIndexes(CDBTableDef* table, CDBTableDef* wanted, std::string* log);
    bool DeleteIndexes(const char* tableName, std::string* log);
    bool DropTable(const char* tableName, std::string* log);
    bool DropColumn(const char* tableName, const char* columnName, std::string* log);
    bool RenameTable(CDBTableDef* table, const char* oldName, const char* newName, std::string* log,
                     const CDataRecord* record = nullptr);
    int32_t CountRows(const CDBTableDef* table, std::string* log);
    bool CopyTableTo(CDBDatabase* target, CDBTableDef* table, std::string* log);
    bool RemoveDuplicateRows(CDBTableDef* table, std::string* log, const CDataRecord* record = nullptr);
    bool InsertDistinctRows(CDBTableDef* table, const char* targetName, std::string* log,
                            const CDataRecord* record = nullptr);
    bool CheckObjectTables(CDBSchema* schema, const char* tableName, std::string* log,
                           IDBDataObject* recordTypes);
    void RemoveExtraColumns(const char* tableName, const CDataRecord* record, std::string* log);
    bool HasExtraColumns(const CDBTableDef* table, const CDataRecord* record);
    bool DropExtraColumns(CDBTableDef* table, const CDataRecord* record, std::string* log);
    bool FillColumnDefaults(const char* tableName, std::string* log);
    bool FillTableDefaults(const CDBTableDef* table, std::string* log);
    bool AttachObject(class CDataObject* object, bool onlyThisTable, std::string* errorText,
                      bool askBeforeRepair);
    bool VerifyObjectTable(IDBDataObject* object, CDBSchema* schema, bool onlyThisTable,
                           std::string* errorText);
    bool RenameAndRecreate(std::string* errorText);
    bool ConvertTo(CDBDatabase* target, std::string* errorText);
    static std::unique_ptr<CDBDatabase> ConvertToEngine(CDBDatabase* source, int targetEngine);
    // ---- end of schema tools ----

    // Statement builders (defined in zem/sql)
    // Each returns a new text and executes nothing; every name passes through
    // QuoteIdentifier. The selects of the data object model raise vexo::ComError
    // for a record value that does not convert (zem/sql/sql_dialect.h).
    using ColumnFilters = std::vector<std::pair<std::string, std::string>>;  // (column, LIKE pattern)
    std::string QuoteIdentifier(const char* name) const;
    std::string QuoteIdentifier(const std::string& name) const { return QuoteIdentifier(name.c_str()); }
    std::string QuoteText(const std::string& value) const;
    std::string TranslateExpression(const std::string& expression) const;
    // These four give an empty text unless the database is open and a definition is given.
    std::string BuildSelectSql(const class CDBTableDef* table, const char* keyColumn, int32_t lastKey,
                               int32_t rowLimit, bool keyFilter, uint32_t keyValue,
                               const CDataRecord* record = nullptr) const;
    std::string BuildStatementSql(const class CDBTableDef* table) const;
    std::string BuildAddColumnSql(const char* table, const class CDBFieldDef* column) const;
    std::string BuildAlterColumnSql(const char* table, const class CDBFieldDef* column) const;
    std::string BuildUpdateFieldSql(const char* table, const char* column, const char* value) const;
    std::string BuildCountSql(const char* table, const char* equalColumn, int32_t equalValue,
                              const char* unequalColumn, int32_t unequalValue) const;
    // Without a key of 1 or more, a parent link or secondary key above 0 it deletes nothing.
    std::string BuildDeleteSql(const char* table, const char* keyColumn, int32_t keyValue,
                               const char* parentColumn, int32_t parentValue, const char* secondaryColumn,
                               int32_t secondaryValue) const;
    // Deletes every row of the table.
    std::string BuildDeleteAllSql(const char* table) const;
    std::string BuildAverageSql(const char* table, const char* column, const char* equalColumn,
                                int32_t equalValue, const char* unequalColumn, int32_t unequalValue) const;
    std::string BuildFilteredSelectSql(const char* table, const char* column, const char* parentColumn,
                                       int32_t parentValue, const ColumnFilters& filters,
                                       const char* excludeColumn, int32_t excludeValue) const;
    std::string BuildFilteredCountSql(const char* table, const char* parentColumn, int32_t parentValue,
                                      const ColumnFilters& filters, const char* excludeColumn,
                                      int32_t excludeValue, const char* extraColumn) const;
    std::string BuildDeleteOrphansSql(const char* table, const char* setColumn, const char* conditionColumn,
                                      int32_t conditionValue, const char* subSelectColumn) const;
    std::string BuildChildSelectSql(const char* table, const char* linkColumn, int32_t linkValue,
                                    const char* field, const CDataRecord* record) const;
    std::string BuildChildCountSql(const char* table, const char* linkColumn, int32_t linkValue,
                                   const char* field, const CDataRecord* record) const;
    std::string BuildFieldCondition(const CDataRecord* record, int32_t index, bool wildcard) const;
    std::string BuildSortedChildSelectSql(const char* table, const CDataRecord* record, int32_t excludedId,
                                          const int32_t* filter1, const int32_t* filter2,
                                          const int32_t* filter3, bool wildcard) const;
    std::string BuildSortedChildSelectInListSql(const char* table, const CDataRecord* record,
                                                int32_t excludedId, class IDBDataObject* list,
                                                int32_t firstItem, int32_t step, bool count) const;
    std::string BuildSortedChildSelectOfRowSql(const char* table, const CDataRecord* record,
                                               int32_t excludedId, class IDBDataObject* row, int32_t unused1,
                                               int32_t unused2, bool count) const;
    std::string BuildOrderedSelectSql(const char* table, const CDataRecord* record, bool* keyOnly,
                                      bool* accessKeyOnly) const;
    std::string BuildObjectSelectSql(const char* table, const CDataRecord* record, int32_t excludedId,
                                     bool allColumns, bool templateOnly, bool keysOnly,
                                     const int32_t* condition1, const int32_t* condition2,
                                     bool noPrimarySort) const;
    std::string BuildObjectListSelectSql(const char* table, const CDataRecord* record, int32_t excludedId,
                                         bool allColumns, bool templateOnly, bool keysOnly,
                                         const int32_t* condition, bool noPrimarySort) const;
    std::string BuildInsertSql(const char* table, const CDataRecord* record, bool linksOnly) const;
    std::string BuildUpdateSql(const char* table, const CDataRecord* record, bool keyAsParameter) const;
    std::string BuildNamedColumnSelectSql(const char* table, const char* columns, const char* equalColumn,
                                          int32_t equalValue, const char* unequalColumn,
                                          int32_t unequalValue) const;
    std::string BuildNamedColumnUpdateSql(const char* table, const char* columns, const char* keyColumn,
                                          int32_t keyValue) const;
    // End of statement builders

    // Text-file database (engine 10)
    // The next line of the file: the name before the first separator and the
    // value after it (*hasValue false for a line without separator). False
    // without a narrow stream and once a read has met the end of the file.
    bool ReadTextLine(std::string* name, std::string* value, int32_t* valueLength, char separator,
                      bool* hasValue = nullptr);
    // Searches the file from its start for the line; the next ReadTextLine returns it.
    bool FindTextEntry(const char* name, const char* value, char separator);
    // count bytes to the narrow stream, or count UTF-16 characters to the UTF-16 file.
    bool WriteText(const void* text, int32_t count);
    // One object section of an export, and the value lines of the current
    // section of an import; WriteValues and ReadValues of engine 10 hand over to these.
    bool WriteTextValues(const CDataRecord* record, const char* tableName);
    void ReadTextValues(CDataRecord* record, const char* tableName);
    // End of text-file database

private:
    friend class CDBConnectionPool;

    // ---- Access engine (zem/db/access_recordset.cpp, access_commands.cpp) ----
    bool AccessOpenRecordset(CDBRecordset* rs, const std::string& sql, bool writable, std::string* error);
    bool AccessIsEof(CDBRecordset* rs);
    bool AccessMoveNext(CDBRecordset* rs);
    bool AccessAddNew(CDBRecordset* rs);
    bool AccessUpdate(CDBRecordset* rs);
    void AccessCloseRecordset(CDBRecordset* rs);
    int64_t AccessKeyFieldValue(CDBRecordset* rs, const char* column);
    std::string AccessKeyFieldText(CDBRecordset* rs, const char* column);
    int32_t AccessNewId(CDBRecordset* rs, const char* keyColumn);
    bool AccessReadBlob(CDBRecordset* rs, const char* column, std::vector<uint8_t>* block);
    void AccessReadValues(CDBRecordset* rs, CDataRecord* record);
    bool AccessWriteValues(CDBRecordset* rs, CDataRecord* record, bool withKey, bool linksOnly);
    bool AccessWriteVariant(CDBRecordset* rs, const char* column, const vexo::Variant& value);
    bool AccessWriteBlob(CDBRecordset* rs, const char* column, const uint8_t* bytes, uint32_t count);
    // ExecuteSql and the scalar queries: false with an error line in *work.
    bool AccessExecute(const char* sql, std::string* work);
    // kind: 0 QueryLong, 1 QueryCount, 2 QueryAverage, 3 QueryString.
    bool AccessQuery(int kind, const char* sql, const char* column, std::string* work, int32_t* intValue,
                     bool* found, double* doubleValue, std::string* textValue);
    bool AccessBeginTransaction();
    void AccessEndTransaction(bool commit);
    // Reads the schema rowsets (zem/sql/access_schema.cpp).
    bool ReadAccessSchema(CDBSchema* schema, const std::string& filter, std::string* log,
                          IDBDataObject* recordTypes);
    // "DROP INDEX [i] ON [t]" for each of the system's own indexes of the table (zem/sql/access_schema.cpp).
    bool CollectAccessIndexDrops(const std::string& table, std::vector<std::string>* statements,
                                 std::string* log);

    std::string Text(const DbText& text) const;
    int Show(const std::string& message, const DbText& title, unsigned flags) const;
    bool OpenTextFile(std::string* errorText);
    void CloseTextFile();
    // Finalizes the statements of recordsets still open on the closing
    // connection; their handles stay valid and read as finished.
    void DetachRecordsets();
    // Runs PRAGMA integrity_check on a writable SQLite file and sets damaged_.
    void CheckIntegrity();
    // Compacts a sound writable SQLite file when it is due (kCompactionPeriodDays).
    void CompactWhenDue();
    // The compaction of a damaged SQLite file: true when a rebuilt copy passed
    // the full check and replaced it; otherwise the file is left as it was.
    bool RepairIntoCopy();
    bool EndTransaction(bool commit, std::string* errorText);
    void ReleaseLockFile();
    // Forgets the parts of the database path: folder, name, extension, user, password and port.
    void ClearPathParts();
    // After Update stored the values that WriteValues bound: the record counts as written.
    void MarkWritten(CDBRecordset* rs);
    // The SQLite connection an operation runs on: a pool use (engine 2) or the
    // resource database's own handle (engine 4). Null with the reason in *whyNot.
    sqlite3* TakeSqlite(std::string* whyNot);
    void GiveBackSqlite();
    // Prepares and steps every row of a query, calling onRow for each.
    template <class OnRow>
    bool RunSqliteQuery(sqlite3* handle, const char* sql, const char* tag, std::string* work, OnRow&& onRow);
    // Runs run(handle) on the operation's SQLite connection and gives the connection back;
    // without one: false with the reason as an error line in *work.
    template <class Run>
    bool WithSqlite(const char* sql, const char* tag, std::string* work, Run&& run);
    // The scalar query frame: accessRun(work) on Access, onRow for each SQLite row, nothing on
    // the other engines; a failure goes to the trace, the debugger output and *errorText.
    template <class AccessRun, class OnRow>
    bool RunScalarQuery(const char* sql, const char* tag, std::string* errorText, AccessRun&& accessRun,
                        OnRow&& onRow);

    std::unique_ptr<IDBProgressWindow> progressWindow_;
    int32_t textFileSize_ = 0;
    bool quiet_ = false;
    bool suspended_ = false;
    bool isOpen_ = false;
    bool inTransaction_ = false;
    std::string programFolder_;
    std::string name_;
    std::string extension_;
    std::string folder_;
    std::string user_;
    std::string password_;
    std::string provider_ = "Microsoft.ACE.OLEDB.12.0";
    int port_ = 0;
    uint32_t resourceId_ = 0;
    DBProgressCallback progressCallback_ = nullptr;
    int32_t* cancelFlag_ = nullptr;
    int32_t* resultCode_ = nullptr;
    int32_t callbackData_ = 0;
    std::vector<char> textBuffer_;
    bool repeatLine_ = false;
    DBEngineType engine_ = DBEngineUnknown;
    bool readOnly_ = false;
    bool damaged_ = false;
    bool created_ = false;
    bool userFlag_ = false;
    sqlite3* sqliteHandle_ = nullptr;
    std::unique_ptr<CDBConnectionPool> pool_;
    std::FILE* textStream_ = nullptr;
    std::FILE* textHandle_ = nullptr;  // UTF-16 text export
    bool unicodeText_ = false;
    int32_t textVersion_ = 0;
    std::unique_ptr<CResourceDatabaseVfs> resourceVfs_;
    std::unique_ptr<CDBDatabase> lockDatabase_;
    int lockFileFd_ = -1;      // advisory lock on the lock database's file
    int databaseLockFd_ = -1;  // advisory lock on the database file itself
    std::string lockFilePath_;
    int32_t textObjectCounter_ = 0;
    DBTextLookup textLookup_ = nullptr;
    std::set<CDBRecordset*> openRecordsets_;
};

}  // namespace zem

// Making one object's table fit its record type (columns added, altered or
// the table rebuilt, missing tables and indexes created, child tables in
// turn), and the repair that starts over with a new empty database file.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/debug_sink.h"
#include "zem/base/date_time.h"
#include "zem/db/access_engine.h"
#include "zem/db/column_types.h"
#include "zem/db/database.h"
#include "zem/db/table_def.h"
#include "zem/sql/record_types.h"
#include "zem/sql/schema_log.h"
#include "zem/sql/sql_dialect.h"

namespace zem {

namespace {

// Deepest nesting of child tables that the check follows.
constexpr int kMaxTableDepth = 32;
// Counts the nested VerifyObjectTable calls of the current thread. At 32 the next call returns
// false, which ends the recursion even if child objects refer back to their parents.
thread_local int verifyDepth = 0;

// Undoes the count on early returns and exceptions as well, so one failed check cannot use up
// depth for later ones.
struct DepthGuard {
    DepthGuard() { ++verifyDepth; }
    ~DepthGuard() { --verifyDepth; }
};

// lstat looks at the name itself and does not follow links, so a dangling symbolic link also
// counts as taken and is not replaced by the rename.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

enum class Change { None, Alter, Add };

}  // namespace

// Compares the definition derived from the object's record with the schema's entry, column by
// column, and runs the needed statements at once. The schema is updated along the way, so a later
// object with the same table name finds the table there. Changes already executed are not taken
// back here when a later step fails.
bool CDBDatabase::VerifyObjectTable(IDBDataObject* object, CDBSchema* schema, bool onlyThisTable,
                                    std::string* errorText) {
    if (!IsOpen() || !object || !schema) return false;
    if (verifyDepth >= kMaxTableDepth) return false;
    DepthGuard depth;
    bool result = true;
    try {
        const CDataRecord* record = object->GetHolderRecord();
        std::unique_ptr<CDBTableDef> wanted = TableDefFromRecord(object->GetTableName(), record);
        if (!wanted) return false;
        const std::string& name = wanted->GetName();
        CDBTableDef* present = schema->FindTable(name.c_str());
        // A frozen design is only compared: a missing table, or a difference that would need an
        // ADD or ALTER, makes the check fail instead of being carried out.
        const bool frozen = IsDesignFrozen(FindRecordType(object, name.c_str()));
        const CSqlDialect dialect(engine_);
        if (present) {
            bool rebuild = false;
            for (int p = 0; p < wanted->GetFieldCount() && result; ++p) {
                const CDBFieldDef* w = wanted->GetFieldAt(p);
                CDBFieldDef* column = present->FindField(w->GetName());
                Change change = Change::None;
                if (!column) {
                    change = Change::Add;
                } else {
                    // The wanted type is first mapped to what this engine can store; comparing the
                    // raw type would report a difference that no ALTER could remove.
                    const int storable = StorableVarType(engine_, w->vartype, w->size);
                    // One-sided on purpose of the test: a key that is wanted but absent counts,
                    // while an extra key on the present column does not.
                    const bool keyMissing = (w->autoIncrement && !column->autoIncrement) ||
                                            (w->primaryKey && !column->primaryKey);
                    // Shared by the Access and MySQL cases. Auto-increment columns are left as
                    // they are. For text, wanted size 50 against present size 80 gives Alter, but
                    // a present size of 0 matches whatever is wanted. For other types the size is
                    // ignored. On a frozen design a differing notNull alone is accepted.
                    const auto accessRule = [&] {
                        if (column->autoIncrement) return Change::None;
                        const bool sameType =
                            storable == column->vartype &&
                            (w->size == column->size || column->size < 1 || storable != vexo::VT_BSTR);
                        if (sameType && (w->notNull == column->notNull || frozen)) return Change::None;
                        return Change::Alter;
                    };
                    switch (engine_) {
                        case DBEngineAccess:
                            if (!frozen && w->autoIncrement && !column->autoIncrement) {
                                // The rebuild waits until the loop has ended, because it reads the
                                // wanted columns from the old table and missing ones must be added
                                // first.
                                rebuild = true;
                                continue;
                            }
                            // A missing primary key asks for Alter before accessRule is consulted,
                            // since that rule does not look at primary keys.
                            change = !column->primaryKey && w->primaryKey ? Change::Alter : accessRule();
                            break;
                        case DBEngineSqlite:
                            if (!frozen && keyMissing) {
                                rebuild = true;
                                continue;
                            }
                            // For SQLite files a differing type or size is not examined. A
                            // differing notNull on a column without auto-increment fails the
                            // check, as no change is issued for it.
                            if (!column->autoIncrement && w->notNull != column->notNull && !frozen)
                                result = false;
                            break;
                        case DBEngineMySql:
                            if (!frozen && keyMissing) {
                                rebuild = true;
                                continue;
                            }
                            change = accessRule();
                            break;
                        case DBEngineSqliteMemory:
                            // The in-memory engine gets no rebuild: a missing key is reported as
                            // failure straight away.
                            if (!frozen && keyMissing) result = false;
                            if (result && !column->autoIncrement && w->notNull != column->notNull && !frozen)
                                result = false;
                            break;
                        default:
                            break;
                    }
                }
                // A failure set in the switch also takes this continue; the loop condition then
                // ends the loop.
                if (!result || change == Change::None) continue;
                if (frozen) {
                    result = false;
                    break;
                }
                const std::string sql = change == Change::Add ? dialect.BuildAddColumnSql(name.c_str(), *w)
                                                              : dialect.BuildAlterColumnSql(name.c_str(), *w);
                result = ExecuteSql(false, sql.c_str(), errorText);
                if (!result) break;
                if (change == Change::Alter) {
                    column->vartype = w->vartype;
                    column->size = w->size;
                    column->primaryKey = w->primaryKey;
                } else if (CDBFieldDef* added = present->InsertFieldCopy(w)) {
                    // Adding the column creates no index, so the copied flag is cleared and
                    // CreateIndexes below can see that the index is still missing.
                    added->indexed = false;
                }
            }
            // PROJECTS is rebuilt only when it is checked by itself. During a walk through child
            // tables its pending rebuild is skipped, and the result stays true.
            if (result && rebuild && !(!onlyThisTable && name == "PROJECTS")) {
                result = RemoveDuplicateRows(wanted.get(), errorText);
                if (result) {
                    // The rebuilt table carries the indexes of the wanted definition.
                    for (int p = 0; p < wanted->GetFieldCount(); ++p) {
                        const CDBFieldDef* w = wanted->GetFieldAt(p);
                        if (!w->indexed) continue;
                        if (CDBFieldDef* column = present->FindField(w->GetName())) column->indexed = true;
                    }
                }
            }
            if (result && !frozen) {
                result = CreateIndexes(present, wanted.get(), errorText);
                if (!result) vexo::DebugOutput("ERROR INDEX\n");
            }
        } else if (frozen) {
            result = false;
        } else {
            result = CreateTable(wanted.get(), nullptr, false, errorText);
            // Recording the new table keeps a second object with the same table name from creating
            // it again.
            if (result) schema->AddCopy(wanted.get());
        }
        if (result && !onlyThisTable && record) {
            // Record fields count from 1, unlike the table definition's fields, which count from
            // 0. Fields of the three child roles without an object are passed over and do not fail
            // the check. The same schema goes down with the recursion.
            for (int i = 1; i <= record->GetFieldCount() && result; ++i) {
                const _datainfo* info = record->GetFieldInfo(i);
                if (info->role != FieldRoleChildList && info->role != FieldRoleKeyedChildList &&
                    info->role != FieldRoleKeyedObject)
                    continue;
                auto* child = dynamic_cast<IDBDataObject*>(record->GetObjectAt(i));
                if (child) result = VerifyObjectTable(child, schema, false, errorText);
            }
        }
    } catch (...) {
        result = false;
    }
    return result;
}

// Closes the database, renames its file to a backup, creates an empty file under the old name and
// opens it. True means the new file is open; server engines and Access files are refused before
// anything is touched.
bool CDBDatabase::RenameAndRecreate(std::string* errorText) {
    if (IsServerEngine(engine_)) return false;
    // No Access file can be made here, and a user's Access file is not moved aside.
    if (engine_ == DBEngineAccess || access::IsAccessFile(GetDisplayName())) {
        FormatDbLogLine(errorText, "DATABASE_EMPTY_RECREATE", "the Access file is kept: " + GetDisplayName());
        return false;
    }
    try {
        const std::string path = GetDisplayName();
        // Backups of repairs within the same minute must not overwrite each other.
        const std::string stem = path + "-" + GetTimeStampFileName();
        std::string backup = stem + ".old";
        // If stem.old is taken, stem-2.old is tried next, and so on up to stem-1000.old. Giving up
        // at that point leaves the database open, because Close has not run yet.
        for (int n = 2; PathExists(backup); ++n) {
            if (n > 1000) return false;
            backup = stem + "-" + std::to_string(n) + ".old";
        }
        // The file must be closed before the rename, otherwise the connection would go on working
        // with the file under its backup name.
        if (!Close()) return false;
        Trace("DATABASE_EMPTY_RECREATE", path.c_str());
        if (std::rename(path.c_str(), backup.c_str()) != 0) {
            FormatDbLogLine(errorText, "DATABASE_EMPTY_RECREATE", "cannot rename " + path + " to " + backup);
            Open(false, nullptr);  // the damaged file stays in use as it was
            return false;
        }
        // From here on the old data exists under the backup name. If creating the new file fails,
        // the backup is not renamed back.
        if (!EnsureFile(errorText, false)) return false;
        return Open(false, errorText);
    } catch (...) {
        return false;
    }
}

}  // namespace zem

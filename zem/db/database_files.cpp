/*
 * Handles the file behind a CDBDatabase: creating, deleting, compacting, repairing and exchanging
 * it. Work that needs the file closed remembers whether it was open and in a transaction, closes
 * it, and afterwards opens it again and begins a new transaction. Access compaction and SQLite
 * repair write a copy with the suffix ".cba" beside the file and rename it over the original once
 * it is complete. Compact, RepairIntoCopy and Open work together through damaged_ and the day
 * stamp in SQLite's user_version.
 */
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/debug_sink.h"
#include "zem/db/access_engine.h"
#include "zem/db/database.h"
#include "zem/db/file_replace.h"

namespace zem {

bool ReplaceFileWithCopy(const std::string& path, const std::string& copy, std::string* errorText) {
    // The rename replaces the target in one step, so the path names either the old file or the
    // whole new one. It works only within one file system, which holds because the callers put the
    // copy beside the original. On failure both files stay.
    if (std::rename(copy.c_str(), path.c_str()) == 0) return true;
    if (errorText) *errorText += std::string(std::strerror(errno)) + ": " + copy;
    return false;
}

bool CDBDatabase::Create(std::string* errorText) {
    // An open database is refused, so its file is not created under a live connection.
    if (IsOpen()) return false;
    const std::string path = GetDisplayName();
    Trace(path.c_str(), "DATABASE_CREATE", !readOnly_);
    try {
        switch (engine_) {
            case DBEngineAccess: {
                std::string error;
                if (access::CreateFile(*this, path, &error)) {
                    created_ = true;
                    return true;
                }
                if (errorText) *errorText += error;
                return false;
            }
            case DBEngineSqlite: {
                sqlite3* handle = nullptr;
                // This handle only brings the file into being and is closed again; Open makes its
                // own connection through the pool.
                const int rc = sqlite3_open_v2(path.c_str(), &handle,
                                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                if (rc != SQLITE_OK) {
                    // SQLite can fail without giving a handle, when memory runs out, and then only
                    // the result code has a text. A handle from a failed open must be closed as
                    // well, and closing null does nothing.
                    if (errorText) *errorText += handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
                    sqlite3_close_v2(handle);
                    return false;
                }
                created_ = true;
                sqlite3_close_v2(handle);
                return true;
            }
            case DBEngineTextFile: {
                if (readOnly_) return true;
                std::FILE* f = std::fopen(path.c_str(), "a+");  // content of an existing file kept
                if (!f) {
                    if (errorText) *errorText += std::strerror(errno);
                    return false;
                }
                std::fclose(f);
                return true;
            }
            default:
                return true;
        }
    } catch (...) {
        return false;
    }
}

bool CDBDatabase::DeleteFile(const std::string& path) {
    // A server database has no file here, so there is nothing to delete and that counts as
    // success. For the other engines an empty path means the object's own file, and a file that
    // does not exist gives false.
    if (engine_ == DBEngineMySql) return true;
    const std::string target = path.empty() ? GetDisplayName() : path;
    Trace(target.c_str(), "DATABASE_DELETE (FILE)");
    return ::unlink(target.c_str()) == 0;
}

void CDBDatabase::Compact(int64_t sizeLimitKB) {
    const bool wasOpen = IsOpen();
    const bool wasInTransaction = InTransaction();
    const std::string path = GetDisplayName();
    Trace(path.c_str(), "DATABASE_COMPACT");
    if (engine_ == DBEngineAccess) {
        // The limit applies to Access only, and 0 or less means compact regardless of size.
        // Leaving here is harmless to the caller's state, since nothing has been closed yet.
        if (sizeLimitKB > 0 && GetDatabaseSizeKB() < sizeLimitKB) return;
        try {
            // Close commits a running transaction, so changes made before compaction can no longer
            // be rolled back.
            if (wasOpen) Close();
            // Compacted into a new file first; the old file is replaced only
            // once the copy is complete.
            const std::string copy = path + ".cba";
            std::string error;
            if (access::CompactFile(path, copy, &error)) {
                Trace(path.c_str(), "DATABASE_FILE_RENAME");
                if (!ReplaceFileWithCopy(path, copy, &error))
                    vexo::DebugOutput("DATABASE_COMPACT:" + error + "\n");
            } else {
                vexo::DebugOutput("DATABASE_COMPACT:" + error + "\n");
            }
        } catch (...) {
        }
        // A separate block, so that the database is reopened even when the compaction failed or
        // threw. The transaction begun here is a new, empty one.
        try {
            if (wasOpen) Open(false, nullptr);
            if (wasInTransaction) BeginTransaction();
        } catch (...) {
        }
        return;
    }
    if (engine_ == DBEngineSqlite) {
        try {
            // SQLite refuses VACUUM inside a transaction, so the open one is committed first.
            if (wasInTransaction) CommitTransaction();
            // VACUUM builds a temporary copy of the whole database, which this keeps on disk
            // instead of in memory.
            ExecuteSql(true, "PRAGMA temp_store = FILE;", nullptr);
            if (damaged_) {
                RepairIntoCopy();                               // mended only when the check now passes
            } else if (ExecuteSql(true, "VACUUM;", nullptr)) {  // rebuilds the file in place, all or nothing
                // The stamp counts days since 1970: a clock at 1,728,000,000 seconds gives 20000.
                // CompactWhenDue measures the period from it. A failed VACUUM keeps the old stamp,
                // so an overdue file stays due at the next open.
                ExecuteSql(true, ("PRAGMA user_version = " + std::to_string(CompactionDay()) + ";").c_str(),
                           nullptr);
            }
            ExecuteSql(true, "PRAGMA temp_store = MEMORY;", nullptr);
            if (wasInTransaction) BeginTransaction();
        } catch (...) {
        }
    }
}

namespace {

// Whether SQLite's full check passes on the rebuilt copy; a sound one gets
// the day's compaction stamp. Opened writable: on a read-only connection the
// check leaves out the tables' CHECK constraints.
bool CheckAndStampCopy(const std::string& path, int64_t day) {
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // A sound file answers with the single row "ok"; otherwise the first row already names
            // a problem, so one step is enough.
            sound = text && std::strcmp(text, "ok") == 0;
        }
        sqlite3_finalize(st);
        // The stamp goes into the copy before the exchange, so the reopened file counts as
        // compacted today. If it cannot be written, the copy is rejected.
        if (sound)
            sound = sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(day) + ";").c_str(), nullptr,
                                 nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return sound;
}

}  // namespace

// The damaged file is rebuilt into a copy beside it, and the copy takes its
// place only when it passes the full check: a repair that does not mend the
// file leaves its damaged bytes as they were, for the rename.
bool CDBDatabase::RepairIntoCopy() {
    const std::string path = GetDisplayName();
    // VACUUM INTO fails when its target already holds data, so a copy left by an earlier run is
    // removed first.
    const std::string copy = path + ".cba";
    ::unlink(copy.c_str());
    sqlite3* handle = AcquireSqlite();
    if (!handle) return false;
    sqlite3_stmt* st = nullptr;
    // The path is bound as a parameter, so quotes in a file name cannot break the statement.
    const bool built = sqlite3_prepare_v2(handle, "VACUUM INTO ?1;", -1, &st, nullptr) == SQLITE_OK &&
                       sqlite3_bind_text(st, 1, copy.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                       sqlite3_step(st) == SQLITE_DONE;
    // The message is read before the finalize and the release, since later calls on the connection
    // can replace it.
    if (!built) vexo::DebugPrintf("DATABASE_COMPACT: %s: %s\n", path.c_str(), sqlite3_errmsg(handle));
    sqlite3_finalize(st);
    ReleaseConnection();
    bool replaced = false;
    if (built && CheckAndStampCopy(copy, CompactionDay())) {
        // Connections must be gone before the rename: an open one would keep working on the old,
        // replaced file.
        Close();
        std::string error;
        replaced = ReplaceFileWithCopy(path, copy, &error);
        if (!replaced) vexo::DebugOutput("DATABASE_COMPACT:" + error + "\n");
        Open(false, nullptr);  // checks the file again
    }
    ::unlink(copy.c_str());
    // True only when the copy took the file's place and the check during the reopen found it
    // sound.
    return replaced && !damaged_;
}

void CDBDatabase::ChangeFile(const std::string& newPath) {
    if (newPath.empty()) return;
    // For the server engine isOpen_ counts too, so that it is also closed and reopened.
    const bool wasOpen = IsOpen() || (engine_ == DBEngineMySql && isOpen_);
    const bool wasInTransaction = InTransaction();
    Trace(newPath.c_str(), "DATABASE_CHANGE_FILE");
    try {
        bool closed = true;
        try {
            if (wasOpen) Close();
        } catch (...) {
            closed = false;
        }
        if (closed) {
            if (engine_ == DBEngineMySql) {
                // Copies, because InitServer takes references and calls Reset before it reads
                // them. For this engine folder_ holds the host, and newPath is the name of the
                // database.
                const std::string host = folder_, user = user_, password = password_;
                InitServer(engine_, host, port_, newPath, user, password, readOnly_, userFlag_, nullptr);
            } else {
                Init(engine_, newPath, readOnly_, userFlag_, nullptr);
            }
        }
        if (wasOpen) Open(false, nullptr);
        // Close committed the old transaction to the previous file; this one starts empty on the
        // new file.
        if (wasInTransaction) BeginTransaction();
    } catch (...) {
    }
}

bool CDBDatabase::SetSynchronous(int level) {
    if (!IsOpen()) return false;
    switch (engine_) {
        case DBEngineSqlite: {
            // SQLite keeps this setting per connection and not in the file, so it does not outlast
            // a Close.
            const std::string sql = "PRAGMA synchronous = " + std::to_string(level) + ";";
            return ExecuteSql(true, sql.c_str(), nullptr);
        }
        // These engines have no such setting, and the call counts as done; the remaining ones
        // report false.
        case DBEngineAccess:
        case DBEngineTextFile:
            return true;
        default:
            return false;
    }
}

}  // namespace zem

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
    if (std::rename(copy.c_str(), path.c_str()) == 0) return true;
    if (errorText) *errorText += std::string(std::strerror(errno)) + ": " + copy;
    return false;
}

bool CDBDatabase::Create(std::string* errorText) {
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
                const int rc = sqlite3_open_v2(path.c_str(), &handle,
                                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                if (rc != SQLITE_OK) {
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
        if (sizeLimitKB > 0 && GetDatabaseSizeKB() < sizeLimitKB) return;
        try {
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
        try {
            if (wasOpen) Open(false, nullptr);
            if (wasInTransaction) BeginTransaction();
        } catch (...) {
        }
        return;
    }
    if (engine_ == DBEngineSqlite) {
        try {
            if (wasInTransaction) CommitTransaction();
            ExecuteSql(true, "PRAGMA temp_store = FILE;", nullptr);
            const bool compacted = ExecuteSql(true, "VACUUM;", nullptr);  // rebuilds the file in place, all or nothing
            ExecuteSql(true, "PRAGMA temp_store = MEMORY;", nullptr);
            if (compacted)
                ExecuteSql(true, ("PRAGMA user_version = " + std::to_string(CompactionDay()) + ";").c_str(), nullptr);
            if (damaged_) CheckIntegrity();  // mended only when the check now passes
            if (wasInTransaction) BeginTransaction();
        } catch (...) {
        }
    }
}

void CDBDatabase::ChangeFile(const std::string& newPath) {
    if (newPath.empty()) return;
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
                const std::string host = folder_, user = user_, password = password_;
                InitServer(engine_, host, port_, newPath, user, password, readOnly_, userFlag_, nullptr);
            } else {
                Init(engine_, newPath, readOnly_, userFlag_, nullptr);
            }
        }
        if (wasOpen) Open(false, nullptr);
        if (wasInTransaction) BeginTransaction();
    } catch (...) {
    }
}

bool CDBDatabase::SetSynchronous(int level) {
    if (!IsOpen()) return false;
    switch (engine_) {
        case DBEngineSqlite: {
            const std::string sql = "PRAGMA synchronous = " + std::to_string(level) + ";";
            return ExecuteSql(true, sql.c_str(), nullptr);
        }
        case DBEngineAccess:
        case DBEngineTextFile:
            return true;
        default:
            return false;
    }
}

}  // namespace zem

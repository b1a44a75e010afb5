#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/ado/recordset.h"
#include "platform/debug_sink.h"
#include "platform/encoding.h"
#include "platform/user_prompt.h"
#include "zem/base/file_helpers.h"
#include "zem/db/access_engine.h"
#include "zem/db/connection_pool.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/db/db_messages.h"
#include "zem/db/recordset.h"
#include "zem/db/resource_vfs.h"

namespace zem {

namespace {

// Gives the owner write permission when the file lacks it (the read-only
// attribute of the Windows build).
bool MakeWritable(const std::string& path) {
    if (::access(path.c_str(), W_OK) == 0) return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (::chmod(path.c_str(), st.st_mode | S_IWUSR) != 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

// Opens (creating) the file and takes an exclusive advisory lock on it
// without waiting. -1 with *held set when another holder has it.
int LockFileExclusive(const std::string& path, bool* held) {
    *held = false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) *held = true;
            return -1;
        }
        // The previous holder may have removed the file meanwhile: the lock
        // counts only on the file that the path names now.
        struct stat locked {
        }, named{};
        if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

// An exclusive advisory lock on the database file itself, without waiting:
// it meets every name of the file (symlinks, hard links). -1 with *held set
// when another holder has it; -1 alone when the file cannot be opened.
int LockDatabaseFile(const std::string& path, bool* held) {
    *held = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *held = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

// The path with symlinks resolved; the path itself when it cannot be resolved.
std::string RealPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string result = real;
    std::free(real);
    return result;
}

void AppendUtf16(std::string& out, const std::string& text) {
    for (char16_t c : vexo::Utf8ToUtf16(text)) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
}

}  // namespace

// ---- Init ----

bool CDBDatabase::Init(int engine, const std::string& path, bool readOnly, bool userFlag,
                       std::string* errorText) {
    try {
        Reset();
        engine_ = static_cast<DBEngineType>(engine);
        readOnly_ = readOnly;
        userFlag_ = userFlag;
        SetFilePath(path);
        // Access needs the ADO connection object; without it the engine is unusable.
        if (engine_ == DBEngineAccess && !access::IsAvailable()) return false;
        return true;
    } catch (...) {
        if (errorText) *errorText += "DATABASE_INIT\n";
        Reset();
        return false;
    }
}

bool CDBDatabase::InitServer(int engine, const std::string& host, int port, const std::string& database,
                             const std::string& user, const std::string& password, bool readOnly,
                             bool userFlag, std::string* errorText) {
    try {
        Reset();
        if (engine != DBEngineMySql) return false;
        engine_ = DBEngineMySql;
        readOnly_ = readOnly;
        userFlag_ = userFlag;
        SetServer(host, port, database, user, password);
        return true;
    } catch (...) {
        if (errorText) *errorText += "DATABASE_INIT\n";
        Reset();
        return false;
    }
}

bool CDBDatabase::InitResourceDatabase(uint32_t resourceId, std::string* errorText) {
    try {
        Reset();
        engine_ = DBEngineSqliteMemory;
        readOnly_ = true;
        userFlag_ = false;
        resourceId_ = resourceId;
        return true;
    } catch (...) {
        if (errorText) *errorText += "DATABASE_INIT\n";
        Reset();
        return false;
    }
}

// ---- EnsureFile ----

bool CDBDatabase::EnsureFile(std::string* errorText, bool compact) {
    bool notFound = false, notWritable = false, notCreated = false;
    std::string createError;
    std::string path = GetDisplayName();
    if (engine_ != DBEngineMySql) {
        if (FileExists(path)) {
            if (!readOnly_ && !MakeWritable(path)) notWritable = true;
            if (!notWritable && compact) Compact(0);
        } else if (readOnly_) {
            notFound = true;
        } else {
            if (engine_ == DBEngineUnknown) {
                const DBEngineType engine = EngineFromExtension(path);
                if (engine != DBEngineUnknown && !Init(engine, path, readOnly_, userFlag_, nullptr))
                    return false;
                path = GetDisplayName();
            }
            if (!Create(&createError)) notCreated = true;
            if (errorText) *errorText += createError;
        }
    }
    if (!quiet_) {
        const unsigned flags = vexo::MB_OK | vexo::MB_ICONERROR;
        if (notFound) Show(Text(dbtext::kFileNotFound) + "\n" + path, dbtext::kError, flags);
        if (notWritable) Show(Text(dbtext::kNoWritePermission) + "\n" + path, dbtext::kError, flags);
        if (notCreated) {
            std::string message = Text(dbtext::kCannotCreate) + "\n";
            if (!createError.empty()) message += createError + "\n";
            Show(message + path, dbtext::kError, flags);
        }
    }
    return !notWritable && !notCreated;
}

// ---- Open ----

bool CDBDatabase::OpenTextFile(std::string* errorText) {
    const std::string path = GetDisplayName();
    textObjectCounter_ = 0;
    char header[255];
    std::snprintf(header, sizeof(header), "[%s-%d]\n", "ZEM", GetSchemaVersion());
    if (!unicodeText_ && !readOnly_) {
        textStream_ = std::fopen(path.c_str(), "wb");
        if (!textStream_) {
            *errorText += std::strerror(errno);
            return false;
        }
        textBuffer_.assign(header, header + sizeof(header));
        std::fwrite(header, 1, std::strlen(header), textStream_);
        std::fflush(textStream_);
        return true;
    }
    if (!unicodeText_) {
        textStream_ = std::fopen(path.c_str(), "rb");
        if (!textStream_) {
            *errorText += std::strerror(errno);
            return false;
        }
        std::fseek(textStream_, 0, SEEK_END);
        const long size = std::ftell(textStream_);
        std::fseek(textStream_, 0, SEEK_SET);
        textFileSize_ = size > 0 ? static_cast<int32_t>(size) : 0;
        textBuffer_.assign(static_cast<size_t>(textFileSize_ > 0 ? textFileSize_ : 1), '\0');
        std::string line;
        for (int c;
             static_cast<int32_t>(line.size()) < textFileSize_ && (c = std::fgetc(textStream_)) != EOF;) {
            if (c == '\n') break;
            line += static_cast<char>(c);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (line.find("ZEM") != 1) {
                *errorText += "Unknown text file header: " + line;
                return false;
            }
            for (const char* piece : {"[ZEM-", "]"})
                for (size_t at = line.find(piece); at != std::string::npos; at = line.find(piece))
                    line.erase(at, std::strlen(piece));
            textVersion_ = std::atoi(line.c_str());
        } else {
            textVersion_ = 0;
            std::fseek(textStream_, 0, SEEK_SET);
        }
        return true;
    }
    if (readOnly_) return true;  // a UTF-16 import is not supported: nothing is opened
    textHandle_ = std::fopen(path.c_str(), "wb");
    if (!textHandle_) {
        *errorText += std::strerror(errno);
        return false;
    }
    textBuffer_.assign(header, header + sizeof(header));
    std::string bytes = "\xFF\xFE";
    AppendUtf16(bytes, header);
    std::fwrite(bytes.data(), 1, bytes.size(), textHandle_);
    std::fflush(textHandle_);
    return true;
}

void CDBDatabase::CloseTextFile() {
    textBuffer_.clear();
    if (textStream_) std::fclose(textStream_);
    if (textHandle_) std::fclose(textHandle_);
    textStream_ = nullptr;
    textHandle_ = nullptr;
    textObjectCounter_ = 0;
    textVersion_ = 0;
    textFileSize_ = 0;
}

namespace {

// The integer a PRAGMA answers; nothing when it cannot be read.
std::optional<int64_t> PragmaValue(sqlite3* handle, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::optional<int64_t> value;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

}  // namespace

int64_t CDBDatabase::CompactionDay() { return static_cast<int64_t>(std::time(nullptr)) / 86400; }

void CDBDatabase::CheckIntegrity() {
    damaged_ = false;
    if (engine_ != DBEngineSqlite || readOnly_) return;
    sqlite3* handle = AcquireSqlite();
    if (!handle) return;
    sqlite3_stmt* statement = nullptr;
    // The full check: it also finds indexes that disagree with their tables,
    // which the quick one passes. One row "ok" when the file is sound, else a
    // row per problem found.
    int rc = sqlite3_prepare_v2(handle, "PRAGMA integrity_check;", -1, &statement, nullptr);
    bool sound = true;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sound = text && std::strcmp(text, "ok") == 0;
            if (!sound)
                vexo::DebugPrintf("DATABASE_INTEGRITY_CHECK: %s: %s\n", GetDisplayName().c_str(),
                                  text ? text : "");
        }
    }
    if (statement) sqlite3_finalize(statement);
    // A file that is not a database or whose pages cannot be read is damaged;
    // a busy or locked file is not.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) sound = false;
    ReleaseConnection();
    damaged_ = !sound;
}

void CDBDatabase::CompactWhenDue() {
    if (engine_ != DBEngineSqlite || readOnly_ || damaged_) return;
    sqlite3* handle = AcquireSqlite();
    if (!handle) return;
    const std::optional<int64_t> pages = PragmaValue(handle, "PRAGMA page_count;");
    const std::optional<int64_t> free = PragmaValue(handle, "PRAGMA freelist_count;");
    const std::optional<int64_t> stamp = PragmaValue(handle, "PRAGMA user_version;");
    ReleaseConnection();
    if (!pages || !free || !stamp) return;
    const int64_t today = CompactionDay();
    if (*stamp > today) {
        // Stamped under a clock ahead of this one: the period starts today.
        ExecuteSql(true, ("PRAGMA user_version = " + std::to_string(today) + ";").c_str(), nullptr);
        return;
    }
    if (*free * 10 > *pages || today - *stamp >= kCompactionPeriodDays) Compact(0);
}

bool CDBDatabase::Open(bool connectNow, std::string* errorText) {
    if (isOpen_) return true;
    damaged_ = false;
    Trace(GetDisplayName().c_str(), "DATABASE_OPEN", !readOnly_);
    std::string localError;
    std::string* error = errorText ? errorText : &localError;
    bool ok = true;
    try {
        switch (engine_) {
            case DBEngineAccess:
                pool_ = std::make_unique<CDBConnectionPool>(this, !readOnly_);
                // As for SQLite, the connection is always tried.
                if (pool_->AcquireAdo(error))
                    pool_->Release();
                else
                    ok = false;
                break;
            case DBEngineSqlite: {
                pool_ = std::make_unique<CDBConnectionPool>(this, !readOnly_);
                // The connection is always tried, so that a file that cannot be
                // opened fails the open instead of every later operation.
                if (pool_->AcquireSqlite(error)) {
                    pool_->Release();
                } else {
                    ok = false;
                }
                if (ok && engine_ == DBEngineSqlite) {
                    isOpen_ = true;
                    // Checked before anything writes, so that a damaged file keeps
                    // its bytes for the repair question; only a sound one is compacted.
                    CheckIntegrity();
                    CompactWhenDue();
                }
                break;
            }
            case DBEngineSqliteMemory: {
                if (resourceId_ == 0) {
                    ok = false;
                    break;
                }
                resourceVfs_ = std::make_unique<CResourceDatabaseVfs>(resourceId_);
                const int rc = resourceVfs_->OpenDatabase(&sqliteHandle_);
                if (rc != SQLITE_OK) {
                    *error += sqliteHandle_ ? sqlite3_errmsg(sqliteHandle_) : sqlite3_errstr(rc);
                    ok = false;
                } else {
                    sqlite3_busy_handler(sqliteHandle_, SqliteBusyHandler, this);
                }
                break;
            }
            case DBEngineTextFile:
                ok = OpenTextFile(error);
                break;
            default:
                break;
        }
    } catch (...) {
        *error += "DATABASE_OPEN\n";
        ok = false;
    }
    if (!ok) {
        // Nothing stays half-open: the handles made so far go again.
        isOpen_ = true;
        Close();
        if (!quiet_) {
            std::string message = Text(dbtext::kCouldNotOpen) + "\n";
            if (!error->empty()) message += *error + "\n";
            Show(message + GetDisplayName(), dbtext::kError, vexo::MB_OK | vexo::MB_ICONERROR);
        }
        return false;
    }
    isOpen_ = true;
    return true;
}

// ---- Close ----

void CDBDatabase::DetachRecordsets() {
    for (CDBRecordset* rs : openRecordsets_) {
        if (rs->statement_) sqlite3_finalize(rs->statement_);
        rs->statement_ = nullptr;
        rs->sqliteHandle_ = nullptr;
        rs->holdsPoolUse_ = false;
        rs->pendingRecord_ = nullptr;
        if (rs->adoRecordset_) rs->adoRecordset_->Close();
        rs->adoRecordset_.reset();
        rs->adoConnection_.reset();
        rs->stepResult_ = SQLITE_MISUSE;
        rs->errorText_ = "database closed";
    }
    openRecordsets_.clear();
}

bool CDBDatabase::Close() {
    if (!isOpen_) return true;
    Trace(GetDisplayName().c_str(), "DATABASE_CLOSE");
    bool ok = true;
    try {
        if (inTransaction_) {
            std::string error;
            CommitTransaction(&error);
            if (inTransaction_) {
                // The commit failed and the connection is going: what it held is lost.
                vexo::DebugOutput("DATABASE_CLOSE: commit failed, changes rolled back\n");
                RollbackTransaction();
                ok = false;
            }
        }
        DetachRecordsets();
        switch (engine_) {
            case DBEngineAccess:
            case DBEngineSqlite:
                pool_.reset();
                break;
            case DBEngineSqliteMemory:
                if (sqliteHandle_) {
                    for (sqlite3_stmt* st; (st = sqlite3_next_stmt(sqliteHandle_, nullptr));)
                        sqlite3_finalize(st);
                    if (sqlite3_close(sqliteHandle_) != SQLITE_OK) ok = false;
                }
                sqliteHandle_ = nullptr;
                resourceVfs_.reset();
                break;
            case DBEngineTextFile:
                CloseTextFile();
                break;
            default:
                break;
        }
    } catch (...) {
        ok = false;
    }
    isOpen_ = false;
    return ok;
}

bool CDBDatabase::Suspend() {
    suspended_ = true;
    return Close();
}

bool CDBDatabase::Resume() {
    if (!suspended_) return true;
    suspended_ = false;
    return Open(false, nullptr);
}

bool CDBDatabase::MakePermanent() {
    if (engine_ != DBEngineAccess && engine_ != DBEngineSqlite) return false;
    if (!pool_) pool_ = std::make_unique<CDBConnectionPool>(this, !readOnly_);
    return pool_->MakePermanent();
}

// ---- lock database ----

bool CDBDatabase::OpenLockDatabase() {
    lockDatabase_.reset();
    ReleaseLockFile();
    if (engine_ == DBEngineMySql || engine_ == DBEngineTextFile) return true;
    // An Access database is only read here, and no Access file can be made
    // for the lock: it needs none.
    if (engine_ == DBEngineAccess) return true;
    // The lock file is named after the file's real path, so that a symlink
    // meets the same lock file; the lock on the file itself catches hard links.
    const std::string real = RealPathOf(GetDisplayName());
    const size_t slash = real.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
    const std::string base = real.substr(folder.size());
    const size_t dot = base.find_last_of('.');
    const std::string path = dot == std::string::npos || dot == 0
                                 ? folder + base + "_Lock"
                                 : folder + base.substr(0, dot) + "_Lock" + base.substr(dot);
    bool held = false;
    int fd = LockFileExclusive(path, &held);
    int fileFd = -1;
    if (fd >= 0) {
        fileFd = LockDatabaseFile(real, &held);
        if (fileFd < 0 && held) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        vexo::DebugPrintf("DATABASE_LOCK: %s %s\n", path.c_str(),
                          held ? "held by another instance" : "failed");
        if (held && !quiet_)
            Show(Text(dbtext::kLockedByOther), dbtext::kError, vexo::MB_OK | vexo::MB_ICONERROR);
        return false;
    }
    // A leftover of an instance that ended without closing is emptied; the
    // file itself stays, since the lock belongs to it.
    if (::ftruncate(fd, 0) != 0) vexo::DebugPrintf("DATABASE_LOCK: cannot empty %s\n", path.c_str());
    lockFileFd_ = fd;
    databaseLockFd_ = fileFd;
    lockFilePath_ = path;
    lockDatabase_ = OpenDatabase(path, engine_, false, nullptr, false, false, true, false, textLookup_, false,
                                 false, false);
    if (!lockDatabase_) {
        ::unlink(path.c_str());
        ReleaseLockFile();
        return false;
    }
    lockDatabase_->MakePermanent();
    return true;
}

void CDBDatabase::CloseLockDatabase() {
    if (lockDatabase_) {
        const std::string path = lockDatabase_->GetDisplayName();
        lockDatabase_->Close();
        lockDatabase_->DeleteFile(path);
        lockDatabase_.reset();
    }
    ReleaseLockFile();
}

void CDBDatabase::ReleaseLockFile() {
    if (lockFileFd_ >= 0) ::close(lockFileFd_);  // the lock goes with the descriptor
    if (databaseLockFd_ >= 0) ::close(databaseLockFd_);
    lockFileFd_ = -1;
    databaseLockFd_ = -1;
    lockFilePath_.clear();
}

}  // namespace zem

// CDBConnectionPool: the one connection of a file database, opened on
// demand, counted per use and closed by a watcher thread 250 ms after the
// release that left it unused; a permanent pool keeps it until destruction.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "zem/db/db_types.h"

struct sqlite3;

namespace vexo::ado {
class Connection;
}

namespace zem {

class CDBDatabase;

// Idle time after which an unused connection is closed.
inline constexpr uint64_t kPoolIdleCloseMs = 250;

class CDBConnectionPool {
public:
    CDBConnectionPool(CDBDatabase* owner, bool writable);
    ~CDBConnectionPool();
    CDBConnectionPool(const CDBConnectionPool&) = delete;
    CDBConnectionPool& operator=(const CDBConnectionPool&) = delete;

    bool IsConnected();
    // Connects when needed and keeps the connection for good.
    bool MakePermanent();
    bool IsPermanent() const { return permanent_; }
    // Takes a use, connecting first when needed; null (no use taken) when the
    // connection cannot be opened: the reason is appended to *errorText.
    sqlite3* AcquireSqlite(std::string* errorText = nullptr);
    void Release();
    // The handle while a use is taken, else null; takes no use.
    sqlite3* CurrentSqlite();
    // The same for the ADO connection of an Access pool; the caller holds a
    // counted reference to it.
    std::shared_ptr<vexo::ado::Connection> AcquireAdo(std::string* errorText = nullptr);
    std::shared_ptr<vexo::ado::Connection> CurrentAdo();

    int UseCount();
    // Number of connects made (each one opens the file anew).
    int ConnectCount() const { return connectCount_; }
    // The engine's message of the last failed connect.
    std::string LastError();
    const std::string& Name() const { return name_; }
    bool IsWritable() const { return writable_; }

private:
    void Connect(std::string* errorText);
    void Disconnect();
    // One more use of the connection whose handle is `handle`, connecting when
    // there is none; the handle, null when the connect failed.
    template <class Handle>
    Handle AddUse(const Handle& handle, std::string* errorText);
    // After a connect: counts it and starts the watcher of the new connection.
    void StartWatcher();
    void IdleCloseThread();
    void StampIdle();
    void ClearIdle();
    bool IsIdleExpired();
    void StopIdleThread();
    bool StopRequested();

    sqlite3* sqliteHandle_ = nullptr;
    std::shared_ptr<vexo::ado::Connection> adoConnection_;
    DBEngineType engine_;
    CDBDatabase* owner_;
    bool writable_;
    bool permanent_ = false;
    std::string name_;
    int useCount_ = 0;
    std::recursive_mutex poolLock_;
    std::atomic<uint64_t> idleSince_{0};  // clock milliseconds, 0: not idle
    std::thread idleThread_;
    // The watcher waits here, without touching the clock, while nothing is idle.
    std::mutex watchMutex_;
    std::condition_variable watchCv_;
    bool stopWatcher_ = false;
    int connectCount_ = 0;
    std::string lastError_;
};

// Busy callback of every pooled SQLite connection: one pause of 40 to 72.8 ms
// on the program clock, then SQLite reports the database busy.
int SqliteBusyHandler(void* owner, int retryCount);

}  // namespace zem

/*
 * Keeps one shared connection to a file database open while it is in use and for a short idle time
 * afterwards. Acquiring clears the idle stamp, connects if needed and counts a use; the last
 * release stamps the time, and a watcher thread started by each connect closes the connection when
 * that stamp is old enough. poolLock_ guards the connection and the use count, while watchMutex_
 * guards the watcher's wake-up state. Where both are held, poolLock_ is taken first. Each
 * successful acquire needs one matching release.
 */
#include "zem/db/connection_pool.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "platform/ado/connection.h"
#include "platform/clock.h"
#include "zem/db/access_engine.h"
#include "zem/db/database.h"
#include "zem/db/sqlite_retry.h"

namespace zem {

// The owner must not be null and must outlive the pool: later connects read it, and SQLite's busy
// callback is given the pointer.
CDBConnectionPool::CDBConnectionPool(CDBDatabase* owner, bool writable)
    : engine_(owner->GetEngineType()), owner_(owner), writable_(writable), name_(owner->GetDisplayName()) {}

CDBConnectionPool::~CDBConnectionPool() {
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    // Joining while holding poolLock_ does not deadlock, because the watcher only tries that lock
    // and checks for a stop between attempts. A thread still joinable at destruction would end the
    // program.
    StopIdleThread();
    Disconnect();
}

bool CDBConnectionPool::IsConnected() {
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    if (engine_ == DBEngineAccess) return adoConnection_ != nullptr;
    // An in-memory SQLite database is not pooled: it reports false here, and Connect opens nothing
    // for it.
    return engine_ == DBEngineSqlite && sqliteHandle_ != nullptr;
}

int CDBConnectionPool::UseCount() {
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    return useCount_;
}

std::string CDBConnectionPool::LastError() {
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    return lastError_;
}

bool CDBConnectionPool::MakePermanent() {
    if (!permanent_) {
        std::lock_guard<std::recursive_mutex> lock(poolLock_);
        // A standing use of 1 lets CurrentSqlite and CurrentAdo return the connection, since a
        // permanent pool no longer counts uses.
        useCount_ = 1;
        // Calls IsConnected, which locks poolLock_ again; this nesting is why the mutex is
        // recursive.
        if (!IsConnected()) Connect(nullptr);
        ClearIdle();
        permanent_ = IsConnected();
        CDBDatabase::Trace(name_.c_str(), "POOL_DATABASE_PERMANENT", writable_);
    }
    return permanent_;
}

template <class Handle>
Handle CDBConnectionPool::AddUse(const Handle& handle, std::string* errorText) {
    if (permanent_) return handle;
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    ClearIdle();
    if (!handle) Connect(errorText);
    if (handle) ++useCount_;
    CDBDatabase::Trace(name_.c_str(), ("POOL_OPEN_CONNECTION(" + std::to_string(useCount_) + ")").c_str(),
                       writable_);
    return handle;
}

sqlite3* CDBConnectionPool::AcquireSqlite(std::string* errorText) { return AddUse(sqliteHandle_, errorText); }

void CDBConnectionPool::Release() {
    if (permanent_) return;
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    CDBDatabase::Trace(name_.c_str(), ("POOL_COSE_CONNECTION(" + std::to_string(useCount_) + ")").c_str(),
                       writable_);
    if (useCount_ > 0) {
        --useCount_;
        // Only the release that reaches 0 starts the idle time; a surplus release at 0 changes
        // nothing.
        if (useCount_ == 0) StampIdle();
    }
}

sqlite3* CDBConnectionPool::CurrentSqlite() {
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    // During the idle time the connection is still open but null is returned, since the watcher
    // may close it at any moment.
    return useCount_ > 0 ? sqliteHandle_ : nullptr;
}

std::shared_ptr<vexo::ado::Connection> CDBConnectionPool::AcquireAdo(std::string* errorText) {
    return AddUse(adoConnection_, errorText);
}

std::shared_ptr<vexo::ado::Connection> CDBConnectionPool::CurrentAdo() {
    std::lock_guard<std::recursive_mutex> lock(poolLock_);
    return useCount_ > 0 ? adoConnection_ : nullptr;
}

void CDBConnectionPool::Connect(std::string* errorText) {
    if (engine_ == DBEngineAccess) {
        if (adoConnection_) return;
        CDBDatabase::Trace(name_.c_str(), "POOL_DATABASE_OPEN", writable_);
        std::string error;
        adoConnection_ = access::Connect(*owner_, writable_, &error);
        if (!adoConnection_) {
            lastError_ = error;
            if (errorText) *errorText += error;
            return;
        }
        StartWatcher();
        return;
    }
    if (engine_ != DBEngineSqlite || sqliteHandle_) return;
    CDBDatabase::Trace(name_.c_str(), "POOL_DATABASE_OPEN", writable_);
    // The pool never creates a file: CDBDatabase::Create makes new ones.
    const int flags = SQLITE_OPEN_PRIVATECACHE | (writable_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    sqlite3* handle = nullptr;
    const int rc = RetryWhileBusy([&] {
        // sqlite3_open_v2 usually hands out a handle even when it fails, so the one from the
        // previous attempt is closed before the next.
        if (handle) sqlite3_close_v2(handle);
        handle = nullptr;
        return sqlite3_open_v2(name_.c_str(), &handle, flags, nullptr);
    });
    if (rc != SQLITE_OK) {
        // No handle means SQLite could not allocate one, so the text comes from the result code.
        // It is copied before the handle, which owns the message, is closed.
        lastError_ = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        if (errorText) *errorText += lastError_;
        sqlite3_close_v2(handle);
        return;
    }
    sqlite3_busy_handler(handle, SqliteBusyHandler, owner_);
    sqliteHandle_ = handle;
    StartWatcher();
}

void CDBConnectionPool::StartWatcher() {
    lastError_.clear();
    ++connectCount_;
    ClearIdle();
    CDBDatabase::Trace(name_.c_str(), "DATABASE START_THREAD", writable_);
    // A watcher that closed the previous connection has ended, or is just returning.
    if (idleThread_.joinable()) idleThread_.join();
    stopWatcher_ = false;
    idleThread_ = std::thread([this] { IdleCloseThread(); });
}

void CDBConnectionPool::Disconnect() {
    if (adoConnection_) {
        // Recordsets still holding the connection keep the object; the session closes now.
        std::shared_ptr<vexo::ado::Connection> connection = std::move(adoConnection_);
        // The member is already empty, so the pool counts as disconnected even if Close throws. An
        // error escaping from here would end the program when the watcher or the destructor is the
        // caller.
        try {
            connection->Close();
        } catch (const vexo::ComError&) {
        }
    }
    if (!sqliteHandle_) return;
    sqlite3* handle = sqliteHandle_;
    sqliteHandle_ = nullptr;
    CDBDatabase::Trace(name_.c_str(), "POOL_DATABASE_CLOSE", writable_);
    // close_v2 never reports busy: a statement left unfinalized keeps the
    // connection alive only until it is finalized.
    sqlite3_close_v2(handle);
}

void CDBConnectionPool::IdleCloseThread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> wait(watchMutex_);
            // Sleeps until StampIdle or StopIdleThread signals. After that the loop polls about
            // once per millisecond until the stamp expires or is cleared.
            watchCv_.wait(wait, [&] { return stopWatcher_ || idleSince_.load() != 0; });
            if (stopWatcher_) break;
        }
        vexo::SystemClock().SleepMs(1);
        // Try-lock, so that a stop request is still seen while the pool is busy;
        // waiting for the lock is not idle time, so it does not sleep on the clock.
        bool locked = false;
        while (!(locked = poolLock_.try_lock())) {
            if (StopRequested()) break;
            std::this_thread::yield();
        }
        if (!locked || StopRequested()) {
            if (locked) poolLock_.unlock();
            break;
        }
        // Checked under poolLock_, so no acquire can slip in between the test and the close.
        const bool expired = IsIdleExpired();
        if (expired) Disconnect();
        poolLock_.unlock();
        // The watcher ends with its connection; the next connect joins it and starts a new one.
        if (expired) return;
    }
}

bool CDBConnectionPool::StopRequested() {
    std::lock_guard<std::mutex> wait(watchMutex_);
    return stopWatcher_;
}

void CDBConnectionPool::StampIdle() {
    std::lock_guard<std::mutex> wait(watchMutex_);
    // A clock reading of 0 is stored as 1, because 0 means not idle.
    idleSince_ = std::max<uint64_t>(1, vexo::SystemClock().NowMs());
    watchCv_.notify_all();
}

void CDBConnectionPool::ClearIdle() {
    std::lock_guard<std::mutex> wait(watchMutex_);
    idleSince_ = 0;
}

bool CDBConnectionPool::IsIdleExpired() {
    const uint64_t since = idleSince_.load();
    // The comparison is strict: a stamp of 1000 expires at 1251, not at 1250.
    return since != 0 && vexo::SystemClock().NowMs() > since + kPoolIdleCloseMs;
}

void CDBConnectionPool::StopIdleThread() {
    if (!idleThread_.joinable()) return;
    CDBDatabase::Trace(name_.c_str(), "CALL DATABASE CLOSE_THREAD", writable_);
    {
        std::lock_guard<std::mutex> wait(watchMutex_);
        stopWatcher_ = true;
        watchCv_.notify_all();
    }
    idleThread_.join();
    stopWatcher_ = false;
}

int SqliteBusyHandler(void* owner, int retryCount) {
    if (retryCount < 20) {
        const unsigned pauseUs = 40000u + static_cast<unsigned>(std::rand() % 32768);
        vexo::SystemClock().SleepUs(pauseUs);
    }
    // Returning 0 stops SQLite's own retrying, so the blocked call fails as busy after the pause
    // and any repeat is up to the caller.
    return 0;
}

}  // namespace zem

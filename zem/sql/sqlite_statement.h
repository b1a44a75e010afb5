// A prepared SQLite statement of the schema tools that finalizes itself;
// preparing and stepping are retried while the database is busy.
#pragma once

#include <sqlite3.h>

#include <string>

#include "zem/db/sqlite_retry.h"

namespace zem {

// Owns one sqlite3_stmt from constructor to destructor. A failed prepare leaves the handle null,
// so callers test ok() first, then bind, step while SQLITE_ROW comes back, and read columns of the
// current row. Copying is deleted because two owners would finalize the same handle twice.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql) {
        if (RetryWhileBusy([&] { return sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }) !=
            SQLITE_OK)
            Finalize();
    }
    ~SqliteStatement() { Finalize(); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    void Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the text may be a temporary.
        // Parameter indexes start at 1, while the column readers below count from 0.
        sqlite3_bind_text(statement_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        return RetryWhileBusy([&] { return sqlite3_step(statement_); });
    }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    // The pointer belongs to the statement and goes stale at the next Step or Finalize. Null means
    // SQL NULL, which Text cannot tell from an empty text.
    const char* TextOrNull(int column) const {
        return reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    }
    int Int(int column) const { return sqlite3_column_int(statement_, column); }
    void Finalize() {
        if (statement_) RetryWhileBusy([&] { return sqlite3_finalize(statement_); }, 1, kBusyBudgetMs, 1);
        // Clearing the handle lets an early Finalize be followed by the destructor.
        statement_ = nullptr;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace zem

// Raw SQLite access to a test's database file beside the database layer's
// own connection: statements run and rows read as another program sees them.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zem::test {

// One-shot statements on a file, each over a connection of its own.
namespace file {

// Rows of a query on a file, each row its columns joined by "|" (NULL as "~").
inline std::vector<std::string> Query(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close_v2(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c) row += "|";
                const unsigned char* text = sqlite3_column_text(st, c);
                row += text ? reinterpret_cast<const char*>(text) : "~";
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return rows;
}

// The first row of a query, "<none>" without one.
inline std::string One(const std::string& path, const std::string& sql) {
    const auto rows = Query(path, sql);
    return rows.empty() ? "<none>" : rows.front();
}

// Runs the statements on the file (creating it).
inline void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close_v2(db);
}

}  // namespace file

// A second connection to a database file that stays open, as another program
// instance has: it changes rows behind the tree's back and reads what was stored.
class RawDb {
public:
    explicit RawDb(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, flags, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db_, 2000);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // The first column of the first row; -999 (and a failure) without one.
    int64_t Int(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        int64_t value = -999;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        else
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        return value;
    }
    // The first column of every row.
    std::vector<int64_t> Ints(const std::string& sql) {
        std::vector<int64_t> values;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            values.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        return values;
    }
    // The first column of the first row; nothing when there is no row or it is NULL.
    std::optional<double> Number(const std::string& sql) {
        std::optional<double> value;
        Step(sql, [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) != SQLITE_NULL) value = sqlite3_column_double(s, 0);
        });
        return value;
    }
    std::optional<std::string> Text(const std::string& sql) {
        std::optional<std::string> value;
        Step(sql, [&](sqlite3_stmt* s) {
            if (const unsigned char* t = sqlite3_column_text(s, 0)) value = reinterpret_cast<const char*>(t);
        });
        return value;
    }
    sqlite3* get() const { return db_; }

private:
    template <typename F>
    void Step(const std::string& sql, F take) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
            << sql << sqlite3_errmsg(db_);
        if (sqlite3_step(s) == SQLITE_ROW) take(s);
        sqlite3_finalize(s);
    }
    sqlite3* db_ = nullptr;
};

}  // namespace zem::test

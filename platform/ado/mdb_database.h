// Read-only access to one Access file through libmdb: the catalogue of
// tables with their columns and indexes, and scans over the rows of a table
// with the values decoded into Variants (text as UTF-16, memo and OLE values
// read from their long-value pages).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ado_types.h"
#include "platform/ado/file_format.h"
#include "platform/variant.h"

namespace vexo::ado {

struct AccessColumn {
    ColumnInfo info;
    int mdbType = 0;  // libmdb column type code
    int mdbSize = 0;  // stored size in bytes
};

struct AccessIndex {
    std::string name;
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool required = false;
    struct Key {
        size_t column;  // position in the table's columns
        bool descending;
    };
    std::vector<Key> keys;
};

struct AccessTable {
    std::string name;
    bool system = false;
    std::vector<AccessColumn> columns;
    std::vector<AccessIndex> indexes;
    uint64_t rowCount = 0;  // rows the table's definition counts

    // Position of a column (names compared without regard to case); -1 when absent.
    int Find(std::string_view column) const;
};

class MdbScan;

class MdbDatabase : public std::enable_shared_from_this<MdbDatabase> {
public:
    // Opens the file read-only; raises ComError (E_FAIL) with a description
    // when it is missing, unreadable, not an Access file, or of the ACE
    // format while `allowAce` is false.
    static std::shared_ptr<MdbDatabase> Open(const std::string& path, bool allowAce,
                                             const std::string& providerName);
    ~MdbDatabase();

    const std::string& Path() const { return path_; }
    AccessFormat Format() const { return format_; }
    // Table names in catalogue order; user tables only unless `withSystem`.
    std::vector<std::string> TableNames(bool withSystem) const;
    // The table of that name (without regard to case), or null.
    std::shared_ptr<const AccessTable> Table(std::string_view name);
    // A new scan over the rows of the table.
    std::unique_ptr<MdbScan> Scan(std::shared_ptr<const AccessTable> table);

private:
    friend class MdbScan;
    MdbDatabase() = default;
    struct Handle;

    std::string path_;
    AccessFormat format_ = AccessFormat::kNone;
    std::unique_ptr<Handle> handle_;
    std::vector<std::pair<std::string, bool>> tables_;                 // name, system
    std::map<std::string, std::shared_ptr<const AccessTable>> cache_;  // by stored name
    mutable std::mutex mutex_;  // every libmdb call on this file and its scans
};

// One pass over the rows of a table, on its own libmdb handle.
class MdbScan {
public:
    ~MdbScan();
    MdbScan(const MdbScan&) = delete;
    MdbScan& operator=(const MdbScan&) = delete;

    struct Position {
        uint32_t page = 0;
        uint32_t row = 0;
    };

    // Moves to the next row; false at the end.
    bool Next();
    // Back before the first row.
    void Rewind();
    Position Current() const { return current_; }
    // Makes the row at a position (from Current) the current row again.
    void Seek(Position position);
    // Value of a column of the current row; raises for a damaged row.
    Variant Value(size_t column);
    const AccessTable& Table() const { return *table_; }

private:
    friend class MdbDatabase;
    struct State;
    MdbScan(std::shared_ptr<MdbDatabase> db, std::shared_ptr<const AccessTable> table);
    void CrackCurrent();
    std::vector<uint8_t> LongValue(const uint8_t* field, size_t size);
    std::string Text(const uint8_t* bytes, size_t size);

    std::shared_ptr<MdbDatabase> db_;
    std::shared_ptr<const AccessTable> table_;
    std::unique_ptr<State> state_;
    Position current_;
    uint64_t rowsRead_ = 0;  // by Next since the start
    bool onRow_ = false;
};

}  // namespace vexo::ado

// CResourceDatabaseVfs: an SQLite file system (interface version 1) that
// serves the read-only database file ":Resource:<id>" straight from the
// program's "BINARY" resource of that id, without copying it.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace zem {

class CResourceDatabaseVfs {
public:
    explicit CResourceDatabaseVfs(uint32_t resourceId);
    ~CResourceDatabaseVfs();  // unregisters; the connection must be closed before
    CResourceDatabaseVfs(const CResourceDatabaseVfs&) = delete;
    CResourceDatabaseVfs& operator=(const CResourceDatabaseVfs&) = delete;

    // Registers the file system (not as default) and opens the database
    // read-only through it. A second call returns SQLITE_OK and does nothing.
    int OpenDatabase(sqlite3** connection);

    const char* FileName() const { return fileName_; }
    const char* VfsName() const { return vfsName_; }
    bool IsRegistered() const { return defaultVfs_ != nullptr; }

private:
    sqlite3_vfs vfs_{};
    sqlite3_vfs* defaultVfs_ = nullptr;
    char fileName_[127] = {};
    char vfsName_[127] = {};
};

}  // namespace zem

/*
 * Lets SQLite read a database image that lies in program memory as if it were a file. The
 * constructor only prepares the names and the method table; OpenDatabase registers the table and
 * opens a connection, upon which SQLite calls VfsOpen to turn the file name back into a resource
 * id and find the bytes. From then on FileRead copies the requested ranges out of the resource,
 * while writing and truncating are refused and locking succeeds without effect. SQLite keeps a
 * pointer to the table inside the object, so the object has to outlive the connection.
 */
#include "zem/db/resource_vfs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/resources.h"

namespace zem {

namespace {

constexpr const char kResourcePrefix[] = ":Resource:";
constexpr size_t kResourcePrefixLength = sizeof(kResourcePrefix) - 1;

// Makes the registered names distinct, since SQLite looks file systems up by name: two objects for
// resource 5 might become "readonly-mem-vfs-5-0" and "readonly-mem-vfs-5-1".
std::atomic<int> g_sequence{0};

// SQLite allocates szOsFile bytes for this and hands them to xOpen.
struct ResourceFile {
    // Has to stay the first member: SQLite knows the memory as a sqlite3_file, and the casts in
    // the File functions rely on both having the same address.
    sqlite3_file base;  // the I/O methods
    // Owned copy made by VfsOpen and freed by FileClose; null when SQLite opens a file without a
    // name.
    char* name;
    int flags;
    uint32_t size;
    uint32_t reserved;
    // Points into the program's resource and is not owned, so FileClose leaves it alone.
    const uint8_t* data;
};

// SQLite also calls this after a failed xOpen if pMethods is set, so the name copied by VfsOpen is
// released on its error paths too.
int FileClose(sqlite3_file* file) {
    auto* f = reinterpret_cast<ResourceFile*>(file);
    std::free(f->name);
    f->name = nullptr;
    return SQLITE_OK;
}

int FileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    auto* f = reinterpret_cast<ResourceFile*>(file);
    if (!f->data || amount < 0 || offset < 0) return SQLITE_IOERR_SHORT_READ;
    // Both operands are widened to 64 bits so the sum cannot wrap. With a size of 8192, 4096 bytes
    // at offset 4096 just fit; at offset 4097 they do not.
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(amount) <= f->size) {
        std::memcpy(buffer, f->data + offset, static_cast<size_t>(amount));
        return SQLITE_OK;
    }
    std::memset(buffer, 0, static_cast<size_t>(amount));
    return SQLITE_IOERR_SHORT_READ;
}

int FileWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int FileTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int FileSync(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    auto* f = reinterpret_cast<ResourceFile*>(file);
    *size = f->data ? f->size : 0;
    return SQLITE_OK;
}

// Nothing can change the data through this file system, so locks are granted without being
// recorded.
int FileLock(sqlite3_file*, int) { return SQLITE_OK; }
int FileUnlock(sqlite3_file*, int) { return SQLITE_OK; }

int FileCheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

// Requests this file system does not handle are answered "not found", so
// SQLite handles PRAGMAs and other controls itself.
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
// For a value this small SQLite uses its own default sector size.
int FileSectorSize(sqlite3_file*) { return 0; }
int FileDeviceCharacteristics(sqlite3_file*) { return 0; }

// With version 1 SQLite does not look at the entries after FileDeviceCharacteristics, the shared
// memory and mapping methods, which is why they may be null.
const sqlite3_io_methods kIoMethods = {
    1,  // iVersion
    FileClose,
    FileRead,
    FileWrite,
    FileTruncate,
    FileSync,
    FileSize,
    FileLock,
    FileUnlock,
    FileCheckReservedLock,
    FileControl,
    FileSectorSize,
    FileDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int VfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<ResourceFile*>(file);
    std::memset(f, 0, sizeof(*f));
    // Set before the first check, so that SQLite calls FileClose even when one of the returns
    // below reports an error.
    f->base.pMethods = &kIoMethods;
    f->flags = flags;
    if (name) f->name = strdup(name);
    if (!(flags & SQLITE_OPEN_MAIN_DB)) return SQLITE_ERROR;  // no journals, no temporary files
    if (!name || std::strncmp(name, kResourcePrefix, kResourcePrefixLength) != 0 ||
        std::strlen(name) <= kResourcePrefixLength)
        return SQLITE_ERROR;
    // ":Resource:12" gives 12; the test above made sure that at least one character follows the
    // prefix.
    const int id = std::atoi(name + kResourcePrefixLength);
    const std::span<const uint8_t> data = vexo::FindResource("BINARY", id);
    if (data.empty()) return SQLITE_ERROR;
    f->data = data.data();
    f->size = static_cast<uint32_t>(data.size());
    if (!(flags & SQLITE_OPEN_READONLY)) return SQLITE_ERROR;
    // Told that the file is read-only, SQLite refuses writes itself (SQLITE_READONLY)
    // instead of trying to open a journal.
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

int VfsDelete(sqlite3_vfs*, const char*, int) { return SQLITE_OK; }

// Answers "does not exist" for any path, so SQLite finds no journal beside the database that it
// would have to roll back.
int VfsAccess(sqlite3_vfs*, const char*, int, int* result) {
    *result = 0;
    return SQLITE_OK;
}

// The name is no path and is passed on as it is, because VfsOpen must still find the prefix at its
// start.
int VfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    if (size <= 0) return SQLITE_OK;
    std::snprintf(out, static_cast<size_t>(size), "%s", name ? name : "");
    return SQLITE_OK;
}

void* VfsDlOpen(sqlite3_vfs*, const char*) { return nullptr; }
void VfsDlError(sqlite3_vfs*, int, char*) {}
void (*VfsDlSym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void VfsDlClose(sqlite3_vfs*, void*) {}
int VfsRandomness(sqlite3_vfs*, int, char*) { return 0; }
int VfsSleep(sqlite3_vfs*, int) { return 0; }

// The time comes from SQLite's default file system, so date functions see a
// real time rather than an unset value.
int VfsCurrentTime(sqlite3_vfs*, double* now) {
    sqlite3_vfs* def = sqlite3_vfs_find(nullptr);
    if (def && def->xCurrentTime) return def->xCurrentTime(def, now);
    *now = 0.0;
    return SQLITE_OK;
}

}  // namespace

CResourceDatabaseVfs::CResourceDatabaseVfs(uint32_t resourceId) {
    std::snprintf(fileName_, sizeof(fileName_), ":Resource:%d", static_cast<int>(resourceId));
    std::snprintf(vfsName_, sizeof(vfsName_), "%s-%d-%d", "readonly-mem-vfs", static_cast<int>(resourceId),
                  g_sequence.fetch_add(1));
    vfs_.iVersion = 1;
    vfs_.szOsFile = 0;
    vfs_.mxPathname = 0;
    vfs_.pNext = nullptr;
    vfs_.zName = vfsName_;
    vfs_.pAppData = nullptr;
    vfs_.xOpen = VfsOpen;
    vfs_.xDelete = VfsDelete;
    vfs_.xAccess = VfsAccess;
    vfs_.xFullPathname = VfsFullPathname;
    vfs_.xDlOpen = VfsDlOpen;
    vfs_.xDlError = VfsDlError;
    vfs_.xDlSym = VfsDlSym;
    vfs_.xDlClose = VfsDlClose;
    vfs_.xRandomness = VfsRandomness;
    vfs_.xSleep = VfsSleep;
    vfs_.xCurrentTime = VfsCurrentTime;
}

CResourceDatabaseVfs::~CResourceDatabaseVfs() {
    // defaultVfs_ doubles as the mark of a successful registration.
    if (defaultVfs_) sqlite3_vfs_unregister(&vfs_);
}

int CResourceDatabaseVfs::OpenDatabase(sqlite3** connection) {
    if (defaultVfs_) return SQLITE_OK;
    sqlite3_vfs* def = sqlite3_vfs_find(nullptr);
    if (!def) return SQLITE_ERROR;
    // SQLite sizes its path buffers by this limit and each file object by szOsFile, so both must
    // be set before the registration.
    vfs_.mxPathname = def->mxPathname;
    vfs_.szOsFile = sizeof(ResourceFile);
    const int rc = sqlite3_vfs_register(&vfs_, 0);
    if (rc != SQLITE_OK) return rc;
    // Set before the open, so the destructor unregisters the table even if opening the database
    // fails.
    defaultVfs_ = def;
    return sqlite3_open_v2(fileName_, connection, SQLITE_OPEN_READONLY, vfsName_);
}

}  // namespace zem

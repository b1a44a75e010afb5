/*
 * Reads Access tables through libmdb and turns their stored bytes into Variants. Opening checks
 * the format and size, has a child process walk the file, and then lists the tables; table
 * descriptions are built on first request and cached. A scan works on its own clone of the
 * database handle: it moves to a row, splits it into fields, and decodes a column when its value
 * is asked for. Scans and table lookups of one database take the same mutex, and a scan keeps its
 * database alive.
 */
#include "platform/ado/mdb_database.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

// libmdb's header opens an extern "C" block around its own includes; glib
// and iconv are included first so that they keep their C++ declarations.
#include <glib.h>
#include <iconv.h>
#include <locale.h>
#include <mdbtools.h>

#include "platform/ado/provider.h"
#include "platform/encoding.h"

namespace vexo::ado {

namespace {

constexpr int kOffsetMask = 0x1fff;  // row offsets on a page; the high bits are flags
// The top two bits of a long value's first word tell where the data lies: in the row itself, in
// one row of another page, or, with neither bit set, in a chain of rows. The low 30 bits are the
// length in bytes.
constexpr uint32_t kLvalInline = 0x80000000u;
constexpr uint32_t kLvalSinglePage = 0x40000000u;
constexpr uint32_t kLvalLengthMask = 0x3fffffffu;
// Length word, pointer word and four further bytes; inline data starts after them.
constexpr size_t kLvalHeader = 12;
// Long values that Jet reports as their size limit.
constexpr int32_t kMemoSize = 536870910;
constexpr int32_t kOleSize = 1073741823;

// The Le readers assemble values byte by byte, so they need no alignment and do not depend on the
// host's byte order: 34 12 gives 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) {
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
    Raise(hr::kFail, "The Access file '" + path + "' is damaged: " + what + ".");
}

// Maps a libmdb column to the ADO type, size and attribute bits. A nullable memo, for example,
// ends with adFldLong, adFldMayDefer, adFldIsNullable and adFldMayBeNull, which is 0xE2.
ColumnInfo DescribeColumn(const ::MdbColumn* c, bool jet3) {
    ColumnInfo info;
    info.name = c->name;
    info.autoIncrement = c->is_long_auto != 0;
    // The property may be absent, which counts as not required. It is text, and both spellings of
    // true are accepted.
    const char* required = mdb_col_get_prop(c, "Required");
    const bool isRequired =
        required && (std::strcmp(required, "yes") == 0 || std::strcmp(required, "1") == 0);
    // A boolean is never nullable: its value is kept in the row's null mask, which leaves no way
    // to mark a null.
    info.nullable = c->col_type != MDB_BOOL && !isRequired;
    bool fixed = true, isLong = false;
    switch (c->col_type) {
        case MDB_BOOL:
            info.type = adBoolean;
            info.definedSize = 2;
            break;
        case MDB_BYTE:
            info.type = adUnsignedTinyInt;
            info.definedSize = 1;
            info.precision = 3;
            break;
        case MDB_INT:
            info.type = adSmallInt;
            info.definedSize = 2;
            info.precision = 5;
            break;
        case MDB_LONGINT:
            info.type = adInteger;
            info.definedSize = 4;
            info.precision = 10;
            break;
        case MDB_MONEY:
            info.type = adCurrency;
            info.definedSize = 8;
            info.precision = 19;
            break;
        case MDB_FLOAT:
            info.type = adSingle;
            info.definedSize = 4;
            info.precision = 7;
            break;
        case MDB_DOUBLE:
            info.type = adDouble;
            info.definedSize = 8;
            info.precision = 15;
            break;
        case MDB_DATETIME:
            info.type = adDate;
            info.definedSize = 8;
            break;
        case MDB_REPID:
            info.type = adGUID;
            info.definedSize = 16;
            break;
        case MDB_NUMERIC:
            // libmdb keeps the precision in col_scale and the scale in col_prec.
            info.type = adNumeric;
            info.definedSize = 19;
            info.precision = static_cast<uint8_t>(c->col_scale);
            info.numericScale = static_cast<uint8_t>(c->col_prec);
            break;
        case MDB_TEXT:
            info.type = adVarWChar;
            // definedSize counts characters. Jet 3 stores one byte per character, the later
            // formats two, so a col_size of 100 means 100 characters in Jet 3 and 50 otherwise.
            info.definedSize = jet3 ? c->col_size : c->col_size / 2;
            fixed = false;
            break;
        case MDB_BINARY:
            info.type = c->is_fixed ? adBinary : adVarBinary;
            info.definedSize = c->col_size;
            fixed = c->is_fixed != 0;
            break;
        case MDB_MEMO:
            info.type = adLongVarWChar;
            info.definedSize = kMemoSize;
            fixed = false;
            isLong = true;
            break;
        case MDB_OLE:
            info.type = adLongVarBinary;
            info.definedSize = kOleSize;
            fixed = false;
            isLong = true;
            break;
        default:  // attachments and other complex columns: their stored bytes
            info.type = adLongVarBinary;
            info.definedSize = kOleSize;
            fixed = false;
            isLong = true;
            break;
    }
    if (fixed) info.attributes |= adFldFixed;
    if (isLong) info.attributes |= adFldLong | adFldMayDefer;
    if (info.nullable) info.attributes |= adFldIsNullable | adFldMayBeNull;
    return info;
}

// The table definition of a catalogue entry (the catalogue read at open is
// used; libmdb's lookup by name would read the whole catalogue again).
::MdbTableDef* ReadTableDef(::MdbHandle* mdb, const std::string& name) {
    // The name must be spelled exactly as stored, so callers resolve it first. The caller owns the
    // returned definition and releases it with mdb_free_tabledef; null means no such entry or an
    // unreadable one.
    for (unsigned i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<::MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && name == entry->object_name) return mdb_read_table(entry);
    }
    return nullptr;
}

// ---- walk of a file before it is used ----
//
// libmdb follows page numbers and row counts of the file as they stand: on a
// damaged file it can read for ever or until memory is gone. Before the
// catalogue is read in this process, a child process walks what every later
// read walks (the catalogue, each table's definition, columns, indexes, usage
// map and rows) under a time and memory bound and reports what it found.

// Empty when the walk found the file sound, else what is damaged.
std::string WalkFile(::MdbHandle* mdb, uint32_t pages) {
    // The catalogue's own table: every row it counts must be there.
    ::MdbCatalogEntry catalogue{};
    // This entry is made by hand because the catalogue has not been read yet. Its table definition
    // sits on page 2, where reading any Access file has to begin.
    catalogue.mdb = mdb;
    std::snprintf(catalogue.object_name, sizeof catalogue.object_name, "%s", "MSysObjects");
    catalogue.object_type = MDB_TABLE;
    catalogue.table_pg = 2;
    // Checks one table in the order later reads depend on: definition, columns, indexes, page map,
    // rows. The first damage goes into found and makes the later steps stand aside, so that the
    // definition is freed at a single place.
    const auto walkTable = [&](::MdbCatalogEntry* entry, const std::string& name) -> std::string {
        ::MdbTableDef* def = mdb_read_table(entry);
        if (!def) return "the table '" + name + "' cannot be read";
        std::string found;
        if (!mdb_read_columns(def) || def->num_cols > MDB_MAX_COLS)
            found = "the columns of the table '" + name + "' cannot be read";
        if (found.empty()) mdb_read_indices(def);
        if (found.empty() && (!def->usage_map || def->map_sz == 0))
            found = "the table '" + name + "' has no page map";
        // The next page of the map after the one given; 0 after the last, -1 on a bad map.
        uint32_t seen = 0;
        // When an earlier step failed, pg starts at 0 and the loop is skipped.
        gint32 pg =
            found.empty() ? mdb_map_find_next(mdb, def->usage_map, static_cast<unsigned>(def->map_sz), 0) : 0;
        for (; pg > 0; pg = mdb_map_find_next(mdb, def->usage_map, static_cast<unsigned>(def->map_sz),
                                              static_cast<guint32>(pg))) {
            // Page numbers run from 0 to pages - 1, so in a file of 40 pages the number 40 is
            // refused. Counting the steps also ends a map that keeps returning the same pages.
            if (static_cast<uint32_t>(pg) >= pages || ++seen > pages) {
                found = "the table '" + name + "' refers to a page beyond the end of the file";
                break;
            }
            // Every page of the map is a data page of this table.
            if (mdb_read_pg(mdb, static_cast<unsigned long>(pg)) != mdb->fmt->pg_size ||
                mdb->pg_buf[0] != 0x01 || Le32(mdb->pg_buf + 4) != entry->table_pg) {
                // A data page has 1 as its first byte and the page number of its table's
                // definition at offset 4.
                found = "the page map of the table '" + name + "' names a page that is not one of its rows";
                break;
            }
        }
        if (found.empty() && pg < 0) found = "the page map of the table '" + name + "' cannot be read";
        if (found.empty()) {
            // The map check above replaced the page in pg_buf, so the row walk is set back to the
            // start of the table.
            mdb_rewind_table(def);
            uint64_t rows = 0;
            while (mdb_fetch_row(def)) ++rows;
            // libmdb ends its row loop in the same way at the last row and at a page it cannot
            // read; comparing the counts tells the two apart.
            if (rows != def->num_rows)
                found = "the rows of the table '" + name + "' differ from its row count";
        }
        mdb_free_tabledef(def);
        return found;
    };
    // mdb_read_catalog goes through the rows of this table, so they are walked before it is
    // called.
    std::string found = walkTable(&catalogue, "MSysObjects");
    if (!found.empty()) return found;
    if (!mdb_read_catalog(mdb, MDB_TABLE)) return "its catalogue cannot be read";
    std::vector<unsigned long> definitions;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<::MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE) continue;
        // A table's definition page identifies it; two entries with the same page would show one
        // table's rows under two names.
        if (std::find(definitions.begin(), definitions.end(), entry->table_pg) != definitions.end())
            return "two tables of its catalogue share one definition";
        definitions.push_back(entry->table_pg);
    }
    // Page 2 joins the list after the duplicate check, so a catalogue entry that itself names page
    // 2 is not reported. The chain check below still refuses to run into it.
    definitions.push_back(2);
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<::MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE) continue;
        // A definition longer than its page goes on in pages of its own, never
        // at the head of another table's definition.
        const auto pageSize = static_cast<uint32_t>(mdb->fmt->pg_size);
        // A definition page has 2 as its first byte. The reads below replace pg_buf each time, so
        // the fields taken from it belong to the page read last.
        unsigned long page = entry->table_pg;
        if (page >= pages || mdb_read_pg(mdb, page) != mdb->fmt->pg_size || mdb->pg_buf[0] != 0x02)
            return std::string("the definition of the table '") + entry->object_name + "' cannot be read";
        // Jet 4 marks the definition of a system table (S): a user table's never is.
        if (mdb->fmt->pg_size == 4096 && mdb_is_user_table(entry) && mdb->pg_buf[40] == 0x53)
            return std::string("the definition of the table '") + entry->object_name +
                   "' belongs to another table";
        // The word at offset 8 is the length of the definition. Each page carries pageSize - 8
        // bytes of it and the number of the next page at offset 4. With 4096-byte pages, 10000
        // bytes leave 5912 after the first page and 1824 after the second, so two continuation
        // pages are followed.
        uint64_t remaining = Le32(mdb->pg_buf + 8);
        for (uint32_t steps = 0; remaining > pageSize - 8; ++steps) {
            remaining -= pageSize - 8;
            page = Le32(mdb->pg_buf + 4);
            // Refuses a chain that ends early, leaves the file, enters the head of a table's
            // definition or takes more steps than the file has pages.
            if (page == 0 || page >= pages || steps > pages ||
                std::find(definitions.begin(), definitions.end(), page) != definitions.end() ||
                mdb_read_pg(mdb, page) != mdb->fmt->pg_size || mdb->pg_buf[0] != 0x02)
                return std::string("the definition of the table '") + entry->object_name + "' is broken";
        }
    }
    // The tables are walked in a second pass, after the definition chains of all of them were
    // checked, because mdb_read_table and mdb_read_columns follow those chains.
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<::MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE) continue;
        if (entry->table_pg >= pages)
            return std::string("the table '") + entry->object_name + "' lies beyond the end of the file";
        found = walkTable(entry, entry->object_name);
        if (!found.empty()) return found;
    }
    return {};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimit = false;  // the sanitizer reserves far more address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressLimit = false;
#else
constexpr bool kAddressLimit = true;
#endif
#else
constexpr bool kAddressLimit = true;
#endif

// Walks the file in a child process; empty when it is sound, else the damage.
// Resident bytes of a process; 0 when unknown.
uint64_t ResidentBytes(pid_t pid) {
    // The first two numbers of statm are the total and the resident size in memory pages, hence
    // the multiplication: 25600 pages of 4096 bytes are 100 MiB. A pid of 0 stands for the calling
    // process.
    long size = 0, resident = 0;
    const std::string path = pid ? "/proc/" + std::to_string(pid) + "/statm" : "/proc/self/statm";
    if (FILE* statm = std::fopen(path.c_str(), "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

constexpr uint64_t kWalkMemory = 256u << 20;  // beyond what the process holds already

// Forks a child that runs WalkFile and sends its verdict through a pipe, while the parent enforces
// the limits. The time grows by one millisecond per 20 KiB: a file of 200 MiB gets 1500 + 10240
// ms. The caller has made sure that the page size is not zero and divides the file size.
std::string CheckFile(::MdbHandle* mdb, uint64_t fileSize) {
    const uint32_t pages = static_cast<uint32_t>(fileSize / static_cast<uint64_t>(mdb->fmt->pg_size));
    // A second and a half, more for a large file (a full read of its rows).
    const auto limit = std::chrono::milliseconds(1500 + fileSize / (20 * 1024));
    // The child starts as a copy of this process, so the bound is what the parent holds now plus
    // the allowance.
    const uint64_t memoryLimit = ResidentBytes(0) + kWalkMemory;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};  // no walk possible: the file is used as it is
    // fork copies pending stdio output; flushing first leaves the child nothing that could be
    // written a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // As with a failed pipe, an empty result lets the open go on without a walk.
        return {};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        if (kAddressLimit) {  // a hard stop at once; the parent watches the resident size too
            // RLIMIT_AS limits address space, so the base is the total size, the first number of
            // statm, and not the resident size.
            long size = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &size) != 1) size = 0;
                std::fclose(statm);
            }
            const rlim_t bytes = static_cast<rlim_t>(size) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                                 static_cast<rlim_t>(kWalkMemory);
            const rlimit rl{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &rl);
        }
        // The child works on its own copy of the handle's memory, so nothing the walk reads or
        // changes there reaches the parent's handle.
        const std::string found = WalkFile(mdb, pages);
        // Success is sent as a word of its own, so that a child that dies without writing cannot
        // be taken for a good result.
        const std::string report = found.empty() ? "sound" : found;
        // The exit after this bypasses exit handlers and static destructors, which belong to the
        // parent.
        [[maybe_unused]] ssize_t n = ::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent has closed its write end by now; otherwise read would never see the end of the
    // pipe after the child exits.
    std::string report;
    // The steady clock keeps the deadline unaffected by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + limit;
    bool ended = false, tooLarge = false;
    while (!ended && !tooLarge) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        // Waiting at most 20 ms at a time lets the loop look at the child's memory regularly while
        // no report has come.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20)));
        if (ready < 0 && errno != EINTR) break;
        // A timeout or an interrupted poll both lead to a memory sample. An unreadable statm
        // counts as 0 bytes, which leaves the deadline as the bound.
        if (ready <= 0) {
            tooLarge = ResidentBytes(child) > memoryLimit;
            continue;
        }
        char buffer[512];
        // A result of 0 means that the child has closed its end; the report may arrive in several
        // pieces before that.
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            ended = true;
        else
            report.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    // A child that has not closed the pipe is still at work and is stopped here. It is waited for
    // in either case, so that no zombie process remains.
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before ended, because stopping for memory leaves ended false as well and would be
    // reported as a timeout.
    if (tooLarge) return "reading it needs ever more memory";
    if (!ended) return "reading it does not end";
    // Both the word and a normal exit with status 0 are needed for a good verdict. A child that
    // crashed or hit its address limit typically leaves the report empty, which the next line
    // turns into damage.
    if (report == "sound" && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (report.empty() || report == "sound") return "reading it fails";
    return report;
}

// What the walk found for a file, remembered while the file stays as it was
// (device, inode, size, modification time): the same file is opened several
// times in a row (engine detection, the providers, a conversion).
struct FileIdentity {
    // The defaulted comparison orders identities member by member, which std::map needs for its
    // key. The modification time is in nanoseconds, so two writes within one second can still be
    // told apart.
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modified;
    auto operator<=>(const FileIdentity&) const = default;
};

// Damage is remembered as well as soundness, so a repeated open of an unchanged file gets the same
// answer without another child process.
std::string CheckFileOnce(::MdbHandle* mdb, const struct stat& st) {
    static std::mutex mutex;
    static std::map<FileIdentity, std::string> known;
    const FileIdentity identity{st.st_dev, st.st_ino, st.st_size,
                                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    {
        // The lock is released before the walk, which may take seconds, so opens of other files
        // need not wait. Two threads that meet the same new file may both walk it; the later
        // result is stored.
        std::lock_guard lock(mutex);
        if (const auto it = known.find(identity); it != known.end()) return it->second;
    }
    std::string found = CheckFile(mdb, static_cast<uint64_t>(st.st_size));
    std::lock_guard lock(mutex);
    // Bounds the map in the simplest way. Forgetting an entry costs another walk and nothing else.
    if (known.size() >= 64) known.clear();
    known[identity] = found;
    return found;
}

}  // namespace

// Returns the position of the first matching column, or -1. The position is the index that
// MdbScan::Value takes.
int AccessTable::Find(std::string_view column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].info.name, column)) return static_cast<int>(i);
    return -1;
}

// Holds the libmdb handle but does not close it; ~MdbDatabase does.
struct MdbDatabase::Handle {
    ::MdbHandle* mdb = nullptr;
};

// Per-scan libmdb objects, which the MdbScan destructor releases. The fields buffer is reused from
// row to row, so it describes the current row and no other.
struct MdbScan::State {
    ::MdbHandle* mdb = nullptr;
    ::MdbTableDef* table = nullptr;
    std::vector<::MdbField> fields;
    std::vector<int> fieldOf;  // column position -> index into fields, -1 when the row lacks it
};

std::shared_ptr<MdbDatabase> MdbDatabase::Open(const std::string& path, bool allowAce,
                                               const std::string& providerName) {
    // This first open serves to get the system's reason for a failure and to detect an empty file;
    // libmdb opens the path again by itself.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        Raise(hr::kFail, "The Access file '" + path + "' cannot be opened: " + std::strerror(err) + ".");
    }
    struct stat opened {};
    const bool empty = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == 0;
    ::close(fd);
    // Opened as Access, an empty file is one cut to nothing.
    if (empty) Damaged(path, "it holds no bytes");
    const AccessFormat format = DetectAccessFormat(path);
    if (format == AccessFormat::kNone)
        Raise(hr::kFail, "'" + path + "' is not an Access database: its file format is not recognised.");
    if (format == AccessFormat::kAce && !allowAce)
        Raise(hr::kFail, "The Access file '" + path +
                             "' has the ACE format (Access 2007 or later), which the provider " +
                             providerName + " cannot read.");

    // From here on the object owns the handle: when a later check raises, its destructor closes
    // it.
    std::shared_ptr<MdbDatabase> db(new MdbDatabase());
    db->path_ = path;
    db->format_ = format;
    db->handle_ = std::make_unique<Handle>();
    db->handle_->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!db->handle_->mdb) Raise(hr::kFail, "The Access file '" + path + "' could not be read.");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Raise(hr::kFail, "The Access file '" + path + "' could not be read.");
    // A page size of zero is refused before it is used as a divisor. At least three pages are
    // needed because the catalogue's definition is on page 2; with 4096-byte pages that is 12288
    // bytes.
    const auto pageSize = static_cast<uint64_t>(db->handle_->mdb->fmt->pg_size);
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    if (pageSize == 0 || fileSize % pageSize != 0 || fileSize < 3 * pageSize)
        Damaged(path, "its size is not a whole number of pages");
    if (const std::string damage = CheckFileOnce(db->handle_->mdb, st); !damage.empty())
        Damaged(path, damage);
    // The child's reading of the catalogue stayed in the child, so it is read again here, now that
    // the file has passed the walk.
    if (!mdb_read_catalog(db->handle_->mdb, MDB_TABLE)) Damaged(path, "its catalogue cannot be read");
    ::MdbHandle* mdb = db->handle_->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<::MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE) continue;
        // Entries that libmdb counts neither as user nor as system tables are left out, so Table
        // does not find them either.
        if (!mdb_is_user_table(entry) && !mdb_is_system_table(entry)) continue;
        db->tables_.emplace_back(entry->object_name, mdb_is_system_table(entry) != 0);
    }
    return db;
}

// Scans hold a shared_ptr to the database, so this runs after the last of them has closed its
// clone.
MdbDatabase::~MdbDatabase() {
    if (handle_ && handle_->mdb) mdb_close(handle_->mdb);
}

std::vector<std::string> MdbDatabase::TableNames(bool withSystem) const {
    std::vector<std::string> names;
    for (const auto& [name, system] : tables_)
        if (withSystem || !system) names.push_back(name);
    return names;
}

// Returns null for an unknown name and raises for a table that cannot be read. The result is
// constant and shared, so callers may keep it while others use the cache.
std::shared_ptr<const AccessTable> MdbDatabase::Table(std::string_view name) {
    std::lock_guard lock(mutex_);
    const std::pair<std::string, bool>* found = nullptr;
    for (const auto& t : tables_)
        if (SameName(t.first, name)) found = &t;
    if (!found) return nullptr;
    // The cache is keyed by the stored spelling, so different spellings that SameName accepts
    // share one description.
    const std::string& stored = found->first;
    if (auto it = cache_.find(stored); it != cache_.end()) return it->second;

    ::MdbTableDef* def = ReadTableDef(handle_->mdb, stored);
    if (!def) Damaged(path_, "the table '" + stored + "' cannot be read");
    if (!mdb_read_columns(def) || def->num_cols > MDB_MAX_COLS) {
        // Damaged does not return, so the definition is freed before it is called.
        mdb_free_tabledef(def);
        Damaged(path_, "the columns of the table '" + stored + "' cannot be read");
    }
    auto table = std::make_shared<AccessTable>();
    table->name = stored;
    table->system = found->second;
    // Kept so that a scan can compare it with the rows it actually finds.
    table->rowCount = def->num_rows;
    const bool jet3 = format_ == AccessFormat::kJet3;
    for (unsigned i = 0; i < def->num_cols; ++i) {
        auto* c = static_cast<::MdbColumn*>(g_ptr_array_index(def->columns, i));
        AccessColumn col;
        col.info = DescribeColumn(c, jet3);
        col.mdbType = c->col_type;
        col.mdbSize = c->col_size;
        table->columns.push_back(std::move(col));
    }
    if (mdb_read_indices(def) && def->indices) {
        for (unsigned i = 0; i < def->indices->len; ++i) {
            auto* x = static_cast<::MdbIndex*>(g_ptr_array_index(def->indices, i));
            if (x->index_type == 2) continue;  // the foreign side of a relationship, no index of its own
            AccessIndex index;
            index.name = x->name;
            index.primary = x->index_type == 1;
            // A primary key is unique by nature, whether or not its flag is set.
            index.unique = (x->flags & MDB_IDX_UNIQUE) != 0 || index.primary;
            index.ignoreNulls = (x->flags & MDB_IDX_IGNORENULLS) != 0;
            index.required = (x->flags & MDB_IDX_REQUIRED) != 0;
            for (unsigned k = 0; k < x->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
                // libmdb numbers key columns from 1, the vector from 0: key column 3 is
                // columns[2]. Numbers outside the table are passed over.
                const int column = x->key_col_num[k] - 1;
                if (column < 0 || column >= static_cast<int>(table->columns.size())) continue;
                index.keys.push_back({static_cast<size_t>(column), x->key_col_order[k] == MDB_DESC});
            }
            table->indexes.push_back(std::move(index));
        }
    }
    // The description holds copies of the names and numbers, so the libmdb definition can go.
    mdb_free_tabledef(def);
    cache_[stored] = table;
    return table;
}

// Passing shared_from_this keeps the database, its mutex and its handle alive for as long as the
// scan exists.
std::unique_ptr<MdbScan> MdbDatabase::Scan(std::shared_ptr<const AccessTable> table) {
    return std::unique_ptr<MdbScan>(new MdbScan(shared_from_this(), std::move(table)));
}

// ---- MdbScan ----

MdbScan::MdbScan(std::shared_ptr<MdbDatabase> db, std::shared_ptr<const AccessTable> table)
    : db_(std::move(db)), table_(std::move(table)), state_(std::make_unique<State>()) {
    // The clone has its own page buffer and position, so scans do not disturb each other's current
    // row. It still shares the open file, which is why work on it is done under the database's
    // mutex.
    std::lock_guard lock(db_->mutex_);
    state_->mdb = mdb_clone_handle(db_->handle_->mdb);
    if (!state_->mdb) Damaged(db_->path_, "no handle for reading '" + table_->name + "'");
    std::string name = table_->name;
    state_->table = ReadTableDef(state_->mdb, name);
    // The column count must equal the cached description's, because column positions from there
    // index the rows read here.
    if (!state_->table || !mdb_read_columns(state_->table) ||
        state_->table->num_cols != table_->columns.size() || !state_->table->usage_map ||
        state_->table->map_sz == 0) {
        // A constructor that raises gets no destructor call, so the table and the clone are
        // released by hand.
        if (state_->table) mdb_free_tabledef(state_->table);
        mdb_close(state_->mdb);
        state_->table = nullptr;
        state_->mdb = nullptr;
        Damaged(db_->path_, "the table '" + name + "' cannot be read");
    }
    state_->fields.resize(MDB_MAX_COLS);
    state_->fieldOf.assign(table_->columns.size(), -1);
    // The first Next then starts at the first row.
    mdb_rewind_table(state_->table);
}

MdbScan::~MdbScan() {
    // The table is freed before the handle it refers to. The lock ends with this body, before the
    // member db_ may destroy the mutex along with the database.
    std::lock_guard lock(db_->mutex_);
    if (state_->table) mdb_free_tabledef(state_->table);
    if (state_->mdb) mdb_close(state_->mdb);
}

void MdbScan::Rewind() {
    std::lock_guard lock(db_->mutex_);
    mdb_rewind_table(state_->table);
    onRow_ = false;
    // Without this reset a second pass over 10 rows would count 20 and fail the comparison at the
    // end of Next.
    rowsRead_ = 0;
}

// Splits the row named by current_ into fields. The caller holds the mutex and has its page in
// pg_buf. onRow_ stays false until all has succeeded, so after a failure Value refuses to read a
// half-prepared row.
void MdbScan::CrackCurrent() {
    int start = 0;
    size_t size = 0;
    onRow_ = false;
    if (mdb_find_row(state_->mdb, static_cast<int>(current_.row), &start, &size) != 0)
        Damaged(db_->path_, "a row of '" + table_->name + "' cannot be found");
    // The flag bits are removed before the range check, which would otherwise reject a good
    // offset.
    start &= kOffsetMask;
    if (start + size > static_cast<size_t>(state_->mdb->fmt->pg_size))
        Damaged(db_->path_, "a row of '" + table_->name + "' lies outside its page");
    // libmdb fills one field per column of the table and returns the number of
    // columns stored in the row, which counts columns deleted since; the field
    // array is made large enough for either count.
    if (size < 2) Damaged(db_->path_, "a row of '" + table_->name + "' is cut short");
    const uint8_t* rowStart = state_->mdb->pg_buf + start;
    // A row begins with its number of stored columns, in one byte for Jet 3 and two for the later
    // formats. This is why rows shorter than two bytes were refused.
    const size_t stored = db_->format_ == AccessFormat::kJet3 ? rowStart[0] : Le16(rowStart);
    if (stored > state_->fields.size()) state_->fields.resize(stored);
    if (mdb_crack_row(state_->table, start, size, state_->fields.data()) < 0)
        Damaged(db_->path_, "a row of '" + table_->name + "' cannot be decoded");
    // Entries of the previous row are cleared, so that a column this row lacks cannot point at an
    // old field.
    std::fill(state_->fieldOf.begin(), state_->fieldOf.end(), -1);
    const int count = static_cast<int>(std::min<size_t>(state_->table->num_cols, state_->fields.size()));
    for (int i = 0; i < count; ++i) {
        // libmdb need not deliver fields in column order. If fields[0] has colnum 2, then
        // fieldOf[2] becomes 0.
        const int column = state_->fields[i].colnum;
        if (column >= 0 && column < static_cast<int>(state_->fieldOf.size())) state_->fieldOf[column] = i;
    }
    onRow_ = true;
}

bool MdbScan::Next() {
    std::lock_guard lock(db_->mutex_);
    onRow_ = false;
    if (!mdb_fetch_row(state_->table)) {
        // The end of the rows: a table that counts other rows than were found
        // is damaged (a page beyond the end of the file, a broken page map).
        if (rowsRead_ != table_->rowCount)
            Damaged(db_->path_, "the rows of the table '" + table_->name + "' differ from its row count");
        return false;
    }
    // Counts rows fetched, for the comparison with the table's row count when mdb_fetch_row finds
    // no more.
    ++rowsRead_;
    current_.page = state_->table->cur_phys_pg;
    // libmdb has already stepped past the row it returned, so after slot 0 of a page cur_row is 1.
    current_.row = state_->table->cur_row - 1;
    CrackCurrent();
    return true;
}

// Goes straight to a page and row slot, the pair that Next records in current_. The page is loaded
// first, because CrackCurrent looks for the row in pg_buf.
void MdbScan::Seek(Position position) {
    std::lock_guard lock(db_->mutex_);
    onRow_ = false;
    if (mdb_read_pg(state_->mdb, position.page) != state_->mdb->fmt->pg_size)
        Damaged(db_->path_, "a page of '" + table_->name + "' cannot be read");
    current_ = position;
    CrackCurrent();
}

std::string MdbScan::Text(const uint8_t* bytes, size_t size) {
    if (size == 0) return std::string();
    // Jet 4 text is UCS-2, possibly in its compressed form; Jet 3 text is in
    // the file's code page. libmdb turns both into UTF-8.
    std::vector<char> out(3 * size + 16, '\0');
    // The buffer allows three UTF-8 bytes per input byte, more than two-byte or single-byte
    // characters need: 10 bytes of input get 46. Passing one less than its size leaves the last
    // byte zero as a terminator.
    mdb_unicode2ascii(state_->mdb, reinterpret_cast<const char*>(bytes), size, out.data(), out.size() - 1);
    return ToUtf8(std::string_view(out.data(), strnlen(out.data(), out.size())));
}

// Collects the bytes of a memo or OLE value from wherever the header says they lie. Raises when
// fewer bytes can be found than the header's length; an empty field gives an empty result.
std::vector<uint8_t> MdbScan::LongValue(const uint8_t* field, size_t size) {
    std::vector<uint8_t> data;
    if (size < kLvalHeader) {
        if (size == 0) return data;
        Damaged(db_->path_, "a long value of '" + table_->name + "' is cut short");
    }
    const uint32_t header = Le32(field);
    const size_t length = header & kLvalLengthMask;
    if (header & kLvalInline) {
        // The subtraction cannot wrap, since size is at least 12 here. A header of 0x80000005
        // means five inline bytes, so the field must have 17 or more.
        if (length > size - kLvalHeader)
            Damaged(db_->path_, "a long value of '" + table_->name + "' overruns its row");
        data.assign(field + kLvalHeader, field + kLvalHeader + length);
        return data;
    }
    const size_t pageSize = static_cast<size_t>(state_->mdb->fmt->pg_size);
    // The pointer packs a page number above an eight-bit row number: 0x1203 is row 3 of page 0x12.
    int pointer = static_cast<int>(Le32(field + 4));
    const bool single = (header & kLvalSinglePage) != 0;
    // Every page of the chain adds at least one byte; a longer chain loops.
    size_t guard = length + 1;
    // A length of zero skips the loop and returns no bytes, whatever the pointer is.
    while (data.size() < length) {
        if (pointer == 0 || guard-- == 0)
            Damaged(db_->path_, "a long value of '" + table_->name + "' is incomplete");
        void* buffer = nullptr;
        int offset = 0;
        size_t rowSize = 0;
        // libmdb loads this page into its alternate buffer, so pg_buf keeps the current row and
        // its other columns stay readable.
        if (mdb_find_pg_row(state_->mdb, pointer, &buffer, &offset, &rowSize) != 0)
            Damaged(db_->path_, "a long-value page of '" + table_->name + "' cannot be read");
        offset &= kOffsetMask;
        if (static_cast<size_t>(offset) + rowSize > pageSize)
            Damaged(db_->path_, "a long-value row of '" + table_->name + "' lies outside its page");
        const uint8_t* row = static_cast<const uint8_t*>(buffer) + offset;
        // A value in a single row has no link to a next row, so its data starts at the first byte.
        if (single) {
            if (rowSize < length) Damaged(db_->path_, "a long value of '" + table_->name + "' is incomplete");
            data.assign(row, row + length);
            break;
        }
        if (rowSize < 4) Damaged(db_->path_, "a long-value row of '" + table_->name + "' is cut short");
        // In a chain each row starts with the pointer to the next one, and data follows from byte
        // 4.
        pointer = static_cast<int>(Le32(row));
        // The last row may hold more than is still missing. For a length of 5000 and a first row
        // of 4080 bytes, 4076 are taken, then 924 from the next.
        const size_t take = std::min(rowSize - 4, length - data.size());
        data.insert(data.end(), row + 4, row + 4 + take);
    }
    return data;
}

// Decodes one column of the current row. Numbers are read from pg_buf, so the row must still be
// the one that CrackCurrent prepared; onRow_ stands for that.
Variant MdbScan::Value(size_t column) {
    std::lock_guard lock(db_->mutex_);
    if (!onRow_ || column >= table_->columns.size())
        Raise(hr::kNoCurrentRecord, "No row of '" + table_->name + "' is current.");
    const AccessColumn& col = table_->columns[column];
    const int fi = state_->fieldOf[column];
    // The row has no field for this column. For a boolean that reads as false, since it has no
    // null.
    if (fi < 0) return col.mdbType == MDB_BOOL ? Variant::Bool(false) : Variant::Null();
    const ::MdbField& f = state_->fields[fi];
    if (col.mdbType == MDB_BOOL) return Variant::Bool(!f.is_null);  // a boolean lives in the null mask
    if (f.is_null) return Variant::Null();
    const size_t pageSize = static_cast<size_t>(state_->mdb->fmt->pg_size);
    // start and siz are signed, so negatives are refused before the casts could turn them into
    // huge sizes.
    if (f.start < 0 || f.siz < 0 || static_cast<size_t>(f.start) + static_cast<size_t>(f.siz) > pageSize)
        Damaged(db_->path_, "a value of '" + table_->name + "." + col.info.name + "' lies outside its page");
    const uint8_t* p = state_->mdb->pg_buf + f.start;
    const size_t n = static_cast<size_t>(f.siz);
    // Checks the least number of bytes a type needs before they are read; surplus bytes are
    // ignored.
    auto need = [&](size_t bytes) {
        if (n < bytes)
            Damaged(db_->path_, "a value of '" + table_->name + "." + col.info.name + "' is cut short");
    };
    switch (col.mdbType) {
        case MDB_BYTE:
            need(1);
            return Variant::OfType(VT_UI1, p[0]);
        case MDB_INT:
            need(2);
            // The cast restores the sign: FF FF is -1, not 65535.
            return Variant::OfType(VT_I2, static_cast<int16_t>(Le16(p)));
        case MDB_LONGINT:
            need(4);
            return Variant(static_cast<int32_t>(Le32(p)));
        case MDB_MONEY: {
            need(8);
            Variant v;
            // The stored integer counts ten-thousandths, as VT_CY does, so it is taken over
            // unscaled: 12.5 is 125000.
            v.cyVal.int64 = static_cast<int64_t>(Le64(p));
            v.vt = VT_CY;
            return v;
        }
        case MDB_FLOAT: {
            need(4);
            uint32_t bits = Le32(p);
            float value;
            // Copies the bit pattern; a cast would convert the integer's value instead.
            std::memcpy(&value, &bits, sizeof value);
            return Variant(value);
        }
        case MDB_DOUBLE:
        case MDB_DATETIME: {
            need(8);
            uint64_t bits = Le64(p);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            // A date is stored as a double of days since 30 December 1899, the same form VT_DATE
            // uses, so 1.5 is noon on 31 December 1899.
            return col.mdbType == MDB_DATETIME ? Variant::Date(value) : Variant(value);
        }
        case MDB_REPID: {
            need(16);
            char text[40];
            // The first three groups are little-endian numbers, the last eight bytes stand in
            // order: 78 56 34 12 prints as 12345678. The text has 38 characters and a terminator,
            // which fits the buffer.
            std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Le32(p),
                          Le16(p + 4), Le16(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
            return Variant(std::string_view(text));
        }
        case MDB_NUMERIC: {
            // A sign byte, then the 128-bit magnitude as four 32-bit words,
            // the most significant first, each stored least significant byte first.
            need(17);
            const uint32_t w0 = Le32(p + 1), w1 = Le32(p + 5), w2 = Le32(p + 9), w3 = Le32(p + 13);
            const uint8_t scale = col.info.numericScale;
            const bool negative = (p[0] & 0x80) != 0;
            // A DECIMAL holds 96 bits and a scale up to 28. Values beyond either limit become a
            // double, which keeps the size but not all the digits.
            if (w0 != 0 || scale > 28) {
                double value =
                    ((static_cast<double>(w0) * 4294967296.0 + w1) * 4294967296.0 + w2) * 4294967296.0 + w3;
                for (int i = 0; i < scale; ++i) value /= 10;
                return Variant(negative ? -value : value);
            }
            Variant v;
            v.decVal.wReserved = 0;
            // The digits stay an integer beside the scale: 12345 with scale 2 is 123.45.
            v.decVal.scale = scale;
            v.decVal.sign = negative ? DECIMAL_NEG : 0;
            v.decVal.Hi32 = w1;
            v.decVal.Lo64 = (static_cast<uint64_t>(w2) << 32) | w3;
            // In the automation VARIANT a DECIMAL overlays the type field with wReserved, so vt is
            // set after the decimal's members.
            v.vt = VT_DECIMAL;
            return v;
        }
        case MDB_TEXT:
            return Variant(std::string_view(Text(p, n)));
        case MDB_MEMO: {
            std::vector<uint8_t> bytes = LongValue(p, n);
            // Memo bytes are encoded like text columns, so they go through Text once collected. An
            // empty memo has size 0, which Text answers without touching the pointer.
            return Variant(std::string_view(Text(bytes.data(), bytes.size())));
        }
        case MDB_OLE: {
            std::vector<uint8_t> bytes = LongValue(p, n);
            return Variant::Bytes(bytes.data(), bytes.size());
        }
        default:
            // Binary columns come here too, along with types that have no case of their own: the
            // field's bytes are returned as stored in the row, without following long-value
            // pointers.
            return Variant::Bytes(p, n);
    }
}

}  // namespace vexo::ado

/*
 * Keeps registry-like keys and values in text files, parsed into a map on each call and dropped
 * afterwards. SettingsKey and SettingsStore pass lambdas to Read or Modify, which lock the hive,
 * check the folder and files and load the map; Modify also writes it back when the lambda reports
 * a change. Lookups use lower-case paths, while the spelling first used is kept for output.
 * Machine values go another way: their file is checked for root ownership and read without a lock.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/debug_sink.h"
#include "platform/file_trust.h"

namespace vexo {

namespace {

// Hive file format, one file per hive:
//   [SOFTWARE\VEXO\ZEM2]
//   "database"="/home/user/projects.db"
//   "language"=dword:00000001
// Strings escape \\ \" \n \r; key lines carry the path as written.

struct Key {
    std::string path;  // as first created
    std::vector<SettingValue> values;
};

using Hive_t = std::map<std::string, Key>;  // by lower-case path

// Folds only ASCII A to Z, whatever the locale, and never changes the length. ListSubkeys relies
// on that when it cuts the original path at an offset measured on the lower-case one.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Slashes become backslashes, and leading, doubled and trailing ones are dropped:
// "/SOFTWARE//VEXO/" becomes "SOFTWARE\VEXO". A path of separators alone becomes empty, which
// CreateKey and KeyExists refuse.
std::string NormalizeKeyPath(std::string_view p) {
    std::string r;
    for (char c : p) {
        if (c == '/') c = '\\';
        if (c == '\\' && (r.empty() || r.back() == '\\')) continue;
        r += c;
    }
    while (!r.empty() && r.back() == '\\') r.pop_back();
    return r;
}

std::string HiveFileName(Hive h) {
    return h == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Why a present settings folder is not used; "" when it may be.
std::string FolderProblem(const std::string& folder) {
    if (folder.empty()) return "there is no settings folder: no home folder is known";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    return UntrustedReason(st, folder, TrustedOwner::User);
}

// Reads a whole file from an open descriptor, closing it.
bool ReadAndClose(int fd, std::string* text) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // read() gives 0 at the end of the file and a negative value on failure. The descriptor is
        // closed either way, so callers must not close it again.
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        text->append(buffer, static_cast<size_t>(n));
    }
}

// Opens a file of the settings folder, never through a symbolic link; -1
// with *problem set when it is not the user's own or others can write it.
int OpenOwnFile(const std::string& path, int flags, std::string* problem) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // A missing file leaves *problem as it was, so a caller that passes an empty string can
        // tell "not there" from "refused".
        if (errno != ENOENT) *problem = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *problem = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *problem = path + " is not a file";
    } else {
        *problem = UntrustedReason(st, path, TrustedOwner::User);
    }
    if (problem->empty()) return fd;
    ::close(fd);
    return -1;
}

// Creates each level in turn: "/home/u/.config" tries "/home", "/home/u", then the whole path.
// EEXIST passes even when the name is not a folder; HiveLock checks the result with FolderProblem.
bool MakeFolders(const std::string& path) {
    std::string cur;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/') cur = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        cur += part;
        if (mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
        cur += '/';
    }
    return true;
}

// Line breaks must be escaped because Parse splits the text with getline before it looks at
// quotes; a raw one would cut the value in two.
std::string Escape(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '\\':
                r += "\\\\";
                break;
            case '"':
                r += "\\\"";
                break;
            case '\n':
                r += "\\n";
                break;
            case '\r':
                r += "\\r";
                break;
            default:
                r += c;
        }
    }
    return r;
}

// Reads a quoted string starting at s[i] == '"'; leaves i after the closing quote.
bool ReadQuoted(const std::string& s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c == '\\' && i < s.size()) {
            char e = s[i++];
            // Apart from n and r, an escaped character stands for itself, which covers both the
            // backslash and the quote: a\"b reads back as a"b.
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += c;
        }
    }
    return false;
}

// A line that does not parse is skipped rather than failing the file. Such lines and ';' comments
// are not kept in the map, so the next Store leaves them out.
Hive_t Parse(const std::string& text) {
    Hive_t hive;
    std::istringstream in(text);
    std::string line;
    // Pointers to map elements stay valid while other keys are inserted, so cur may be held across
    // lines. Values before the first key line are ignored.
    Key* cur = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[' && line.back() == ']') {
            std::string path = NormalizeKeyPath(line.substr(1, line.size() - 2));
            // A key line that repeats a path, in whatever case, continues the same key: the first
            // spelling stays and values are appended.
            Key& k = hive[Lower(path)];
            if (k.path.empty()) k.path = path;
            cur = &k;
            continue;
        }
        if (!cur || line[0] != '"') continue;
        size_t i = 0;
        SettingValue v;
        if (!ReadQuoted(line, i, v.name) || i >= line.size() || line[i] != '=') continue;
        ++i;
        if (line.compare(i, 6, "dword:") == 0) {
            v.type = SettingType::Dword;
            v.dword = static_cast<uint32_t>(std::strtoul(line.c_str() + i + 6, nullptr, 16));
        } else if (!ReadQuoted(line, i, v.text)) {
            continue;
        }
        cur->values.push_back(std::move(v));
    }
    return hive;
}

std::string Serialize(const Hive_t& hive) {
    std::string out;
    for (auto& [lower, k] : hive) {
        out += "[" + k.path + "]\n";
        for (auto& v : k.values) {
            out += "\"" + Escape(v.name) + "\"=";
            if (v.type == SettingType::Dword) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
                out += buf;
            } else {
                out += "\"" + Escape(v.text) + "\"";
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

// Holds the hive's lock file for the lifetime of the object.
class HiveLock {
public:
    // Locks a separate .lock file, not the hive file: Store replaces the hive file by rename, and
    // a lock on the old file would not hold off a process opening the new one. Waits until the
    // lock is granted; on failure ok() is false.
    HiveLock(Hive h, bool exclusive) {
        folder_ = SettingsFolder();
        // Folders are made first so that the check has something to look at. Readers come this way
        // too, so a first read also creates the folder and the lock file.
        if (folder_.empty() || !MakeFolders(folder_) || !FolderProblem(folder_).empty()) return;
        std::string problem;
        fd_ = OpenOwnFile(folder_ + "/" + HiveFileName(h) + ".lock", O_RDWR | O_CREAT, &problem);
        if (fd_ < 0) return;
        int rc;
        do {
            rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HiveLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    bool ok() const { return fd_ >= 0; }
    const std::string& folder() const { return folder_; }

private:
    int fd_ = -1;
    std::string folder_;
};

std::string HivePath(const std::string& folder, Hive h) { return folder + "/" + HiveFileName(h) + ".reg"; }

// False when the hive file is present but may not be read (see OpenOwnFile);
// a missing file is an empty hive.
bool Load(const std::string& folder, Hive h, Hive_t* hive) {
    hive->clear();
    std::string problem;
    const int fd = OpenOwnFile(HivePath(folder, h), O_RDONLY, &problem);
    if (fd < 0) return problem.empty();
    std::string text;
    if (!ReadAndClose(fd, &text)) return false;
    *hive = Parse(text);
    return true;
}

// Writes the full text to a temporary file beside the hive file, then renames it over the old one.
// A reader sees either the old or the new content, and a failure before the rename leaves the old
// file in place.
bool Store(const std::string& folder, Hive h, const Hive_t& hive) {
    const std::string path = HivePath(folder, h);
    // A fresh name of its own (O_EXCL): nothing planted there is followed.
    std::string tmp = path + ".tmp.XXXXXX";
    const std::string text = Serialize(hive);
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so that the final name does not point at content
    // still unwritten when the system stops.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Runs fn on the hive under the exclusive lock and stores it when fn returns true.
template <typename Fn>
bool Modify(Hive h, Fn fn) {
    // The lock spans load, change and store; otherwise two processes could load the same state and
    // the later store would lose the earlier change. fn must not call Read or Modify for the same
    // hive: each opens the lock file anew, flock treats that as another holder, and the call would
    // wait on itself forever.
    HiveLock lock(h, true);
    if (!lock.ok()) return false;
    Hive_t hive;
    if (!Load(lock.folder(), h, &hive) || !fn(hive)) return false;
    return Store(lock.folder(), h, hive);
}

// Runs fn under a shared lock, so readers do not hold each other up. When the lock or the load
// fails, fn sees an empty hive and the caller gets its "not found" result. fn must return copies,
// since the hive ends with this call.
template <typename Fn>
auto Read(Hive h, Fn fn) {
    HiveLock lock(h, false);
    Hive_t hive;
    if (!lock.ok() || !Load(lock.folder(), h, &hive)) hive.clear();
    return fn(hive);
}

// The pointer goes into k and holds only while that hive lives, so callers copy the value out.
// With duplicate names in the file, the first wins.
const SettingValue* FindValue(const Key& k, const std::string& name) {
    const std::string ln = Lower(name);
    for (auto& v : k.values)
        if (Lower(v.name) == ln) return &v;
    return nullptr;
}

// path must already be normalized, as path_ is. A match replaces the whole value, so its type and
// the spelling of its name may change while its place stays; a new name goes to the end.
bool SetValue(Hive h, const std::string& path, SettingValue nv) {
    return Modify(h, [&](Hive_t& hive) {
        auto it = hive.find(Lower(path));
        if (it == hive.end()) return false;  // key was deleted meanwhile
        for (auto& v : it->second.values)
            if (Lower(v.name) == Lower(nv.name)) {
                v = std::move(nv);
                return true;
            }
        it->second.values.push_back(std::move(nv));
        return true;
    });
}

std::mutex g_machineFileMutex;
std::string g_machineFile;  // "" = kMachineSettingsFile

}  // namespace

void OverrideMachineSettingsFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_machineFileMutex);
    g_machineFile = path;
}

std::optional<SettingValue> ReadMachineValue(const std::string& keyPath, const std::string& name) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_machineFileMutex);
        path = g_machineFile.empty() ? kMachineSettingsFile : g_machineFile;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives nothing and no debug line; the message below is for files
    // opened and then refused or unreadable.
    if (fd < 0) return std::nullopt;
    // Checked on the open file, so that what is read is what was checked.
    struct stat st {};
    std::string why = ::fstat(fd, &st) != 0  ? path + ": " + std::strerror(errno)
                      : !S_ISREG(st.st_mode) ? path + " is not a file"
                                             : UntrustedReason(st, path, TrustedOwner::Root);
    if (why.empty()) why = CheckTrustedFile(path, TrustedOwner::Root, true);
    std::string text;
    // ReadAndClose runs only when there is no objection, and it closes fd itself. The else branch
    // below therefore closes fd only for a file refused before reading.
    if (!why.empty() || !ReadAndClose(fd, &text)) {
        if (why.empty()) {
            why = path + " cannot be read";
        } else {
            ::close(fd);
        }
        DebugPrintf("machine settings not used: %s", why.c_str());
        return std::nullopt;
    }
    const Hive_t hive = Parse(text);
    auto it = hive.find(Lower(NormalizeKeyPath(keyPath)));
    if (it == hive.end()) return std::nullopt;
    if (const SettingValue* v = FindValue(it->second, name)) return *v;
    return std::nullopt;
}

std::string SettingsFolder() {
    if (const char* d = std::getenv("VEXO_REGISTRY_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/vexo-registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        // Without HOME the password database names the home folder; never a shared one.
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        // getpwuid_r returns 0 with found null when the user has no entry, so both are tested. The
        // strings of entry lie in buffer, so the folder is copied into home.
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && *found->pw_dir)
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.config/vexo-registry";
}

std::string SettingsFolderProblem() {
    const std::string folder = SettingsFolder();
    if (folder.empty()) return FolderProblem(folder);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 && errno == ENOENT) return {};  // made on the first write
    if (std::string why = FolderProblem(folder); !why.empty()) return why;
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine})
        for (const char* suffix : {".reg", ".lock"}) {
            std::string problem;
            // Opened without O_CREAT, so the check makes no files; a missing one leaves problem
            // empty and is passed over.
            const int fd = OpenOwnFile(folder + "/" + HiveFileName(h) + suffix, O_RDONLY, &problem);
            if (fd >= 0) ::close(fd);
            if (!problem.empty()) return problem;
        }
    return {};
}

std::string SettingsProblemMessage(const std::string& program) {
    const std::string problem = SettingsFolderProblem();
    if (problem.empty()) return {};
    return "The settings are not used: " + problem + ".\n" + program +
           " starts without them and keeps no settings.";
}

SettingsKey::SettingsKey(Hive hive, std::string path) : hive_(hive), path_(NormalizeKeyPath(path)) {}

std::optional<SettingValue> SettingsKey::GetValue(const std::string& name) const {
    return Read(hive_, [&](const Hive_t& hive) -> std::optional<SettingValue> {
        auto it = hive.find(Lower(path_));
        if (it == hive.end()) return std::nullopt;
        if (auto* v = FindValue(it->second, name)) return *v;
        return std::nullopt;
    });
}

std::optional<std::string> SettingsKey::GetString(const std::string& name) const {
    auto v = GetValue(name);
    if (!v || v->type != SettingType::String) return std::nullopt;
    return v->text;
}

std::optional<uint32_t> SettingsKey::GetDword(const std::string& name) const {
    auto v = GetValue(name);
    if (!v || v->type != SettingType::Dword) return std::nullopt;
    return v->dword;
}

bool SettingsKey::SetString(const std::string& name, const std::string& value) {
    SettingValue v;
    v.name = name;
    v.type = SettingType::String;
    v.text = value;
    return SetValue(hive_, path_, std::move(v));
}

bool SettingsKey::SetDword(const std::string& name, uint32_t value) {
    SettingValue v;
    v.name = name;
    v.type = SettingType::Dword;
    v.dword = value;
    return SetValue(hive_, path_, std::move(v));
}

bool SettingsKey::DeleteValue(const std::string& name) {
    bool found = false;
    bool ok = Modify(hive_, [&](Hive_t& hive) {
        auto it = hive.find(Lower(path_));
        if (it == hive.end()) return false;
        auto& vals = it->second.values;
        for (auto v = vals.begin(); v != vals.end(); ++v)
            if (Lower(v->name) == Lower(name)) {
                vals.erase(v);
                found = true;
                return true;
            }
        return false;
    });
    return ok && found;
}

std::vector<SettingValue> SettingsKey::ListValues() const {
    return Read(hive_, [&](const Hive_t& hive) {
        auto it = hive.find(Lower(path_));
        return it == hive.end() ? std::vector<SettingValue>{} : it->second.values;
    });
}

std::vector<std::string> SettingsKey::ListSubkeys() const {
    return Read(hive_, [&](const Hive_t& hive) {
        std::vector<std::string> names;
        const std::string prefix = Lower(path_) + "\\";
        std::set<std::string> seen;
        for (auto& [lower, k] : hive) {
            if (lower.compare(0, prefix.size(), prefix) != 0) continue;
            // The part up to the next backslash is the direct subkey: for SOFTWARE\VEXO\ZEM2\Ports
            // under SOFTWARE\VEXO, rest is ZEM2\Ports and then ZEM2. A subkey is listed even if
            // only keys below it have lines in the file, and seen keeps it from appearing twice.
            std::string rest = k.path.substr(prefix.size());
            rest = rest.substr(0, rest.find('\\'));
            if (seen.insert(Lower(rest)).second) names.push_back(rest);
        }
        return names;
    });
}

std::unique_ptr<SettingsKey> SettingsStore::CreateKey(Hive hive, const std::string& path, bool* created) {
    const std::string norm = NormalizeKeyPath(path);
    if (created) *created = false;
    if (norm.empty()) return nullptr;
    bool made = false;
    bool ok = Modify(hive, [&](Hive_t& h) {
        // Walks the path from the top: SOFTWARE\VEXO\ZEM2 enters SOFTWARE, then SOFTWARE\VEXO,
        // then the full path, where find gives npos and the loop ends. An empty k.path marks an
        // entry that operator[] has just made.
        size_t pos = 0;
        for (;;) {
            pos = norm.find('\\', pos);
            std::string part = norm.substr(0, pos);
            Key& k = h[Lower(part)];
            if (k.path.empty()) {
                k.path = part;
                if (pos == std::string::npos) made = true;
            }
            if (pos == std::string::npos) break;
            ++pos;
        }
        return made;  // rewrite only when something was added
    });
    if (made && !ok) return nullptr;
    // With made false, either the key was there already or the lock or load failed. KeyExists
    // tells them apart, as it finds nothing when the hive cannot be read.
    if (!made && !KeyExists(hive, norm)) return nullptr;
    if (created) *created = made;
    return std::make_unique<SettingsKey>(hive, norm);
}

std::unique_ptr<SettingsKey> SettingsStore::OpenKey(Hive hive, const std::string& path) {
    if (!KeyExists(hive, path)) return nullptr;
    return std::make_unique<SettingsKey>(hive, NormalizeKeyPath(path));
}

bool SettingsStore::KeyExists(Hive hive, const std::string& path) {
    const std::string lower = Lower(NormalizeKeyPath(path));
    if (lower.empty()) return false;
    return Read(hive, [&](const Hive_t& h) { return h.count(lower) != 0; });
}

bool SettingsStore::DeleteKeyTree(Hive hive, const std::string& path) {
    const std::string lower = Lower(NormalizeKeyPath(path));
    if (lower.empty()) return false;
    return Modify(hive, [&](Hive_t& h) {
        bool any = false;
        for (auto it = h.begin(); it != h.end();) {
            // Matches the key itself or anything below it. Comparing one character past the name,
            // with the backslash, spares siblings: deleting ZEM2 leaves ZEM20 alone.
            if (it->first == lower || it->first.compare(0, lower.size() + 1, lower + "\\") == 0) {
                it = h.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    });
}

}  // namespace vexo

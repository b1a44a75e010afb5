/*
 * Keeps a small text file next to the database, with one line for each session: its id, a space
 * and its saved count. SetDatabasePath comes first, as without a path Read yields nothing and
 * Write fails. The list in memory follows the file: Read refills it, and Write changes it only
 * after the disk operation has succeeded.
 */
#include "zem/app/unsaved_sessions_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "platform/debug_sink.h"
#include "platform/whole_file.h"

namespace zem {

namespace {

constexpr uint64_t kMaxBytes = 1 << 16;
constexpr const char* kSuffix = ".unsaved";

}  // namespace

void CUnsavedSessionsFile::SetDatabasePath(const std::string& databasePath) {
    path_ = databasePath.empty() ? std::string() : databasePath + kSuffix;
    current_.clear();
}

const std::vector<UnsavedSessionEntry>& CUnsavedSessionsFile::Read() {
    // The caller gets a reference to this member, so a later Read, Write or SetDatabasePath
    // changes what it sees.
    std::vector<UnsavedSessionEntry>& entries = current_;
    entries.clear();
    std::string text;
    if (path_.empty() || !vexo::ReadWholeFile(path_, text, kMaxBytes)) return entries;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        long long id = 0, saved = 0;
        char rest = 0;
        // The third field catches trailing text: "7 3" converts two values and is accepted, "7 3
        // x" converts three and is skipped. Trailing blanks do no harm.
        if (std::sscanf(line.c_str(), "%lld %lld %c", &id, &saved, &rest) != 2) continue;
        // Checked while still 64 bits wide, so the casts below cannot change a value.
        if (id < 1 || id > INT32_MAX || saved < 0 || saved > INT32_MAX) continue;
        entries.push_back({static_cast<int32_t>(id), static_cast<int32_t>(saved)});
    }
    return entries;
}

bool CUnsavedSessionsFile::Write(const std::vector<UnsavedSessionEntry>& entries) {
    if (path_.empty()) return false;
    if (entries.empty()) {
        // A file that is already absent counts as removed.
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            vexo::DebugOutput("unsaved sessions: the record cannot be removed\n");
            return false;
        }
        // The removal lasts only once the folder is on disk.
        const size_t slash = path_.rfind('/');
        // "/data/a.db.unsaved" gives "/data", a name without a slash the current folder, and a
        // file directly under the root "/".
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path_.substr(0, slash);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        current_.clear();
        return true;
    }
    std::string text;
    for (const UnsavedSessionEntry& e : entries)
        text += std::to_string(e.sessionId) + " " + std::to_string(e.savedCurves) + "\n";
    if (vexo::ReplaceFileContents(path_, [&](int fd) { return vexo::WriteAllBytes(fd, text); }) != 0) {
        vexo::DebugOutput("unsaved sessions: the record cannot be written\n");
        return false;
    }
    current_ = entries;
    return true;
}

}  // namespace zem

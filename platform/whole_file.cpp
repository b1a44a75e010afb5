/*
 * Reads and replaces whole files through raw POSIX descriptors. ReadWholeFile checks size and type
 * on the open descriptor before it reserves memory. ReplaceFileContents lets a callback fill a new
 * file beside the target and renames it over the target once the data is flushed and closed, so a
 * reader of the path never meets a half-written file. WriteAllBytes is the loop such a callback
 * can use.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/paths.h"

namespace vexo {

bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes, bool* missing) {
    if (missing) *missing = false;
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        return false;
    }
    struct stat st {};
    // Asking the descriptor rather than the path ties the check to the very file that is read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank during the read ends early at n == 0; the cut drops the unread zero
        // bytes.
        out.resize(got);
    }
    ::close(fd);
    return ok;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

int ReplaceFileContents(const std::string& path, const std::function<bool(int fd)>& write) {
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The process id separates processes and the atomic counter separates threads; a leftover
        // file of the same name only costs another attempt.
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    // Cleared so that a callback returning false without setting errno is reported as EIO and not
    // as 0.
    errno = 0;
    bool ok = write(fd) && ::fsync(fd) == 0;
    int err = ok ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return err;
    }
    // The new name itself reaches the disk with the folder.
    std::string folder = FolderOf(path);
    if (folder.empty()) folder = ".";
    if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

}  // namespace vexo

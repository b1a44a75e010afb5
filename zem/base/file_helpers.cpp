/*
 * Examines files through POSIX calls and stores pictures below the program folder.
 * StorePictureFile first makes sure the folder can be written to, then chooses the file name, and
 * finally deletes the target or has CopyOver replace it.
 */
#include "zem/base/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/program_folder.h"

namespace zem {

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Checked on the opened descriptor, so the answer belongs to the very file that was opened.
    const bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return regular;
}

int GetFileSizeKB(const std::string& path) {
    if (path.empty()) return 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    const long long kb = static_cast<long long>(st.st_size) / 1024;
    return kb > INT_MAX ? INT_MAX : static_cast<int>(kb);
}

namespace {

// Copies source onto target through a temporary file, so the target is either
// the old or the complete new file.
bool CopyOver(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return false;
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the target in a single step.
    const std::string temp = target + ".tmp";
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(temp, ignore);
        return false;
    }
    return true;
}

}  // namespace

bool StorePictureFile(const std::string& source, std::string* relativeName, bool printLogo) {
    const std::string folder = vexo::JoinPath(vexo::ProgramFolder(), kPictureFolder);
    const std::string probe = vexo::JoinPath(folder, "text.$$$");

    // Probe whether the folder can take files; create it when it cannot.
    if (FileExists(probe)) {
        ::unlink(probe.c_str());
    } else {
        // Creating a file tests the actual write permission. When that fails, mkdir covers a
        // missing folder; for a folder that exists but refuses files mkdir fails as well, and the
        // function gives up.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        } else if (::mkdir(folder.c_str(), 0755) != 0) {
            if (relativeName) relativeName->clear();
            return false;
        }
    }

    std::string fileName;
    if (printLogo) {
        fileName = kPrintLogoFile;
    } else {
        // Takes the lowest number whose name cannot be examined, so gaps are filled: with 1 and 3
        // present the result is 2.
        for (int k = 1; k < INT_MAX; ++k) {
            fileName = "CrossPicture_" + std::to_string(k) + ".ptm";
            struct stat st {};
            if (::stat(vexo::JoinPath(folder, fileName).c_str(), &st) != 0) break;
        }
    }
    // Set before the copy, so the name is filled in even when the copy then fails.
    if (relativeName) *relativeName = vexo::JoinPath(kPictureFolder, fileName);

    const std::string target = vexo::JoinPath(folder, fileName);
    if (source.empty()) return ::unlink(target.c_str()) == 0;
    return CopyOver(source, target);
}

}  // namespace zem

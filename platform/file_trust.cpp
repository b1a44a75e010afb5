/*
 * Checks who owns a file and who else can write to it, then does the same for the folders above
 * it. An empty string means that the checks passed; otherwise the first problem met comes back as
 * text. Links are resolved first, so the folders checked are those that really hold the file.
 */
#include "platform/file_trust.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexo {

namespace {

bool OwnerAllowed(uid_t uid, TrustedOwner owner) {
    switch (owner) {
        case TrustedOwner::Root:
            return uid == 0;
        case TrustedOwner::User:
            return uid == ::geteuid();
        case TrustedOwner::RootOrUser:
            return uid == 0 || uid == ::geteuid();
    }
    return false;
}

std::string FolderReason(const std::string& folder, TrustedOwner owner) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
    // Root is accepted for a folder even when the file itself must be the user's, since the upper
    // folders normally belong to root.
    if (!OwnerAllowed(st.st_uid, owner) && st.st_uid != 0) return folder + " belongs to another user";
    // Mode 1777 passes because of its sticky bit, while 0775 is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return folder + " can be written by other users";
    return {};
}

}  // namespace

std::string UntrustedReason(const struct stat& status, const std::string& path, TrustedOwner owner) {
    if (!OwnerAllowed(status.st_uid, owner)) return path + " belongs to another user";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + " can be written by other users";
    return {};
}

std::string CheckTrustedFile(const std::string& path, TrustedOwner owner, bool allFolders) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path + ": " + std::strerror(errno);
    // realpath allocated the buffer; copying it at once lets the later returns leave without
    // freeing it.
    const std::string real = resolved;
    std::free(resolved);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + " is not a file";
    if (std::string why = UntrustedReason(st, path, owner); !why.empty()) return why;
    // The folders decide who can put another file in its place.
    for (size_t slash = real.find_last_of('/'); slash != std::string::npos;
         slash = slash == 0 ? std::string::npos : real.find_last_of('/', slash - 1)) {
        // For /a/b/f the folders are /a/b, /a and /. At slash 0 the substring would be empty, so
        // the root is named outright.
        if (std::string why = FolderReason(slash == 0 ? "/" : real.substr(0, slash), owner); !why.empty())
            return why;
        if (!allFolders) break;
    }
    return {};
}

}  // namespace vexo

// Whether a file may be trusted with code or guarded values: who owns it and
// who else can change it. A file counts as changeable by others when it or
// the folder holding it is writable by its group or by everyone (a folder
// with the sticky bit excepted: there only a file's owner renames it).
#pragma once

#include <sys/stat.h>

#include <string>

namespace vexo {

enum class TrustedOwner {
    Root,        // root only: machine-wide values an administrator sets
    User,        // the user the program runs as
    RootOrUser,  // modules: installed by root or built by the user
};

// "" when the status belongs to an allowed owner and carries no group or
// other write bit; otherwise why not, naming the path ("... belongs to
// another user", "... can be written by other users").
std::string UntrustedReason(const struct stat& status, const std::string& path, TrustedOwner owner);

// "" when the path (symbolic links followed) names a regular file that
// passes UntrustedReason, and the folder holding it does too (with
// allFolders, every folder up to the root, each owned by root or the
// allowed owner); otherwise why not, also when it cannot be found.
std::string CheckTrustedFile(const std::string& path, TrustedOwner owner, bool allFolders = false);

}  // namespace vexo

/*
 * Splits and joins paths purely as text, without asking the file system, so "..", "." and links
 * stay as they are. A split is made at the last separator of either kind, and the folder and
 * extension lookups reuse it.
 */
#include "platform/paths.h"

namespace vexo {

namespace {
bool IsSep(char c) { return c == '/' || c == '\\'; }

size_t LastSep(std::string_view p) {
    // Testing before the decrement lets the unsigned index reach 0 without wrapping.
    for (size_t i = p.size(); i-- > 0;)
        if (IsSep(p[i])) return i;
    return std::string_view::npos;
}
}  // namespace

std::string ToSlashes(std::string_view path) {
    std::string r(path);
    for (auto& c : r)
        if (c == '\\') c = '/';
    return r;
}

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    size_t sep = LastSep(path);
    std::string_view file = path;
    if (sep != std::string_view::npos) {
        std::string_view folder = path.substr(0, sep);
        parts.folder = ToSlashes(folder.empty() ? path.substr(0, 1) : folder);  // "/x" -> "/"
        file = path.substr(sep + 1);
    }
    size_t dot = file.rfind('.');
    // A leading dot starts no extension: ".profile" is all name, while "a.tar.gz" splits into
    // "a.tar" and ".gz".
    if (dot == std::string_view::npos || dot == 0) {
        parts.name = std::string(file);
    } else {
        parts.name = std::string(file.substr(0, dot));
        parts.extension = std::string(file.substr(dot));
    }
    return parts;
}

std::string FileNameOf(std::string_view path) {
    size_t sep = LastSep(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string FolderOf(std::string_view path) { return SplitPath(path).folder; }

std::string ExtensionOf(std::string_view path) { return SplitPath(path).extension; }

std::string JoinPath(std::string_view folder, std::string_view name) {
    // Leaves a leading separator of the name in place, and keeps r.back() below from meeting an
    // empty string.
    if (folder.empty()) return ToSlashes(name);
    std::string r = ToSlashes(folder);
    if (r.back() != '/') r += '/';
    std::string_view n = name;
    while (!n.empty() && IsSep(n.front())) n.remove_prefix(1);
    // The name always lands under the folder, even when it looks absolute: "/x" and "/y" give
    // "/x/y".
    return r + ToSlashes(n);
}

bool IsAbsolutePath(std::string_view path) {
    if (!path.empty() && IsSep(path[0])) return true;
    return path.size() >= 3 && path[1] == ':' && IsSep(path[2]);  // "C:\..."
}

}  // namespace vexo

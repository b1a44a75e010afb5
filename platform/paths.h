// Path helpers: "\" and "/" both separate when a path is split; "/" is written.
#pragma once

#include <string>
#include <string_view>

namespace vexo {

struct PathParts {
    std::string folder;     // without trailing separator; "" when none
    std::string name;       // file name without extension
    std::string extension;  // with the dot, "" when none
};

PathParts SplitPath(std::string_view path);
std::string FileNameOf(std::string_view path);  // name + extension
std::string FolderOf(std::string_view path);
std::string ExtensionOf(std::string_view path);  // with the dot
std::string ToSlashes(std::string_view path);    // "\" -> "/"
std::string JoinPath(std::string_view folder, std::string_view name);
bool IsAbsolutePath(std::string_view path);

}  // namespace vexo

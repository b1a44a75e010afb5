#pragma once

#include <string>

namespace vexo {

// Folder of the running executable (from /proc/self/exe), without trailing "/".
std::string ProgramFolder();
// Full path of the running executable.
std::string ProgramPath();
// Test hook: pretend the program lives in `folder` (empty restores).
void OverrideProgramFolder(const std::string& folder);

}  // namespace vexo

// Whether a database path names a file that can be read.
#pragma once

#include <string>

namespace zem {

// A regular file (not a folder) that can be opened for reading.
bool CanReadFile(const std::string& path);

}  // namespace zem

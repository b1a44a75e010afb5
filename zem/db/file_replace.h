// Replacing a database file by a rebuilt copy of it.
#pragma once

#include <string>

namespace zem {

// Moves `copy` over `path` in one step (rename): the old file stays in place
// until the copy has taken its name, and stays unchanged when the move fails.
bool ReplaceFileWithCopy(const std::string& path, const std::string& copy, std::string* errorText);

}  // namespace zem

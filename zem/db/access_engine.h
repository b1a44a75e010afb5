// Seam of the Access engine (engine 1, reached through ADO). This build has
// no ADO provider: the engine reports itself unavailable and every Access
// branch of the database layer fails cleanly through these entry points.
#pragma once

#include <string>

namespace zem::access {

inline constexpr const char* kUnavailable = "Microsoft Access databases cannot be opened by this program";

// True when Access connections can be made (the ADO connection object can be created).
bool IsAvailable();
// Compacts the Access file `source` into the new file `target`.
bool CompactFile(const std::string& source, const std::string& target, std::string* errorText);
// Creates an empty Access file.
bool CreateFile(const std::string& path, std::string* errorText);

}  // namespace zem::access

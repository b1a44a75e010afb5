// Whole-file reads, and whole-file writes that leave either the old or the
// complete new file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vexo {

// Reads the regular file at path into out. False when it cannot be opened or
// read, is not a regular file or is larger than maxBytes; missing (when given)
// tells a file that does not exist.
bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes, bool* missing = nullptr);

// Writes every byte to fd, resuming after short writes and EINTR. False with
// errno set on failure.
bool WriteAllBytes(int fd, std::string_view bytes);

// Writes `path` through a temporary file beside it: created exclusively, given
// the mode of the file it replaces, filled by `write(fd)` (false with errno set
// on failure), flushed to disk and renamed over the target; the folder is
// flushed after. On failure the temporary file is removed and the target stays
// as it was. Returns 0, or the errno of the failing step.
int ReplaceFileContents(const std::string& path, const std::function<bool(int fd)>& write);

}  // namespace vexo

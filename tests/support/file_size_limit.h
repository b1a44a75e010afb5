// Writes that fail half-way, for tests that run as root (a read-only folder
// does not stop root): a child process with a lowered file-size limit.
#pragma once

#include <cstdint>
#include <functional>

namespace vexo::test {

// Runs body in a forked child whose file-size limit is `bytes`, with SIGXFSZ
// ignored, so a write past the limit fails with EFBIG. True when the child
// ended normally and body returned true.
bool RunWithFileSizeLimit(uint64_t bytes, const std::function<bool()>& body);

}  // namespace vexo::test

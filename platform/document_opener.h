// Opening a written file with the desktop's handler for its kind: xdg-open
// started with an argument vector, never through a shell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vexo {

class IDocumentOpener {
public:
    virtual ~IDocumentOpener() = default;
    // Asks the desktop to open the file; false when no handler could be
    // started. `failed`, when given, runs later on a thread of the opener's
    // when the handler ends without having opened the file (no program for
    // the file's kind, say).
    virtual bool Open(const std::string& path, std::function<void()> failed) = 0;
    bool Open(const std::string& path) { return Open(path, {}); }
};

// Starts `program path` (looked up in PATH) and returns its process id, -1
// when it could not be started. The caller reaps it.
pid_t StartOpener(const std::string& program, const std::string& path);

// The desktop opener: xdg-open, reaped in the background; its exit status
// other than 0 is the failure.
class XdgDocumentOpener final : public IDocumentOpener {
public:
    using IDocumentOpener::Open;
    bool Open(const std::string& path, std::function<void()> failed) override;
};

// The program-wide opener (the desktop opener unless replaced; tests set a
// recording one). Null restores the default.
IDocumentOpener& DocumentOpener();
void SetDocumentOpener(IDocumentOpener* opener);

}  // namespace vexo

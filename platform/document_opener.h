// Opening a written file with the desktop's handler for its kind: xdg-open
// started with an argument vector, never through a shell.
#pragma once

#include <string>
#include <sys/types.h>

namespace vexo {

class IDocumentOpener {
public:
    virtual ~IDocumentOpener() = default;
    // Asks the desktop to open the file; false when the handler could not be started.
    virtual bool Open(const std::string& path) = 0;
};

// Starts `program path` (looked up in PATH) and returns its process id, -1
// when it could not be started. The caller reaps it.
pid_t StartOpener(const std::string& program, const std::string& path);

// The desktop opener: xdg-open, reaped in the background.
class XdgDocumentOpener final : public IDocumentOpener {
public:
    bool Open(const std::string& path) override;
};

// The program-wide opener (the desktop opener unless replaced; tests set a
// recording one). Null restores the default.
IDocumentOpener& DocumentOpener();
void SetDocumentOpener(IDocumentOpener* opener);

}  // namespace vexo

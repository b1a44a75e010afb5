// A document opener that records the files it is asked to open; it can
// refuse to start (result false) or keep the failure calls to play them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/document_opener.h"

namespace vexo::test {

class RecordingDocumentOpener final : public IDocumentOpener {
public:
    using IDocumentOpener::Open;
    bool Open(const std::string& path, std::function<void()> failed) override {
        opened.push_back(path);
        if (result) failures.push_back(std::move(failed));
        return result;
    }
    // The handler of every started open ends without opening its file.
    void FailAll() {
        for (auto& failed : failures)
            if (failed) failed();
        failures.clear();
    }
    std::vector<std::string> opened;
    std::vector<std::function<void()>> failures;
    bool result = true;
};

}  // namespace vexo::test

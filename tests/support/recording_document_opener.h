// A document opener that records the files it is asked to open.
#pragma once

#include <string>
#include <vector>

#include "platform/document_opener.h"

namespace vexo::test {

class RecordingDocumentOpener final : public IDocumentOpener {
public:
    bool Open(const std::string& path) override {
        opened.push_back(path);
        return result;
    }
    std::vector<std::string> opened;
    bool result = true;
};

}  // namespace vexo::test

#include "zem/db/access_engine.h"

namespace zem::access {

bool IsAvailable() { return false; }

bool CompactFile(const std::string&, const std::string&, std::string* errorText) {
    if (errorText) *errorText += kUnavailable;
    return false;
}

bool CreateFile(const std::string&, std::string* errorText) {
    if (errorText) *errorText += kUnavailable;
    return false;
}

}  // namespace zem::access

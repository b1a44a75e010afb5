/*
 * Keeps a process-wide table of embedded data, keyed by upper-cased type and id and guarded by one
 * mutex. Registration stores only a view of the bytes, so they must outlive every lookup.
 */
#include "platform/resources.h"

#include <map>
#include <mutex>
#include <utility>

namespace vexo {

namespace {

// Folds ASCII letters only, independent of the locale.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

struct Table {
    std::mutex mutex;
    std::map<std::pair<std::string, int>, std::span<const uint8_t>> items;
};

// Built on first use, so static initializers elsewhere can register in any order.
Table& Resources() {
    static Table t;
    return t;
}

}  // namespace

void RegisterResource(std::string_view type, int id, const uint8_t* data, size_t size) {
    auto& t = Resources();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A second registration of the same key replaces the first.
    t.items[{Upper(type), id}] = std::span<const uint8_t>(data, size);
}

std::span<const uint8_t> FindResource(std::string_view type, int id) {
    auto& t = Resources();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.items.find({Upper(type), id});
    if (it == t.items.end()) return {};
    return it->second;
}

// Tells a registered resource of size zero from a missing one, which FindResource cannot.
bool HasResource(std::string_view type, int id) {
    auto& t = Resources();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.items.count({Upper(type), id}) != 0;
}

}  // namespace vexo

/*
 * Maps names to message numbers: a table name gets 0xC000 plus its position, and other names are
 * numbered after the table in order of first request, in a map guarded by a mutex.
 */
#include "platform/window_messages.h"

#include <map>
#include <mutex>
#include <string>

namespace vexo {

namespace {

// Names the programs register; their ids never change.
const char* const kKnown[] = {
    "CSerialWnd_DefaultComMsg",
    "CSerialWnd_DefaultComMsg2",
    "vekStationMessages",
};

}  // namespace

uint32_t RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    static std::mutex mutex;
    static std::map<std::string, uint32_t, std::less<>> extra;
    constexpr uint32_t kBase = 0xC000;
    constexpr uint32_t kCount = sizeof kKnown / sizeof kKnown[0];
    for (uint32_t i = 0; i < kCount; ++i)
        if (name == kKnown[i]) return kBase + i;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = extra.find(name);
    if (it != extra.end()) return it->second;
    // Entries are never removed, so the map size gives the next offset: 0xC003, then 0xC004.
    uint32_t id = kBase + kCount + static_cast<uint32_t>(extra.size());
    extra.emplace(std::string(name), id);
    return id;
}

}  // namespace vexo

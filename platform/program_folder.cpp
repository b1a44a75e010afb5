/*
 * Finds the running program's folder through the /proc/self/exe link, unless a folder set earlier,
 * guarded by the mutex, takes its place.
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <climits>
#include <mutex>

#include "platform/paths.h"

namespace vexo {

namespace {
std::mutex g_mutex;
std::string g_override;
}  // namespace

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so the length must come from its result.
    return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_override.empty()) return g_override;
    }
    return FolderOf(ProgramPath());
}

void OverrideProgramFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An empty folder ends the override. "/opt/x//" is stored as "/opt/x", while "/" stays whole.
    g_override = folder;
    while (g_override.size() > 1 && g_override.back() == '/') g_override.pop_back();
}

}  // namespace vexo

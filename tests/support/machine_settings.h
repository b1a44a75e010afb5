// The machine-wide settings file in a temp folder for the scope: the reading
// points at it (missing until written), and the file is written as an
// administrator leaves it, root's own with mode 0644 when the tests run as root.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/settings.h"
#include "tests/support/temp_dir.h"

namespace vexo::test {

class ScopedMachineSettings {
public:
    ScopedMachineSettings() : path_(dir_.File("HKEY_LOCAL_MACHINE.reg")) {
        OverrideMachineSettingsFile(path_);
    }
    ~ScopedMachineSettings() { OverrideMachineSettingsFile(""); }
    ScopedMachineSettings(const ScopedMachineSettings&) = delete;
    ScopedMachineSettings& operator=(const ScopedMachineSettings&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return dir_.path(); }
    // Only root can make a file that the reading accepts.
    static bool CanBeTrusted() { return ::geteuid() == 0; }

    // Writes the key "SOFTWARE\VEXO\ZEM2" with the value lines given
    // ("\"name\"=\"text\"" or "\"name\"=dword:0000abcd").
    void Write(const std::string& valueLines, mode_t mode = 0644) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << "[SOFTWARE\\VEXO\\ZEM2]\n"
                                                                 << valueLines << "\n";
        ::chmod(path_.c_str(), mode);
    }
    static std::string String(const std::string& name, const std::string& text) {
        return "\"" + name + "\"=\"" + text + "\"\n";
    }
    static std::string Dword(const std::string& name, uint32_t value) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", value);
        return "\"" + name + "\"=dword:" + hex + "\n";
    }

private:
    TempDir dir_;
    std::string path_;
};

}  // namespace vexo::test

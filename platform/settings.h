// Settings store standing in for the registry: one text file per hive in the
// settings folder, keys as registry paths ("SOFTWARE\\VEXO\\ZEM2"), typed
// values (string, dword). Every change rereads the file and rewrites it
// atomically under an exclusive file lock, so several processes can share it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

enum class Hive { CurrentUser, LocalMachine };

enum class SettingType { String = 1, Dword = 4 };  // REG_SZ, REG_DWORD

struct SettingValue {
    std::string name;
    SettingType type = SettingType::String;
    std::string text;    // String values
    uint32_t dword = 0;  // Dword values
};

// Folder of the hive files: $VEXO_REGISTRY_DIR, else $XDG_CONFIG_HOME/vexo-registry,
// else $HOME/.config/vexo-registry, the home folder taken from the password
// database when HOME is not set; "" when no home folder is known.
std::string SettingsFolder();

// Why the settings folder is not used, "" when it is: it (or a hive or lock
// file in it) belongs to another user or can be written by others, is not a
// folder, or there is none. Nothing is read from such a folder and nothing
// written to it: reads find nothing and writes fail.
std::string SettingsFolderProblem();

// What a program tells its user at start when SettingsFolderProblem() has a
// reason; "" when the folder is used.
std::string SettingsProblemMessage(const std::string& program);

// The machine-wide file of guarded values (the service code record, the
// device guard numbers), in the hive file format. It is read only when root
// owns it and every folder above it, and nobody else can write them; the
// programs never write it. The user's own HKEY_LOCAL_MACHINE hive does not
// stand in for it.
inline constexpr char kMachineSettingsFile[] = "/etc/vexo-registry/HKEY_LOCAL_MACHINE.reg";

// The value from the machine-wide file; nothing when the file is missing, is
// refused (the reason goes to the debug sink) or lacks the value.
std::optional<SettingValue> ReadMachineValue(const std::string& keyPath, const std::string& name);

// Points the machine-wide reading at another file (tests); "" restores kMachineSettingsFile.
void OverrideMachineSettingsFile(const std::string& path);

// An open key. Reads and writes go to the file each time; a key object holds
// no cached state beyond its path, so it is cheap and always current.
class SettingsKey {
public:
    SettingsKey(Hive hive, std::string path);

    Hive hive() const { return hive_; }
    const std::string& path() const { return path_; }

    std::optional<std::string> GetString(const std::string& name) const;
    std::optional<uint32_t> GetDword(const std::string& name) const;
    std::optional<SettingValue> GetValue(const std::string& name) const;
    bool SetString(const std::string& name, const std::string& value);
    bool SetDword(const std::string& name, uint32_t value);
    bool DeleteValue(const std::string& name);
    std::vector<SettingValue> ListValues() const;
    std::vector<std::string> ListSubkeys() const;

private:
    Hive hive_;
    std::string path_;
};

class SettingsStore {
public:
    // Opens a key, creating it (and its parents) when missing; *created tells
    // whether it was created by this call. Null when the file cannot be written.
    static std::unique_ptr<SettingsKey> CreateKey(Hive hive, const std::string& path,
                                                  bool* created = nullptr);
    // Opens an existing key; null when it does not exist.
    static std::unique_ptr<SettingsKey> OpenKey(Hive hive, const std::string& path);
    static bool KeyExists(Hive hive, const std::string& path);
    // Deletes a key with its values and subkeys. True when it existed and was removed.
    static bool DeleteKeyTree(Hive hive, const std::string& path);
};

}  // namespace vexo

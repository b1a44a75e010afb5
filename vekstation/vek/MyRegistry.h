// vekStation's settings: HKEY_LOCAL_MACHINE "SOFTWARE\Varix\vekStation", a
// key it shares with ZEM (which writes "ComPort" before it starts vekStation).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexo {
class IUserPrompt;
class SettingsKey;
}  // namespace vexo

namespace vek {

class TMyRegistry {
public:
    static constexpr char kKeyPath[] = "SOFTWARE\\Varix\\vekStation";

    // Makes the key; when that fails the prompt (the program-wide one when
    // null) shows "Error: Registry Create failed" and the object stays
    // usable (reads keep their defaults, writes store nothing).
    explicit TMyRegistry(vexo::IUserPrompt* prompt = nullptr);

    // The key for reading (nothing created; null when missing) and for
    // writing (created when missing; null when that fails).
    std::unique_ptr<vexo::SettingsKey> OpenForReading() const;
    std::unique_ptr<vexo::SettingsKey> OpenForWriting() const;

    // A 32-bit integer value; nothing when the key or the value is missing.
    std::optional<int32_t> ReadInteger(const std::string& name) const;
    // False when nothing was stored.
    bool WriteInteger(const std::string& name, int32_t value) const;
};

}  // namespace vek

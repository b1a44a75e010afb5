/*
 * Keeps the program's settings under one registry key, which is opened afresh for each read or
 * write, so no handle is held between calls.
 */
#include "vekstation/vek/MyRegistry.h"

#include "platform/settings.h"
#include "platform/user_prompt.h"

namespace vek {

TMyRegistry::TMyRegistry(vexo::IUserPrompt* prompt) {
    if (!vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, kKeyPath)) {
        vexo::IUserPrompt& p = prompt ? *prompt : vexo::UserPrompt();
        p.MessageBox("Error: Registry Create failed", "vekStation", vexo::MB_OK | vexo::MB_ICONERROR);
    }
}

std::unique_ptr<vexo::SettingsKey> TMyRegistry::OpenForReading() const {
    return vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, kKeyPath);
}

std::unique_ptr<vexo::SettingsKey> TMyRegistry::OpenForWriting() const {
    return vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, kKeyPath);
}

std::optional<int32_t> TMyRegistry::ReadInteger(const std::string& name) const {
    auto key = OpenForReading();
    if (!key) return std::nullopt;
    const auto v = key->GetDword(name);
    if (!v) return std::nullopt;
    // The registry holds unsigned 32-bit values, and this cast undoes the one in WriteInteger: -1
    // is stored as 0xFFFFFFFF and reads back as -1.
    return static_cast<int32_t>(*v);
}

bool TMyRegistry::WriteInteger(const std::string& name, int32_t value) const {
    auto key = OpenForWriting();
    // A null key ends the test before SetDword is reached.
    return key && key->SetDword(name, static_cast<uint32_t>(value));
}

}  // namespace vek

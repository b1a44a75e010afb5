// Registration of the program folder's libnexolink.so in a temp settings folder, as
// zem and vekstation run it at their start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "nexolink/create_control.h"
#include "nexolink/host/module_registration.h"
#include "platform/settings.h"
#include "tests/support/temp_dir.h"

namespace nexolink {
namespace {

// Runs RegisterModuleOfFolder on a copy of the built library in a temporary folder and judges it
// by its result code, the server paths read back and the settings file on disk. Each test opens
// its ScopedRegistry first, so that whatever SetEntry and the registration write lands in that
// registry's folder. The tests cover a rewrite followed by a repeat, a folder open to everyone,
// and a folder without the library.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void SetEntry(const char* classId, const std::string& library) {
    vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine,
                                   nexolink::ClassKeyPath(classId) + "\\InprocServer32")
        ->SetString("", library);
}

TEST(ModuleRegistration, EntriesNamingAnotherFileAreRewrittenAndOwnEntriesLeftAlone) {
    vexo::test::ScopedRegistry registry;
    vexo::test::TempDir folder;
    const std::string library = folder.File("libnexolink.so");
    std::filesystem::copy_file(NEXOLINK_LIBRARY, library);
    // One class names a foreign file and the other already names this copy, so a single wrong
    // entry is enough for the result Registered.
    SetEntry(nexolink::kReceiverClassId, "/elsewhere/libnexolink.so");
    SetEntry(nexolink::kSenderClassId, library);

    EXPECT_EQ(RegisterModuleOfFolder(folder.path()), ModuleRegistration::Registered);
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kReceiverClassId), library);
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kSenderClassId), library);

    const std::string hive = registry.path() + "/HKEY_LOCAL_MACHINE.reg";
    const std::string before = ReadBytes(hive);
    // The trailing slash must lead to the same library path as before, otherwise the entries would
    // count as foreign and be written again.
    EXPECT_EQ(RegisterModuleOfFolder(folder.path() + "/"), ModuleRegistration::AlreadyRegistered);
    EXPECT_EQ(ReadBytes(hive), before);
}

TEST(ModuleRegistration, ALibraryOthersCanChangeIsNotLoaded) {
    vexo::test::ScopedRegistry registry;
    vexo::test::TempDir folder;
    const std::string library = folder.File("libnexolink.so");
    std::filesystem::copy_file(NEXOLINK_LIBRARY, library);
    // The folder is opened, not the file: whoever may write to a folder can replace the library in
    // it.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    EXPECT_EQ(RegisterModuleOfFolder(folder.path()), ModuleRegistration::Failed);
    EXPECT_FALSE(std::filesystem::exists(registry.path() + "/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kReceiverClassId), "");
}

TEST(ModuleRegistration, WithoutTheLibraryNothingIsWritten) {
    vexo::test::ScopedRegistry registry;
    vexo::test::TempDir folder;
    EXPECT_EQ(RegisterModuleOfFolder(folder.path()), ModuleRegistration::LibraryMissing);
    EXPECT_FALSE(std::filesystem::exists(registry.path() + "/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(nexolink::RegisteredServerPath(nexolink::kReceiverClassId), "");
}

}  // namespace
}  // namespace nexolink

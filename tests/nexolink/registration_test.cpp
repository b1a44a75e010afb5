/*
 * Checks that registration writes the control classes, their property pages, the type library and
 * the interfaces into the settings store, and that creating a control goes by those entries.
 * CreateControl looks up the InprocServer32 path of a class, judges the file, loads it and asks it
 * for the class, and the tests expect a different error code depending on where this stops.
 * ClassValue reads entries back, while the failure tests overwrite the path through a small lambda
 * and try again. Creation depends on what the store holds at that moment, so the order of
 * register, overwrite and create matters within each test.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "nexolink/create_control.h"
#include "nexolink/module.h"
#include "nexolink_test_util.h"
#include "platform/settings.h"

namespace nexolink::test {
namespace {

using vexo::Hive;
using vexo::SettingsStore;

// Reads one value below the classes root, with an empty name for the key's default value. A
// missing key and a missing value give different texts, so a failed comparison tells which of them
// it was.
std::string ClassValue(const std::string& sub, const std::string& name = "") {
    auto key = SettingsStore::OpenKey(Hive::LocalMachine, std::string(kClassesRoot) + "\\" + sub);
    return key ? key->GetString(name).value_or("<none>") : "<no key>";
}

class Registration : public BusFixture {};

TEST_F(Registration, CreateFailsUntilRegisteredAndAgainAfterUnregister) {
    for (const char* id : {kReceiverClassId, kSenderClassId}) {
        // The result starts as success, so a CreateControl that failed without setting it would be
        // noticed. The later calls that should succeed start from -1 for the same reason.
        HResult hr = kS_OK;
        EXPECT_EQ(CreateControl(id, &hr), nullptr);
        EXPECT_EQ(hr, kREGDB_E_CLASSNOTREG);
    }
    ASSERT_EQ(DllRegisterServer(), kS_OK);

    HResult hr = -1;
    auto receiver = CreateControl(kReceiverClassId, &hr);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(hr, kS_OK);
    // A control answers only to its own role: the receiver class gives a receiver interface and
    // null for the sender one.
    ASSERT_NE(receiver->AsReceiver(), nullptr);
    EXPECT_EQ(receiver->AsSender(), nullptr);
    EXPECT_STREQ(receiver->ClassId(), kReceiverClassId);
    // Class ids are matched without regard to case, as GUID strings are.
    std::string lower = kSenderClassId;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    IClassFactory* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(lower.c_str(), &factory), kS_OK);
    auto sender = CreateControl(kSenderClassId, &hr);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(sender->AsSender(), nullptr);
    EXPECT_EQ(DllCanUnloadNow(), kS_FALSE);  // controls alive
    receiver.reset();
    sender.reset();
    // The module may be unloaded only after both controls are gone, so both are released before
    // asking.
    EXPECT_EQ(DllCanUnloadNow(), kS_OK);

    // Property pages are registered by name but cannot be created here.
    EXPECT_EQ(ClassValue(std::string("CLSID\\") + kReceiverPageClassId), "IPCReceiver Property Page");
    EXPECT_EQ(CreateControl(kReceiverPageClassId, &hr), nullptr);
    EXPECT_EQ(hr, kREGDB_E_CLASSNOTREG);

    ASSERT_EQ(DllUnregisterServer(), kS_OK);
    EXPECT_EQ(CreateControl(kReceiverClassId, &hr), nullptr);
    EXPECT_EQ(hr, kREGDB_E_CLASSNOTREG);
    // One key of each kind is checked: control class, program id, property page, type library and
    // interface.
    for (const char* key :
         {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}", "NEXOLINK.IPCSenderCtrl.1",
          "CLSID\\{9494FA6E-75CC-45F4-8275-1D89A802C411}", "TypeLib\\{FAF603B3-092E-491A-BD10-62F97528718F}",
          "Interface\\{DD786B6F-969C-479E-9F31-501FE78D6D3B}"})
        EXPECT_FALSE(SettingsStore::KeyExists(Hive::LocalMachine, std::string(kClassesRoot) + "\\" + key))
            << key;
    // Unregistering what is not registered succeeds.
    EXPECT_EQ(DllUnregisterServer(), kS_OK);
}

TEST_F(Registration, EntriesNameTheModuleAndTheControlAttributes) {
    ASSERT_EQ(DllRegisterServer(), kS_OK);
    const std::string module = ModulePath();
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(module[0], '/');
    struct stat st;
    // The registered path must name a file that exists, since creation loads the module from it.
    EXPECT_EQ(::stat(module.c_str(), &st), 0) << module;

    // Each row is a key below the classes root, a value name and the expected text. The two
    // controls share the module path and differ in the number after the comma of their
    // ToolboxBitmap32 entries.
    struct Case {
        std::string key, name, value;
    } cases[] = {
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}", "", "IPCReceiver Control"},
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}\\InprocServer32", "", module},
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}\\InprocServer32", "ThreadingModel", "Apartment"},
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}\\ProgID", "", "NEXOLINK.IPCReceiverCtrl.1"},
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}\\MiscStatus\\1", "", "132497"},
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}\\ToolboxBitmap32", "", module + ", 1"},
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}\\TypeLib", "", kLibraryId},
        {"CLSID\\{7648BFCA-D346-4FAA-A9F9-4BB251630488}\\Version", "", "1.0"},
        {"CLSID\\{4FDA0D3C-427C-44E5-AFF4-D2C577165AE8}", "", "IPCSender Control"},
        {"CLSID\\{4FDA0D3C-427C-44E5-AFF4-D2C577165AE8}\\InprocServer32", "", module},
        {"CLSID\\{4FDA0D3C-427C-44E5-AFF4-D2C577165AE8}\\ToolboxBitmap32", "", module + ", 2"},
        {"CLSID\\{9494FA6E-75CC-45F4-8275-1D89A802C411}", "", "IPCSender Property Page"},
        {"NEXOLINK.IPCSenderCtrl.1\\CLSID", "", kSenderClassId},
        {"NEXOLINK.IPCReceiverCtrl.1", "", "IPCReceiver Control"},
        {"TypeLib\\{FAF603B3-092E-491A-BD10-62F97528718F}\\1.0", "", "Nexolink ActiveX Control module"},
        {"TypeLib\\{FAF603B3-092E-491A-BD10-62F97528718F}\\1.0\\FLAGS", "", "2"},
        {"Interface\\{6AECEC14-B477-4BFB-91F5-77504BF6E4AF}", "", "_DIPCReceiver"},
        {"Interface\\{B459509A-2878-4AC8-981D-CA121E8F9074}\\TypeLib", "Version", "1.0"},
    };
    for (auto& c : cases) EXPECT_EQ(ClassValue(c.key, c.name), c.value) << c.key << " " << c.name;
    // Only the presence of this key is checked, so no value is read from it.
    EXPECT_TRUE(SettingsStore::KeyExists(
        Hive::LocalMachine, std::string(kClassesRoot) + "\\CLSID\\" + kSenderClassId + "\\Control"));
    // The lookup by class id must give the same path as the InprocServer32 entry in the table.
    EXPECT_EQ(RegisteredServerPath(kSenderClassId), module);
}

TEST_F(Registration, BrokenEntriesAreTheCannotCreatePath) {
    // Writes the one entry CreateControl needs to find a module, without registering anything
    // else. The ASSERT macros return from the function they stand in, so a failure here leaves the
    // lambda but not the test.
    auto server = [](const std::string& value) {
        auto key = SettingsStore::CreateKey(Hive::LocalMachine, std::string(kClassesRoot) + "\\CLSID\\" +
                                                                    kReceiverClassId + "\\InprocServer32");
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(key->SetString("", value));
    };
    vexo::test::TempDir dir;
    // The rows fail at different steps: a full path with no file behind it, a path that cannot be
    // used at all, and a library that loads but lacks the entry point for creating classes.
    struct Case {
        std::string path;
        HResult expected;
    } cases[] = {
        {dir.File("libmissing.so"), kE_MOD_NOT_FOUND},
        {"libnexolink.so", kREGDB_E_CLASSNOTREG},  // not absolute: no library search
        {"", kREGDB_E_CLASSNOTREG},
        {"/lib/x86_64-linux-gnu/libc.so.6", kE_PROC_NOT_FOUND},  // loads, but is no control module
    };
    for (auto& c : cases) {
        server(c.path);
        HResult hr = kS_OK;
        EXPECT_EQ(CreateControl(kReceiverClassId, &hr), nullptr) << c.path;
        EXPECT_EQ(hr, c.expected) << c.path;
    }
    // The pointer starts as a non-null dummy, so the null check below shows that the failing call
    // cleared it.
    IClassFactory* factory = reinterpret_cast<IClassFactory*>(1);
    EXPECT_EQ(DllGetClassObject("{00000000-0000-0000-0000-000000000000}", &factory),
              kCLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    // A class the module does have still fails when there is nowhere to put the factory.
    EXPECT_EQ(DllGetClassObject(kReceiverClassId, nullptr), kE_POINTER);
}

// A registered module that others could have changed is not loaded: it would
// run their code as this user.
TEST_F(Registration, ModulesOthersCanChangeAreNotLoaded) {
    ASSERT_EQ(DllRegisterServer(), kS_OK);
    const std::string module = ModulePath();
    // The key exists already from the registration above, so only its path is replaced.
    auto server = [](const std::string& value) {
        ASSERT_TRUE(
            SettingsStore::CreateKey(Hive::LocalMachine, ClassKeyPath(kReceiverClassId) + "\\InprocServer32")
                ->SetString("", value));
    };
    const bool root = ::geteuid() == 0;
    // Each row spoils one thing and leaves the rest in order. An owner of 0 means that the copy
    // keeps the owner it was created with, not that it is given to root. In the link row the link
    // stands in a private folder and its target has mode 0666, so the check has to look at the
    // target and not just the link.
    struct Case {
        const char* name;
        bool needsRoot;
        mode_t fileMode, folderMode;
        uid_t owner;
        bool link;
    } cases[] = {
        {"writable by all", false, 0666, 0700, 0, false},
        {"writable by its group", false, 0775, 0700, 0, false},
        {"in a folder writable by all", false, 0755, 0777, 0, false},
        {"reached through a link", false, 0666, 0700, 0, true},
        {"of another user", true, 0755, 0700, 65534, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user needs root, so that row is passed over otherwise.
        if (c.needsRoot && !root) continue;
        vexo::test::TempDir dir;
        const std::string folder = dir.File("lib");
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string copy = folder + "/libnexolink.so";
        std::filesystem::copy_file(module, copy);
        // The mode is set explicitly because the copy starts with the permissions of the built
        // module. In 0775 the group write bit alone is what must be refused.
        ASSERT_EQ(::chmod(copy.c_str(), c.fileMode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(copy.c_str(), c.owner, c.owner), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        std::string named = copy;
        if (c.link) {
            named = dir.File("link.so");
            ASSERT_EQ(::symlink(copy.c_str(), named.c_str()), 0);
        }
        // For the link row this registers the link's path, for the others the copy itself.
        server(named);
        HResult hr = kS_OK;
        EXPECT_EQ(CreateControl(kReceiverClassId, &hr), nullptr);
        EXPECT_EQ(hr, kE_ACCESSDENIED);
        // The reason is a text, and an empty one means there is no objection to the file. It must
        // agree with the refusal by CreateControl above.
        EXPECT_NE(UntrustedModuleReason(named), "");
    }
    // The module as built: the user's own, writable by nobody else.
    server(module);
    EXPECT_EQ(UntrustedModuleReason(module), "");
    // Creating the control now succeeds in the same store, so the refusals above came from the
    // files and not from the registration.
    HResult hr = -1;
    EXPECT_NE(CreateControl(kReceiverClassId, &hr), nullptr);
    EXPECT_EQ(hr, kS_OK);
}

TEST_F(Registration, UnwritableStoreFailsAtTheTypeLibraryAndRegistersNoClass) {
    // A settings "folder" that is a plain file: nothing can be written there.
    vexo::test::TempDir dir;
    const std::string file = dir.File("not-a-folder");
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    {
        vexo::test::ScopedEnv env("VEXO_REGISTRY_DIR", file);
        // The error names the type library step, which shows that registration stopped there and
        // did not go on to the classes.
        EXPECT_EQ(DllRegisterServer(), kSELFREG_E_TYPELIB);
    }
    EXPECT_FALSE(SettingsStore::KeyExists(Hive::LocalMachine,
                                          std::string(kClassesRoot) + "\\CLSID\\" + kReceiverClassId));
    EXPECT_EQ(RegisteredServerPath(kReceiverClassId), "");
}

}  // namespace
}  // namespace nexolink::test

/*
 * Checks the settings store, a registry kept as one text file per hive in a folder chosen from the
 * environment. The first tests cover keys and values, then come the choice of folder and two
 * processes writing at once, and the last ones cover files and links that must be refused or not
 * followed. Tests redirect the store with a scoped object that has to outlive their use of it.
 * Most store calls report failure by an empty or false result, and SettingsFolderProblem gives the
 * reason in words.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/machine_settings.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

// Key paths may also be written with forward slashes or in another letter case and still name the
// same key.
const char* kZem = "SOFTWARE\\VEXO\\ZEM2";

TEST(Settings, FirstOpenReportsCreatedAndValuesSurviveReopen) {
    test::ScopedRegistry reg;
    bool created = false;
    auto key = SettingsStore::CreateKey(Hive::CurrentUser, kZem, &created);
    ASSERT_TRUE(key);
    EXPECT_TRUE(created);
    // The quote, the backslash and the line break have a meaning in the hive's text format, so
    // this value survives only if it is escaped on writing and restored on reading.
    EXPECT_TRUE(key->SetString("database", "/data/p r\"o\\j\nects.db"));
    EXPECT_TRUE(key->SetDword("language", 2));

    // A second handle reads the values back. The flag is still true from the first call, so the
    // check below shows that CreateKey clears it for an existing key.
    auto again = SettingsStore::CreateKey(Hive::CurrentUser, kZem, &created);
    ASSERT_TRUE(again);
    EXPECT_FALSE(created);
    EXPECT_EQ(again->GetString("database"), "/data/p r\"o\\j\nects.db");
    EXPECT_EQ(again->GetDword("language"), 2u);
    // Names compare without case, as in the registry; types do not mix.
    EXPECT_EQ(again->GetDword("LANGUAGE"), 2u);
    EXPECT_FALSE(again->GetString("language"));
    EXPECT_FALSE(again->GetString("missing"));

    auto values = again->ListValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "database");
    EXPECT_EQ(values[1].type, SettingType::Dword);
}

TEST(Settings, HivesAreSeparateAndParentsExist) {
    test::ScopedRegistry reg;
    auto lm = SettingsStore::CreateKey(Hive::LocalMachine, "SOFTWARE/Varix/vekStation");
    ASSERT_TRUE(lm);
    EXPECT_TRUE(lm->SetDword("ComPort", 3));
    EXPECT_FALSE(SettingsStore::OpenKey(Hive::CurrentUser, "SOFTWARE\\Varix\\vekStation"));
    // Only the deepest key was created; its parents came into being with it.
    EXPECT_TRUE(SettingsStore::KeyExists(Hive::LocalMachine, "SOFTWARE\\Varix"));
    auto sw = SettingsStore::OpenKey(Hive::LocalMachine, "software");
    ASSERT_TRUE(sw);
    // Only direct children are listed, by their last name part and in the case they were created
    // with.
    EXPECT_EQ(sw->ListSubkeys(), std::vector<std::string>{"Varix"});
}

TEST(Settings, DeleteValueAndKeyTree) {
    test::ScopedRegistry reg;
    auto k = SettingsStore::CreateKey(Hive::LocalMachine, "A\\B\\C");
    ASSERT_TRUE(k);
    k->SetString("x", "1");
    // Value names match without case, so "X" removes "x" and the second call finds nothing left to
    // delete.
    EXPECT_TRUE(k->DeleteValue("X"));
    EXPECT_FALSE(k->DeleteValue("x"));
    k->SetString("y", "2");
    // Removes B and everything below it, but not the parent A. A repeated call returns false
    // because B is gone.
    EXPECT_TRUE(SettingsStore::DeleteKeyTree(Hive::LocalMachine, "A\\B"));
    EXPECT_FALSE(SettingsStore::KeyExists(Hive::LocalMachine, "A\\B\\C"));
    EXPECT_TRUE(SettingsStore::KeyExists(Hive::LocalMachine, "A"));
    EXPECT_FALSE(SettingsStore::DeleteKeyTree(Hive::LocalMachine, "A\\B"));
    EXPECT_FALSE(k->SetString("z", "3"));  // key is gone
}

TEST(Settings, FolderComesFromEnvironment) {
    test::TempDir dir;
    {
        // The nested folder does not exist yet; CreateKey has to make it, parents included. The
        // variable gets its former value back at the end of this block.
        test::ScopedEnv env("VEXO_REGISTRY_DIR", dir.path() + "/nested/reg");
        EXPECT_EQ(SettingsFolder(), dir.path() + "/nested/reg");
        ASSERT_TRUE(SettingsStore::CreateKey(Hive::CurrentUser, "K"));
        std::ifstream f(dir.path() + "/nested/reg/HKEY_CURRENT_USER.reg");
        EXPECT_TRUE(f.good());
    }
    test::ScopedEnv unset("VEXO_REGISTRY_DIR", "");
    test::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path());
    // With the store's own variable out of play, the folder is a fixed name below XDG_CONFIG_HOME.
    EXPECT_EQ(SettingsFolder(), dir.path() + "/vexo-registry");
}

TEST(Settings, TwoProcessesWritingOneKeyBothKeepTheirValue) {
    test::ScopedRegistry reg;
    ASSERT_TRUE(SettingsStore::CreateKey(Hive::LocalMachine, "Shared"));
    const int kRounds = 200;
    // The key exists before the fork, so both processes work on one hive file. Each write must
    // keep what the other process wrote in between, or values get lost.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* mine = child == 0 ? "child" : "parent";
    SettingsKey key(Hive::LocalMachine, "Shared");
    bool ok = true;
    for (int i = 0; i < kRounds; ++i) {
        // The remainder gives seven DWORD names per process, 0 to 6, rewritten over and over, next
        // to one string per process.
        ok &= key.SetDword(std::string(mine) + std::to_string(i % 7), static_cast<uint32_t>(i));
        ok &= key.SetString(mine, std::to_string(i));
    }
    // _exit skips the child's destructors, the scoped registry's among them, and the rest of the
    // test run, which belong to the parent alone.
    if (child == 0) _exit(ok ? 0 : 1);
    int status = 0;
    // The child has to be finished before the values are read; only then is its last string,
    // "199", certain to be there.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(key.GetString("child"), std::to_string(kRounds - 1));
    EXPECT_EQ(key.GetString("parent"), std::to_string(kRounds - 1));
    // Two strings plus 2 * 7 DWORDs make 16 values.
    EXPECT_EQ(key.ListValues().size(), 2u + 14u);
}

// A file that cannot be opened gives an empty string, not an error.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content. A new file's mode depends on the umask, so tests that care about the
// mode set it afterwards.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A folder or file that is not the user's own, or that others can write, is
// refused with a reason: nothing is read from it and nothing written to it.
TEST(Settings, FoldersAndFilesOthersCanChangeAreRefused) {
    const bool root = ::geteuid() == 0;
    const std::string planted = "[SOFTWARE\\VEXO\\ZEM2]\n\"database\"=\"/planted.db\"\n";
    // Each case spoils one thing in a folder that was accepted before, and names a part of the
    // reason expected.
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string& folder)> spoil;
        const char* reason;
    } cases[] = {
        {"folder of another user", true,
         [](const std::string& f) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); },
         "belongs to another user"},
        {"folder writable by all", false,
         [](const std::string& f) { ASSERT_EQ(::chmod(f.c_str(), 0777), 0); },
         "can be written by other users"},
        {"folder writable by its group", false,
         [](const std::string& f) { ASSERT_EQ(::chmod(f.c_str(), 0770), 0); },
         "can be written by other users"},
        {"hive file of another user", true,
         [](const std::string& f) {
             ASSERT_EQ(::chown((f + "/HKEY_CURRENT_USER.reg").c_str(), 65534, 65534), 0);
         },
         "belongs to another user"},
        {"hive file writable by all", false,
         [](const std::string& f) { ASSERT_EQ(::chmod((f + "/HKEY_CURRENT_USER.reg").c_str(), 0666), 0); },
         "can be written by other users"},
        {"lock file of another user", true,
         [](const std::string& f) {
             Write(f + "/HKEY_CURRENT_USER.lock", "");
             ASSERT_EQ(::chown((f + "/HKEY_CURRENT_USER.lock").c_str(), 65534, 65534), 0);
         },
         "belongs to another user"},
        {"hive file as a link", false,
         [](const std::string& f) {
             // The link leads to the unchanged hive file in the same folder, so the refusal can
             // only come from the link itself.
             ASSERT_EQ(::rename((f + "/HKEY_CURRENT_USER.reg").c_str(), (f + "/elsewhere.reg").c_str()), 0);
             ASSERT_EQ(::symlink("elsewhere.reg", (f + "/HKEY_CURRENT_USER.reg").c_str()), 0);
         },
         "HKEY_CURRENT_USER.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;  // only root can give a file away
        test::TempDir dir;
        const std::string folder = dir.path() + "/reg";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        Write(folder + "/HKEY_CURRENT_USER.reg", planted);
        // A umask that leaves the group write bit would get the file refused before the case has
        // spoiled anything.
        ASSERT_EQ(::chmod((folder + "/HKEY_CURRENT_USER.reg").c_str(), 0600), 0);
        test::ScopedEnv env("VEXO_REGISTRY_DIR", folder);
        // The counter-check: the folder is accepted and the value readable at first, so the
        // refusals below are the effect of spoil.
        ASSERT_EQ(SettingsFolderProblem(), "");
        ASSERT_EQ(SettingsKey(Hive::CurrentUser, kZem).GetString("database"), "/planted.db");
        c.spoil(folder);
        const std::string problem = SettingsFolderProblem();
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_FALSE(SettingsKey(Hive::CurrentUser, kZem).GetString("database"));
        EXPECT_FALSE(SettingsStore::OpenKey(Hive::CurrentUser, kZem));
        EXPECT_FALSE(SettingsStore::CreateKey(Hive::CurrentUser, "Other"));
        EXPECT_FALSE(SettingsKey(Hive::CurrentUser, kZem).SetString("database", "/mine.db"));
        // Neither CreateKey nor SetString may have touched the file. In the link case this reads
        // through the link to the moved file.
        EXPECT_EQ(Contents(folder + "/HKEY_CURRENT_USER.reg"), planted);
    }
}

TEST(Settings, WithoutHomeTheFolderIsInThePasswordDatabasesHome) {
    test::ScopedEnv registry("VEXO_REGISTRY_DIR", "");
    test::ScopedEnv xdg("XDG_CONFIG_HOME", "");
    test::ScopedEnv home("HOME", "");
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    // After the environment variables the effective user's entry in the password database is the
    // last source for the home folder.
    EXPECT_EQ(SettingsFolder(), std::string(entry->pw_dir) + "/.config/vexo-registry");
}

TEST(Settings, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
    test::ScopedRegistry reg;
    test::TempDir other;
    const std::string victim = other.File("victim");
    Write(victim, "keep me");
    ASSERT_TRUE(SettingsStore::CreateKey(Hive::CurrentUser, kZem));
    const std::string hive = reg.path() + "/HKEY_CURRENT_USER.reg";
    // This is the temporary name a save by this process uses: the hive's path, ".tmp." and the
    // process id. A save that followed the link would overwrite the victim.
    ASSERT_EQ(::symlink(victim.c_str(), (hive + ".tmp." + std::to_string(::getpid())).c_str()), 0);
    EXPECT_TRUE(SettingsKey(Hive::CurrentUser, kZem).SetString("database", "/data/p.db"));
    EXPECT_EQ(SettingsKey(Hive::CurrentUser, kZem).GetString("database"), "/data/p.db");
    EXPECT_EQ(Contents(victim), "keep me");
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link and report its target as a regular
    // file.
    ASSERT_EQ(::lstat(hive.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // 077 covers all rights of group and others, and none of them may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// Guarded values come only from the machine-wide file, and only while root
// alone can change it; the user's own hive never stands in for it.
TEST(Settings, MachineValuesComeOnlyFromAFileOnlyRootCanChange) {
    test::ScopedRegistry reg;
    test::ScopedMachineSettings machine;
    // The same key and value name in the user's own hive, so that a fallback to it would show up
    // as a result.
    ASSERT_TRUE(
        SettingsStore::CreateKey(Hive::LocalMachine, kZem)->SetString("ServiceCode", "from the user"));
    EXPECT_FALSE(ReadMachineValue(kZem, "ServiceCode"));  // no machine file
    if (!test::ScopedMachineSettings::CanBeTrusted()) GTEST_SKIP() << "only root can make a root-owned file";
    const std::string lines = test::ScopedMachineSettings::String("ServiceCode", "from root") +
                              test::ScopedMachineSettings::Dword("FullResetGuard", 0x1234abcd);
    // A value is accepted only if root owns the file and neither the file nor its folder can be
    // written by group or others; each refused case breaks one of these.
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        mode_t folderMode;
        bool accepted;
    } cases[] = {
        {"root's, 0644", 0644, 0, 0755, true},        {"root's, 0600", 0600, 0, 0700, true},
        {"writable by all", 0666, 0, 0755, false},    {"writable by its group", 0664, 0, 0755, false},
        {"another user's", 0644, 65534, 0755, false}, {"in a folder writable by all", 0644, 0, 0777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.Write(lines, c.mode);
        ASSERT_EQ(::chown(machine.path().c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(machine.folder().c_str(), c.folderMode), 0);
        // Key and value names are given in lower case here: this lookup ignores case too.
        const auto code = ReadMachineValue("software\\vexo\\zem2", "servicecode");
        const auto guard = ReadMachineValue(kZem, "FullResetGuard");
        ASSERT_EQ(code.has_value(), c.accepted);
        ASSERT_EQ(guard.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(code->text, "from root");
            EXPECT_EQ(guard->dword, 0x1234abcdu);
        }
        // Puts the folder mode and the owner back, so the next case starts from the same state and
        // differs only in its own fields.
        ASSERT_EQ(::chmod(machine.folder().c_str(), 0700), 0);
        ASSERT_EQ(::chown(machine.path().c_str(), 0, 0), 0);
    }
    // The last case ended with an acceptable file and folder again, so it is the unknown name that
    // gives no value.
    EXPECT_FALSE(ReadMachineValue(kZem, "Missing"));
}

}  // namespace
}  // namespace vexo

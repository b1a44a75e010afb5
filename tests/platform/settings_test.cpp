#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

const char* kZem = "SOFTWARE\\VEXO\\ZEM2";

TEST(Settings, FirstOpenReportsCreatedAndValuesSurviveReopen) {
    test::ScopedRegistry reg;
    bool created = false;
    auto key = SettingsStore::CreateKey(Hive::CurrentUser, kZem, &created);
    ASSERT_TRUE(key);
    EXPECT_TRUE(created);
    EXPECT_TRUE(key->SetString("database", "/data/p r\"o\\j\nects.db"));
    EXPECT_TRUE(key->SetDword("language", 2));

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
    EXPECT_TRUE(SettingsStore::KeyExists(Hive::LocalMachine, "SOFTWARE\\Varix"));
    auto sw = SettingsStore::OpenKey(Hive::LocalMachine, "software");
    ASSERT_TRUE(sw);
    EXPECT_EQ(sw->ListSubkeys(), std::vector<std::string>{"Varix"});
}

TEST(Settings, DeleteValueAndKeyTree) {
    test::ScopedRegistry reg;
    auto k = SettingsStore::CreateKey(Hive::LocalMachine, "A\\B\\C");
    ASSERT_TRUE(k);
    k->SetString("x", "1");
    EXPECT_TRUE(k->DeleteValue("X"));
    EXPECT_FALSE(k->DeleteValue("x"));
    k->SetString("y", "2");
    EXPECT_TRUE(SettingsStore::DeleteKeyTree(Hive::LocalMachine, "A\\B"));
    EXPECT_FALSE(SettingsStore::KeyExists(Hive::LocalMachine, "A\\B\\C"));
    EXPECT_TRUE(SettingsStore::KeyExists(Hive::LocalMachine, "A"));
    EXPECT_FALSE(SettingsStore::DeleteKeyTree(Hive::LocalMachine, "A\\B"));
    EXPECT_FALSE(k->SetString("z", "3"));  // key is gone
}

TEST(Settings, FolderComesFromEnvironment) {
    test::TempDir dir;
    {
        test::ScopedEnv env("VEXO_REGISTRY_DIR", dir.path() + "/nested/reg");
        EXPECT_EQ(SettingsFolder(), dir.path() + "/nested/reg");
        ASSERT_TRUE(SettingsStore::CreateKey(Hive::CurrentUser, "K"));
        std::ifstream f(dir.path() + "/nested/reg/HKEY_CURRENT_USER.reg");
        EXPECT_TRUE(f.good());
    }
    test::ScopedEnv unset("VEXO_REGISTRY_DIR", "");
    test::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path());
    EXPECT_EQ(SettingsFolder(), dir.path() + "/vexo-registry");
}

TEST(Settings, TwoProcessesWritingOneKeyBothKeepTheirValue) {
    test::ScopedRegistry reg;
    ASSERT_TRUE(SettingsStore::CreateKey(Hive::LocalMachine, "Shared"));
    const int kRounds = 200;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* mine = child == 0 ? "child" : "parent";
    SettingsKey key(Hive::LocalMachine, "Shared");
    bool ok = true;
    for (int i = 0; i < kRounds; ++i) {
        ok &= key.SetDword(std::string(mine) + std::to_string(i % 7), static_cast<uint32_t>(i));
        ok &= key.SetString(mine, std::to_string(i));
    }
    if (child == 0) _exit(ok ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(key.GetString("child"), std::to_string(kRounds - 1));
    EXPECT_EQ(key.GetString("parent"), std::to_string(kRounds - 1));
    EXPECT_EQ(key.ListValues().size(), 2u + 14u);
}

}  // namespace
}  // namespace vexo

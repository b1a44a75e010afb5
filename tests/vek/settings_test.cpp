// The settings object and the port dialog in a temporary settings store,
// with "COMn" mapped to pseudo-terminals.
#include "platform/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/device_simulator.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "vekstation/vek/MyRegistry.h"
#include "vekstation/vek/SetComPort.h"

namespace vek {
namespace {

using vexo::Hive;
using vexo::SettingsStore;

// Checks that constructing the settings object creates its key while reading creates nothing, and
// that the dialog carries a port number between the store, its list and its Port field. Stored()
// looks a value up through a key opened separately, so the tests see what really reached the
// store. PortDialogTest builds on the same fixture and adds two mapped ports and a settings
// object, while the unwritable case uses no fixture and points the store at a path that cannot
// exist.
class SettingsTest : public ::testing::Test {
protected:
    std::optional<uint32_t> Stored(const std::string& name) {
        auto key = SettingsStore::OpenKey(Hive::LocalMachine, TMyRegistry::kKeyPath);
        return key ? key->GetDword(name) : std::nullopt;
    }
    vexo::test::ScopedRegistry registry_;
    vexo::test::ScriptedPrompt prompt;
};

TEST_F(SettingsTest, CreationMakesTheKeyReadersCreateNothing) {
    EXPECT_FALSE(SettingsStore::KeyExists(Hive::LocalMachine, TMyRegistry::kKeyPath));
    TMyRegistry settings(&prompt);
    EXPECT_TRUE(SettingsStore::KeyExists(Hive::LocalMachine, TMyRegistry::kKeyPath));
    EXPECT_EQ(prompt.count(), 0u);
    EXPECT_EQ(settings.ReadInteger("ComPort"), std::nullopt);
    ASSERT_TRUE(settings.WriteInteger("ComPort", -3));
    EXPECT_EQ(settings.ReadInteger("ComPort"), -3);

    // The key vanishes under a live settings object. The next read must give nullopt without
    // bringing the key back, while the write after it has to recreate the key.
    SettingsStore::DeleteKeyTree(Hive::LocalMachine, TMyRegistry::kKeyPath);
    EXPECT_EQ(settings.ReadInteger("ComPort"), std::nullopt);
    EXPECT_FALSE(
        SettingsStore::KeyExists(Hive::LocalMachine, TMyRegistry::kKeyPath));  // reading made nothing
    EXPECT_TRUE(settings.WriteInteger("QmvDataCycles", 3));
    EXPECT_EQ(Stored("QmvDataCycles"), 3u);
}

TEST(SettingsUnwritableTest, CreateFailureIsShownAndTheObjectStaysUsable) {
    vexo::test::TempDir dir;
    // A regular file stands where a directory would be needed, so creating the store fails
    // whatever rights the test runs with.
    std::ofstream(dir.File("file")) << "x";
    vexo::test::ScopedEnv env("VEXO_REGISTRY_DIR", dir.File("file") + "/store");  // below a file
    vexo::test::ScriptedPrompt prompt;
    TMyRegistry settings(&prompt);
    ASSERT_EQ(prompt.count(), 1u);
    EXPECT_EQ(prompt.last().text, "Error: Registry Create failed");
    EXPECT_EQ(settings.ReadInteger("ComPort"), std::nullopt);
    EXPECT_FALSE(settings.WriteInteger("ComPort", 3));
    // With nothing readable in the store, the dialog still builds and falls back to port 1.
    TSetComPort dialog(settings);
    EXPECT_EQ(dialog.Port, 1);
}

class PortDialogTest : public SettingsTest {
protected:
    vexo::test::PtyDevice com1{1};
    vexo::test::PtyDevice com3{3};
    TMyRegistry settings{&prompt};
};

TEST_F(PortDialogTest, NoStoredPortSelectsComOne) {
    TSetComPort dialog(settings);
    EXPECT_EQ(dialog.Entries(), (std::vector<std::string>{"COM 1", "COM 3"}));
    // Selected() is an index into Entries() and Port is the COM number: index 0 is COM 1, index 1
    // is COM 3.
    EXPECT_EQ(dialog.Selected(), 0);
    EXPECT_EQ(dialog.Port, 1);
}

TEST_F(PortDialogTest, AStoredPortNotListedSelectsNoneAndStays) {
    // Port 7 is stored but not mapped, so the index becomes -1 while Port keeps the stored number.
    settings.WriteInteger("ComPort", 7);
    TSetComPort dialog(settings);
    EXPECT_EQ(dialog.Entries().size(), 2u);
    EXPECT_EQ(dialog.Selected(), -1);
    EXPECT_EQ(dialog.Port, 7);
    dialog.OK();  // nothing selected: nothing changes
    EXPECT_EQ(dialog.Port, 7);
    EXPECT_EQ(Stored("ComPort"), 7u);
}

TEST_F(PortDialogTest, ChoosingComThreeAndOkWritesThree) {
    {
        TSetComPort cancelled(settings);
        cancelled.Select(1);  // then "Abbrechen": nothing stored
    }
    EXPECT_EQ(Stored("ComPort"), std::nullopt);
    TSetComPort dialog(settings);
    dialog.Select(1);
    dialog.OK();
    EXPECT_EQ(dialog.Port, 3);
    EXPECT_EQ(Stored("ComPort"), 3u);  // through a key of its own
    EXPECT_EQ(TSetComPort(settings).Selected(), 1);
}

TEST_F(PortDialogTest, HeldPortsAndPortsAboveSixteenAreNotListed) {
    vexo::test::PtyDevice com16{16};
    vexo::test::PtyDevice com17{17};
    // Port 3 exists but carries an exclusive lock through this descriptor, which is enough to drop
    // it from the list. Port 17 is free yet lies above the limit.
    const int fd = ::open(com3.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(TSetComPort(settings).Entries(), (std::vector<std::string>{"COM 1", "COM 16"}));
    ::close(fd);
    // Closing the descriptor released the lock, so ports 1, 3 and 16 are listed and index 1 is
    // port 3.
    TComportList list;
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Port(1), 3);
    com1.Unmap();
    // Without port 1 the remaining entries move up, so index 0 now means port 3.
    list.Scan();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Port(0), 3);
}

}  // namespace
}  // namespace vek

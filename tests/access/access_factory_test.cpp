// The factory on Access files: the size classes with their note and
// conversion prompt, the lock database an Access file does without, and the
// pool's idle close of an ADO connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ado/scripted_provider.h"
#include "tests/ado/access_fixture.h"
#include "tests/db/db_fixture.h"
#include "zem/db/database_convert.h"
#include "zem/sql/engine_conversion.h"

namespace zem {
namespace {

using namespace vexo::ado;

constexpr const char* kRecommend =
    "It is recommended to convert the database to a modern format, because it has reached a certain size. "
    "This can be done by an administrator at the Path options.";
constexpr const char* kCritical =
    "Database size has reached a critical point!\nTo be able to continue working, the database must be "
    "converted to a new format.\nThis can take some minutes.\nStart conversion?";

// Every test here runs against a scripted provider registered under the ACE name, so no real
// driver is involved, while the prompts are recorded and answered by prompt_. The member order
// matters: each scope object is declared after the object it refers to, so on destruction the
// scope is undone first.
class AccessFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The converter is reached through free functions, so it is shared beyond this fixture.
        // The old one is saved before the install and put back in TearDown, which leaves later
        // tests with what they had.
        previous_ = GetEngineConverter();
        InstallEngineConversion();
    }
    void TearDown() override { SetEngineConverter(previous_); }
    // A sparse file of the size (KB) that the scripted provider opens as an Access file.
    std::string SizedFile(const char* name, int64_t kb) {
        const std::string path = dir_.File(name);
        // truncate needs an existing file, so a few bytes are written first. It then sets the
        // exact length, growing the file with a hole, so a size near 2 GB need not fill the disk.
        vexo::test::WriteBytes(path, "scripted");
        EXPECT_EQ(::truncate(path.c_str(), kb * 1024), 0);
        return path;
    }
    std::unique_ptr<CDBDatabase> Open(const std::string& path, bool readOnly, bool* pathChanged = nullptr) {
        return OpenDatabase(path, DBEngineAccess, readOnly, pathChanged, true, false, false, false,
                            LookupLangText);
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt promptScope_{prompt_};
    std::shared_ptr<ScriptedProvider> ace_ = std::make_shared<ScriptedProvider>(kAceProviderName);
    ScopedProvider scope_{ace_};
    DBEngineConverter previous_ = nullptr;
};

TEST_F(AccessFactoryTest, SizeClassesOfAccessFiles) {
    // The rows sit on both sides of each limit: 1415577 KB is still class 0 and 1415578 is class
    // 1, while 1835008 is the last size of class 1. The SQLite row is larger than all the others
    // and still gets 0, so the class depends on the engine too.
    const struct {
        int64_t kb;
        int engine;
        int sizeClass;
    } cases[] = {{1415577, DBEngineAccess, 0},
                 {1415578, DBEngineAccess, 1},
                 {1835008, DBEngineAccess, 1},
                 {1835009, DBEngineAccess, 2},
                 {1900000, DBEngineSqlite, 0}};
    for (const auto& c : cases) {
        const std::string path = SizedFile("sized.mdb", c.kb);
        EXPECT_EQ(GetAccessSizeClass(path, c.engine), c.sizeClass) << c.kb;
    }
    // A file that does not exist counts as small; it is not reported as an error.
    EXPECT_EQ(GetAccessSizeClass(dir_.File("missing.mdb"), DBEngineAccess), 0);
    EXPECT_EQ(ConversionTargetEngine("x.mdb", DBEngineAccess), DBEngineSqlite);
}

TEST_F(AccessFactoryTest, LargeFileIsRecommendedForConversionAndOpens) {
    // 1500000 KB lies between 1415578 and 1835008, hence class 1: a note, but no conversion.
    const std::string path = SizedFile("large.mdb", 1500000);
    auto db = Open(path, false);
    ASSERT_TRUE(db);
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, path + "\n\n" + kRecommend);
    EXPECT_EQ(prompt_.last().caption, "Notify");
    db.reset();
    // Read-only: no note.
    EXPECT_TRUE(Open(path, true));
    // The count is still 1 from the first open, so the read-only open added no prompt.
    EXPECT_EQ(prompt_.count(), 1u);
}

TEST_F(AccessFactoryTest, CriticalFileIsConvertedOnYesAndOpenedAsItIsOnNo) {
    const std::string path = SizedFile("critical.mdb", 1900000);
    // The answer has to be queued before Open, because the question is asked inside that call.
    prompt_.Answer(vexo::IDNO);
    bool changed = false;
    auto db = Open(path, false, &changed);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetEngineType(), DBEngineAccess);
    EXPECT_FALSE(changed);
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, path + "\n\n" + kCritical);
    db.reset();

    prompt_.Answer(vexo::IDYES);
    // changed is still false from the first open, so the true expected below can only come from
    // this one.
    db = Open(path, false, &changed);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetEngineType(), DBEngineSqlite);
    EXPECT_EQ(db->GetDisplayName(), dir_.File("critical.db"));
    EXPECT_TRUE(changed);
    // The source was read through a read-only connection.
    bool readOnlyConnect = false;
    // The log still holds the connects of the first open, so the whole of it is searched for one
    // read-only connect to the source.
    for (const std::string& line : ace_->Log()) readOnlyConnect |= line == "Connect " + path + " mode=1";
    EXPECT_TRUE(readOnlyConnect);
}

TEST_F(AccessFactoryTest, AccessDatabaseOpensWithoutALockDatabase) {
    const std::string path = SizedFile("projects.mdb", 1);
    // Called directly and not through the fixture's Open, because the sixth argument is true here
    // and false there.
    auto db = OpenDatabase(path, DBEngineAccess, false, nullptr, true, true, false, false, LookupLangText);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetLockDatabase(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("projects_Lock.mdb")));
}

TEST_F(AccessFactoryTest, IdleAdoConnectionIsClosedAndReopened) {
    test::ScopedClock clock(false);
    const std::string path = SizedFile("pool.mdb", 1);
    CDBDatabase owner(LookupLangText);
    ASSERT_TRUE(owner.Init(DBEngineAccess, path, false, false, nullptr));
    {
        // The inner block destroys the pool before the log is counted, so its last disconnect is
        // already in the log.
        CDBConnectionPool pool(&owner, true);
        auto first = pool.AcquireAdo();
        ASSERT_TRUE(first);
        EXPECT_TRUE(pool.IsConnected());
        EXPECT_EQ(pool.CurrentAdo(), first);
        pool.Release();
        test::AdvanceWatcher(clock.clock(), pool, 100);
        EXPECT_EQ(pool.AcquireAdo(), first);  // reused within 250 ms
        EXPECT_EQ(pool.ConnectCount(), 1);
        pool.Release();
        // A step of 300 ms passes the 250 ms limit by itself, where the 100 ms step above stayed
        // under it.
        test::AdvanceWatcher(clock.clock(), pool, 300);
        // The close may follow the clock step with a delay, so the state is polled and not read
        // once.
        EXPECT_TRUE(vexo::test::WaitUntil(
            "the idle connection closed", [&] { return !pool.IsConnected(); }, test::kWatcherWait));
        EXPECT_EQ(pool.CurrentAdo(), nullptr);
        EXPECT_TRUE(pool.AcquireAdo());
        EXPECT_EQ(pool.ConnectCount(), 2);
        pool.Release();
        clock.clock().SetAutoAdvance(true);
    }
    int connects = 0, disconnects = 0;
    for (const std::string& line : ace_->Log()) {
        // rfind with position 0 tests for a prefix, and each comparison adds 0 or 1.
        connects += line.rfind("Connect ", 0) == 0;
        disconnects += line == "Disconnect";
    }
    // Two connects are the first acquire and the one after the idle close; two disconnects are the
    // idle close and the end of the pool.
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(disconnects, 2);
}

}  // namespace
}  // namespace zem

/*
 * Checks how Access database files are told apart by their first bytes, once on buffers in memory
 * and once on files. A synthetic header is varied in its text and version byte, and the same
 * detector is then given paths to a SQLite file, junk, a missing file and a folder. Whatever is
 * not a known pair of text and version must come back as kNone.
 */
#include "platform/ado/file_format.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/ado/access_fixture.h"

namespace vexo::ado {
namespace {

using test::MonitorMdbTest;
using test::TempDir;

// The text goes in at offset 4 with its terminating zero. "Standard Jet DB" has 15 characters, so
// it fills bytes 4 to 19 and the version byte follows directly at 0x14 (20). A longer text would
// be partly overwritten by the version.
std::string Header(const char* text, uint8_t version) {
    std::string h(0x800, '\0');
    h[1] = 1;
    std::memcpy(h.data() + 4, text, std::strlen(text) + 1);
    h[0x14] = static_cast<char>(version);
    return h;
}

TEST(AccessFormatTest, HeaderBytesDecideTheFormat) {
    struct Case {
        std::string bytes;
        AccessFormat expected;
    } cases[] = {
        {Header("Standard Jet DB", 0), AccessFormat::kJet3},
        {Header("Standard Jet DB", 1), AccessFormat::kJet4},
        {Header("Standard ACE DB", 2), AccessFormat::kAce},
        {Header("Standard ACE DB", 5), AccessFormat::kAce},
        {Header("Standard Jet DB", 7), AccessFormat::kNone},
        {Header("Standard ACE DB", 1), AccessFormat::kNone},
        {Header("Standard Foo DB", 1), AccessFormat::kNone},
        {Header("Standard Jet DB", 1).substr(0, 0x14),
         AccessFormat::kNone},  // too short for the version byte
        {std::string("SQLite format 3\0", 16) + std::string(100, '\0'), AccessFormat::kNone},
        {std::string(4096, '\xA5'), AccessFormat::kNone},
        {std::string(), AccessFormat::kNone},
    };
    for (const Case& c : cases) {
        // The size is passed separately because the headers contain zero bytes, which would end a
        // C string early.
        EXPECT_EQ(DetectAccessFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.expected)
            << AccessFormatName(c.expected) << " / " << c.bytes.size() << " bytes";
    }
}

TEST(AccessFormatTest, FilesOnDisk) {
    TempDir dir;
    const std::string sqlite = dir.File("projects.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(sqlite.c_str(), &db), SQLITE_OK);
    // SQLite writes nothing to a new file until something is stored, so without this table the
    // detector would see an empty file instead of a SQLite header.
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(DetectAccessFormat(sqlite), AccessFormat::kNone);

    const std::string garbage = dir.File("garbage.mdb");
    test::WriteBytes(garbage, std::string(8192, '\x17'));
    EXPECT_EQ(DetectAccessFormat(garbage), AccessFormat::kNone);

    const std::string jet3 = dir.File("old.mdb");
    test::WriteBytes(jet3, Header("Standard Jet DB", 0));
    EXPECT_EQ(DetectAccessFormat(jet3), AccessFormat::kJet3);

    EXPECT_EQ(DetectAccessFormat(dir.File("missing.mdb")), AccessFormat::kNone);
    EXPECT_EQ(DetectAccessFormat(dir.path()), AccessFormat::kNone);  // a folder
}

TEST_F(MonitorMdbTest, MonitorIsJet4) { EXPECT_EQ(DetectAccessFormat(path()), AccessFormat::kJet4); }

}  // namespace
}  // namespace vexo::ado

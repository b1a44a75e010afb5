// The read-only database inside the program: resource BINARY 41000, a small
// SQLite file that the test build embeds.
#include <cstring>

#include "platform/resources.h"
#include "tests/db/db_fixture.h"
#include "zem/db/recordset.h"
#include "zem/db/resource_vfs.h"

namespace zem::test {
namespace {

using ResourceDatabaseTest = DbTest;

std::vector<std::string> Texts(CDBDatabase& db) {
    std::vector<std::string> texts;
    CDBRecordset* rs = nullptr;
    if (!db.OpenRecordset(&rs, "SELECT Text FROM LANGUAGE ORDER BY TextId", false)) return texts;
    while (!db.IsEof(rs)) {
        texts.push_back(db.GetKeyFieldText(rs, "Text"));
        db.MoveNext(rs);
    }
    db.CloseRecordset(&rs);
    return texts;
}

TEST_F(ResourceDatabaseTest, OpensTwiceSideBySideReadsRowsAndRefusesWrites) {
    // Without the embedded resource the opens below would fail for a reason that has nothing to do
    // with them.
    ASSERT_TRUE(vexo::HasResource("BINARY", 41000));
    auto first = OpenResourceDatabase(41000, false, LookupLangText);
    auto second = OpenResourceDatabase(41000, false, LookupLangText);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->IsOpen());
    EXPECT_TRUE(first->HasResourceVfs());
    EXPECT_TRUE(first->IsReadOnly());
    EXPECT_EQ(first->GetEngineType(), DBEngineSqliteMemory);
    EXPECT_EQ(first->GetDisplayName(), "Memory Database ID[41000]");

    const std::vector<std::string> expected{"Error", "Notify", "Database"};
    EXPECT_EQ(Texts(*first), expected);
    EXPECT_EQ(Texts(*second), expected);
    EXPECT_EQ(first->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM LANGUAGE", nullptr), 3);

    std::string error;
    EXPECT_FALSE(first->ExecuteSql(true, "INSERT INTO LANGUAGE (TextId, Text) VALUES (1, 'x')", &error));
    EXPECT_NE(error.find("readonly"), std::string::npos) << error;
    CDBRecordset* rs = nullptr;
    // Opening the DELETE only prepares it; the refusal comes when Update runs it.
    ASSERT_TRUE(first->OpenRecordset(&rs, "DELETE FROM LANGUAGE", true));
    EXPECT_FALSE(first->Update(rs));
    first->CloseRecordset(&rs);
    EXPECT_EQ(second->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM LANGUAGE", nullptr), 3);

    first.reset();  // the other one keeps working after the first file system is gone
    EXPECT_EQ(Texts(*second), expected);
    EXPECT_EQ(prompt_.count(), 0u);
}

TEST_F(ResourceDatabaseTest, PragmasReachSqliteThroughTheFileSystem) {
    auto db = OpenResourceDatabase(41000, true, LookupLangText);
    ASSERT_TRUE(db);
    int32_t version = 0;
    bool found = false;
    EXPECT_TRUE(db->QueryLong("PRAGMA user_version", nullptr, "user_version", &version, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(version, 7);
    std::string text;
    // The integrity check walks the whole database, so it also reads pages that the small queries
    // may not touch. It gives the single row "ok" when it finds no damage.
    EXPECT_TRUE(db->QueryString("PRAGMA integrity_check", "integrity_check", &text, nullptr));
    EXPECT_EQ(text, "ok");
}

TEST_F(ResourceDatabaseTest, MissingOrZeroResourceFailsTheOpen) {
    EXPECT_FALSE(OpenResourceDatabase(0, true, LookupLangText));
    EXPECT_FALSE(OpenResourceDatabase(41001, true, LookupLangText));
    // The helper returns no error text, so the message and the prompt are checked on a database
    // object set up by hand.
    CDBDatabase db(LookupLangText);
    db.InitResourceDatabase(41001);
    std::string error;
    EXPECT_FALSE(db.Open(false, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.HasResourceVfs());
    // Exactly one prompt comes from Open(false); the two helper calls above, which pass true,
    // raised none.
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Could not open database!\n" + error + "\nMemory Database ID[41001]");
}

TEST(ResourceVfs, NamesAreUniqueAndASecondOpenDoesNothing) {
    CResourceDatabaseVfs a(41000);
    CResourceDatabaseVfs b(41000);
    EXPECT_STREQ(a.FileName(), ":Resource:41000");
    // 23 is the length of the prefix up to and including the last dash; the part that differs
    // between objects follows it.
    EXPECT_EQ(std::strncmp(a.VfsName(), "readonly-mem-vfs-41000-", 23), 0);
    // SQLite looks file systems up by name, so two objects on the same resource need different
    // names to stay apart.
    EXPECT_STRNE(a.VfsName(), b.VfsName());
    EXPECT_FALSE(a.IsRegistered());

    sqlite3* connection = nullptr;
    ASSERT_EQ(a.OpenDatabase(&connection), SQLITE_OK);
    EXPECT_TRUE(a.IsRegistered());
    EXPECT_NE(sqlite3_vfs_find(a.VfsName()), nullptr);
    // A marker address that is never dereferenced: if the second open stored a connection, the
    // pointer would change.
    sqlite3* untouched = reinterpret_cast<sqlite3*>(0x1);
    EXPECT_EQ(a.OpenDatabase(&untouched), SQLITE_OK);
    EXPECT_EQ(untouched, reinterpret_cast<sqlite3*>(0x1));

    // The file reads back byte for byte; a write is refused.
    sqlite3_file* file = nullptr;
    // Gets SQLite's own file object for the main database, so its methods can be called without
    // SQL in between.
    ASSERT_EQ(sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
    const auto data = vexo::FindResource("BINARY", 41000);
    std::vector<uint8_t> bytes(data.size());
    EXPECT_EQ(file->pMethods->xRead(file, bytes.data(), static_cast<int>(bytes.size()), 0), SQLITE_OK);
    EXPECT_EQ(std::memcmp(bytes.data(), data.data(), data.size()), 0);
    // The read starts 8 bytes before the end and asks for 16, so only 8 are there. SQLite expects
    // this code for a read past the end.
    EXPECT_EQ(file->pMethods->xRead(file, bytes.data(), 16, static_cast<sqlite3_int64>(data.size()) - 8),
              SQLITE_IOERR_SHORT_READ);
    EXPECT_EQ(file->pMethods->xWrite(file, bytes.data(), 16, 0), SQLITE_READONLY);
    sqlite3_int64 size = 0;
    EXPECT_EQ(file->pMethods->xFileSize(file, &size), SQLITE_OK);
    EXPECT_EQ(size, static_cast<sqlite3_int64>(data.size()));
    // Closed while a still exists, because the connection works through its file system.
    sqlite3_close(connection);
}

}  // namespace
}  // namespace zem::test

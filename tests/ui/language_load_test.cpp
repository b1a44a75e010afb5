// Loading the store from a Languages.db file and from the built-in copy.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <random>
#include <string>

#include "tests/sql/raw_sqlite.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

// A language file as the language tools write it: values end with a NUL.
void WriteLanguageFile(const std::string& path) {
    // The insertion order matters: EN gets ID 1 and DE gets ID 2, the numbers the tests below use
    // for the languages.
    test::RawDb db(path);
    db.Exec(
        "CREATE TABLE LANGUAGES (ID INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0, "
        "Short VARCHAR(10) DEFAULT '', Description VARCHAR(50) DEFAULT '', CodePage VARCHAR(255) DEFAULT '', "
        "DefaultFont VARCHAR(255) DEFAULT '', UIFont VARCHAR(255) DEFAULT '')");
    db.Exec(
        "CREATE TABLE LANGUAGEDATA (ID INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0, "
        "CtrlID INTEGER DEFAULT 0, EN VARCHAR(255) DEFAULT '', DE VARCHAR(255) DEFAULT '')");
    db.Exec(
        "INSERT INTO LANGUAGES (Short, Description, CodePage, DefaultFont, UIFont) VALUES "
        "('EN', 'English', '1252', 'Arial', ''), ('DE', 'Deutsch', '1252', 'Arial', '')");
    // The doubled backslash puts a backslash and an "n" into the file as two characters; the store
    // turns them into a line break when it loads.
    struct Row {
        int id;
        const char* en;
        const char* de;
    } rows[] = {
        {1, "Ok", "OK"},
        {2, "Cancel", ""},  // no German text: English is used
        {10300, "First line\\nsecond line", "Erste Zeile\\nzweite Zeile"},
        {10121, "ZEM Device", "ZEM Gerät"},
        {10500, "$DEVICE1$ is ready", "$DEVICE1$ ist bereit"},
    };
    sqlite3_stmt* st = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it. It needs a function
    // returning void.
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "INSERT INTO LANGUAGEDATA (CtrlID, EN, DE) VALUES (?, ?, ?)", -1,
                                 &st, nullptr),
              SQLITE_OK);
    for (auto& r : rows) {
        sqlite3_bind_int(st, 1, r.id);
        // The + 1 stores the terminating NUL as part of the value. The empty German text of id 2
        // is thus one byte long in the file, and the loader must still treat it as empty.
        // SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_text(st, 2, r.en, static_cast<int>(strlen(r.en)) + 1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, r.de, static_cast<int>(strlen(r.de)) + 1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// The prompt is declared before the scope that refers to it, so it is built first and destroyed
// later.
class LanguageLoadTest : public ::testing::Test {
protected:
    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_{prompt_};
    CLanguageStore store_;
};

// A sound file loads without a single question to the user.
TEST_F(LanguageLoadTest, FileInTheProgramFolderLoadsBothLanguages) {
    WriteLanguageFile(dir_.File("Languages.db"));
    ASSERT_TRUE(store_.Load((dir_.path() + "/").c_str()));
    EXPECT_EQ(prompt_.count(), 0u);
    ASSERT_TRUE(store_.IsLoaded());
    EXPECT_EQ(store_.FindLanguage("DE"), 2);
    EXPECT_STREQ(store_.GetText(2), "Cancel");
    EXPECT_STREQ(store_.GetText(10300), "First line\nsecond line");
    // The value is taken while English is current, so it is "ZEM Device" and stays so after the
    // switch to German, although German has its own text for id 10121.
    store_.AddPlaceholder("$DEVICE1$", store_.GetText(10121));
    store_.ApplyPlaceholders();
    EXPECT_STREQ(store_.GetText(10500), "ZEM Device is ready");

    store_.SetLanguage(2);
    EXPECT_STREQ(store_.GetText(1), "OK");
    EXPECT_STREQ(store_.GetText(2), "Cancel");  // empty German text falls back to English
    EXPECT_STREQ(store_.GetText(10300), "Erste Zeile\nzweite Zeile");
    EXPECT_STREQ(store_.GetText(10500), "ZEM Device ist bereit");  // placeholder value as set
    // An id without a row reads as an empty string, not as a null pointer.
    EXPECT_STREQ(store_.GetText(4711), "");
}

// The temporary folder is empty, so the texts come from the copy in the program. No placeholder is
// applied here, and the name in text 113 therefore stays as it is.
TEST_F(LanguageLoadTest, WithoutTheFileTheBuiltInCopyLoads) {
    ASSERT_TRUE(store_.Load(dir_.path().c_str()));
    EXPECT_EQ(prompt_.count(), 0u);
    EXPECT_EQ(store_.FindLanguage("EN"), 1);
    EXPECT_EQ(store_.FindLanguage("DE"), 2);
    EXPECT_STREQ(store_.GetText(113), "$ACTIVEDEVICE1$ - Message");
    EXPECT_STREQ(store_.GetText(10110),
                 "Nexoconnect Components not found! Please install the Varix vekStation for ZEM Software!");
}

// A file that no compaction mends: three repair questions at most, then on as for No.
TEST(LanguageLoadRepair, RepairQuestionEndsAfterThreeCompactions) {
    vexo::test::TempDir dir;
    vexo::test::ScriptedPrompt prompt({}, vexo::IDYES);  // every question answered Yes
    vexo::test::ScopedPrompt scope(prompt);
    {
        // The fixed seed gives the same 4096 bytes in each run.
        std::mt19937 random(78);
        std::string bytes(4096, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::ofstream(dir.File("Languages.db"), std::ios::binary) << bytes;
    }
    CLanguageStore store;
    // The result is left aside: the test is about which questions appear and in what order. The
    // folder is passed without a trailing slash, and the file is still found.
    store.Load(dir.path().c_str());
    // Three repair questions, the failed table check and the offer of a new database make five.
    // This is fatal because the entries are indexed below.
    ASSERT_EQ(prompt.count(), 5u);
    const std::string question =
        "Database [" + dir.File("Languages.db") + "]\n\nDatabase error! Repair Database?";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(prompt.shown()[static_cast<size_t>(i)].text, question);
    EXPECT_EQ(prompt.shown()[3].text, "Check-Table-Error");
    EXPECT_EQ(prompt.shown()[4].text, "Rename database and create new Database?");
}

}  // namespace
}  // namespace zem

/*
 * Checks the language store on rows handed to it directly, without a database file. The fixture
 * loads a small English and German table, and each test then reads texts through the current
 * language, which is state of the store and counts from 1. Placeholders work in two stages: names
 * and values are registered, then applied to the loaded texts. The registry tests add a settings
 * key on top of the same table, and the export test builds a store of its own.
 */
#include "zem/ui/language_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/settings.h"
#include "tests/support/temp_dir.h"

namespace zem {
namespace {

// The position in the list is the language number: English is 1 and German 2.
std::vector<LanguageRow> EnDe() {
    return {{"EN", "English", 1252, "Arial", ""}, {"DE", "Deutsch", 1252, "Arial", ""}};
}

class LanguageStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Several rows stand for one special case each: 10200 and 10201 have no German text, 10202
        // ends with a line break in German only, 10203 has one placeholder fewer in German, 10204
        // has one in German only, and 32129 carries a menu ampersand. A failed ASSERT here keeps
        // the test body from running.
        ASSERT_TRUE(
            store.LoadRows(EnDe(), {
                                       {1, {"Ok", "Ok"}},
                                       {2, {"Cancel", "Abbrechen"}},
                                       {113, {"$ACTIVEDEVICE1$ - Message", "$ACTIVEDEVICE1$ - Meldung"}},
                                       {10121, {"ZEM Device", "ZEM Gerät"}},
                                       {10112, {"ext. Device", "ext. Gerät"}},
                                       {10200, {"Only English", ""}},
                                       {10201, {"First\\nSecond", ""}},
                                       {10202, {"Eins\\nZwei", "Un\\nDeux\\n"}},
                                       {10203, {"Device $DEVICE1$ and $DEVICE2$", "Gerät $DEVICE1$"}},
                                       {10204, {"plain", "nur $DEVICE1$"}},
                                       {32129, {"&Curves", "&Kurven"}},
                                   }));
    }
    std::string Text(int id) { return store.GetText(id); }
    // Reads a text in another language and puts the current one back, so a test's own language
    // setting survives. The text is copied before the switch back.
    std::string TextIn(int language, int id) {
        const int old = store.GetLanguage();
        store.SetLanguage(language);
        std::string text = store.GetText(id);
        store.SetLanguage(old);
        return text;
    }
    // Clearing first makes the numbers start at 1, so "$ACTIVEDEVICE1$" is number 3, which a test
    // below relies on. "$DEVICE1$" does not match inside "$ACTIVEDEVICE1$", because there the
    // character before "DEVICE1$" is an "E". The values are texts of the language current at the
    // call.
    void AddDevicePlaceholders() {
        store.ClearPlaceholders();
        store.AddPlaceholder("$DEVICE1$", store.GetText(10121));
        store.AddPlaceholder("$DEVICE2$", store.GetText(10112));
        store.AddPlaceholder("$ACTIVEDEVICE1$", store.GetText(10121));
        store.AddPlaceholder("$ACTIVEDEVICE2$", store.GetText(10112));
        store.ApplyPlaceholders();
    }

    CLanguageStore store;
};

TEST_F(LanguageStoreTest, LoadsBothLanguagesAndTheirTexts) {
    EXPECT_TRUE(store.IsLoaded());
    EXPECT_EQ(store.GetLanguageCount(), 2);
    // The first language is current after a load without any call of SetLanguage.
    EXPECT_EQ(store.GetLanguage(), 1);
    EXPECT_EQ(store.GetShortName(2), "DE");
    EXPECT_EQ(store.GetDescription(1), "English");
    EXPECT_EQ(store.GetCodePage(), 1252);
    EXPECT_EQ(TextIn(1, 2), "Cancel");
    EXPECT_EQ(TextIn(2, 2), "Abbrechen");
    EXPECT_EQ(TextIn(2, 10121), "ZEM Gerät");
}

TEST_F(LanguageStoreTest, EmptyTextOfALaterLanguageIsTheFirstLanguagesText) {
    EXPECT_EQ(TextIn(2, 10200), "Only English");
    // The copied text is already converted.
    EXPECT_EQ(TextIn(1, 10201), "First\nSecond");
    // German has no text here and gets the English one with its line break, not the raw backslash
    // and "n".
    EXPECT_EQ(TextIn(2, 10201), "First\nSecond");
    EXPECT_EQ(TextIn(2, 10202), "Un\nDeux\n");
}

TEST_F(LanguageStoreTest, RowValuesEndAtTheirNulAndMissingColumnsFallBack) {
    using namespace std::string_literals;
    std::vector<LanguageRow> languages = EnDe();
    // The s suffix keeps the NUL inside the string; a plain literal would end before it.
    languages[1].Short = "DE\0"s;
    // Row 1 has a German value of a single NUL, which counts as empty and falls back to "Ok". Row
    // 7 has no German column and loses the "junk" after its NUL. Row 8 has no columns, so both
    // languages are empty.
    ASSERT_TRUE(store.LoadRows(languages, {{1, {"Ok\0"s, "\0"s}}, {7, {"Seven\0junk"s}}, {8, {}}}));
    EXPECT_EQ(store.FindLanguage("DE"), 2);
    EXPECT_EQ(TextIn(2, 1), "Ok");
    EXPECT_EQ(TextIn(1, 7), "Seven");
    EXPECT_EQ(TextIn(2, 7), "Seven");
    EXPECT_EQ(TextIn(1, 8), "");
}

TEST_F(LanguageStoreTest, LaterRowWithTheSameIdReplacesTheEarlierOne) {
    ASSERT_TRUE(store.LoadRows(EnDe(), {{500, {"old", "alt"}}, {500, {"new", ""}}, {2, {"Abort", ""}}}));
    EXPECT_EQ(TextIn(1, 500), "new");
    // The later row replaces the earlier one as a whole: German falls back to "new" and does not
    // keep "alt".
    EXPECT_EQ(TextIn(2, 500), "new");
    // A second load rebuilds the ids it reads again and keeps the others.
    EXPECT_EQ(TextIn(2, 2), "Abort");
    EXPECT_EQ(TextIn(2, 10121), "ZEM Gerät");
}

TEST_F(LanguageStoreTest, UnknownIdsAndLanguagesGiveEmptyTexts) {
    EXPECT_EQ(Text(4711), "");
    CLanguageStore empty;
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_STREQ(empty.GetText(1), "");
    // A number beyond the list is kept but reads nothing.
    store.SetLanguage(3);
    EXPECT_EQ(store.GetLanguage(), 3);
    EXPECT_EQ(Text(1), "");
    // Zero and negative numbers are ignored, so the 3 set before stays. Only the lower end is
    // checked when a language is set.
    store.SetLanguage(0);
    store.SetLanguage(-2);
    EXPECT_EQ(store.GetLanguage(), 3);
}

// The refused load leaves the earlier languages and texts in place, and the "x" for id 1 is not
// taken over.
TEST_F(LanguageStoreTest, EmptyLanguageListChangesNothing) {
    EXPECT_FALSE(store.LoadRows({}, {{1, {"x"}}}));
    EXPECT_EQ(store.GetLanguageCount(), 2);
    EXPECT_EQ(Text(1), "Ok");
}

// The text of the first language decides whether an id is substituted at all; the other languages
// then follow with the names they hold.
TEST_F(LanguageStoreTest, PlaceholdersAreSubstitutedInEveryLanguage) {
    AddDevicePlaceholders();
    EXPECT_EQ(TextIn(1, 113), "ZEM Device - Message");
    EXPECT_EQ(TextIn(2, 113), "ZEM Device - Meldung");
    EXPECT_TRUE(store.HasSubstitution(113));
    EXPECT_FALSE(store.HasSubstitution(2));
    EXPECT_FALSE(store.HasSubstitution(4711));
    // Several placeholders combine; German only has one of them.
    EXPECT_EQ(TextIn(1, 10203), "Device ZEM Device and ext. Device");
    EXPECT_EQ(TextIn(2, 10203), "Gerät ZEM Device");
    // A name that only the German text holds is replaced in no language.
    EXPECT_FALSE(store.HasSubstitution(10204));
    EXPECT_EQ(TextIn(2, 10204), "nur $DEVICE1$");

    store.SetPlaceholderValue(3, "ZEM7200");
    // Only four placeholders are registered, so number 9 has no effect.
    store.SetPlaceholderValue(9, "ignored");
    store.ApplyPlaceholders();
    // The earlier value has already taken the place of the name, so this result needs the
    // untouched text: each application starts from that and not from the last result.
    EXPECT_EQ(TextIn(1, 113), "ZEM7200 - Message");
    EXPECT_EQ(TextIn(2, 113), "ZEM7200 - Meldung");

    // A value holding the name is not replaced again.
    store.SetPlaceholderValue(3, "[$ACTIVEDEVICE1$]");
    store.ApplyPlaceholders();
    EXPECT_EQ(TextIn(1, 113), "[$ACTIVEDEVICE1$] - Message");

    // With no placeholders left, applying again brings the original texts back.
    store.ClearPlaceholders();
    store.ApplyPlaceholders();
    EXPECT_FALSE(store.HasSubstitution(113));
    EXPECT_EQ(TextIn(1, 113), "$ACTIVEDEVICE1$ - Message");
}

// Numbers count from 1 in the order of adding. A null value is accepted, and an empty name uses up
// a number though it matches no text.
TEST_F(LanguageStoreTest, AddPlaceholderReturnsItsNumber) {
    EXPECT_EQ(store.AddPlaceholder("$A$", "a"), 1);
    EXPECT_EQ(store.AddPlaceholder("$B$", nullptr), 2);
    EXPECT_EQ(store.AddPlaceholder("", "never matches"), 3);
    store.ApplyPlaceholders();
    EXPECT_FALSE(store.HasSubstitution(1));
    EXPECT_EQ(store.GetPlaceholderCount(), 3);
}

TEST_F(LanguageStoreTest, CopyReplaceAndWrap) {
    EXPECT_EQ(store.GetTextReplaced(32129, "&", ""), "Curves");
    // A null search string leaves the text unchanged, and a null suffix below adds nothing.
    EXPECT_EQ(store.GetTextReplaced(32129, nullptr, ""), "&Curves");
    EXPECT_EQ(store.GetTextWrapped(2, "<", nullptr), "<Cancel");

    char buffer[255];
    store.CopyText(2, buffer);
    EXPECT_STREQ(buffer, "Cancel");
    store.CopyText(2, nullptr);  // nothing happens

    // A short buffer takes whole characters only ("ä" is two bytes).
    ASSERT_TRUE(store.LoadRows(EnDe(), {{9, {"abä", ""}}}));
    // "abä" needs 4 bytes and the NUL, 5 in all. With 4 bytes there is room for 3 and the NUL,
    // which would split the "ä", so only "ab" is copied. The buffer of 5 below fits exactly.
    char small[4] = {'x', 'x', 'x', 'x'};
    store.CopyText(9, small, 4);
    EXPECT_STREQ(small, "ab");
    char fits[5];
    store.CopyText(9, fits, 5);
    EXPECT_STREQ(fits, "abä");
}

// The comparison is case-sensitive and covers the whole name, so "de" and "DEU" both miss. The
// result 1 can therefore mean English or no match; a null name is a miss too.
TEST_F(LanguageStoreTest, FindLanguageMatchesShortExactlyElseOne) {
    const struct {
        const char* shortName;
        int expected;
    } cases[] = {{"EN", 1}, {"DE", 2}, {"de", 1}, {"FR", 1}, {"", 1}, {nullptr, 1}, {"DEU", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(store.FindLanguage(c.shortName), c.expected) << (c.shortName ? c.shortName : "(null)");
}

TEST_F(LanguageStoreTest, SystemLanguageFollowsTheLocale) {
    vexo::test::ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(store.GetSystemLanguageIndex(), 2);
    // Changed while the first setting is still in force: the second answer shows that the locale
    // is read at each call.
    vexo::test::ScopedEnv fr("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(store.GetSystemLanguageIndex(), 1);  // no French in the list
}

// Records what the store puts into a combo box. The start value -99 is no list index, so a
// selection that was never set stands out.
class FakeCombo final : public ILanguageCombo {
public:
    void AddString(const std::string& text) override { entries.push_back(text); }
    void SetCurSel(int index) override { selection = index; }
    std::vector<std::string> entries;
    int selection = -99;
};

TEST_F(LanguageStoreTest, LanguageComboListsDescriptionsInOrder) {
    FakeCombo current;
    store.SetLanguage(2);
    // With -1 the current language is selected. The box counts from 0 and the store from 1, so
    // language 2 becomes entry 1 and, below, language 1 becomes entry 0.
    store.FillLanguageCombo(&current, -1);
    EXPECT_EQ(current.entries, (std::vector<std::string>{"English", "Deutsch"}));
    EXPECT_EQ(current.selection, 1);
    FakeCombo given;
    store.FillLanguageCombo(&given, 1);
    EXPECT_EQ(given.selection, 0);
    // A null combo box must be tolerated.
    store.FillLanguageCombo(nullptr, 1);

    std::vector<std::string> names;
    store.ListLanguageNames(names, false);
    EXPECT_EQ(names, (std::vector<std::string>{"EN", "DE"}));
}

TEST_F(LanguageStoreTest, ClearLanguagesLeavesTheStoreUnloaded) {
    store.ClearLanguages();
    EXPECT_FALSE(store.IsLoaded());
    EXPECT_EQ(store.GetShortName(1), "");
}

// Compares addresses: the lookup must return the global store itself, not a second one with equal
// content.
TEST(LanguageStoreGlobal, TheProgramStoreIsTheDatabaseLayersLookup) {
    EXPECT_EQ(LanguageTexts(), &g_languageStore);
}

TEST(DefaultLanguageRow, IsEnglishWithUnicodeFont) {
    const LanguageRow row = DefaultLanguageRow();
    EXPECT_EQ(row.Short, "EN");
    EXPECT_EQ(row.Description, "English");
    EXPECT_EQ(row.DefaultFont, "Arial Unicode MS");
    EXPECT_EQ(row.UIFont, "");
    EXPECT_EQ(row.CodePage, 1252);
}

// ---- registry ----

class LanguageRegistryTest : public LanguageStoreTest {
protected:
    // Asking for the key also creates it, so a test that needs the key to be missing must look
    // before it calls this.
    std::unique_ptr<vexo::SettingsKey> Key() {
        return vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, kLanguageRegistryKey);
    }
    vexo::test::ScopedRegistry registry;
};

TEST_F(LanguageRegistryTest, StoredValueInRangeBecomesTheLanguageOtherwiseNothingChanges) {
    // The stored text is read as a leading number, so "2x" gives 2. Numbers outside 1 to 2 are
    // refused, although SetLanguage alone would take the 3. Nine digits and the NUL fill the 10
    // bytes exactly; ten digits do not fit.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"2", 2}, {"1", 1},  {"3", 1},         {"0", 1},         {"x", 1}, {"-1", 1},
        {"", 1},  {"2x", 2}, {"000000002", 2}, {"0000000002", 1}};  // the last one does not fit 10 bytes
    for (const auto& c : cases) {
        ASSERT_TRUE(Key()->SetString(kLanguageRegistryValue, c.value));
        // Starting from 1 in each round makes 1 the sign that nothing changed, and no round
        // inherits the language of the one before.
        store.SetLanguage(1);
        EXPECT_TRUE(store.SyncRegistry());
        EXPECT_EQ(store.GetLanguage(), c.expected) << "value \"" << c.value << "\"";
        EXPECT_EQ(*Key()->GetString(kLanguageRegistryValue), c.value) << "an existing value is not rewritten";
    }
}

TEST_F(LanguageRegistryTest, MissingOrNonTextValueLeavesTheLanguage) {
    // Creates the key without a value, unlike the test below, where the key itself is missing and
    // the current language gets written.
    ASSERT_TRUE(Key());
    store.SetLanguage(2);
    EXPECT_TRUE(store.SyncRegistry());
    EXPECT_EQ(store.GetLanguage(), 2);
    // The number differs from the current language 2, so a store that read it would be noticed.
    ASSERT_TRUE(Key()->SetDword(kLanguageRegistryValue, 1));
    EXPECT_TRUE(store.SyncRegistry());
    EXPECT_EQ(store.GetLanguage(), 2);
}

TEST_F(LanguageRegistryTest, NewKeyGetsTheCurrentLanguage) {
    // Has to come before the first call of Key(), which would create the key.
    EXPECT_FALSE(vexo::SettingsStore::KeyExists(vexo::Hive::CurrentUser, kLanguageRegistryKey));
    EXPECT_TRUE(store.SyncRegistry());
    EXPECT_EQ(*Key()->GetString(kLanguageRegistryValue), "1");
    EXPECT_EQ(store.GetLanguage(), 1);

    store.SetLanguage(2);
    EXPECT_TRUE(store.SaveToRegistry());
    EXPECT_EQ(*Key()->GetString(kLanguageRegistryValue), "2");
    CLanguageStore other;
    // The language list alone is enough for the registry value to be checked against; no texts are
    // needed. The new store starts with language 1 and takes the saved 2.
    ASSERT_TRUE(other.LoadRows(EnDe(), {}));
    EXPECT_TRUE(other.SyncRegistry());
    EXPECT_EQ(other.GetLanguage(), 2);
}

TEST_F(LanguageRegistryTest, UnwritableSettingsFolderIsReportedAndChangesNothing) {
    vexo::test::TempDir dir;
    const std::string file = dir.File("not-a-folder");
    // A plain file stands where the settings folder should be, so no key can be created below it.
    // This holds for root as well, which permission bits would not stop.
    std::ofstream(file) << "x";
    vexo::test::ScopedEnv env("VEXO_REGISTRY_DIR", file);
    store.SetLanguage(2);
    EXPECT_FALSE(store.SyncRegistry());
    EXPECT_FALSE(store.SaveToRegistry());
    EXPECT_EQ(store.GetLanguage(), 2);
}

// ---- CSV export ----

TEST(LanguageStoreExport, ExportCsvWritesIdsInOrderAndSkipsDuplicates) {
    CLanguageStore store;
    // The ids are given out of order, and 20 repeats the English text of 1 with a different German
    // one.
    ASSERT_TRUE(store.LoadRows(EnDe(), {{20, {"Ok", "Gut"}}, {3, {"A\\nB", "X\\nY"}}, {1, {"Ok", "Ok"}}}));
    vexo::test::TempDir dir;
    const std::string path = dir.File("texts.csv");
    // Opens the file anew at each call, so the second reading shows that an export replaces the
    // earlier content.
    auto read = [&] {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    ASSERT_TRUE(store.ExportCsv(path.c_str(), 1, 2, false));
    // Id 20 is left out because "Ok" was already written for id 1; the differing German text does
    // not save it. With true as the last argument it is written. The first column shows the line
    // break as a backslash and "n", the second as a real one.
    EXPECT_EQ(read(), "\"CtrlID\";\"EN\";\"DE\"\n1;\"Ok\";\"Ok\"\n3;\"A\\nB\";\"X\nY\"\n");
    ASSERT_TRUE(store.ExportCsv(path.c_str(), 1, 2, true));
    EXPECT_EQ(read(), "\"CtrlID\";\"EN\";\"DE\"\n1;\"Ok\";\"Ok\"\n3;\"A\\nB\";\"X\nY\"\n20;\"Ok\";\"Gut\"\n");
    // Refused are an empty path, language 0, language 3 of two, and a path in a folder that does
    // not exist.
    EXPECT_FALSE(store.ExportCsv("", 1, 2, true));
    EXPECT_FALSE(store.ExportCsv(path.c_str(), 0, 2, true));
    EXPECT_FALSE(store.ExportCsv(path.c_str(), 1, 3, true));
    EXPECT_FALSE(store.ExportCsv(dir.File("missing/x.csv").c_str(), 1, 2, true));
}

}  // namespace
}  // namespace zem

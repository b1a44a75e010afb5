// The built-in language database (resource BINARY 41000): table layout,
// languages, the full set of built-in text ids and the stored wordings.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "tests/support/temp_dir.h"

namespace {

// The ids the built-in copy holds, each once.
constexpr const char* kBuiltInIds =
    "1-2, 8, 10-22, 100-105, 107-126, 128, 130-133, 232, 552, 554, 588, 1130-1131, 1133, 1137-1144, "
    "1148-1149, 1152-1157, 1160-1161, 1166, 1175, 1178-1179, 1186, 1195-1197, 1203-1207, 1209-1210, "
    "1213-1214, 1217-1219, 1221, 1224-1226, 1229-1233, 1236-1239, 1253, 1255, 1257-1262, 1265-1266, "
    "1269-1272, 1275-1277, 1282-1297, 1300-1301, 1303-1306, 1310-1314, 1316, 1318, 1743-1761, 1763-1764, "
    "1766-1769, 1774, 1776-1777, 1780-1782, 1784-1785, 1787-1804, 1810-1817, 1819, 1821-1822, 1825, 1850, "
    "1859-1860, 1862-1863, 1865, 1867, 1869-1870, 1879-1899, 1901-1911, 1913, 1966, 1989, 2200-2212, "
    "2220-2238, 2240-2253, 2260-2266, 2270-2307, 2401-2417, 10000-10072, 10076-10086, 10088-10107, "
    "10109-10118, 10121-10162, 10181-10197, 10200-10203, 10232-10235, 10300-10316, 10500, 10505, "
    "32101-32108, 32111-32114, 32117-32118, 32120-32121, 32123-32131, 32134-32136, 32138, 32140, "
    "32143-32150, 32152-32166, 32168-32176, 32810-32811, 32813-32828, 33001-33012, 33806, 33808, "
    "34001-34008, 34031, 34041, 34051-34052, 34071-34072, 57600-57603, 57606-57607, 57609, 57664-57665, "
    "57667, 59392, 59396";

// Expands a list such as "1-2, 8" into 1, 2, 8. The blank after a comma needs no trimming because
// std::stoi skips leading white space. Duplicates and order are kept, so the caller can check the
// list itself. Ids must not be negative, since the first '-' in a part is taken as the range mark.
std::vector<int> ParseRanges(const std::string& text) {
    std::vector<int> ids;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t dash = part.find('-');
        const int first = std::stoi(part.substr(0, dash));
        // Without a dash, find gives npos: substr(0, npos) above has taken the whole part, and the
        // range is that single id.
        const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
        for (int id = first; id <= last; ++id) ids.push_back(id);
    }
    return ids;
}

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
// Finalizes a statement when its handle leaves scope. That has to happen before TearDownTestSuite,
// because sqlite3_close refuses to close a connection that still has open statements.
struct FinalizeStmt {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

// A stored text value as the store reads it: the raw bytes of the column.
std::optional<std::string> RawText(sqlite3_stmt* stmt, int column) {
    // SQL NULL or a number gives nullopt, which keeps "no text" apart from an empty text. The type
    // is asked before the value is read, as SQLite's reading calls may convert the column.
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, column));
    // The byte count includes a NUL that is part of the stored value, so it survives in the copy.
    // Copying is needed because SQLite's pointer holds only until the next step or finalize.
    return std::string(bytes ? bytes : "", sqlite3_column_bytes(stmt, column));
}

// The value read as a NUL-terminated string.
std::string CText(const std::string& raw) { return std::string(raw.c_str()); }

// True when the first NUL is also the last byte. "Ok\0" has size 3 and its first NUL at 2, so it
// passes; "Ok\0\0" has size 4 with the first NUL still at 2 and fails, as does an empty value.
bool EndsWithOneNul(const std::string& raw) {
    return !raw.empty() && raw.back() == '\0' && raw.find('\0') == raw.size() - 1;
}

// Copies the resource to a temporary file once for the whole suite, opens it with SQLite and reads
// every text row into static maps that the tests share. Tests must leave this state as it is, or
// the outcome of a later one would depend on their order.
class LanguageDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto resource = vexo::FindResource("BINARY", 41000);
        ASSERT_FALSE(resource.empty()) << "resource BINARY 41000 is not embedded";
        // Keeps at most the first 16 bytes for the file type check; the cap avoids reading past
        // the end of a shorter resource.
        resourceHeader_ = std::string(reinterpret_cast<const char*>(resource.data()),
                                      std::min<size_t>(resource.size(), 16));
        dir_ = new vexo::test::TempDir;
        const std::string path = dir_->File("Languages.db");
        {
            // Binary mode stops newline translation from changing database bytes. The enclosing
            // block closes the stream, and so flushes it, before SQLite opens the same path.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(resource.data()),
                      static_cast<std::streamsize>(resource.size()));
            ASSERT_TRUE(out.good());
        }
        sqlite3* db = nullptr;
        // Opened read-only, so no test can alter the copy, and a missing file is an error instead
        // of a new empty database.
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        db_ = db;
        LoadTexts();
    }

    static void TearDownTestSuite() {
        // The connection is closed before the TempDir object is destroyed, so the database file is
        // no longer held open by then. Closing a null connection does nothing, which covers a
        // setup that stopped early.
        sqlite3_close(db_);
        db_ = nullptr;
        delete dir_;
        dir_ = nullptr;
        texts_.clear();
    }

    // Uses EXPECT because gtest's ASSERT macros can only return from void functions. After a
    // failed prepare the handle is empty, and the failure message shows the SQL.
    static StmtHandle Prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        return StmtHandle(stmt);
    }

    // One LANGUAGEDATA row: key is the ID column, while the CtrlID is the map key in texts_. The
    // texts are the raw bytes, terminating NUL included, and nullopt where the column holds no
    // text.
    struct Row {
        int key = 0;
        std::optional<std::string> en, de;
    };

    static void LoadTexts() {
        auto stmt = Prepare("SELECT ID, CtrlID, EN, DE FROM LANGUAGEDATA ORDER BY ID");
        ASSERT_TRUE(stmt);
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            Row row;
            row.key = sqlite3_column_int(stmt.get(), 0);
            const int id = sqlite3_column_int(stmt.get(), 1);
            row.en = RawText(stmt.get(), 2);
            row.de = RawText(stmt.get(), 3);
            // Each row's CtrlID goes into the vector, but the map keeps one row per id. If id 8
            // were stored twice, the vector would hold two entries and the map only the later row,
            // so duplicates can be seen only in the vector.
            idsInOrder_.push_back(id);
            texts_[id] = row;
        }
    }

    // Gives the text cut at its first NUL. An id with no row or no text reads as "<missing>",
    // which shows up in the failure message. count is asked first because operator[] would add an
    // empty row to the shared map.
    static std::string English(int id) {
        return texts_.count(id) && texts_[id].en ? CText(*texts_[id].en) : "<missing>";
    }
    static std::string German(int id) {
        return texts_.count(id) && texts_[id].de ? CText(*texts_[id].de) : "<missing>";
    }

    static inline vexo::test::TempDir* dir_ = nullptr;
    static inline sqlite3* db_ = nullptr;
    static inline std::string resourceHeader_;
    static inline std::map<int, Row> texts_;
    static inline std::vector<int> idsInOrder_;
};

TEST_F(LanguageDbTest, ResourceIsAnSqliteFile) {
    // The explicit length 16 is needed: the SQLite signature is 15 characters and a NUL, and
    // building the string from the pointer alone would drop the NUL and never match.
    EXPECT_EQ(resourceHeader_, std::string("SQLite format 3\0", 16));
}

TEST_F(LanguageDbTest, TablesHaveTheColumnsAndTypesOfTheStore) {
    struct Column {
        const char* name;
        const char* type;
        const char* defaultValue;
        int primaryKey;
    };
    // Defaults are given as SQLite reports them, as SQL source text: an empty string default is
    // therefore two quote characters, not an empty value.
    const std::map<std::string, std::vector<Column>> expected = {
        {"LANGUAGES",
         {{"ID", "INTEGER", "0", 1},
          {"Short", "VARCHAR(10)", "''", 0},
          {"Description", "VARCHAR(50)", "''", 0},
          {"CodePage", "VARCHAR(255)", "''", 0},
          {"DefaultFont", "VARCHAR(255)", "''", 0},
          {"UIFont", "VARCHAR(255)", "''", 0}}},
        {"LANGUAGEDATA",
         {{"ID", "INTEGER", "0", 1},
          {"CtrlID", "INTEGER", "0", 0},
          {"EN", "VARCHAR(255)", "''", 0},
          {"DE", "VARCHAR(255)", "''", 0}}},
    };
    for (const auto& [table, columns] : expected) {
        SCOPED_TRACE(table);
        // A table name cannot be bound as a parameter here, so it is joined into the statement. In
        // each result row, column 1 is the name, 2 the type, 4 the default and 5 the place in the
        // primary key, 0 for none.
        auto stmt = Prepare("PRAGMA table_info(" + table + ")");
        size_t i = 0;
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            // Stops before columns[i] would be read past its end. Too few columns are caught by
            // the count after the loop.
            ASSERT_LT(i, columns.size()) << "extra column";
            const auto text = [&](int c) {
                const auto* p = sqlite3_column_text(stmt.get(), c);
                return std::string(p ? reinterpret_cast<const char*>(p) : "<null>");
            };
            EXPECT_EQ(text(1), columns[i].name);
            EXPECT_EQ(text(2), columns[i].type);
            EXPECT_EQ(text(4), columns[i].defaultValue);
            EXPECT_EQ(sqlite3_column_int(stmt.get(), 5), columns[i].primaryKey);
            ++i;
        }
        EXPECT_EQ(i, columns.size());
    }
    // Both keys count up by themselves.
    auto stmt = Prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name LIKE 'LANGUAGE%'");
    int tables = 0;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        ++tables;
        // table_info does not report AUTOINCREMENT, so the stored CREATE statement is searched
        // instead. SQLite keeps that text as it was written, which makes the match depend on the
        // blanks and letter case.
        EXPECT_NE(std::strstr(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)),
                              "ID INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0"),
                  nullptr);
    }
    EXPECT_EQ(tables, 2);
}

TEST_F(LanguageDbTest, EnglishThenGermanInKeyOrder) {
    // The code page is fetched twice, as raw text and as a number. SQLite's cast uses the leading
    // digits and ignores what follows, so "1252" with its NUL still becomes 1252.
    auto stmt = Prepare(
        "SELECT ID, Short, Description, CodePage, DefaultFont, UIFont, CAST(CodePage AS INTEGER) "
        "FROM LANGUAGES ORDER BY ID");
    struct Language {
        int key;
        const char* shortName;
        const char* description;
    };
    const Language expected[] = {{1, "EN", "English"}, {2, "DE", "Deutsch"}};
    size_t n = 0;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        ASSERT_LT(n, std::size(expected));
        SCOPED_TRACE(expected[n].shortName);
        EXPECT_EQ(sqlite3_column_int(stmt.get(), 0), expected[n].key);
        EXPECT_EQ(CText(RawText(stmt.get(), 1).value_or("<null>")), expected[n].shortName);
        EXPECT_EQ(CText(RawText(stmt.get(), 2).value_or("<null>")), expected[n].description);
        const std::string codePage = RawText(stmt.get(), 3).value_or("");
        // Length 5 covers four digits and the NUL; without it the expected string would end at
        // "1252" and the comparison would fail.
        EXPECT_EQ(codePage, std::string("1252\0", 5)) << "the code page keeps its terminating NUL";
        EXPECT_EQ(sqlite3_column_int(stmt.get(), 6), 1252);
        EXPECT_EQ(CText(RawText(stmt.get(), 4).value_or("<null>")), "Arial");
        // An empty font name is expected, not a NULL, which would read "<null>".
        EXPECT_EQ(CText(RawText(stmt.get(), 5).value_or("<null>")), "");
        ++n;
    }
    EXPECT_EQ(n, std::size(expected));
}

TEST_F(LanguageDbTest, EveryBuiltInIdOnceWithEnglishText) {
    const std::vector<int> ids = ParseRanges(kBuiltInIds);
    // Checks the list above before it is used against the database. Whoever adds or removes an id
    // there has to change this number too; the set comparison below catches an id listed twice.
    ASSERT_EQ(ids.size(), 686u);
    const std::set<int> wanted(ids.begin(), ids.end());
    ASSERT_EQ(wanted.size(), ids.size());

    // Size and set are needed together. A second row for id 8 would leave the sets equal but raise
    // the row count to 687.
    EXPECT_EQ(idsInOrder_.size(), ids.size()) << "one row per id";
    EXPECT_EQ(std::set<int>(idsInOrder_.begin(), idsInOrder_.end()), wanted);
    EXPECT_TRUE(std::is_sorted(idsInOrder_.begin(), idsInOrder_.end()));
    int key = 1;
    for (int id : idsInOrder_) {
        SCOPED_TRACE(id);
        // Rows were read in ID order, so the expected key simply counts up; a gap, as after a
        // deleted row, fails from that row on.
        EXPECT_EQ(texts_[id].key, key++) << "keys count from 1 in id order";
        EXPECT_FALSE(English(id).empty());
    }
}

TEST_F(LanguageDbTest, TextsAreStoredWithOneTerminatingNulAndFitTheStoreBuffers) {
    for (const auto& [id, row] : texts_) {
        SCOPED_TRACE(id);
        // ASSERT rather than EXPECT, because the lines below dereference both optionals.
        ASSERT_TRUE(row.en.has_value());
        ASSERT_TRUE(row.de.has_value());
        EXPECT_TRUE(EndsWithOneNul(*row.en));
        EXPECT_TRUE(EndsWithOneNul(*row.de));
        // Line breaks are the two characters backslash and "n", never a control character.
        for (const std::string* raw : {&*row.en, &*row.de}) {
            EXPECT_EQ(raw->find('\n'), std::string::npos);
            EXPECT_EQ(raw->find('\r'), std::string::npos);
            // SQLite does not enforce the length in VARCHAR(255), so it is checked here. The limit
            // is in bytes with the NUL counted, leaving 254 for the text, and an umlaut takes two
            // of them in UTF-8.
            EXPECT_LE(raw->size(), 255u);
        }
    }
}

TEST_F(LanguageDbTest, QuotedWordings) {
    struct Text {
        int id;
        const char* en;
        const char* de;  // null: the German text is not pinned here
    };
    // Compared byte for byte, so blanks count, as at the end of "Creation Date: ". Non-ASCII
    // characters are UTF-8 escapes, and a literal is split after an escape when a letter such as
    // "b" follows, since the compiler would read it as another hex digit.
    const Text expected[] = {
        {1, "Ok", nullptr},
        {2, "Cancel", nullptr},
        {8, "Close", nullptr},
        {113, "$ACTIVEDEVICE1$ - Message", nullptr},
        {552, "ZEM", nullptr},
        {588, "Project-Sync and Data import", nullptr},
        {1154, "Creation Date: ", nullptr},
        {1206, "Notice: After setting the new Peak-Force, software will do a teach-in!", nullptr},
        {1276, "Style select:", nullptr},
        {1746, "Temperature:", nullptr},
        {1785, "connection via serial link", nullptr},
        {1819, "Print all...", nullptr},
        {1860, "Printout logo:\\n(Dbl click or Drag&&Drop a file)", nullptr},
        {1881, "Sync data between $DEVICE1$ device and PC", nullptr},
        {1906, "Loading data\xE2\x80\xA6", nullptr},
        {2210,
         "You plan to transfer/move %d measurement(s) from ZEM device to the computer database and to delete "
         "%d "
         "measurement(s) from ZEM device.\\nAfter the transfer, all previously selected measurements in the "
         "ZEM "
         "device will be deleted!",
         nullptr},
        {2240, "(none)", "(keins)"},
        {2242, "Force overload",
         "Kraft-\xC3\x9C"
         "berladung"},
        {2253, "unknown", "unbekannt"},
        {2260, "out of rang", nullptr},
        {2307, "Force overload", nullptr},
        {10001, "Error", nullptr},
        {10003, "Database version does not fit to program version!", nullptr},
        {10010,
         "Attention: Do not interrupt the AC power or remove the serial cable\\n during update! This can be "
         "damage "
         "the device!",
         nullptr},
        {10014, "Notify", nullptr},
        {10046, "entry", "Eintrag"},
        {10047, "entries", "Eintr\xC3\xA4ge"},
        {10063, "Press ID", "Pressen ID"},
        {10086, "Working Session", "Arbeitssitzung"},
        {10096, "%", nullptr},
        {10097, "\xC2\xB5m", nullptr},
        {10110, "Nexoconnect Components not found! Please install the Varix vekStation for ZEM Software!",
         nullptr},
        {10111, "Graph displays the Peak-value\\nactual curve progression\\nnot available!", nullptr},
        {10112, "ext. Device", nullptr},
        {10121, "ZEM Device", nullptr},
        {10127, "Mircosoft Excel not installed!", nullptr},
        {10232,
         "Database update necessary: \"$$$\" will be updated!\\nLevel: \xC2\xA7\xC2\xA7\xC2\xA7 - Execute "
         "update?",
         nullptr},
        {10301, "Please contact your Administrator", nullptr},
        {10302, "$$$ file not found!", nullptr},
        {32129, "&Firmware update", nullptr},
        {32813, "Correlation Coefficient ($DEVICE1$) Force / ($DEVICE2$) Force Graph", nullptr},
        {32826, "Import from Device", nullptr},
        {33806, "&Start COM-Port Search", nullptr},
        {34001, "Project", nullptr},
        {34051, "$ACTIVEDEVICE1$", nullptr},
        {57664, "&About ZEM Software...", nullptr},
        {59396, "&Device Control Bar", nullptr},
    };
    for (const Text& t : expected) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(English(t.id), t.en);
        if (t.de) {
            EXPECT_EQ(German(t.id), t.de);
        }
    }
}

// What a German text must keep of its English one: the tokens the program or
// the store fills in, the line breaks, the accelerator marks and the blanks at
// either end.
struct TextForm {
    std::vector<std::string> placeholders;  // in order of appearance
    std::vector<char> conversions;          // printf conversion characters, in order
    int lineBreaks = 0;
    int accelerators = 0;  // single "&" marks; "&&" is a literal ampersand
    std::string lead, trail;

    // Compares member by member, so the order of placeholders and conversions matters, not just
    // their number.
    bool operator==(const TextForm&) const = default;
};

// Walks the text once from left to right. At each position it tries a placeholder, then a printf
// conversion, a line break and an ampersand, and otherwise moves on one byte. "&$DEVICE1$ Force
// Window" gives one accelerator and the placeholder $DEVICE1$.
TextForm FormOf(const std::string& text) {
    // "$$$$" must stand before "$$$", as the first match wins: the other way round, four dollars
    // would be read as "$$$" and a stray "$".
    static const char* const kTokens[] = {
        "$ACTIVEDEVICE1$",         "$ACTIVEDEVICE2$", "$DEVICE1$", "$DEVICE2$", "$$$$", "$$$",
        "\xC2\xA7\xC2\xA7\xC2\xA7"};
    TextForm form;
    for (size_t i = 0; i < text.size();) {
        bool token = false;
        for (const char* t : kTokens) {
            if (text.compare(i, std::strlen(t), t) == 0) {
                form.placeholders.push_back(t);
                i += std::strlen(t);
                token = true;
                break;
            }
        }
        if (token) continue;
        const char c = text[i];
        if (c == '%' && i + 1 < text.size()) {
            size_t j = i + 1;
            while (j < text.size() && std::strchr("-+ #0123456789.lh", text[j])) ++j;
            // Only the final letter is recorded, so "%d" and "%5d" have the same form. A "%" with
            // no conversion letter after it, like the text of id 10096, is passed over as an
            // ordinary character.
            if (j < text.size() && std::strchr("diouxXfFeEgGcsp", text[j])) {
                form.conversions.push_back(text[j]);
                i = j + 1;
                continue;
            }
        }
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            ++form.lineBreaks;
            i += 2;
            continue;
        }
        if (c == '&') {
            // Skips both characters of a pair, or the second "&" would be counted as an
            // accelerator on the next turn.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                i += 2;
                continue;
            }
            ++form.accelerators;
        }
        ++i;
    }
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    // In "Max Force: " the last non-blank is at index 9, so trail is one blank. A text of blanks
    // only goes wholly into lead and leaves trail empty, so its blanks are not counted twice.
    form.lead = first == std::string::npos ? text : text.substr(0, first);
    form.trail = last == std::string::npos ? "" : text.substr(last + 1);
    return form;
}

// Turns a form into one line, so that a failed comparison prints both forms readably. The quotes
// make leading and trailing blanks visible.
std::string Describe(const TextForm& f) {
    std::ostringstream out;
    out << "placeholders:";
    for (const auto& p : f.placeholders) out << ' ' << p;
    out << " conversions:" << std::string(f.conversions.begin(), f.conversions.end())
        << " breaks:" << f.lineBreaks << " accelerators:" << f.accelerators << " lead:'" << f.lead
        << "' trail:'" << f.trail << "'";
    return out.str();
}

TEST_F(LanguageDbTest, EveryIdHasAGermanTextOfTheEnglishForm) {
    for (const auto& [id, row] : texts_) {
        SCOPED_TRACE(id);
        const std::string en = English(id);
        const std::string de = German(id);
        // Needed besides the form comparison: an empty German text has the same form as a plain
        // English one such as "Ok".
        ASSERT_FALSE(de.empty());
        EXPECT_EQ(Describe(FormOf(de)), Describe(FormOf(en))) << en << " / " << de;
    }
}

// Tests FormOf itself with pairs whose result is known. "delete %d of %s" gives the conversions d,
// s and its German partner s, d, so a changed order counts as a difference even though nothing is
// lost.
TEST_F(LanguageDbTest, FormCheckSeesWhatATranslationCanLose) {
    const struct {
        const char* en;
        const char* de;
        bool same;
    } cases[] = {
        {"Version: $$$$", "Version: $$$", false},
        {"delete %d of %s", "%s: %d l\xC3\xB6schen", false},
        {"a\\nb", "a b", false},
        {"&Next",
         "N\xC3\xA4"
         "chste",
         false},
        {"Drag&&Drop", "Drag&&Drop", true},
        {"Max Force: ", "Max. Kraft:", false},
        {"- Measured", "- Gemessen", true},
        {"&$DEVICE1$ Force Window", "&$DEVICE1$ Kraftfenster", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.de);
        EXPECT_EQ(FormOf(c.en) == FormOf(c.de), c.same);
    }
}

TEST_F(LanguageDbTest, GermanTextsOfTheDeviceLogbookStay) {
    // German wordings alone, compared byte for byte with what is stored; a changed spelling in the
    // database has to be changed here as well.
    const std::pair<int, const char*> kept[] = {
        {2240, "(keins)"},
        {2241, "Inbetriebnahme"},
        {2242,
         "Kraft-\xC3\x9C"
         "berladung"},
        {2243, "ServiceZyklenmeldung"},
        {2244, "ServiceZyklen unter 5000"},
        {2245, "ServiceZyklen unter 1000"},
        {2246, "ServiceZyklen aufgebraucht"},
        {2247, "Eingangstest"},
        {2248, "Kalibrierung"},
        {2249, "Ausgangstest"},
        {2250, "Komplette Reperatur"},
        {2251, "Reperatur-Mechanik"},
        {2252, "Reperatur-Elektronik"},
        {2253, "unbekannt"},
        {10046, "Eintrag"},
        {10047, "Eintr\xC3\xA4ge"},
        {10063, "Pressen ID"},
        {10086, "Arbeitssitzung"},
        {10202, "Die Datei '$$$' konnte nicht geschrieben werden."},
    };
    for (const auto& [id, de] : kept) {
        SCOPED_TRACE(id);
        EXPECT_EQ(German(id), de);
    }
}

}  // namespace

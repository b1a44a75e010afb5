// Build tool: turns languages.txt into the SQLite language database that the
// program carries as resource BINARY 41000.
//
//   make_language_db <languages.txt> <Languages.db>
//
// Tables as the language store reads them: LANGUAGES (EN "English", then DE
// "Deutsch") and LANGUAGEDATA (one row per text id, ascending, with the
// columns EN and DE). Every text value of LANGUAGEDATA and the CodePage values
// are stored with their terminating NUL as part of the value. The database is
// written to "<output>.tmp" and renamed at the end, so a failed run leaves no
// half-written output behind.

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace {

// Callers of the store copy texts into 255-byte buffers (terminator included).
constexpr size_t kMaxTextBytes = 254;

struct TextRow {
    int id = 0;
    std::string english;
    // May be empty; the store then shows the English text.
    std::string german;
};

struct Language {
    const char* shortName;
    const char* description;
    const char* codePage;
    const char* defaultFont;
    const char* uiFont;
};

// The order sets the row ids 1 and 2 and with them the language numbers. English comes first
// because the store falls back to language 1 for empty texts. Each short name has to match a text
// column of LANGUAGEDATA created in WriteDatabase.
constexpr Language kLanguages[] = {
    {"EN", "English", "1252", "Arial", ""},
    {"DE", "Deutsch", "1252", "Arial", ""},
};

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Where(const std::string& file, size_t line) { return file + ":" + std::to_string(line) + ": "; }

void CheckText(const std::string& text, const char* what, const std::string& where) {
    // size() counts bytes, so a German umlaut in UTF-8 counts as two.
    if (text.size() > kMaxTextBytes)
        throw Failure(where + what + " text is longer than " + std::to_string(kMaxTextBytes) + " bytes");
    // The store cuts values at the first NUL, so the rest of such a text would be lost.
    if (text.find('\0') != std::string::npos) throw Failure(where + what + " text holds a NUL byte");
    // The file is read in binary mode, so lines ending in CR LF leave the CR at the end of the
    // German text and are refused here.
    if (text.find('\r') != std::string::npos) throw Failure(where + what + " text holds a carriage return");
    if (!vexo::IsValidUtf8(text)) throw Failure(where + what + " text is not valid UTF-8");
}

int ParseId(const std::string& field, const std::string& where) {
    // Nine digits at most keep std::stoi within int: 999999999 is below 2147483647. Signs and
    // blanks are refused too.
    if (field.empty() || field.size() > 9 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw Failure(where + "text id \"" + field + "\" is not a decimal number");
    const int id = std::stoi(field);
    if (id <= 0) throw Failure(where + "text id must be above 0");
    return id;
}

std::vector<TextRow> ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot open " + path + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw Failure("cannot read " + path);
    const std::string all = content.str();

    std::vector<TextRow> rows;
    std::set<int> seen;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        // A last line without a line feed ends at all.size(); pos then lies one past it and the
        // loop stops.
        size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        // Counted before comments and empty lines are skipped, so messages give the line's place
        // in the file.
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = Where(path, lineNo);
        const size_t tab1 = line.find('\t');
        // With "12", TAB, "Open", TAB, the tabs are at 2 and 7, so the id is characters 0 to 1 and
        // the English text the 4 characters from 3. A third tab is refused.
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos)
            throw Failure(where + "expected three fields separated by TAB: id, English, German");
        TextRow row;
        row.id = ParseId(line.substr(0, tab1), where);
        row.english = line.substr(tab1 + 1, tab2 - tab1 - 1);
        row.german = line.substr(tab2 + 1);
        if (row.english.empty())
            throw Failure(where + "English text of " + std::to_string(row.id) + " is empty");
        CheckText(row.english, "English", where);
        CheckText(row.german, "German", where);
        // Compared as numbers, so "7" and "007" clash. The store would let the later row replace
        // the earlier one without a word.
        if (!seen.insert(row.id).second)
            throw Failure(where + "text id " + std::to_string(row.id) + " occurs twice");
        rows.push_back(std::move(row));
    }
    if (rows.empty()) throw Failure(path + ": no texts");
    std::sort(rows.begin(), rows.end(), [](const TextRow& a, const TextRow& b) { return a.id < b.id; });
    return rows;
}

class Database {
public:
    explicit Database(const std::string& path) {
        // SQLite usually hands back a handle even when opening fails; its message is copied before
        // the handle is closed. This has to happen here because the destructor does not run after
        // the constructor throws.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw Failure("cannot create " + path + ": " + message);
        }
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw Failure(std::string("SQL failed: ") + message);
        }
    }

    sqlite3* handle() { return db_; }

    // Unlike the destructor, reports a failed close. SQLite refuses to close while a statement is
    // unfinalized, so each Statement must be gone by then; the null handle makes the destructor's
    // later close do nothing.
    void Close() {
        if (sqlite3_close(db_) != SQLITE_OK)
            throw Failure(std::string("closing failed: ") + sqlite3_errmsg(db_));
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    // Borrows the handle: the Database has to outlive the statement.
    Statement(Database& db, const char* sql) : db_(db.handle()) {
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw Failure(std::string("SQL failed: ") + sqlite3_errmsg(db_));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void BindInt(int index, int value) { Check(sqlite3_bind_int(stmt_, index, value)); }
    // Text with its terminating NUL as part of the stored value.
    void BindTextWithNul(int index, const std::string& value) {
        // The + 1 includes the NUL that c_str() guarantees, so "OK" is stored as 3 bytes.
        // SQLITE_TRANSIENT makes SQLite take its own copy.
        Check(sqlite3_bind_text(stmt_, index, value.c_str(), static_cast<int>(value.size() + 1),
                                SQLITE_TRANSIENT));
    }
    void BindText(int index, const char* value) {
        Check(sqlite3_bind_text(stmt_, index, value, -1, SQLITE_TRANSIENT));
    }
    void Run() {
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            throw Failure(std::string("SQL failed: ") + sqlite3_errmsg(db_));
        // A statement has to be reset before new values can be bound; clearing keeps a value from
        // carrying over to the next row.
        Check(sqlite3_reset(stmt_));
        Check(sqlite3_clear_bindings(stmt_));
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw Failure(std::string("SQL failed: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// One transaction covers tables and rows; an exception before the commit closes the database by
// unwinding, and SQLite rolls the changes back.
void WriteDatabase(const std::vector<TextRow>& rows, const std::string& path) {
    Database db(path);
    db.Exec("BEGIN TRANSACTION;");
    db.Exec(
        "CREATE TABLE LANGUAGES ("
        "ID INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0, "
        "Short VARCHAR(10) DEFAULT '', "
        "Description VARCHAR(50) DEFAULT '', "
        "CodePage VARCHAR(255) DEFAULT '', "
        "DefaultFont VARCHAR(255) DEFAULT '', "
        "UIFont VARCHAR(255) DEFAULT '');");
    db.Exec(
        "CREATE TABLE LANGUAGEDATA ("
        "ID INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0, "
        "CtrlID INTEGER DEFAULT 0, "
        "EN VARCHAR(255) DEFAULT '', "
        "DE VARCHAR(255) DEFAULT '');");
    {
        // The block ends the statement's life before db.Close(), which would fail with it still
        // open.
        Statement insert(db,
                         "INSERT INTO LANGUAGES (ID, Short, Description, CodePage, DefaultFont, UIFont) "
                         "VALUES (?, ?, ?, ?, ?, ?);");
        int key = 1;
        for (const Language& language : kLanguages) {
            insert.BindInt(1, key++);
            insert.BindText(2, language.shortName);
            insert.BindText(3, language.description);
            insert.BindTextWithNul(4, language.codePage);
            insert.BindText(5, language.defaultFont);
            insert.BindText(6, language.uiFont);
            insert.Run();
        }
    }
    {
        Statement insert(db, "INSERT INTO LANGUAGEDATA (ID, CtrlID, EN, DE) VALUES (?, ?, ?, ?);");
        int key = 1;
        for (const TextRow& row : rows) {
            insert.BindInt(1, key++);
            insert.BindInt(2, row.id);
            insert.BindTextWithNul(3, row.english);
            insert.BindTextWithNul(4, row.german);
            insert.Run();
        }
    }
    db.Exec("COMMIT TRANSACTION;");
    db.Close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_language_db <languages.txt> <Languages.db>\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    const std::string temp = output + ".tmp";
    try {
        const std::vector<TextRow> rows = ReadTextFile(input);
        // A temporary file left by an interrupted run would be opened as it is, and CREATE TABLE
        // would fail on tables it already holds.
        std::remove(temp.c_str());
        WriteDatabase(rows, temp);
        // WriteDatabase has closed the file by now, so an existing output gives way only to a
        // complete database.
        if (std::rename(temp.c_str(), output.c_str()) != 0)
            throw Failure("cannot rename " + temp + " to " + output + ": " + std::strerror(errno));
        std::cout << "make_language_db: " << rows.size() << " texts written to " << output << "\n";
        return 0;
    } catch (const std::exception& e) {
        // Unwinding has closed the database already. When reading the input failed there may be no
        // such file, and the result is ignored.
        std::remove(temp.c_str());
        std::cerr << "make_language_db: " << e.what() << "\n";
        return 1;
    }
}

// Writes the small SQLite database that the tests embed as resource BINARY 41000.
#include <sqlite3.h>

#include <cstdio>

// Builds the database anew in the file named by its one argument, returning 2 for a wrong argument
// count, 1 when SQLite fails and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // CREATE TABLE would fail on a file left from an earlier run.
    std::remove(argv[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
    const char* sql =
        "PRAGMA journal_mode = DELETE;"
        "CREATE TABLE LANGUAGE (ID INTEGER PRIMARY KEY, TextId INTEGER, Text TEXT);"
        "INSERT INTO LANGUAGE (TextId, Text) VALUES (10001, 'Error'), (10014, 'Notify'), (10304, 'Database');"
        "PRAGMA user_version = 7;";
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

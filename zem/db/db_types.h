// Engine codes, the text-lookup callback and small free helpers of the
// database layer.
#pragma once

#include <cstdint>
#include <string>

namespace zem {

// Engine of a database object. Codes are stored and compared as numbers, so
// values outside the list are possible ("UNKNOWN").
enum DBEngineType : int32_t {
    DBEngineUnknown = 0,
    DBEngineAccess = 1,        // Microsoft Access file (ADO)
    DBEngineSqlite = 2,        // SQLite file
    DBEngineMySql = 3,         // server engine: dialect only, never connected
    DBEngineSqliteMemory = 4,  // read-only SQLite database in a "BINARY" resource
    DBEngineTextFile = 10,     // "Vexo Text File"
};

// Fetches a user text by id; the default text is used while no language is
// loaded (the program passes zem::LookupLangText).
using DBTextLookup = std::string (*)(int id, const char* defaultText);

// Engine of a file name by the text after its last "." (case-blind):
// "MDB" 1, "DB" 2, "VXO" 10, anything else 0.
DBEngineType EngineFromExtension(const std::string& fileName);
// "mdb", "db", "vxo" for 1, 2, 10; "" for every other code.
std::string DefaultExtension(int engine);
// Version of the last row of the project database's upgrade table.
int GetSchemaVersion();
// True for exactly "PROJECTS".
bool IsProjectsTable(const char* tableName);

// Appends to *out: tag (when not empty), "(" sql ")" (when not empty), ": [",
// message (when not empty), "]\n". Does nothing without an output text.
void FormatDbErrorLine(std::string* out, const char* tag, const char* sql, const char* message);

// UTF-8 to UTF-16 over the whole byte length (embedded zeros kept, no
// terminator added).
std::u16string Utf8ToWide(const std::string& text);

}  // namespace zem

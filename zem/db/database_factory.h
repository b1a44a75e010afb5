// The factories that hand out open database objects: a database file
// (engine detected or given), the read-only database inside a program
// resource, and a server database. The caller owns the object it gets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zem/db/database.h"

namespace zem {

std::unique_ptr<CDBDatabase> OpenDatabase(const std::string& path, int engine, bool readOnly,
                                          bool* pathChanged, bool quiet, bool withLock, bool userFlag,
                                          bool compact, DBTextLookup lookup, bool askToConvert = false,
                                          bool noRecreateNote = false, bool unicodeText = false);

// Engine code that opens the file (1, 2, 10), 0 when none does, -1 when the
// file cannot be read, -2 for an empty path, -3 when testing it raised.
// With outObject the object that opened it is handed out, open.
int DetectDatabaseEngine(const std::string& path, bool compact, bool readOnly, bool userFlag,
                         std::string* errorText, std::unique_ptr<CDBDatabase>* outObject,
                         DBTextLookup lookup);

// 0 normal, 1 warning (above 1,415,577 KB), 2 critical (above 1,835,008 KB); Access files only.
int GetAccessSizeClass(const std::string& path, int engine);
int ConversionTargetEngine(const std::string& path, int engine);

std::unique_ptr<CDBDatabase> OpenResourceDatabase(uint32_t resourceId, bool quiet, DBTextLookup lookup);
std::unique_ptr<CDBDatabase> OpenServerDatabase(const std::string& host, const std::string& user,
                                                const std::string& password, int port,
                                                const std::string& database, int engine, bool readOnly,
                                                bool quiet, bool userFlag, std::string* errorText,
                                                DBTextLookup lookup);

}  // namespace zem

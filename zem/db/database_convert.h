// Conversion of a database file into another engine, as OpenDatabase offers
// it for an outdated or oversized Access file.
#pragma once

#include <memory>
#include <string>

#include "zem/db/db_types.h"

namespace zem {

class CDBDatabase;

// Converts the file into targetEngine and returns the target opened; null
// when the conversion failed or was cancelled, or no converter is installed.
std::unique_ptr<CDBDatabase> ConvertDatabaseFile(const std::string& path, int targetEngine,
                                                 DBTextLookup lookup);

// The conversion of an open source database into a new database of another
// engine (CDBDatabase::ConvertToEngine). It belongs to the schema tools, one
// layer up, which install it (zem/sql/engine_conversion.h); without it no
// file is converted.
using DBEngineConverter = std::unique_ptr<CDBDatabase> (*)(CDBDatabase* source, int targetEngine);
void SetEngineConverter(DBEngineConverter converter);
DBEngineConverter GetEngineConverter();

}  // namespace zem

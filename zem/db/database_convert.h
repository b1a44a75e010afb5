// Conversion of a database file into another engine, as OpenDatabase offers
// it for an outdated or oversized Access file.
#pragma once

#include <memory>
#include <string>

#include "zem/db/db_types.h"

namespace zem {

class CDBDatabase;

// Converts the file into targetEngine and returns the target opened; null
// when the conversion failed or was cancelled.
std::unique_ptr<CDBDatabase> ConvertDatabaseFile(const std::string& path, int targetEngine,
                                                 DBTextLookup lookup);

}  // namespace zem

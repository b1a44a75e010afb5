#include "zem/db/database_convert.h"

#include "zem/db/database.h"

namespace zem {

// Only Access files are converted, and this build opens none: nothing to convert yet.
std::unique_ptr<CDBDatabase> ConvertDatabaseFile(const std::string&, int, DBTextLookup) { return nullptr; }

}  // namespace zem

/*
 * Passes the conversion's address on for later use; nothing is converted here.
 */
#include "zem/sql/engine_conversion.h"

#include "zem/db/database.h"
#include "zem/db/database_convert.h"

namespace zem {

void InstallEngineConversion() { SetEngineConverter(&CDBDatabase::ConvertToEngine); }

}  // namespace zem

// Installs the engine conversion of the schema tools (CDBDatabase::ConvertToEngine)
// as the one that the database factory runs for an outdated Access file.
// The program calls it once at start-up, before it opens a database.
#pragma once

namespace zem {

void InstallEngineConversion();

}  // namespace zem

// The Access providers of this system: they read .mdb and .accdb files
// through libmdb and never write them. "Microsoft.ACE.OLEDB.12.0" reads Jet 3,
// Jet 4 and ACE files, "Microsoft.Jet.OLEDB.4.0" Jet 3 and Jet 4 files.
// Recordsets run the simple SELECT statements of select_statement.h over the
// rows in memory; every change, creation and compaction is refused.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/provider.h"

namespace vexo::ado {

std::shared_ptr<Provider> MakeAccessProvider(const std::string& name);

// Descriptions of the refusals (raised with the HRESULTs given).
// hr::kReadOnly: a change of an Access file (a write statement, AddNew, Update, Delete).
std::string AccessReadOnlyText(const std::string& path);
// hr::kNotSupported: creating an Access file (ADOX).
std::string AccessCreateText(const std::string& path);
// hr::kNotSupported: compacting an Access file (JRO).
std::string AccessCompactText(const std::string& path);

}  // namespace vexo::ado

// The Access engine (engine 1): ADO connections through the providers of
// platform/ado, which read .mdb and .accdb files and refuse every change.
// The database object reaches the provider only through these entry points
// and its Access members (access_recordset.cpp, access_commands.cpp).
#pragma once

#include <memory>
#include <string>

namespace vexo {
class ComError;
namespace ado {
class Connection;
}
}  // namespace vexo

namespace zem {

class CDBDatabase;

namespace access {

// True when Access connections can be made (the ADO connection object exists).
bool IsAvailable();
// True when the file begins with the header page of a Jet 3, Jet 4 or ACE database.
bool IsAccessFile(const std::string& path);
// Opens a connection to the owner's file with its provider, and once more with
// the Jet provider (which the owner then keeps) when that fails. Null with the
// provider's description appended to *errorText when neither opens it.
std::shared_ptr<vexo::ado::Connection> Connect(CDBDatabase& owner, bool writable, std::string* errorText);
// Creates an empty Access file (ADOX), with the owner's provider and then the Jet provider.
bool CreateFile(CDBDatabase& owner, const std::string& path, std::string* errorText);
// Compacts the Access file `source` into the new file `target` (JRO, Jet provider).
bool CompactFile(const std::string& source, const std::string& target, std::string* errorText);
// The description of a COM error, or its system text when it carries none.
std::string ErrorText(const vexo::ComError& error);

}  // namespace access
}  // namespace zem

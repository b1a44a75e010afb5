// ADOX Catalog (creating a database, the columns of a table with their
// properties) and the JRO JetEngine (compacting a database).
#pragma once

#include <string>
#include <vector>

#include "platform/ado/ado_types.h"
#include "platform/variant.h"

namespace vexo::ado {

class Connection;

class Catalog {
public:
    // Creates a new empty database through the provider; raises when the
    // provider cannot (the Access providers of this system never can).
    void Create(const std::string& provider, const std::string& dataSource);
    // The catalogue describes the database of this open connection.
    void SetActiveConnection(Connection& connection) { connection_ = &connection; }

    // Columns of a table (Tables(name).Columns); raises for an unknown table.
    std::vector<ColumnInfo> Columns(const std::string& table);
    // One property of a column (Tables(t).Columns(c).Properties(name)):
    // "AutoIncrement" and "Nullable" (VT_BOOL); raises for anything unknown.
    Variant ColumnProperty(const std::string& table, const std::string& column, const std::string& property);

private:
    Connection* connection_ = nullptr;
};

class JetEngine {
public:
    // Writes a compacted copy of `source` as `target` through the provider;
    // raises when the provider cannot.
    void CompactDatabase(const std::string& provider, const std::string& source, const std::string& target);
};

}  // namespace vexo::ado

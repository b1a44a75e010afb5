/*
 * Serves database maintenance by delegation: creating and compacting look up a provider by name,
 * while column queries go to the session of the connection set beforehand. The property lookup
 * builds on the column listing, so it raises that listing's errors as well.
 */
#include "platform/ado/catalog.h"

#include "platform/ado/connection.h"
#include "platform/ado/provider.h"

namespace vexo::ado {

void Catalog::Create(const std::string& provider, const std::string& dataSource) {
    NeedProvider(provider)->CreateDatabase(dataSource);
}

std::vector<ColumnInfo> Catalog::Columns(const std::string& table) {
    if (!connection_) Raise(hr::kInvalidConnection, "The catalogue has no active connection.");
    return connection_->GetSession().TableColumns(table);
}

Variant Catalog::ColumnProperty(const std::string& table, const std::string& column,
                                const std::string& property) {
    // The whole column list is fetched for each property asked. The property name is examined
    // after a column matched, so with both names unknown the error reports the column.
    for (const ColumnInfo& c : Columns(table)) {
        if (!SameName(c.name, column)) continue;
        if (SameName(property, "AutoIncrement")) return Variant::Bool(c.autoIncrement);
        if (SameName(property, "Nullable")) return Variant::Bool(c.nullable);
        Raise(hr::kItemNotFound, "The column property '" + property + "' is not known.");
    }
    Raise(hr::kItemNotFound, "The table '" + table + "' has no column '" + column + "'.");
}

void JetEngine::CompactDatabase(const std::string& provider, const std::string& source,
                                const std::string& target) {
    NeedProvider(provider)->CompactDatabase(source, target);
}

}  // namespace vexo::ado

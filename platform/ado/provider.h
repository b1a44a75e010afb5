// The provider side of the ADO substitute: a Provider opens Sessions on a data
// source; a Session runs statements and answers schema rowsets with Cursors.
// Connection and Recordset (connection.h, recordset.h) are the objects that
// the engine code calls; they reach the providers through the registry below.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ado/ado_types.h"
#include "platform/variant.h"

namespace vexo::ado {

// The rows of one result, read forward.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<ColumnInfo>& Columns() const = 0;
    // Fills `row` with the next row (one value per column); false at the end.
    virtual bool Fetch(std::vector<Variant>& row) = 0;
    // Back before the first row.
    virtual void Rewind() = 0;

    // Changes through an updatable recordset. CheckWritable is asked before a
    // recordset starts a change (AddNew, a value assignment, Delete); the
    // defaults refuse every change.
    virtual void CheckWritable();
    // Stores a new row; may complete `values` (an auto-increment key).
    virtual void InsertRow(std::vector<Variant>& values, const std::vector<bool>& changed);
    // Stores the changed values of the current row, whose values before the change are `original`.
    virtual void UpdateRow(const std::vector<Variant>& original, std::vector<Variant>& values,
                           const std::vector<bool>& changed);
    virtual void DeleteRow(const std::vector<Variant>& values);
};

// A cursor over rows held in memory: schema rowsets and scripted answers.
class RowsCursor : public Cursor {
public:
    RowsCursor(std::vector<ColumnInfo> columns, std::vector<std::vector<Variant>> rows);
    const std::vector<ColumnInfo>& Columns() const override { return columns_; }
    bool Fetch(std::vector<Variant>& row) override;
    void Rewind() override { next_ = 0; }

protected:
    std::vector<ColumnInfo> columns_;
    std::vector<std::vector<Variant>> rows_;
    size_t next_ = 0;
};

// One open connection to a data source.
class Session {
public:
    virtual ~Session() = default;
    // Rows of a statement opened as a recordset.
    virtual std::unique_ptr<Cursor> Query(const std::string& sql, CursorTypeEnum cursorType,
                                          LockTypeEnum lockType) = 0;
    // Runs a statement; returns its rows when it has any (else null) and sets
    // the number of records it changed.
    virtual std::unique_ptr<Cursor> Execute(const std::string& sql, int32_t& recordsAffected) = 0;
    // Schema rowset; an empty, null or missing restriction does not restrict.
    virtual std::unique_ptr<Cursor> OpenSchema(SchemaEnum schema,
                                               const std::vector<Variant>& restrictions) = 0;
    // Columns of one table as the catalogue reports them; raises for an unknown table.
    virtual std::vector<ColumnInfo> TableColumns(const std::string& table) = 0;
    // Transaction steps; the connection keeps the nesting level.
    virtual void BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    virtual void RollbackTrans() = 0;
};

// A named provider ("Microsoft.ACE.OLEDB.12.0", ...).
class Provider {
public:
    virtual ~Provider() = default;
    virtual const std::string& Name() const = 0;
    // Opens the data source (a file path); raises ComError when it cannot.
    virtual std::unique_ptr<Session> Connect(const std::string& dataSource, ConnectModeEnum mode) = 0;
    // ADOX Catalog.Create: a new empty database.
    virtual void CreateDatabase(const std::string& dataSource) = 0;
    // JRO JetEngine.CompactDatabase: a compacted copy of source as target.
    virtual void CompactDatabase(const std::string& source, const std::string& target) = 0;
};

inline constexpr const char* kAceProviderName = "Microsoft.ACE.OLEDB.12.0";
inline constexpr const char* kJetProviderName = "Microsoft.Jet.OLEDB.4.0";

// The providers this process knows, by name (compared without regard to case).
// At start the two Access providers are registered.
std::shared_ptr<Provider> FindProvider(const std::string& name);
// As FindProvider, raising adErrProviderNotFound when there is none of that name.
std::shared_ptr<Provider> NeedProvider(const std::string& name);
std::vector<std::string> ProviderNames();
// Registers a provider under its name, replacing one of the same name;
// returns the one replaced (or null).
std::shared_ptr<Provider> RegisterProvider(std::shared_ptr<Provider> provider);
// Removes the provider of that name (a later FindProvider gives null).
void UnregisterProvider(const std::string& name);
// Back to the two Access providers only.
void RestoreDefaultProviders();

// Installs a provider for the lifetime of the object and puts back the one it
// replaced (tests use it to put a scripted provider under an Access name).
class ScopedProvider {
public:
    explicit ScopedProvider(std::shared_ptr<Provider> provider);
    ~ScopedProvider();
    ScopedProvider(const ScopedProvider&) = delete;
    ScopedProvider& operator=(const ScopedProvider&) = delete;

private:
    std::string name_;
    std::shared_ptr<Provider> previous_;
};

// Case-blind comparison of names (ASCII letters).
bool SameName(std::string_view a, std::string_view b);

}  // namespace vexo::ado

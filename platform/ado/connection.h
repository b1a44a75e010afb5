// ADO Connection: one session with a data source through a named provider.
// Errors are raised as vexo::ComError (HRESULT and description), as ADO does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ado_types.h"
#include "platform/ado/provider.h"
#include "platform/variant.h"

namespace vexo::ado {

class Recordset;

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Set before Open.
    void SetMode(ConnectModeEnum mode) { mode_ = mode; }
    ConnectModeEnum Mode() const { return mode_; }
    void SetCursorLocation(CursorLocationEnum location) { cursorLocation_ = location; }
    CursorLocationEnum CursorLocation() const { return cursorLocation_; }

    // Opens the data source (a file path) through the provider of that name.
    // Raises when the provider is unknown, the object is already open, or the
    // provider cannot open the source.
    void Open(const std::string& provider, const std::string& dataSource);
    // Closes the session; a closed connection stays closed. Transactions
    // still open are rolled back.
    void Close();
    ObjectStateEnum State() const { return session_ ? adStateOpen : adStateClosed; }
    bool IsOpen() const { return session_ != nullptr; }
    const std::string& ProviderName() const { return providerName_; }
    const std::string& DataSource() const { return dataSource_; }

    // Runs a statement. A statement with rows returns an open recordset (forward-only,
    // read-only); other statements return a closed one. options: CommandTypeEnum bits.
    std::unique_ptr<Recordset> Execute(const std::string& sql, int32_t* recordsAffected = nullptr,
                                       int32_t options = adCmdUnspecified);

    // Returns the new nesting level (1 for the outermost transaction).
    int32_t BeginTrans();
    // Raise when no transaction is open.
    void CommitTrans();
    void RollbackTrans();
    int32_t TransactionLevel() const { return transactionLevel_; }

    // Schema rowset with restrictions in the order of the rowset's restriction
    // columns (adSchemaTables: catalog, schema, table name, table type;
    // adSchemaColumns: catalog, schema, table, column; adSchemaIndexes: catalog,
    // schema, index name, type, table; adSchemaPrimaryKeys: catalog, schema, table).
    std::unique_ptr<Recordset> OpenSchema(SchemaEnum schema, const std::vector<Variant>& restrictions = {});

    // The open session (raises when closed); used by Recordset and Catalog.
    Session& GetSession();

private:
    void CheckOpen() const;

    ConnectModeEnum mode_ = adModeUnknown;
    CursorLocationEnum cursorLocation_ = adUseServer;
    std::string providerName_;
    std::string dataSource_;
    std::shared_ptr<Provider> provider_;
    std::unique_ptr<Session> session_;
    int32_t transactionLevel_ = 0;
};

}  // namespace vexo::ado

/*
 * Keeps one provider session and passes statements, transactions and schema requests to it. A
 * non-null session_ is what makes the connection open. Cursors from the session are wrapped in
 * recordsets, and the nesting level counted here tells Close how many transactions to roll back.
 */
#include "platform/ado/connection.h"

#include "platform/ado/recordset.h"

namespace vexo::ado {

Connection::~Connection() {
    try {
        Close();
    } catch (...) {
    }
}

void Connection::CheckOpen() const {
    if (!session_) Raise(hr::kObjectClosed, "The connection is closed.");
}

Session& Connection::GetSession() {
    CheckOpen();
    return *session_;
}

void Connection::Open(const std::string& provider, const std::string& dataSource) {
    if (session_) Raise(hr::kObjectOpen, "The connection is already open.");
    std::shared_ptr<Provider> p = NeedProvider(provider);
    // Connect runs before a member changes, so when it raises the connection stays closed and can
    // be opened again.
    session_ = p->Connect(dataSource, mode_);
    provider_ = std::move(p);
    providerName_ = provider_->Name();
    dataSource_ = dataSource;
    transactionLevel_ = 0;
}

void Connection::Close() {
    if (!session_) return;
    // The session is moved out and the level zeroed before the rollbacks, so the object already
    // counts as closed if one raises. With level 2, RollbackTrans runs twice.
    std::unique_ptr<Session> session = std::move(session_);
    int32_t level = transactionLevel_;
    transactionLevel_ = 0;
    provider_.reset();
    while (level-- > 0) session->RollbackTrans();
}

std::unique_ptr<Recordset> Connection::Execute(const std::string& sql, int32_t* recordsAffected,
                                               int32_t options) {
    CheckOpen();
    int32_t affected = 0;
    std::unique_ptr<Cursor> rows = session_->Execute(sql, affected);
    if (recordsAffected) *recordsAffected = affected;
    auto result = std::make_unique<Recordset>();
    // adCmdUnspecified is -1, which has all bits set and would pass the adExecuteNoRecords test,
    // so it is ruled out first. Without Attach the recordset stays closed.
    if (rows && !(options != adCmdUnspecified && (options & adExecuteNoRecords)))
        result->Attach(std::move(rows), sql, adOpenForwardOnly, adLockReadOnly);
    return result;
}

int32_t Connection::BeginTrans() {
    CheckOpen();
    session_->BeginTrans();
    return ++transactionLevel_;
}

void Connection::CommitTrans() {
    CheckOpen();
    if (transactionLevel_ == 0) Raise(hr::kNoTransaction, "No transaction is open on this connection.");
    session_->CommitTrans();
    --transactionLevel_;
}

void Connection::RollbackTrans() {
    CheckOpen();
    if (transactionLevel_ == 0) Raise(hr::kNoTransaction, "No transaction is open on this connection.");
    session_->RollbackTrans();
    --transactionLevel_;
}

std::unique_ptr<Recordset> Connection::OpenSchema(SchemaEnum schema,
                                                  const std::vector<Variant>& restrictions) {
    CheckOpen();
    auto result = std::make_unique<Recordset>();
    result->Attach(session_->OpenSchema(schema, restrictions), std::string(), adOpenStatic, adLockReadOnly);
    return result;
}

}  // namespace vexo::ado

// SQL commands, scalar queries and transactions of the Access engine on the
// pooled ADO connection.
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/db/access_engine.h"
#include "zem/db/connection_pool.h"
#include "zem/db/database.h"

namespace zem {

namespace {

using namespace vexo;

struct QueryKind {
    const char* tag;
    const char* catchAll;
};

// AccessQuery indexes this table by its kind and switches on the same number, so the rows must
// stay in the order of the cases: 0 long, 1 count, 2 average, 3 string.
constexpr QueryKind kQueryKinds[] = {
    {"SQL_CMD_GETLONGVALUE", " internal error"},
    {"SQL_CMD_COUNT", " internal error"},
    {"SQL_CMD_AVERAGE", " internal error"},
    {"SQL_CMD_GETSTRING", "internal error"},
};

bool IsNull(const Variant& v) { return v.vt == VT_EMPTY || v.vt == VT_NULL; }

}  // namespace

// Null for another engine or without a pool. A method that gets a connection here gives it back
// with ReleaseConnection; the methods below skip the release when they get null.
std::shared_ptr<ado::Connection> CDBDatabase::AcquireAdo() {
    if (engine_ != DBEngineAccess || !pool_) return nullptr;
    return pool_->AcquireAdo(nullptr);
}

std::shared_ptr<ado::Connection> CDBDatabase::CurrentAdo() {
    if (engine_ != DBEngineAccess || !pool_) return nullptr;
    return pool_->CurrentAdo();
}

bool CDBDatabase::AccessExecute(const char* sql, std::string* work) {
    std::shared_ptr<ado::Connection> connection = AcquireAdo();
    if (!connection) {
        const std::string why = pool_ && !pool_->LastError().empty() ? pool_->LastError() : "no connection";
        FormatDbErrorLine(work, "SQL_CMD", sql, why.c_str());
        return false;
    }
    bool success = true;
    try {
        connection->Execute(sql, nullptr, ado::adCmdText);
    } catch (const ComError& e) {
        FormatDbErrorLine(work, "SQL_CMD", sql, e.Description().c_str());
        success = false;
    } catch (...) {
        FormatDbErrorLine(work, "SQL_CMD", sql, "internal error");
        success = false;
    }
    // Reached after success and after both kinds of failure, because no exception leaves the try;
    // otherwise the acquired connection would stay held.
    ReleaseConnection();
    return success;
}

// Runs one scalar query and hands its value to the out parameter that fits the kind; a null out
// parameter is skipped. On failure an error line is formatted into work and the result is false.
bool CDBDatabase::AccessQuery(int kind, const char* sql, const char* column, std::string* work,
                              int32_t* intValue, bool* found, double* doubleValue, std::string* textValue) {
    const QueryKind& names = kQueryKinds[kind];
    std::shared_ptr<ado::Connection> connection = AcquireAdo();
    if (!connection) {
        const std::string why = pool_ && !pool_->LastError().empty() ? pool_->LastError() : "no connection";
        FormatDbErrorLine(work, names.tag, sql, why.c_str());
        return false;
    }
    bool success = true;
    try {
        ado::Recordset rs;
        rs.Open(sql ? sql : "", *connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        switch (kind) {
            case 0:  // QueryLong: the first row, when there is one
                // Only this kind tests for a row first. An empty result still counts as success
                // and leaves *intValue and *found as they were, so the caller must set *found to
                // false beforehand to tell the two apart.
                if (!rs.IsEof() && !rs.IsBof()) {
                    Variant value = rs.GetField(column ? column : "").Value();
                    value.ChangeTypeOrThrow(VT_I4);  // a Null does not convert
                    if (intValue) *intValue = value.lVal;
                    if (found) *found = true;
                }
                break;
            case 1: {  // QueryCount: "TEMP_FIELD" of the first row
                Variant value = rs.GetField("TEMP_FIELD").Value();
                value.ChangeTypeOrThrow(VT_I4);
                if (intValue) *intValue = value.lVal;
                break;
            }
            case 2: {  // QueryAverage
                Variant value = rs.GetField("TEMP_FIELD").Value();
                // A Null throws here, so an average over no rows ends as an error line and a false
                // result, with *doubleValue unchanged.
                value.ChangeTypeOrThrow(VT_R8);  // the average of no rows is Null
                if (doubleValue) *doubleValue = value.dblVal;
                break;
            }
            default: {  // QueryString
                Variant value = rs.GetField(column ? column : "").Value();
                if (IsNull(value)) {
                    if (textValue) textValue->clear();
                } else {
                    value.ChangeTypeOrThrow(VT_BSTR);
                    if (textValue) *textValue = value.ToUtf8();
                }
                break;
            }
        }
        rs.Close();
    } catch (const ComError& e) {
        FormatDbErrorLine(work, names.tag, sql, e.Description().c_str());
        success = false;
    } catch (...) {
        FormatDbErrorLine(work, names.tag, sql, names.catchAll);
        success = false;
    }
    // If Close throws after the row was read, *found is already true, so a failure takes the flag
    // back.
    if (!success && found) *found = false;
    ReleaseConnection();
    return success;
}

bool CDBDatabase::AccessBeginTransaction() {
    std::shared_ptr<ado::Connection> connection = AcquireAdo();
    if (!connection) {
        vexo::DebugOutput("TRANSACTION_START:" + (pool_ ? pool_->LastError() : std::string()) + "\n");
        return false;
    }
    try {
        connection->BeginTrans();
        inTransaction_ = true;
        // The connection stays held for the whole transaction and AccessEndTransaction releases
        // it. Only the failure paths go on to the release below.
        return true;
    } catch (const ComError& e) {
        vexo::DebugOutput("TRANSACTION_START:" + e.Description() + "\n");
    } catch (...) {
        vexo::DebugOutput("TRANSACTION_START\n");
    }
    ReleaseConnection();
    return false;
}

void CDBDatabase::AccessEndTransaction(bool commit) {
    const char* tag = commit ? "TRANSACTION_END" : "TRANSACTION_ABORT";
    try {
        // The release at the end answers the acquire in AccessBeginTransaction, so this asks for
        // the current connection without acquiring again.
        if (std::shared_ptr<ado::Connection> connection = CurrentAdo()) {
            if (commit)
                connection->CommitTrans();
            else
                connection->RollbackTrans();
        }
    } catch (const ComError& e) {
        vexo::DebugOutput(std::string(tag) + ":" + e.Description() + "\n");
    } catch (...) {
        vexo::DebugOutput(std::string(tag) + "\n");
        // An unknown failure of a commit keeps the transaction, so that Close tries again.
        if (commit) return;
    }
    // Also reached after a COM error, on commit as on rollback, and when there was no current
    // connection: the transaction then counts as over and the connection goes back.
    inTransaction_ = false;
    ReleaseConnection();
}

}  // namespace zem

// A provider for tests: it records every call it receives (statement texts,
// recordset changes, transactions) and answers statements from a script, so
// that the statement shapes of the engine can be checked as exact strings.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/provider.h"

namespace vexo::ado {

// Text of a value in the log: NULL, EMPTY, TRUE/FALSE, numbers in the "C"
// locale, 'text' with quotes doubled, 0x... for bytes, #days# for dates.
std::string FormatScriptedValue(const Variant& value);

class ScriptedProvider : public Provider {
public:
    struct Answer {
        std::vector<ColumnInfo> columns;  // none: a statement without rows
        std::vector<std::vector<Variant>> rows;
        int32_t recordsAffected = 0;
        std::optional<ComError> error;  // raised instead of answering
        // Column that the update of a new row fills with the next identity
        // when the row leaves it unassigned (an AutoNumber key).
        std::string identityColumn;
    };

    explicit ScriptedProvider(std::string name = kAceProviderName);

    const std::string& Name() const override { return name_; }
    std::unique_ptr<Session> Connect(const std::string& dataSource, ConnectModeEnum mode) override;
    void CreateDatabase(const std::string& dataSource) override;
    void CompactDatabase(const std::string& source, const std::string& target) override;

    // Answers of one statement text (exact), used in order; the last one is
    // repeated. A statement without answer has no rows and changes nothing.
    void AddAnswer(const std::string& sql, Answer answer);
    void AddSchemaAnswer(SchemaEnum schema, Answer answer);
    // Columns of a table for the catalogue (Catalog::Columns).
    void SetTableColumns(const std::string& table, std::vector<ColumnInfo> columns);
    // The next Connect / CreateDatabase / CompactDatabase raises this error.
    void FailNextConnect(ComError error);
    void FailNextCreate(ComError error);
    void FailNextCompact(ComError error);
    void SetNextIdentity(int32_t identity);

    // Every call in order, e.g. "Connect /x.mdb mode=3", "Execute DELETE ...",
    // "Open SELECT ... cursor=0 lock=3", "Insert [Name]='a', [ID]=7",
    // "Update [Name]='b'", "Delete", "BeginTrans", "CommitTrans",
    // "RollbackTrans", "OpenSchema 20 [NULL, NULL, 'T']", "Create /x.mdb",
    // "Compact /x.mdb -> /x.mdb.cba", "Disconnect".
    std::vector<std::string> Log() const;
    // Only the SQL texts of Execute and of recordset opens.
    std::vector<std::string> Statements() const;
    void ClearLog();
    int ConnectionCount() const;  // sessions open now

    struct State;

private:
    std::string name_;
    std::shared_ptr<State> state_;
};

}  // namespace vexo::ado

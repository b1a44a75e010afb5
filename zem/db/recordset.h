// CDBRecordset: the cursor of one statement. Created by
// CDBDatabase::OpenRecordset and deleted by CDBDatabase::CloseRecordset; the
// database object moves it and reads its values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vexo::ado {
class Connection;
class Recordset;
}  // namespace vexo::ado

namespace zem {

class CDataRecord;
class CDBDatabase;

class CDBRecordset {
public:
    CDBRecordset() = default;
    ~CDBRecordset() { Reset(); }
    CDBRecordset(const CDBRecordset&) = delete;
    CDBRecordset& operator=(const CDBRecordset&) = delete;

    // Forgets statement and handle (CloseRecordset finalizes first) and the error text.
    void Reset();

    // Description of the last failure of an operation on this recordset.
    const std::string& GetErrorText() const { return errorText_; }
    // Last SQLite result of prepare, step or reset.
    int GetStepResult() const { return stepResult_; }
    bool IsWritable() const { return writable_; }
    sqlite3_stmt* GetStatement() const { return statement_; }

private:
    friend class CDBDatabase;

    std::string errorText_;
    sqlite3_stmt* statement_ = nullptr;
    int stepResult_ = 0;
    bool writable_ = false;
    sqlite3* sqliteHandle_ = nullptr;
    bool holdsPoolUse_ = false;
    // Record whose values WriteValues bound; it counts as written once Update stored them.
    CDataRecord* pendingRecord_ = nullptr;
    // Access: the ADO recordset, and the pooled connection it keeps alive.
    std::shared_ptr<vexo::ado::Recordset> adoRecordset_;
    std::shared_ptr<vexo::ado::Connection> adoConnection_;
    // Access: AddNew or a value write was refused, so Update has nothing to store.
    bool adoChangeRefused_ = false;
    // SQLite: the key column last looked up by name, and its position (-1: none).
    std::string keyColumnName_;
    int keyColumn_ = -1;
    // SQLite: the fields ReadValues fills from the columns, gathered once for
    // the records of one field layout (its key and field count).
    struct ReadStep {
        int index;
        int column;
        uint8_t vartype;
        uint32_t size;
        int32_t offset;
    };
    std::vector<ReadStep> readPlan_;
    const void* readPlanLayout_ = nullptr;
    int readPlanFields_ = -1;
};

}  // namespace zem

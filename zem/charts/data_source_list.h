// The data sources of the database drivers, walked one by one: what the
// spreadsheet writer asks when it looks for a workbook driver. The walker over
// the driver manager's list implements it above; until it is installed, the
// list is empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zem {

// Status values of the driver manager calls.
constexpr int16_t kSqlSuccess = 0;
constexpr int16_t kSqlSuccessWithInfo = 1;
constexpr int16_t kSqlNoData = 100;
constexpr int16_t kSqlError = -1;
constexpr int16_t kSqlInvalidHandle = -2;

// Kinds of data source asked for by GetFirstDataSource.
constexpr int kSystemDataSources = 1;
constexpr int kUserDataSources = 2;
constexpr int kAllDataSources = 3;

struct DataSourceEntry {
    std::string name;         // empty unless the status is a success
    std::string description;  // the driver description
    int16_t status = kSqlSuccess;
};

class IDataSourceList {
public:
    virtual ~IDataSourceList() = default;
    virtual DataSourceEntry GetFirstDataSource(int kind) = 0;
    virtual DataSourceEntry GetNextDataSource() = 0;
    // Status and message of the last call.
    virtual int16_t Status() const = 0;
    virtual const std::string& Message() const = 0;
};

// A list without data sources: every fetch answers kSqlNoData with
// "No more DSNs to enumerate".
class CEmptyDataSourceList : public IDataSourceList {
public:
    DataSourceEntry GetFirstDataSource(int kind) override;
    DataSourceEntry GetNextDataSource() override;
    int16_t Status() const override { return status_; }
    const std::string& Message() const override { return message_; }

private:
    DataSourceEntry NoData();
    int16_t status_ = kSqlSuccess;
    std::string message_;
};

using DataSourceListFactory = std::function<std::unique_ptr<IDataSourceList>()>;
// Installs the maker of data source lists (an empty function restores the
// empty list); returns the one installed before.
DataSourceListFactory SetDataSourceListFactory(DataSourceListFactory factory);
std::unique_ptr<IDataSourceList> MakeDataSourceList();

}  // namespace zem

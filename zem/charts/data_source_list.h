// The data sources of the database drivers, walked one by one: what the
// spreadsheet writer asks when it looks for a workbook driver. CDSNCollection
// (dsn_collection.h) implements it; the program's has no data sources.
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

using DataSourceListFactory = std::function<std::unique_ptr<IDataSourceList>()>;
// Installs the maker of data source lists (an empty function restores the
// program's list, a CDSNCollection over CNoDataSources); returns the one
// installed before.
DataSourceListFactory SetDataSourceListFactory(DataSourceListFactory factory);
std::unique_ptr<IDataSourceList> MakeDataSourceList();

}  // namespace zem

// The data sources of the database driver manager, walked one by one for the
// spreadsheet writer's driver look-up. The walk keeps the driver manager's
// status codes and messages; the calls themselves go to a catalog, so that
// the program (which has no driver manager and no data sources) and the
// tests (which script one) share the same walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zem/charts/data_source_list.h"

namespace zem {

// Fetch directions of the driver manager's data source list.
constexpr int kSqlFetchNext = 1;
constexpr int kSqlFetchFirst = 2;
constexpr int kSqlFetchFirstUser = 31;
constexpr int kSqlFetchFirstSystem = 32;

// The driver manager's calls of one walk: an environment (ODBC 3), the list
// of data sources and the first diagnostic record of the environment.
class IDataSourceCatalog {
public:
    virtual ~IDataSourceCatalog() = default;
    virtual int16_t AllocEnvironment() = 0;
    virtual int16_t SetOdbc3() = 0;
    // On a success, the data source's name and its driver description.
    virtual int16_t DataSources(int direction, std::string* name, std::string* description) = 0;
    virtual void Diagnostic(std::string* state, std::string* text) = 0;
    virtual int16_t FreeEnvironment() = 0;
};

// The program's catalog: an environment without data sources, so that every
// fetch answers kSqlNoData at once.
class CNoDataSources final : public IDataSourceCatalog {
public:
    int16_t AllocEnvironment() override { return kSqlSuccess; }
    int16_t SetOdbc3() override { return kSqlSuccess; }
    int16_t DataSources(int, std::string*, std::string*) override { return kSqlNoData; }
    void Diagnostic(std::string* state, std::string* text) override;
    int16_t FreeEnvironment() override { return kSqlSuccess; }
};

class CDSNCollection : public IDataSourceList {
public:
    // Null: the program's catalog.
    explicit CDSNCollection(std::unique_ptr<IDataSourceCatalog> catalog = nullptr);
    ~CDSNCollection() override;
    CDSNCollection(const CDSNCollection&) = delete;
    CDSNCollection& operator=(const CDSNCollection&) = delete;

    // One data source in the direction; returns the status, which the
    // message explains when it is no success.
    int16_t Fetch(std::string* name, std::string* description, int direction);
    // Kind 1 system, 2 user, 3 all data sources; the name, "" at the end or on a failure.
    std::string GetFirst(std::string* description, int kind);
    std::string GetNext(std::string* description);

    // ---- IDataSourceList ----
    DataSourceEntry GetFirstDataSource(int kind) override;
    DataSourceEntry GetNextDataSource() override;
    int16_t Status() const override { return static_cast<int16_t>(status_); }
    const std::string& Message() const override { return message_; }

private:
    DataSourceEntry Entry(std::string name, std::string description) const;

    std::unique_ptr<IDataSourceCatalog> catalog_;
    std::string message_;
    int32_t status_ = kSqlSuccess;
};

}  // namespace zem

#include "zem/charts/data_source_list.h"

#include <utility>

namespace zem {

DataSourceEntry CEmptyDataSourceList::NoData() {
    status_ = kSqlNoData;
    message_ = "No more DSNs to enumerate";
    DataSourceEntry entry;
    entry.status = status_;
    return entry;
}

DataSourceEntry CEmptyDataSourceList::GetFirstDataSource(int kind) {
    if (kind < kSystemDataSources || kind > kAllDataSources) {
        status_ = kSqlError;
        message_ = "Unknown DSN type";
        DataSourceEntry entry;
        entry.status = status_;
        return entry;
    }
    return NoData();
}

DataSourceEntry CEmptyDataSourceList::GetNextDataSource() { return NoData(); }

namespace {

DataSourceListFactory& Factory() {
    static DataSourceListFactory factory;
    return factory;
}

}  // namespace

DataSourceListFactory SetDataSourceListFactory(DataSourceListFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<IDataSourceList> MakeDataSourceList() {
    if (Factory())
        if (auto list = Factory()()) return list;
    return std::make_unique<CEmptyDataSourceList>();
}

}  // namespace zem

/*
 * Holds one replaceable maker of data source lists for the whole process and falls back to a
 * CDSNCollection when none is installed.
 */
#include "zem/charts/data_source_list.h"

#include <utility>

#include "zem/charts/dsn_collection.h"

namespace zem {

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
    // An installed maker that returns null also falls back.
    if (Factory())
        if (auto list = Factory()()) return list;
    return std::make_unique<CDSNCollection>();
}

}  // namespace zem

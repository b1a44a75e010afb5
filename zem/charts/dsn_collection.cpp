/*
 * Walks the driver manager's data source list through a catalog, one entry per call. GetFirst
 * picks the start direction from the kind and GetNext moves on; both go through Fetch, which
 * records the status and, on a failure, a message. GetFirstDataSource and GetNextDataSource wrap
 * the two and pack name, description and status into an entry. The position in the list lives in
 * the catalog, so one object serves one walk at a time, begun with a GetFirst call.
 */
#include "zem/charts/dsn_collection.h"

#include <utility>

namespace zem {

namespace {

bool Succeeded(int16_t status) { return status == kSqlSuccess || status == kSqlSuccessWithInfo; }

}  // namespace

void CNoDataSources::Diagnostic(std::string* state, std::string* text) {
    if (state) state->clear();
    if (text) text->clear();
}

CDSNCollection::CDSNCollection(std::unique_ptr<IDataSourceCatalog> catalog)
    : catalog_(catalog ? std::move(catalog) : std::make_unique<CNoDataSources>()) {
    // A failed allocation ends the set-up here, so the ODBC version is never set without an
    // environment and the first error stays readable in status and message.
    status_ = catalog_->AllocEnvironment();
    if (!Succeeded(int16_t(status_))) {
        message_ = "SQLAllocHandle failed";
        return;
    }
    status_ = catalog_->SetOdbc3();
    if (!Succeeded(int16_t(status_))) message_ = "SQLSetEnvAttr failed to set ODBC version";
}

CDSNCollection::~CDSNCollection() { catalog_->FreeEnvironment(); }

// Name and description are written on a success alone; otherwise the caller's strings keep their
// contents. A success leaves message_ as it was, so read the message together with the status.
int16_t CDSNCollection::Fetch(std::string* name, std::string* description, int direction) {
    std::string n, d;
    const int16_t status = catalog_->DataSources(direction, &n, &d);
    status_ = status;
    switch (status) {
        case kSqlSuccess:
        case kSqlSuccessWithInfo:
            if (name) *name = std::move(n);
            if (description) *description = std::move(d);
            break;
        case kSqlNoData:
            message_ = "No more DSNs to enumerate";
            break;
        case kSqlInvalidHandle:
            message_ = "Invalid Handle";
            break;
        case kSqlError: {
            std::string state, text;
            catalog_->Diagnostic(&state, &text);
            message_ = "SQL_ERROR: " + state + ":" + text;
            break;
        }
        default:
            message_ = "Unknown ERROR";
            break;
    }
    return status;
}

std::string CDSNCollection::GetFirst(std::string* description, int kind) {
    int direction;
    switch (kind) {
        case kSystemDataSources:
            direction = kSqlFetchFirstSystem;
            break;
        case kUserDataSources:
            direction = kSqlFetchFirstUser;
            break;
        case kAllDataSources:
            direction = kSqlFetchFirst;
            break;
        // An unknown kind never reaches the catalog; the error status set here is what Entry later
        // reports.
        default:
            message_ = "Unknown DSN type";
            status_ = kSqlError;
            return {};
    }
    std::string name;
    Fetch(&name, description, direction);
    return name;
}

std::string CDSNCollection::GetNext(std::string* description) {
    std::string name;
    Fetch(&name, description, kSqlFetchNext);
    return name;
}

DataSourceEntry CDSNCollection::Entry(std::string name, std::string description) const {
    DataSourceEntry entry;
    entry.status = Status();
    // Success with info counts as a success too, so such a source keeps its name.
    if (Succeeded(entry.status)) {
        entry.name = std::move(name);
        entry.description = std::move(description);
    }
    return entry;
}

DataSourceEntry CDSNCollection::GetFirstDataSource(int kind) {
    std::string description;
    std::string name = GetFirst(&description, kind);
    return Entry(std::move(name), std::move(description));
}

DataSourceEntry CDSNCollection::GetNextDataSource() {
    std::string description;
    std::string name = GetNext(&description);
    return Entry(std::move(name), std::move(description));
}

}  // namespace zem

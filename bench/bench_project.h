// Project files of the benchmarks: a new SQLite file, and the project tree
// opened on it with the project tables.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"

namespace zem::bench {

// A new SQLite file at the path (an old one removed first).
inline void NewSqliteFile(const std::string& path) {
    std::remove(path.c_str());
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    sqlite3_exec(raw, "CREATE TABLE probe (x INTEGER); DROP TABLE probe;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

// The tree over the project file, owning its database (kept connected when
// permanent), its tables made when missing; null when either fails.
inline std::unique_ptr<CRootTable> OpenProjectTree(const std::string& path, bool permanent) {
    auto db = OpenDatabase(path, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
    if (!db) return nullptr;
    if (permanent) db->MakePermanent();
    auto root = std::make_unique<CRootTable>();
    root->SetDatabase(db.release(), false);
    if (!CreateRecordTypeTables(root->GetDatabase(), root.get())) return nullptr;
    return root;
}

}  // namespace zem::bench

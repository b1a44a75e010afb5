// A project database file in a temp folder for the structure check and the
// version migration: the record-type tree bound to it, and raw SQL on the file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/sql/raw_sqlite.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_types.h"

namespace zem::checktest {

using test::file::Exec;
using test::file::One;
using test::file::Query;

// Table names of a record-type tree and the parent-link indexes it wants.
inline void CollectTables(IDBDataObject* type, std::set<std::string>* tables,
                          std::set<std::string>* indexes) {
    const std::string name = type->GetTableName();
    if (!tables->insert(name).second) return;
    CDataRecord* record = type->GetHolderRecord();
    for (int i = 1; i <= record->GetFieldCount(); ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (info->role == FieldRoleParentLink) indexes->insert("Index_" + name + "_" + info->name);
        if (info->role == FieldRoleChildList || info->role == FieldRoleKeyedChildList)
            if (auto* child = dynamic_cast<IDBDataObject*>(record->GetObjectAt(i)))
                CollectTables(child, tables, indexes);
    }
}

class ProjectDbTest : public ::testing::Test {
protected:
    ProjectDbTest() : scope_(prompt_) {}
    ~ProjectDbTest() override {
        if (root_) {
            root_->SetDatabase(nullptr, true);  // the database stays the test's
            root_->Destroy();
        }
    }

    // An empty SQLite file (or one made with the statements), opened.
    CDBDatabase* OpenFile(const std::string& sql = "") {
        path_ = dir_.File("projects.db");
        Exec(path_, "CREATE TABLE zz_init(a); DROP TABLE zz_init;" + sql);
        db_ = OpenDatabase(path_, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
        EXPECT_TRUE(db_ && db_->IsOpen());
        return db_.get();
    }
    // Binds the project's record-type tree to the database.
    bool Attach(std::string* log = nullptr, bool ask = false) {
        if (!root_) root_ = new CRootTable;
        return db_->AttachObject(root_, false, log, ask);
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_;
    std::string path_;
    std::unique_ptr<CDBDatabase> db_;
    CRootTable* root_ = nullptr;
};

}  // namespace zem::checktest

// A project database of one session: a real SQLite file in a temp folder,
// opened through the database layer with the project tables, holding a root
// row, a project, a session under it and the curve rows a test adds. The
// tree can be dropped and read again from the file, as a later run sees it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"

namespace zem::test {

class SessionFixture {
public:
    // The file "projects.db" in a new temp folder.
    SessionFixture() : SessionFixture(std::string()) {}
    // A named file (created when missing); empty: "projects.db" in the temp folder.
    explicit SessionFixture(const std::string& path) : path_(path.empty() ? dir_.File("projects.db") : path) {
        sqlite3* raw = nullptr;
        sqlite3_open(path_.c_str(), &raw);
        sqlite3_exec(raw, "CREATE TABLE IF NOT EXISTS probe (x INTEGER); DROP TABLE probe;", nullptr, nullptr,
                     nullptr);
        sqlite3_close(raw);
        if (!OpenTree()) return;
        rootRow_ = root_->AddNew();
        project_ = rootRow_ ? rootRow_->GetChildListByName("PROJECTS")->AddNew() : nullptr;
        session_ = project_ ? project_->GetChildListByName("SESSIONS")->AddNew() : nullptr;
        if (!session_) ADD_FAILURE() << "no session in " << path_;
    }

    const std::string& Path() const { return path_; }
    CRootTable* Root() const { return root_.get(); }
    CDBDatabase* Db() const { return root_ ? root_->GetDatabase() : nullptr; }
    CDataObject* RootRow() const { return rootRow_; }
    CDataObject* Project() const { return project_; }
    CDataObject* Session() const { return session_; }
    DBChildren* Curves() const { return session_ ? session_->GetChildListByName("CURVES") : nullptr; }

    // A field of a row, converted to the field's type; the row is saved.
    static void Set(CDataObject* row, const char* name, double value) {
        Store(row, name, vexo::Variant(value));
    }
    static void SetFlag(CDataObject* row, const char* name, bool value) {
        Store(row, name, vexo::Variant::Bool(value));
    }
    void SetProject(const char* name, double value) { Set(project_, name, value); }
    void SetSession(const char* name, double value) { Set(session_, name, value); }

    // n more curve rows, each filled by fill(k, record) with k from 1, stored in one save.
    void AddCurves(int n, const std::function<void(int, CDataRecord*)>& fill) {
        DBChildren* curves = Curves();
        ASSERT_NE(curves, nullptr);
        for (int k = 1; k <= n; ++k) {
            CDataObject* row = curves->AddTempChild();
            ASSERT_NE(row, nullptr);
            if (fill) fill(k, row->GetRecord());
        }
        ASSERT_TRUE(curves->Update(false));
    }

    // A stored DEVICES row of the kind.
    CDataObject* AddDevice(int deviceType) {
        CDataObject* row = rootRow_ ? rootRow_->GetChildListByName("DEVICES")->AddNew() : nullptr;
        if (row) Set(row, "DeviceType", deviceType);
        return row;
    }

    // Drops the tree and reads root row, project and session (the first of
    // each) again from the file; the curve rows are read when first asked for.
    bool Reopen() {
        rootRow_ = project_ = session_ = nullptr;
        root_.reset();
        if (!OpenTree()) return false;
        if (!root_->Load(false, 0, false, false)) return false;
        rootRow_ = root_->GetItem(1);
        DBChildren* projects = rootRow_ ? rootRow_->GetChildListByName("PROJECTS") : nullptr;
        project_ = projects ? projects->GetItem(1) : nullptr;
        DBChildren* sessions = project_ ? project_->GetChildListByName("SESSIONS") : nullptr;
        session_ = sessions ? sessions->GetItem(1) : nullptr;
        return session_ != nullptr;
    }

private:
    static void Store(CDataObject* row, const char* name, const vexo::Variant& value) {
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->GetRecord()->HasField(name)) << name;
        row->GetRecord()->SetValue(name, value, false);
        ASSERT_TRUE(row->Save(false, true)) << name;
    }

    bool OpenTree() {
        std::unique_ptr<CDBDatabase> db =
            OpenDatabase(path_, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
        if (!db || !db->IsOpen() || !db->MakePermanent()) {
            ADD_FAILURE() << "cannot open " << path_;
            return false;
        }
        root_ = std::make_unique<CRootTable>();
        root_->SetDatabase(db.release(), false);
        std::string log;
        if (!CreateRecordTypeTables(root_->GetDatabase(), root_.get(), &log)) {
            ADD_FAILURE() << log;
            return false;
        }
        return true;
    }

    vexo::test::TempDir dir_;
    std::string path_;
    std::unique_ptr<CRootTable> root_;
    CDataObject* rootRow_ = nullptr;
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

}  // namespace zem::test

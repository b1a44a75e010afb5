// A project database in a temp folder, opened through the database layer and
// attached to a record-type tree, with a second raw connection to the same
// file (another program changing rows behind the tree's back) and a record
// of the statements the tree's connection runs.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/sql/raw_sqlite.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"

namespace zem::test {

// Opens the project file through the database layer and binds a new
// record-type tree to it, its tables made; the root owns the database.
inline void OpenProjectTree(const std::string& path, std::unique_ptr<CRootTable>* root) {
    std::unique_ptr<CDBDatabase> db =
        OpenDatabase(path, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
    ASSERT_TRUE(db && db->IsOpen());
    ASSERT_TRUE(db->MakePermanent());
    *root = std::make_unique<CRootTable>();
    (*root)->SetDatabase(db.release(), false);
    std::string log;
    ASSERT_TRUE(CreateRecordTypeTables((*root)->GetDatabase(), root->get(), &log)) << log;
}

// Statements run on a connection, as SQLite hands them over for execution.
class StatementLog {
public:
    void Attach(sqlite3* handle) {
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementLog::OnTrace, this);
        handle_ = handle;
    }
    ~StatementLog() { Detach(); }
    // Before the connection closes.
    void Detach() {
        if (handle_) sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
        handle_ = nullptr;
    }
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : lines_) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    static int OnTrace(unsigned type, void* context, void*, void* text) {
        if (type == SQLITE_TRACE_STMT && text) {
            const std::string sql = static_cast<const char*>(text);
            if (sql.rfind("--", 0) != 0) static_cast<StatementLog*>(context)->lines_.push_back(sql);
        }
        return 0;
    }
    std::vector<std::string> lines_;
    sqlite3* handle_ = nullptr;
};

class ModelTest : public ::testing::Test {
protected:
    ModelTest() : scope_(prompt_) {}

    void SetUp() override {
        path_ = dir_.File("projects.db");
        file::Exec(path_, "CREATE TABLE probe (x INTEGER); DROP TABLE probe;");
        if (HasFatalFailure()) return;
        OpenProjectTree(path_, &root_);
        if (HasFatalFailure()) return;
        sqlite3* handle = Db()->AcquireSqlite();
        ASSERT_NE(handle, nullptr);
        statements_.Attach(handle);
        Db()->ReleaseConnection();
        raw_ = std::make_unique<RawDb>(path_);
    }

    CDBDatabase* Db() const { return root_->GetDatabase(); }
    RawDb& Raw() { return *raw_; }

    // Root row, project and session, each inserted at once.
    CDataObject* RootRow() {
        if (!rootRow_) {
            rootRow_ = root_->AddNew();
            EXPECT_NE(rootRow_, nullptr);
        }
        return rootRow_;
    }
    CDataObject* NewProject() { return RootRow()->GetChildListByName("PROJECTS")->AddNew(); }
    CDataObject* NewSession(CDataObject* project) {
        return project->GetChildListByName("SESSIONS")->AddNew();
    }
    DBChildren* Curves(CDataObject* session) { return session->GetChildListByName("CURVES"); }

    // Stores n curve rows with MaxForce values from the list under the session.
    void AddStoredCurves(CDataObject* session, const std::vector<int>& forces) {
        DBChildren* curves = Curves(session);
        for (int force : forces) curves->AddTempChild()->GetRecord()->SetIntValue("MaxForce", force, false);
        ASSERT_TRUE(curves->Update(false));
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_;
    std::string path_;
    std::unique_ptr<CRootTable> root_;
    CDataObject* rootRow_ = nullptr;
    StatementLog statements_;
    std::unique_ptr<RawDb> raw_;
};

inline int32_t IntOf(CDataObject* row, const char* name) {
    vexo::Variant value = row->GetRecord()->GetValue(name);
    EXPECT_GE(value.ChangeType(vexo::VT_I4), 0);
    return value.lVal;
}

}  // namespace zem::test

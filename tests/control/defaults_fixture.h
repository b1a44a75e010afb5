// A new project database in a temp folder, opened through the database layer
// with its tables made from the record-type tree, a raw connection to read
// what was stored, and a fake COM-port list for the device defaults.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"

namespace zem::test {

// Free ports in table order; the rank of a port is its position, from 1.
class FakePorts final : public IFreePortSource {
public:
    explicit FakePorts(std::vector<int> free) : free_(std::move(free)) {}
    std::optional<int> FindFreePort(int* position) override {
        const int after = position ? *position : 0;
        asked.push_back(after);
        for (size_t i = 0; i < free_.size(); ++i) {
            const int rank = static_cast<int>(i) + 1;
            if (rank <= after) continue;
            if (position) *position = rank;
            return free_[i];
        }
        return std::nullopt;
    }
    std::vector<int> asked;  // the position of every question

private:
    std::vector<int> free_;
};

class ScopedPorts {
public:
    explicit ScopedPorts(IFreePortSource* source) { SetFreePortSource(source); }
    ~ScopedPorts() { SetFreePortSource(nullptr); }
};

// Reads the stored rows over a connection of its own.
class StoredRows {
public:
    explicit StoredRows(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db_, 2000);
    }
    ~StoredRows() { sqlite3_close_v2(db_); }
    StoredRows(const StoredRows&) = delete;
    StoredRows& operator=(const StoredRows&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // The first column of the first row; nothing when there is no row or it is NULL.
    std::optional<double> Number(const std::string& sql) {
        std::optional<double> value;
        Step(sql, [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) != SQLITE_NULL) value = sqlite3_column_double(s, 0);
        });
        return value;
    }
    std::optional<std::string> Text(const std::string& sql) {
        std::optional<std::string> value;
        Step(sql, [&](sqlite3_stmt* s) {
            if (const unsigned char* t = sqlite3_column_text(s, 0)) value = reinterpret_cast<const char*>(t);
        });
        return value;
    }
    std::vector<int64_t> Ints(const std::string& sql) {
        std::vector<int64_t> values;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (s && sqlite3_step(s) == SQLITE_ROW) values.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        return values;
    }

private:
    template <typename F>
    void Step(const std::string& sql, F take) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
            << sql << sqlite3_errmsg(db_);
        if (sqlite3_step(s) == SQLITE_ROW) take(s);
        sqlite3_finalize(s);
    }
    sqlite3* db_ = nullptr;
};

class DefaultsTest : public ::testing::Test {
protected:
    DefaultsTest() : promptScope_(prompt_) {}

    void SetUp() override {
        path_ = dir_.File("projects.db");
        {
            sqlite3* create = nullptr;
            ASSERT_EQ(sqlite3_open(path_.c_str(), &create), SQLITE_OK);
            sqlite3_exec(create, "CREATE TABLE probe (x INTEGER); DROP TABLE probe;", nullptr, nullptr,
                         nullptr);
            sqlite3_close(create);
        }
        Open();
        stored_ = std::make_unique<StoredRows>(path_);
    }

    // A new tree on a new connection: rows are read from the file again.
    void Open() {
        std::unique_ptr<CDBDatabase> db =
            OpenDatabase(path_, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
        ASSERT_TRUE(db && db->IsOpen());
        ASSERT_TRUE(db->MakePermanent());
        root_ = std::make_unique<CRootTable>();
        root_->SetDatabase(db.release(), false);  // the root owns the database from here on
        std::string log;
        ASSERT_TRUE(CreateRecordTypeTables(root_->GetDatabase(), root_.get(), &log)) << log;
        rootRow_ = nullptr;
    }
    void Reopen() {
        rootRow_ = nullptr;
        root_.reset();
        Open();
    }

    // The first root row, added (and inserted) when the database has none.
    CDataObject* RootRow() {
        if (!rootRow_) {
            rootRow_ = root_->GetFirstItem(false);
            EXPECT_NE(rootRow_, nullptr);
        }
        return rootRow_;
    }
    DBChildren* List(const char* name) { return RootRow()->GetChildListByName(name); }
    CDataObject* NewProject(const std::string& pressId = {}) {
        CDataObject* project = List("PROJECTS")->AddNew();
        EXPECT_NE(project, nullptr);
        if (!pressId.empty()) {
            project->GetRecord()->SetString("PressID", pressId, false);
            EXPECT_TRUE(project->Save(false, true));
        }
        return project;
    }
    CDataObject* NewDevice(int32_t type, const std::string& serial = {}) {
        CDataObject* device = List("DEVICES")->AddNew();
        EXPECT_NE(device, nullptr);
        device->GetRecord()->SetIntValue("DeviceType", type, false);
        device->GetRecord()->SetString("SerialNumber", serial, false);
        EXPECT_TRUE(device->Save(false, true));
        return device;
    }

    StoredRows& Stored() { return *stored_; }
    std::string Where(CDataObject* row) { return " WHERE ID=" + std::to_string(row->GetID()); }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt promptScope_;
    std::string path_;
    std::unique_ptr<CRootTable> root_;
    CDataObject* rootRow_ = nullptr;
    std::unique_ptr<StoredRows> stored_;
};

inline std::optional<double> NumberOf(CDataObject* row, const char* name) {
    vexo::Variant value = row->GetRecord()->GetValue(name);
    if (value.vt == vexo::VT_EMPTY || value.ChangeType(vexo::VT_R8) < 0) return std::nullopt;
    return value.dblVal;
}

}  // namespace zem::test

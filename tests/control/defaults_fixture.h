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

#include "tests/model/model_fixture.h"
#include "tests/sql/raw_sqlite.h"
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
class StoredRows : public RawDb {
public:
    explicit StoredRows(const std::string& path) : RawDb(path, SQLITE_OPEN_READWRITE) {}
};

class DefaultsTest : public ::testing::Test {
protected:
    DefaultsTest() : promptScope_(prompt_) {}

    void SetUp() override {
        path_ = dir_.File("projects.db");
        file::Exec(path_, "CREATE TABLE probe (x INTEGER); DROP TABLE probe;");
        if (HasFatalFailure()) return;
        Open();
        stored_ = std::make_unique<StoredRows>(path_);
    }

    // A new tree on a new connection: rows are read from the file again.
    void Open() {
        OpenProjectTree(path_, &root_);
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

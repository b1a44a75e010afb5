// Shared pieces of the schema tool tests: SQLite files in a temp folder
// opened through the database layer, a raw second connection to look at
// them, record-type nodes, and a recording progress window.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/db/table_def.h"
#include "zem/sql/conversion_progress.h"
#include "zem/sql/data_object_view.h"

namespace zem::schematest {

using test::file::Exec;
using test::file::One;
using test::file::Query;

// Names of the indexes of a table, sorted.
inline std::vector<std::string> IndexNames(const std::string& path, const std::string& table) {
    return Query(
        path, "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='" + table + "' ORDER BY name");
}

// Column names of a table and whether each is declared not-null, e.g. "Name:0".
inline std::vector<std::string> Columns(const std::string& path, const std::string& table) {
    return Query(path, "SELECT name || ':' || \"notnull\" FROM pragma_table_info('" + table + "')");
}

// A record type as the data object model makes it: a table name and a
// template record whose child-list fields hold the prototypes of the child tables.
class TypeNode : public IDBDataObject {
public:
    explicit TypeNode(std::string table) : table_(std::move(table)) {
        record.AddTypedField("ID", vexo::VT_I4, 4, FieldRoleKey);
    }
    CDataRecord* GetHolderRecord() override { return &record; }
    std::string GetTableName() const override { return table_; }
    int32_t GetID() override { return 0; }

    TypeNode& Text(const char* name, int size = 100) {
        record.AddTextField(name, "", size);
        return *this;
    }
    TypeNode& Int(const char* name) {
        record.AddTypedField(name, vexo::VT_I4, 4, FieldRoleData);
        return *this;
    }
    TypeNode& Parent(const char* table) {
        record.AddParentKeyField(table);
        return *this;
    }
    TypeNode& Child(TypeNode& child) {
        record.AddChildField(child.GetTableName().c_str(), &child);
        return *this;
    }
    TypeNode& Frozen() {
        record.AddField("$$DoNotTouchDesign", vexo::Variant(int32_t{1}), 4, FieldRoleHidden);
        return *this;
    }

    CDataRecord record;

private:
    std::string table_;
};

// Progress window that keeps every text it is given.
class RecordingProgress : public IConversionProgressWindow {
public:
    struct Line {
        bool left;
        int line;
        std::string text;
        bool repaint;
    };
    explicit RecordingProgress(std::vector<Line>* lines) : lines_(lines) {}
    void SetLeftLine(const std::string& text, bool repaint, int line) override {
        lines_->push_back({true, line, text, repaint});
    }
    void SetRightLine(const std::string& text, bool repaint, int line) override {
        lines_->push_back({false, line, text, repaint});
    }

private:
    std::vector<Line>* lines_;
};

// Installs a factory of recording windows for a scope.
class ScopedProgress {
public:
    ScopedProgress() {
        SetConversionProgressFactory([this] { return std::make_unique<RecordingProgress>(&lines); });
    }
    ~ScopedProgress() { SetConversionProgressFactory(nullptr); }
    // Texts shown on one side of one line, in order.
    std::vector<std::string> Texts(bool left, int line) const {
        std::vector<std::string> texts;
        for (const auto& l : lines)
            if (l.left == left && l.line == line) texts.push_back(l.text);
        return texts;
    }
    std::vector<RecordingProgress::Line> lines;
};

class SchemaTest : public ::testing::Test {
protected:
    SchemaTest() : scope_(prompt_) {}

    std::string File(const std::string& name) const { return dir_.File(name); }

    // A SQLite file made with the statements and opened through the database layer.
    std::unique_ptr<CDBDatabase> Make(const std::string& name, const std::string& sql) {
        const std::string path = File(name);
        Exec(path, "CREATE TABLE zz_init(a); DROP TABLE zz_init;" + sql);
        auto db = Open(path);
        EXPECT_TRUE(db && db->IsOpen());
        return db;
    }
    std::unique_ptr<CDBDatabase> Open(const std::string& path) {
        return OpenDatabase(path, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
    }
    std::string PathOf(const CDBDatabase& db) const { return db.GetDisplayName(); }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_;
};

// Reads one table's definition (or fails the test).
inline std::unique_ptr<CDBSchema> ReadOne(CDBDatabase& db, const char* table) {
    CDBSchema* schema = nullptr;
    EXPECT_TRUE(db.ReadSchema(schema, table, nullptr));
    return std::unique_ptr<CDBSchema>(schema);
}

}  // namespace zem::schematest

// Small record types built the way the data object model builds its
// template records, and a stand-in list/row node for the builders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "zem/db/data_record.h"
#include "zem/sql/data_object_view.h"

namespace zem::test {

// A list or row node: a table name, a record and, for a list, row nodes.
class FakeNode : public IDBDataObject {
public:
    explicit FakeNode(std::string table) : table_(std::move(table)) {}
    CDataRecord* GetHolderRecord() override { return &record; }
    std::string GetTableName() const override { return table_; }
    int32_t GetID() override { return record.GetIntValueOfKind(FieldRoleKey); }
    int32_t GetCount() override { return static_cast<int32_t>(rows.size()); }
    IDBDataObject* GetItem(int32_t index, bool) override {
        return index >= 1 && index <= GetCount() ? rows[static_cast<size_t>(index - 1)].get() : nullptr;
    }
    // A row of this list with the given key.
    FakeNode* AddRow(int32_t id) {
        rows.push_back(std::make_unique<FakeNode>(table_));
        rows.back()->record.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
        rows.back()->record.SetIntValueOfKind(id, FieldRoleKey);
        return rows.back().get();
    }

    CDataRecord record;
    std::vector<std::unique_ptr<FakeNode>> rows;

private:
    std::string table_;
};

inline void AddKey(CDataRecord& r, int32_t value = 0) {
    r.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    r.SetIntValueOfKind(value, FieldRoleKey);
}

inline void AddSortFields(CDataRecord& r) {
    r.AddField("$$sortfield", vexo::Variant(int32_t{0}), 4, FieldRoleHidden);
    r.AddField("$$sortfield2", vexo::Variant(int32_t{0}), 4, FieldRoleHidden);
    r.AddField("$$DoNotTouchDesign", vexo::Variant(int32_t{0}), 4, FieldRoleHidden);
}

inline void SetParent(CDataRecord& r, int32_t value) { r.SetIntValueOfKind(value, FieldRoleParentLink); }

inline void SortBy(CDataRecord& r, const char* field, const char* which = "$$sortfield") {
    r.SetIntValue(which, field ? r.FindField(field) : 0, false);
}

// Prototype lists of the child tables of SESSIONS: their records link to SESSIONS.
struct SessionPrototypes {
    SessionPrototypes() {
        AddKey(curves.record);
        curves.record.AddParentKeyField("SESSIONS");
        AddKey(notes.record);
        notes.record.AddParentKeyField("SESSIONS");
    }
    FakeNode curves{"CURVES"};
    FakeNode notes{"NOTES"};
};

// NOTES: ID (key), Author (text), SESSIONS (parent link), hidden sort fields.
inline void MakeNotes(CDataRecord& r, int32_t id, int32_t session) {
    AddKey(r, id);
    r.AddTextField("Author", "", 64);
    r.AddParentKeyField("SESSIONS");
    SetParent(r, session);
    AddSortFields(r);
}

// SESSIONS: ID, Description, CURVES with CURVES_Count, NOTES with NOTES_Count, PROJECTS.
inline void MakeSessions(CDataRecord& r, SessionPrototypes& prototypes, int32_t id, int32_t project) {
    AddKey(r, id);
    r.AddTextField("Description", "", 256);
    r.AddChildField("CURVES", &prototypes.curves);
    r.AddChildField("NOTES", &prototypes.notes);
    r.AddParentKeyField("PROJECTS");
    SetParent(r, project);
    AddSortFields(r);
}

}  // namespace zem::test

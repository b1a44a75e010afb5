/*
 * Checks the in-memory description of a database: a schema holds table definitions, and each table
 * holds field definitions sorted by ordinal. Tables and fields are created with new and handed to
 * their container, and no test deletes them. Lookups go by position or by exact, case-sensitive
 * name and give null when nothing fits. Further tests cover marking a field as indexed from an
 * index's name, the rule for upper-case names, and copies that outlive the schema they were made
 * beside.
 */
#include "zem/db/table_def.h"

#include <gtest/gtest.h>

namespace zem {
namespace {

std::vector<std::string> Names(const CDBTableDef& table) {
    std::vector<std::string> names;
    for (int p = 0; p < table.GetFieldCount(); ++p) names.push_back(table.GetFieldAt(p)->name);
    return names;
}

TEST(TableDefTest, ColumnsStayInOrdinalOrder) {
    CDBTableDef table("SESSIONS");
    table.InsertField(new CDBFieldDef(3, "C"));
    table.InsertField(new CDBFieldDef(1, "A"));
    table.InsertField(new CDBFieldDef(2, "B"));
    // An equal ordinal goes behind the field already there, so B2 follows B and insertion order
    // decides between the two.
    table.InsertField(new CDBFieldDef(2, "B2"));
    EXPECT_EQ(Names(table), (std::vector<std::string>{"A", "B", "B2", "C"}));
    EXPECT_EQ(table.GetFieldAt(-1), nullptr);
    EXPECT_EQ(table.GetFieldAt(table.GetFieldCount()), nullptr);
    EXPECT_EQ(table.FindField("B2")->ordinal, 2);
    EXPECT_EQ(table.FindField("b2"), nullptr);
}

TEST(TableDefTest, KeyAndIndexedLookups) {
    CDBTableDef table("CURVES");
    // The fifth and sixth arguments make ID the auto-increment and primary key field; the eighth
    // marks a field as indexed, as in SESSIONS and DEVICES.
    table.InsertField(new CDBFieldDef(1, "ID", 20, 8, true, true, false, false, false, false));
    table.InsertField(new CDBFieldDef(2, "SESSIONS", 20, 8, false, false, false, true, false, false));
    table.InsertField(new CDBFieldDef(3, "Force", 5, 8, false, false, false, false, false, false));
    table.InsertField(new CDBFieldDef(4, "DEVICES", 20, 8, false, false, false, true, false, false));
    EXPECT_EQ(table.FindAutoIncrementField()->name, "ID");
    EXPECT_EQ(table.FindPrimaryKeyField()->name, "ID");
    int position = -1;
    // The search includes its start position: from 0 it passes ID and stops at 1, from 2 it passes
    // Force and stops at 3. A walk over the indexed fields therefore goes on at position + 1 until
    // null.
    EXPECT_EQ(table.NextIndexedField(0, &position)->name, "SESSIONS");
    EXPECT_EQ(position, 1);
    EXPECT_EQ(table.NextIndexedField(2, &position)->name, "DEVICES");
    EXPECT_EQ(position, 3);
    EXPECT_EQ(table.NextIndexedField(4), nullptr);
    EXPECT_TRUE(table.HasIndexedFields());
    table.DeleteFields();
    EXPECT_EQ(table.GetFieldCount(), 0);
    EXPECT_EQ(table.FindAutoIncrementField(), nullptr);
}

TEST(TableDefTest, MarkIndexFromName) {
    // Only "Index_", the table's name, "_" and the field's name, in this order and case, mark the
    // field.
    const struct {
        const char* index;
        bool marked;
    } cases[] = {
        {"Index_SESSIONS_PROJECTS", true},  {"SESSIONS_PROJECTS_Index", false},
        {"index_SESSIONS_PROJECTS", false}, {"Index_OTHER_PROJECTS", false},
        {"Index_PROJECTS", false},          {"_SESSIONS_PROJECTS", false},
        {"Index_SESSIONS_MISSING", false},  {"", false},
    };
    for (const auto& c : cases) {
        // A new table for each case keeps an earlier mark from showing up in a later one.
        CDBTableDef table("SESSIONS");
        table.InsertField(new CDBFieldDef(1, "PROJECTS"));
        table.MarkIndexFromName(c.index);
        EXPECT_EQ(table.FindField("PROJECTS")->indexed, c.marked) << c.index;
    }
}

TEST(TableDefTest, UpperCaseNames) {
    // The argument acts as a least length, which "ID" misses. Digits and underscores disqualify a
    // name as lower-case letters do.
    EXPECT_TRUE(CDBFieldDef(1, "CURVES").IsUpperCaseName(4));
    EXPECT_FALSE(CDBFieldDef(1, "ZEM7101").IsUpperCaseName(4));
    EXPECT_FALSE(CDBFieldDef(1, "ID").IsUpperCaseName(4));
    EXPECT_FALSE(CDBFieldDef(1, "Name").IsUpperCaseName(4));
    EXPECT_FALSE(CDBFieldDef(1, "HARD_WARE").IsUpperCaseName(4));
}

TEST(SchemaTest, CopiesAreIndependent) {
    CDBSchema schema;
    auto* table = new CDBTableDef("NOTES");
    auto* id = new CDBFieldDef(1, "ID", 20, 8, true, true, false, false, false, false);
    // Set by hand so that the copy has a difference to show further down.
    id->keyLike = true;
    table->InsertField(id);
    table->InsertField(new CDBFieldDef(2, "Text", 8, 1020, false, false, false, false, false, false));
    schema.Add(table);
    // Null is ignored by Add and answered with 0 by AddCopy, which otherwise returns the new
    // count.
    schema.Add(nullptr);
    EXPECT_EQ(schema.GetCount(), 1);
    EXPECT_EQ(schema.AddCopy(table), 2);
    EXPECT_EQ(schema.AddCopy(nullptr), 0);

    CDBSchema other;
    other.AddCopy(table);
    // Emptying one schema must not touch the copy held by the other.
    schema.RemoveAll();
    EXPECT_EQ(schema.GetCount(), 0);
    ASSERT_EQ(other.GetCount(), 1);
    const CDBTableDef* copy = other.FindTable("NOTES");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetFieldCount(), 2);
    EXPECT_TRUE(copy->GetFieldAt(0)->primaryKey);
    EXPECT_FALSE(copy->GetFieldAt(0)->keyLike) << "never copied";
    EXPECT_EQ(copy->GetFieldAt(1)->size, 1020);
    EXPECT_EQ(other.FindTable("notes"), nullptr);
    EXPECT_EQ(other.GetAt(1), nullptr);
}

}  // namespace
}  // namespace zem

/*
 * Checks a record that packs its typed values one after another into a single buffer, described by
 * a field table whose indexes start at 1. Adding a field extends both, and removing one shifts the
 * later fields and their values down. CopyFrom gives a record the layout of a template without
 * duplicating it, together with a value buffer and blobs of its own; the shared layout then
 * refuses changes made through the copy until ClearFields detaches it. Child fields point at
 * holders, each with a template record of its own, so name lookups can walk a tree. The tests
 * destroy copies before their template.
 */
#include "zem/db/data_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/debug_sink.h"

namespace zem {
namespace {

using namespace vexo;

// A list node of the object tree: its template record.
class FakeList : public CRecordHolder {
public:
    CDataRecord* GetHolderRecord() override { return &record; }
    CDataRecord record;
};

TEST(DataRecordLayoutTest, FieldsTileTheBuffer) {
    CDataRecord r;
    ASSERT_TRUE(r.AddTypedField("A", VT_I4, 0, FieldRoleData));
    ASSERT_TRUE(r.AddTextField("B", "", 21));
    ASSERT_TRUE(r.AddTypedField("C", VT_R8, 0, FieldRoleData));
    ASSERT_EQ(r.GetFieldCount(), 3);
    // There is no alignment padding: A takes 4 bytes at 0, B takes 21 at 4, C takes 8 at 25, which
    // makes 33. The given size of 0 for A and C is replaced by the size of the type.
    EXPECT_EQ(r.GetFieldInfo(1)->offset, 0);
    EXPECT_EQ(r.GetFieldInfo(2)->offset, 4);
    EXPECT_EQ(r.GetFieldInfo(3)->offset, 25);
    EXPECT_EQ(r.GetBufferSize(), 33u);
    EXPECT_EQ(r.FindField("B"), 2);
    EXPECT_EQ(r.FindField("b"), 0) << "names are case-sensitive";
}

// AddField takes the type from the value, and for most types that type decides the size whatever
// the caller gives: VT_I2 given 2 becomes 4, VT_R8 given 2 becomes 8. Wide text doubles the given
// count, while AddTextField reserves its size as it stands.
TEST(DataRecordLayoutTest, SizesFromTheTypeTable) {
    const struct {
        Variant value;
        int given;
        uint32_t size;
    } cases[] = {
        {Variant("x"), 50, 100},            // wide text: twice the character count
        {Variant::OfType(VT_I2, 1), 2, 4},  // small integers take 4 bytes
        {Variant::OfType(VT_UI1, 1), 1, 4},
        {Variant::Bool(true), 4, 1},
        {Variant(1.0), 2, 8},
        {Variant::OfType(VT_I8, 1), 0, 8},
        {Variant::Dispatch(nullptr), 4, sizeof(void*)},  // pointers take pointer size
        {Variant::Date(1.0), 4, 4},                      // the adder's size stands
    };
    int n = 0;
    for (const auto& c : cases) {
        CDataRecord r;
        const std::string name = "F" + std::to_string(n++);
        ASSERT_TRUE(r.AddField(name.c_str(), c.value, c.given, FieldRoleData));
        EXPECT_EQ(r.GetFieldInfo(1)->size, c.size) << "vt " << c.value.vt;
        EXPECT_EQ(r.GetBufferSize(), c.size);
    }
    CDataRecord blobs;
    // The buffer holds only a pointer to the blob, so the size does not depend on the blob's
    // content.
    blobs.AddBlobField("Data");
    EXPECT_EQ(blobs.GetFieldInfo(1)->size, sizeof(void*));
}

TEST(DataRecordLayoutTest, ChildFieldAddsItsCountAggregate) {
    FakeList curves;
    CDataRecord r;
    r.AddTypedField("ID", VT_INT, 4, FieldRoleKey);
    ASSERT_TRUE(r.AddChildField("CURVES", &curves));
    // ID is field 1, the list field 2 and its count field 3, so one AddChildField call moves the
    // index of whatever is added next by two.
    ASSERT_EQ(r.GetFieldCount(), 3);
    const _datainfo* list = r.GetFieldInfo(2);
    EXPECT_STREQ(list->name, "CURVES");
    EXPECT_EQ(list->role, FieldRoleChildList);
    EXPECT_EQ(list->vartype, VT_DISPATCH);
    const _datainfo* count = r.GetFieldInfo(3);
    EXPECT_STREQ(count->name, "CURVES_Count");
    EXPECT_EQ(count->role, FieldRoleChildAggregate);
    EXPECT_EQ(count->vartype, VT_R8);
    EXPECT_EQ(count->size, 8u);
    EXPECT_STREQ(count->expression, "Count(*)");
    EXPECT_EQ(count->relatedField, 2);

    // The holder's pointer comes back in a value typed VT_EMPTY. A caller that tests the type
    // first would take the field for empty, so the pointer has to be read directly or through
    // FindChildObject.
    const Variant value = r.GetValue("CURVES");
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(value.GetPointer(), static_cast<CRecordHolder*>(&curves));
    EXPECT_EQ(r.FindChildObject("CURVES"), &curves);

    // The suffix adds 6 characters, so 250 becomes 256 before the terminator. The call must fail
    // as a whole, since a cut name would no longer match its list.
    const std::string longName(250, 'N');
    EXPECT_FALSE(r.AddChildField(longName.c_str(), &curves)) << "no room for _Count";
}

TEST(DataRecordLayoutTest, DuplicateNameKeepsTheFirstDefinition) {
    CDataRecord r;
    r.AddTextField("Name", "first", 10);
    // A refused duplicate leaves the type and the value of the first field as they were, so
    // callers may add a field without looking it up beforehand.
    EXPECT_FALSE(r.AddTypedField("Name", VT_R8, 8, FieldRoleData));
    EXPECT_EQ(r.GetFieldCount(), 1);
    EXPECT_EQ(r.GetFieldInfo(1)->vartype, VT_LPSTR);
    EXPECT_EQ(r.GetString("Name"), "first");
}

TEST(DataRecordLayoutTest, SecondParentLinkReplacesTheFirst) {
    CDataRecord r;
    r.AddTypedField("ID", VT_INT, 4, FieldRoleKey);
    r.AddParentKeyField("A");
    r.AddTypedField("X", VT_I4, 4, FieldRoleData);
    r.AddTextField("T", "tail", 8);
    r.SetValue("X", Variant(int32_t{77}), false);
    EXPECT_EQ(r.GetIntValueOfKind(FieldRoleParentLink), -1);

    // A record has one parent link at most. Adding B removes A and appends the new field, so the
    // order becomes ID, X, T, B. X moves from offset 8 to 4 and T from 12 to 8, and their values
    // must move with them. Indexes taken before this call are stale.
    ASSERT_TRUE(r.AddParentKeyField("B"));
    EXPECT_EQ(r.FindField("A"), 0);
    ASSERT_EQ(r.GetFieldCount(), 4);
    EXPECT_EQ(r.FindField("B"), 4) << "the new link is the last field";
    EXPECT_STREQ(r.GetFieldNameOfKind(FieldRoleParentLink), "B");
    EXPECT_EQ(r.GetValue("X").lVal, 77);
    EXPECT_EQ(r.GetString("T"), "tail");
    EXPECT_EQ(r.GetFieldInfo(2)->offset, 4);
    EXPECT_EQ(r.GetBufferSize(), 4u + 4 + 8 + 4);
}

TEST(DataRecordLayoutTest, RemovingAFieldMovesTheLaterOnesDown) {
    CDataRecord r;
    r.AddTypedField("A", VT_I4, 4, FieldRoleData);
    r.AddBlobField("Blob");
    r.AddTypedField("C", VT_R8, 8, FieldRoleData);
    r.AddTextField("D", "dd", 5);
    r.SetValue("C", Variant(2.5), false);
    const uint8_t bytes[] = {1, 2};
    r.SetBlob("Blob", bytes, 2, false);
    ASSERT_TRUE(r.RemoveField("Blob"));  // its blob is freed with it (sanitizer build checks)
    EXPECT_EQ(r.GetFieldCount(), 3);
    EXPECT_EQ(r.FindField("C"), 2);
    // C stood behind the blob's pointer at 4 + sizeof(void*). The stored 2.5 is read back below to
    // show that the bytes moved along with the offset.
    EXPECT_EQ(r.GetFieldInfo(2)->offset, 4);
    EXPECT_EQ(r.GetValue("C").dblVal, 2.5);
    EXPECT_EQ(r.GetString("D"), "dd");
    EXPECT_FALSE(r.RemoveField("Blob"));
    EXPECT_FALSE(r.RemoveFieldAt(0));
    EXPECT_FALSE(r.RemoveField(""));
}

TEST(DataRecordCopyTest, CopyHasTemplateValuesAndFreshBlobs) {
    FakeList notes;
    auto tmpl = std::make_unique<CDataRecord>();
    tmpl->AddTypedField("ID", VT_INT, 4, FieldRoleKey);
    tmpl->AddParentKeyField("SESSIONS");
    tmpl->AddTextField("Name", "default", 21);
    tmpl->AddBlobField("Curve");
    tmpl->AddChildField("NOTES", &notes);
    // A keyed list adds a single field and no count. With NOTES and its count the template has 7
    // fields: ID, SESSIONS, Name, Curve, NOTES, NOTES_Count, KEYED.
    tmpl->AddKeyedChildListField("KEYED", &notes);
    const uint8_t bytes[] = {9, 8, 7};
    tmpl->SetBlob("Curve", bytes, 3, false);

    {
        CDataRecord copy;
        copy.CopyFrom(tmpl.get());
        EXPECT_TRUE(copy.IsShared());
        EXPECT_EQ(copy.GetFieldCount(), tmpl->GetFieldCount());
        EXPECT_EQ(copy.GetString("Name"), "default");
        EXPECT_EQ(copy.GetIntValueOfKind(FieldRoleParentLink), -1);
        EXPECT_EQ(copy.FindChildObject("NOTES"), &notes);
        EXPECT_EQ(copy.modified, 0);
        EXPECT_EQ(copy.written, 0);
        ASSERT_NE(copy.GetBlob("Curve"), nullptr);
        // The blob field's bytes are a pointer, so copying the buffer as it stands would leave two
        // records owning one blob and freeing it twice. The copy gets an empty blob instead.
        EXPECT_NE(copy.GetBlob("Curve"), tmpl->GetBlob("Curve")) << "blobs are never shared";
        EXPECT_EQ(copy.GetBlob("Curve")->count, 0u);
        ASSERT_EQ(copy.GetKeyedLists()->GetCount(), 1);
        EXPECT_EQ(copy.GetKeyedLists()->GetAt(1).fieldIndex, copy.FindField("KEYED"));

        copy.SetString("Name", "row", false);
        copy.SetBlob("Curve", bytes, 2, false);
        EXPECT_EQ(tmpl->GetString("Name"), "default");
        EXPECT_EQ(tmpl->GetBlob("Curve")->count, 3u);

        CDataRecord copyOfCopy;
        copyOfCopy.CopyFrom(&copy);
        // A copy takes the current values of its source, here the changed name and not the
        // template's default.
        EXPECT_EQ(copyOfCopy.GetString("Name"), "row");
    }
    // The copies are gone; the template is intact and is destroyed last.
    EXPECT_EQ(tmpl->GetFieldCount(), 7);
    EXPECT_EQ(tmpl->GetBlob("Curve")->bytes[2], 7);
    tmpl.reset();
}

TEST(DataRecordCopyTest, SharedLayoutCannotGrowOrShrink) {
    CDataRecord tmpl;
    tmpl.AddTypedField("ID", VT_INT, 4, FieldRoleKey);
    tmpl.AddParentKeyField("PROJECTS");
    tmpl.AddTypedField("A", VT_I4, 4, FieldRoleData);

    CDataRecord copy;
    copy.CopyFrom(&tmpl);
    DebugCapture capture;
    EXPECT_FALSE(copy.AddTypedField("New", VT_I4, 4, FieldRoleData));
    // Adding a parent link normally removes the old one first. On a shared layout the refusal has
    // to come before that removal, or the template and its other copies would lose their link.
    EXPECT_FALSE(copy.AddParentKeyField("OTHER")) << "would remove the shared parent link";
    EXPECT_FALSE(copy.RemoveField("A"));
    EXPECT_FALSE(copy.RemoveFieldAt(1));
    EXPECT_FALSE(copy.RemoveFieldInfo(tmpl.GetFieldInfo(3)));
    EXPECT_TRUE(capture.Contains("shared"));
    EXPECT_EQ(tmpl.GetFieldCount(), 3);
    EXPECT_STREQ(tmpl.GetFieldNameOfKind(FieldRoleParentLink), "PROJECTS");
    EXPECT_EQ(copy.GetFieldCount(), 3);

    // After ClearFields the copy has a layout of its own again.
    copy.ClearFields();
    // Clearing a copy lets go of the shared layout rather than emptying it, so the template keeps
    // its three fields.
    EXPECT_FALSE(copy.IsShared());
    EXPECT_EQ(copy.GetFieldCount(), 0);
    EXPECT_TRUE(copy.AddTypedField("Own", VT_I4, 4, FieldRoleData));
    EXPECT_EQ(tmpl.GetFieldCount(), 3);
    EXPECT_EQ(tmpl.FindField("Own"), 0);
}

TEST(DataRecordCopyTest, FieldAddedToTemplateLaterIsOutsideACopysBuffer) {
    CDataRecord tmpl;
    tmpl.AddTypedField("A", VT_I4, 4, FieldRoleData);
    CDataRecord copy;
    copy.CopyFrom(&tmpl);
    tmpl.AddTypedField("Late", VT_R8, 8, FieldRoleData);
    // The layout is shared, so the copy sees the new field, but its buffer was sized when it was
    // copied. Late would occupy bytes 4 to 11 of a buffer of 4. Reading therefore gives VT_EMPTY,
    // and writing is dropped without marking the record modified.
    ASSERT_EQ(copy.GetFieldCount(), 2);
    EXPECT_EQ(copy.GetValue("Late").vt, VT_EMPTY);
    copy.SetValue("Late", Variant(1.0), false);  // nothing to write into
    EXPECT_EQ(copy.GetBufferSize(), 4u);
    EXPECT_EQ(copy.modified, 0);
}

TEST(DataRecordLookupTest, RolesAndPositions) {
    CDataRecord r;
    r.AddTypedField("ID", VT_INT, 4, FieldRoleKey);
    r.AddParentKeyField("PROJECTS");
    r.AddTextField("Name", "", 21);
    r.AddTypedField("$$sortfield", VT_I4, 4, FieldRoleHidden);
    r.AddLinkField("DEVICES");
    EXPECT_EQ(r.GetIndexOfKind(FieldRoleKey), 1);
    EXPECT_EQ(r.GetFieldNameOfKind(FieldRoleSecondaryKey), nullptr);
    EXPECT_EQ(r.GetColumnPositionOfKind(FieldRoleKey), 0);
    EXPECT_EQ(r.GetColumnPositionOfKind(FieldRoleParentLink), 0);
    // Column positions start at 0 and leave out the key as well as hidden fields: PROJECTS is 0,
    // Name 1, DEVICES 2. Field indexes start at 1 and count them all, which makes DEVICES field 5.
    EXPECT_EQ(r.GetColumnPositionOfKind(FieldRoleLink), 2) << "hidden fields are not counted";
    r.SetIntValueOfKind(42, FieldRoleKey);
    EXPECT_EQ(r.GetIntValueOfKind(FieldRoleKey), 42);
    EXPECT_EQ(r.modified, 0) << "the key is not a data field";
    EXPECT_EQ(r.GetIntValueOfKind(FieldRoleSecondaryKey), 0);
    EXPECT_EQ(r.GetFieldInfo(0), nullptr);
    // Valid indexes run from 1 to the field count, here 5; both neighbours of that range give
    // null.
    EXPECT_EQ(r.GetFieldInfo(6), nullptr);
    EXPECT_EQ(r.GetFieldInfoByName("Name")->size, 21u);
}

TEST(DataRecordLookupTest, BadRecordPointersGiveEmptyResults) {
    const CDataRecord* bad[] = {nullptr, reinterpret_cast<const CDataRecord*>(uintptr_t{5}),
                                reinterpret_cast<const CDataRecord*>(uintptr_t{0xCDCDCDCD}),
                                reinterpret_cast<const CDataRecord*>(uintptr_t{0xFEEEFEEEFEEEFEEEull}),
                                reinterpret_cast<const CDataRecord*>(uintptr_t{0xFFFFFFFF})};
    for (const CDataRecord* r : bad) {
        EXPECT_FALSE(IsValidRecordPointer(r));
        // The static forms take the record as an argument and must reject a bad pointer before
        // reading through it. Each answers with the empty value of its type, so callers need no
        // check of their own: 0, false, empty text or null.
        EXPECT_EQ(CDataRecord::FindField(r, "ID"), 0);
        EXPECT_FALSE(CDataRecord::HasField(r, "ID"));
        EXPECT_EQ(CDataRecord::GetFieldCount(r), 0);
        EXPECT_STREQ(CDataRecord::GetFieldNameOfKind(r, FieldRoleKey), "");
        EXPECT_EQ(CDataRecord::GetIntValueOfKind(r, FieldRoleKey), 0);
        EXPECT_EQ(CDataRecord::GetString(r, "ID"), "");
        EXPECT_EQ(CDataRecord::GetWideString(r, "ID"), u"");
        EXPECT_EQ(CDataRecord::GetWideStringAt(r, 1), u"");
        char buffer[4] = {'X', 'X', 'X', 'X'};
        EXPECT_FALSE(CDataRecord::CopyTextTo(r, 1, buffer, sizeof buffer));
        // Even on failure the buffer is terminated, so a caller that ignores the result does not
        // read old bytes.
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(CDataRecord::DuplicateTextAt(r, 1), nullptr);
        EXPECT_EQ(CDataRecord::GetTextCopyAt(r, 1), "");
    }
    CDataRecord good;
    good.AddTypedField("ID", VT_INT, 4, FieldRoleKey);
    EXPECT_EQ(CDataRecord::FindField(&good, "ID"), 1);
    good.AddTextField("Name", "Crimp", 10);
    char buffer[8];
    EXPECT_TRUE(CDataRecord::CopyTextTo(&good, 2, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Crimp");
    EXPECT_EQ(CDataRecord::GetTextCopyAt(&good, 1), "0");
}

TEST(DataRecordLookupTest, ChildObjectsAreFoundDepthFirst) {
    FakeList root, sessions, curves, notes;
    sessions.record.AddChildField("CURVES", &curves);
    sessions.record.AddChildField("NOTES", &notes);
    root.record.AddChildField("SESSIONS", &sessions);
    root.record.AddChildField("EMPTY", nullptr);
    EXPECT_EQ(root.record.FindChildObject("SESSIONS"), &sessions);
    // NOTES is no field of root. The search finds it by going through SESSIONS into the record of
    // that holder.
    EXPECT_EQ(root.record.FindChildObject("NOTES"), &notes);
    EXPECT_EQ(root.record.FindChildObject("MISSING"), nullptr);
    EXPECT_EQ(root.record.FindChildObject(""), nullptr);

    // A prototype that holds itself does not loop for ever.
    FakeList loop;
    loop.record.AddChildField("SELF", &loop);
    EXPECT_EQ(loop.record.FindChildObject("NONE"), nullptr);
}

}  // namespace
}  // namespace zem

// The dynamic record: named, typed fields packed in one byte buffer, described
// by one descriptor per field and indexed by name. Values travel as Variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/variant.h"
#include "zem/base/avl_tree.h"
#include "zem/base/one_based_array.h"

namespace zem {

using vexo::Variant;
using vexo::VARTYPE;

enum FieldRole : uint8_t {
    FieldRoleData = 0,
    FieldRoleChildList = 1,
    FieldRoleKey = 2,
    FieldRoleParentLink = 3,
    FieldRoleKeyedChildList = 4,
    FieldRoleSecondaryKey = 5,
    FieldRoleKeyedObject = 6,
    FieldRoleLink = 8,
    FieldRoleHidden = 10,
    FieldRoleChildAggregate = 11,
    FieldRoleGrandParentFilter = 12,
};

constexpr int kFieldRoleCount = 13;

// Roles a record holds at most once: the key and the parent link.
bool IsUniqueKind(int role);

// Roles whose fields a row's values are read into (lists, keyed objects and
// hidden fields have no column).
inline bool IsReadRole(int role) {
    return role != FieldRoleChildList && role != FieldRoleKeyedChildList && role != FieldRoleKeyedObject &&
           role != FieldRoleHidden;
}

// Roles whose fields are written to a row: the key only withKey, with
// linksOnly just the parent link and the secondary key.
bool IsWrittenRole(int role, bool withKey, bool linksOnly);

// One field's descriptor. The record keeps its own heap copies of name and
// expression; linkName is not owned.
struct _datainfo {
    uint32_t size = 0;
    const char* name = nullptr;
    uint8_t vartype = 0;
    uint8_t role = 0;
    int32_t offset = 0;
    const char* expression = nullptr;
    int32_t relatedField = 0;  // aggregates: 1-based index of the child-list field
    const char* linkName = nullptr;
    uint8_t groupFlag = 0;
    uint8_t indexFlag = 0;
    uint8_t nullFlag = 0;
    uint8_t dateFlag = 0;
    uint8_t expressionFlag = 0;
};

// The value of a binary field; the field holds a pointer to the record's own blob.
struct DBBlob {
    uint32_t count = 0;
    uint8_t* bytes = nullptr;  // new[] block, null when empty
};

class CDataRecord;

// What child-list, keyed-list and keyed-object fields point to: a node of the
// data object tree, which gives the record that describes it (a list's
// template record, a row's values).
class CRecordHolder {
public:
    virtual ~CRecordHolder() = default;
    virtual CDataRecord* GetHolderRecord() = 0;
};

// Keyed children of a role 4 or 6 field: one child list per secondary key.
struct KeyedListItem {
    int32_t key = 0;
    CRecordHolder* list = nullptr;
};
struct KeyedListEntry {
    int32_t fieldIndex = 0;
    COneBasedArray<KeyedListItem>* items = nullptr;  // owned by the record; filled by the object model
};
struct KeyedObjectEntry {
    int32_t fieldIndex = 0;
    int32_t key = 0;
    CRecordHolder* object = nullptr;
};

// False for null, 1 to 9, all-ones, and the debug-heap fill patterns.
bool IsValidRecordPointer(const void* pointer);

// Bytes a field of the type occupies whatever its adder says; 0 where the
// adder's size stands. Pointer-holding types take pointer size.
uint32_t FieldTypeSize(int vartype);

using FieldNameIndex = CAvlParseTree<_datainfo*>;

class CDataRecord {
public:
    CDataRecord();
    // A record made as CopyFrom(layout) makes it, without an index of its
    // own that the copy would drop at once.
    explicit CDataRecord(const CDataRecord* layout);
    ~CDataRecord();
    CDataRecord(const CDataRecord&) = delete;
    CDataRecord& operator=(const CDataRecord&) = delete;

    // ---- structure ----
    void ClearFields();
    // This record takes the source's layout (shared) and a copy of its values.
    void CopyFrom(const CDataRecord* source);
    // Appends a field; the descriptor passes to the record. False when nothing
    // was added (null, duplicate name, shared layout, no name index).
    bool AddFieldInfo(_datainfo* info, const Variant* initial);
    bool AddFieldInfoAs(_datainfo* info, const Variant* initial) { return AddFieldInfo(info, initial); }
    bool RemoveFieldAt(int index);
    bool RemoveField(const char* name);
    bool RemoveFieldInfo(const _datainfo* info);
    // A record whose layout belongs to another record adds and removes no fields.
    bool IsShared() const { return shared_ != 0; }

    // ---- adders ----
    bool AddField(const char* name, const Variant& initial, int size, int role);
    bool AddFlaggedField(const char* name, const Variant& initial, int size, int role);
    bool AddFieldFromVariant(const char* name, const Variant* initial, int size, int role);
    bool AddTextField(const char* name, const char* initial, int size);
    bool AddTypedField(const char* name, int vartype, int size, int role);
    bool AddBlobField(const char* name);
    bool AddChildField(const char* name, CRecordHolder* prototype);
    bool AddChildFieldOnly(const char* name, CRecordHolder* prototype);
    bool AddKeyedChildListField(const char* name, CRecordHolder* prototype);
    bool AddKeyedObjectField(const char* name, CRecordHolder* prototype);
    bool AddAggregateField(const char* name, double initial, const char* relatedField, const char* expression,
                           const char* linkName);
    bool AddExpressionField(const char* name, int64_t initial, const char* relatedField,
                            const char* expression, const char* linkName, bool expressionFlag);
    bool AddParentKeyField(const char* parentTable);
    bool AddParentKeyFieldValue(const char* name, const Variant& value);
    bool AddDateField(const char* name, int32_t value);
    bool AddFilterField(const char* name, int32_t value);
    bool AddLinkField(const char* name);
    bool AddSecondaryKeyField(const char* name);

    // ---- lookup ----
    int FindField(const char* name) const;
    bool HasField(const char* name) const;
    int GetFieldCount() const { return index_ ? index_->GetCount() : 0; }
    _datainfo* GetFieldInfo(int index) const {
        if (!index_ || index < 1 || index > index_->GetCount()) return nullptr;
        return index_->indexArray.GetAt(index);
    }
    _datainfo* GetFieldInfoByName(const char* name) const { return GetFieldInfo(FindField(name)); }
    int GetIndexOfKind(int role) const;
    // Null when the role has no field; "" when the record has no name index.
    const char* GetFieldNameOfKind(int role) const;
    int GetIntValueOfKind(int role) const;
    void SetIntValueOfKind(int32_t value, int role);
    int GetColumnPositionOfKind(int role) const;
    CRecordHolder* FindChildObject(const char* tableName) const;

    // The same getters through a record pointer that may be null or stale.
    static int FindField(const CDataRecord* record, const char* name);
    static bool HasField(const CDataRecord* record, const char* name);
    static int GetFieldCount(const CDataRecord* record);
    static const char* GetFieldNameOfKind(const CDataRecord* record, int role);
    static int GetIntValueOfKind(const CDataRecord* record, int role);
    static std::string GetStringAt(const CDataRecord* record, int index);
    static std::string GetString(const CDataRecord* record, const char* name);
    static std::u16string GetWideStringAt(const CDataRecord* record, int index);
    static std::u16string GetWideString(const CDataRecord* record, const char* name);
    static bool CopyTextTo(const CDataRecord* record, int index, char* buffer, size_t size);
    static std::unique_ptr<char[]> DuplicateTextAt(const CDataRecord* record, int index);
    static std::string GetTextCopyAt(const CDataRecord* record, int index);

    // ---- values (1-based indexes; keep leaves the modified flag alone) ----
    Variant GetValueAt(int index) const;
    Variant GetValue(const char* name) const { return GetValueAt(FindField(name)); }
    // A value that cannot be converted to the field's type raises vexo::ComError;
    // the field's bytes and both flags are then unchanged.
    void SetValueAt(int index, Variant value, bool keep);
    void SetValue(const char* name, const Variant& value, bool keep);
    void SetIntValue(const char* name, int32_t value, bool keep);

    std::string GetStringAt(int index) const;
    std::string GetString(const char* name) const { return GetStringAt(FindField(name)); }
    void SetString(const char* name, const std::string& text, bool keep);
    void SetText(const char* name, const char* text, bool keep);
    void SetStringAt(int index, std::string_view text, bool keep);
    void SetWideText(const char* name, const char16_t* text, bool keep);
    void SetWideTextAt(int index, const char16_t* text, bool keep);
    // UTF-16 text: a VT_DISPATCH field's zero-terminated UTF-16 target, a narrow
    // text field's text, or the field's bytes read as UTF-16 up to the first zero.
    std::u16string GetWideStringAt(int index) const;
    std::u16string GetWideString(const char* name) const { return GetWideStringAt(FindField(name)); }
    // The text of a VT_LPSTR or VT_BSTR field or of a VT_DISPATCH field's narrow
    // target, as UTF-8 into the caller's buffer of size bytes: at most size-1 bytes,
    // cut on a character boundary, always terminated when size > 0. False (buffer
    // "") for an unknown index or a field of another type.
    bool CopyTextTo(int index, char* buffer, size_t size) const;
    bool CopyTextTo(const char* name, char* buffer, size_t size) const {
        return CopyTextTo(FindField(name), buffer, size);
    }
    // A zero-terminated heap copy of the same texts; null where CopyTextTo fails.
    std::unique_ptr<char[]> DuplicateTextAt(int index) const;
    std::unique_ptr<char[]> DuplicateText(const char* name) const { return DuplicateTextAt(FindField(name)); }

    DBBlob* GetBlobAt(int index) const;
    DBBlob* GetBlob(const char* name) const { return GetBlobAt(FindField(name)); }
    void SetBlobAt(int index, const uint8_t* bytes, uint32_t count, bool keep);
    void SetBlob(const char* name, const uint8_t* bytes, uint32_t count, bool keep);
    void SetBlobFrom(int index, const DBBlob* blob, bool keep);

    void StoreObjectAt(int index, const void* pointer, bool keep);
    void SetObjectAt(int index, CRecordHolder* object, bool keep) { StoreObjectAt(index, object, keep); }
    void SetObject(const char* name, CRecordHolder* object, bool keep) {
        SetObjectAt(FindField(name), object, keep);
    }
    CRecordHolder* GetObjectAt(int index) const;
    void SetPointerAt(int index, intptr_t value, bool keep);
    // Address of the field's bytes; for a pointer field of role 0, the stored pointer.
    void* GetValuePointerAt(int index) const;

    bool GetTextAt(int index, std::string& out) const;
    bool SetTextValueAt(int index, const char* text, int length);
    // The field's text form with reals in twenty decimals (FieldToText); empty
    // for an unknown index or a failed conversion.
    std::string GetTextCopyAt(int index) const;

    // ---- value copies between records of the same layout ----
    void CopyValuesFrom(const CDataRecord& source);
    void CopyValuesAndBlobsFrom(const CDataRecord& source);
    // The same, the blobs' bytes moved from the source instead of copied
    // (the source is left with this record's former bytes).
    void TakeValuesAndBlobsFrom(CDataRecord& source);
    void AssignValuesByName(const CDataRecord& source);

    // ---- conversion steps ----
    // Writes the value into the field's bytes; raises vexo::ComError and leaves
    // the bytes unchanged when the value cannot be converted.
    static void VariantToField(const Variant& value, uint8_t* field, int vartype, uint32_t size);
    static Variant FieldToVariant(const _datainfo* info, const uint8_t* field);
    static bool FieldToStdText(const _datainfo* info, const uint8_t* field, std::string& out);
    // As FieldToStdText, with reals in fixed notation with twenty decimals.
    static bool FieldToText(const _datainfo* info, const uint8_t* field, std::string& out);
    static bool TextToField(const _datainfo* info, const char* text, int length, uint8_t* field);

    // Bytes of the field in this record's buffer; null when unknown or when the
    // field lies outside this record's buffer.
    uint8_t* FieldBytes(int index) const { return FieldBytes(GetFieldInfo(index)); }
    // The same for a field given by its place in the buffer.
    uint8_t* FieldBytesAt(int32_t offset, uint32_t size) const {
        if (!buffer_ || offset < 0) return nullptr;
        const uint64_t end = static_cast<uint64_t>(offset) + size;
        if (end > bufferSize_) return nullptr;  // a field the shared layout gained after this copy was made
        return buffer_ + offset;
    }
    // The same for every record that shares this record's field layout.
    const void* GetLayoutKey() const { return index_; }
    uint32_t GetBufferSize() const { return bufferSize_; }
    const uint8_t* GetBuffer() const { return buffer_; }

    COneBasedArray<KeyedListEntry>* GetKeyedLists() const { return &keyedLists_; }
    COneBasedArray<KeyedObjectEntry>* GetKeyedObjects() const { return &keyedObjects_; }
    bool HasNameIndex() const { return index_ != nullptr; }

    // Read and reset directly by their users (the object model, row reads and writes).
    uint8_t modified = 0;
    uint8_t written = 0;

private:
    uint8_t* FieldBytes(const _datainfo* info) const {
        return info ? FieldBytesAt(info->offset, info->size) : nullptr;
    }
    bool CanChangeLayout(const char* what) const;
    bool AddDescriptor(const char* name, int vartype, int size, int role, const Variant* initial,
                       const char* expression = nullptr, int relatedField = 0,
                       const char* linkName = nullptr);
    void FreeBlobs();
    void CopyValuesAndBlobs(const CDataRecord& source, bool takeBlobs);
    // A blob made by CopyFrom in the block behind the values, freed with it.
    bool IsInBuffer(const DBBlob* blob) const;
    static size_t BlobsOffset(uint32_t valueBytes) {
        return (valueBytes + alignof(DBBlob) - 1) / alignof(DBBlob) * alignof(DBBlob);
    }
    void ClearKeyedLists();
    void ReleaseIndex();
    static DBBlob* ReadBlobPointer(const uint8_t* field);
    static void WritePointer(uint8_t* field, uint32_t size, const void* pointer);
    static void* ReadPointer(const uint8_t* field, uint32_t size);
    static bool FieldToTextForm(const _datainfo* info, const uint8_t* field, int realDecimals,
                                std::string& out);
    // UTF-8 text of a text field or a VT_DISPATCH field's narrow target; false for other types.
    bool ReadText(int index, std::string& out) const;
    CRecordHolder* FindChildObject(const char* tableName, int depth) const;

    FieldNameIndex* index_;
    // Filled by the object model through the getters, also of a const record.
    mutable COneBasedArray<KeyedListEntry> keyedLists_;
    mutable COneBasedArray<KeyedObjectEntry> keyedObjects_;
    int32_t shared_ = 0;
    uint8_t* buffer_ = nullptr;
    int32_t roleTable_[kFieldRoleCount] = {};
    uint32_t bufferSize_ = 0;
    uint32_t bufferBlobs_ = 0;  // blobs behind the values in buffer_
};

}  // namespace zem

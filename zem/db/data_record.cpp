/*
 * Builds, reshapes and frees records whose typed fields lie packed in one byte buffer, each
 * described by a descriptor in a name index. The adders turn their arguments into a descriptor and
 * an initial value, and AddFieldInfo places both at the end of the buffer. Removal closes the gap
 * again and shifts offsets and field indexes. CopyFrom lets a record borrow another's index while
 * it holds its own values, so a borrowing record cannot change its layout and the index's owner
 * must outlive it. Lookups give 1-based indexes with 0 for "no such field", and the static getters
 * first test the record pointer itself.
 */
#include "zem/db/data_record.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/debug_sink.h"

namespace zem {

using namespace vexo;

namespace {

// Longest name the adders with a fixed name buffer take; a child list's name
// leaves room for "_Count".
constexpr size_t kMaxNameLength = 255;
// 249 characters plus the six of "_Count" come to 255, so the derived name stays within
// kMaxNameLength.
constexpr size_t kMaxChildListNameLength = 249;
// Child lists nest a few levels; the bound only guards against a cycle.
constexpr int kMaxChildDepth = 64;

// Null stays null, so a descriptor without an expression costs no allocation. The copy includes
// the terminating zero and belongs to the caller, who frees it with delete[].
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Only for descriptors whose texts came from CopyText. Before AddFieldInfo makes those copies, the
// pointers still belong to the caller and must not go through here.
void FreeDescriptorTexts(_datainfo* info) {
    delete[] info->name;
    delete[] info->expression;
    info->name = nullptr;
    info->expression = nullptr;
}

// Fields of these two roles have an entry in keyedLists_, which adding, copying and removing a
// field must keep in step.
bool IsKeyedRole(int role) { return role == FieldRoleKeyedChildList || role == FieldRoleKeyedObject; }

// VT_BSTR and VT_LPSTR are absent on purpose of size: they fall to the default and keep the byte
// count their adder gave.
bool IsPointerType(int vartype) {
    switch (vartype) {
        case VT_DISPATCH:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_PTR:
        case VT_SAFEARRAY:
        case VT_CARRAY:
        case VT_USERDEFINED:
        case VT_LPWSTR:
        case VT_RECORD:
        case VT_INT_PTR:
        case VT_UINT_PTR:
        case VT_BLOB:
        case VT_STREAM:
        case VT_STORAGE:
        case VT_STREAMED_OBJECT:
        case VT_STORED_OBJECT:
        case VT_BLOB_OBJECT:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool IsUniqueKind(int role) { return role == FieldRoleKey || role == FieldRoleParentLink; }

bool IsWrittenRole(int role, bool withKey, bool linksOnly) {
    // The key is decided before linksOnly is looked at, so withKey together with linksOnly writes
    // the key as well as the link fields.
    if (role == FieldRoleKey) return withKey;
    if (linksOnly) return role == FieldRoleParentLink || role == FieldRoleSecondaryKey;
    return role == FieldRoleData || role == FieldRoleParentLink || role == FieldRoleLink ||
           role == FieldRoleSecondaryKey;
}

// Compares the address only and never reads the memory behind it, so it can be called before any
// member is touched.
bool IsValidRecordPointer(const void* pointer) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    if (p <= 9) return false;
    static const uint32_t kPatterns[] = {0xFFFFFFFFu, 0xFDFDFDFDu, 0xFEEEFEEEu, 0xCDCDCDCDu, 0xDDDDDDDDu,
                                         0xCCCCCCCCu, 0xBAADF00Du, 0xBDBDBDBDu, 0xABABABABu, 0xDEADBEEFu};
    for (uint32_t pattern : kPatterns) {
        // Each pattern is tested as a plain 32-bit value and repeated in both halves of a 64-bit
        // one: 0xCDCDCDCD also rules out 0xCDCDCDCDCDCDCDCD.
        const uint64_t repeated = (static_cast<uint64_t>(pattern) << 32) | pattern;
        if (p == pattern || static_cast<uint64_t>(p) == repeated) return false;
    }
    return true;
}

// Narrow integers are widened to four bytes, so a VT_I2 field takes 4 and not 2. Text types and
// VT_DATE reach the default, and their 0 tells AddFieldInfo to leave the descriptor's size as it
// is.
uint32_t FieldTypeSize(int vartype) {
    if (IsPointerType(vartype)) return static_cast<uint32_t>(sizeof(void*));
    switch (vartype) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_ERROR:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_VOID:
        case VT_HRESULT:
            return 4;
        case VT_BOOL:
            return 1;
        case VT_R8:
        case VT_CY:
        case VT_I8:
        case VT_UI8:
        case VT_FILETIME:
            return 8;
        case VT_DECIMAL:
            return 16;
        default:
            return 0;
    }
}

// ======================================================================
// Lifecycle
// ======================================================================

CDataRecord::CDataRecord() : index_(new FieldNameIndex) {}

// With a usable layout index_ starts null, and CopyFrom fills it in. A layout that has no index
// itself leaves the new record without one too, because CopyFrom releases the index made here and
// returns.
CDataRecord::CDataRecord(const CDataRecord* layout)
    : index_(layout && layout->index_ ? nullptr : new FieldNameIndex) {
    if (layout) CopyFrom(layout);
}

CDataRecord::~CDataRecord() {
    // Must come before the index and the buffer go: the descriptors tell which fields are binary,
    // and the buffer holds the pointers to their blobs.
    FreeBlobs();
    ClearKeyedLists();
    ReleaseIndex();
    delete[] buffer_;
}

void CDataRecord::ReleaseIndex() {
    // A borrowed index is only forgotten, since its owner still uses it. There is no reference
    // count, so releasing an owned index leaves every record that borrows it with a dangling
    // pointer.
    if (index_ && !shared_) {
        for (int i = 1; i <= index_->GetCount(); ++i) {
            if (_datainfo* info = index_->indexArray.GetAt(i)) FreeDescriptorTexts(info);
        }
        delete index_;  // deletes the descriptors
    }
    index_ = nullptr;
    shared_ = 0;
}

void CDataRecord::FreeBlobs() {
    const int count = GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = GetFieldInfo(i);
        if (!info || info->vartype != VT_BLOB_OBJECT) continue;
        uint8_t* field = FieldBytes(info);
        if (!field) continue;
        if (DBBlob* blob = ReadBlobPointer(field)) {
            delete[] blob->bytes;
            // The bytes are a separate heap block in either case, but a DBBlob that CopyFrom
            // placed behind the values is part of buffer_ and must not be deleted singly.
            if (!IsInBuffer(blob)) delete blob;
        }
        // The buffer may live on after this call, so the field must not keep the address of a
        // freed blob.
        WritePointer(field, info->size, nullptr);
    }
}

// The end of the range leaves out the alignment padding, yet still covers the start of each blob.
// With 20 value bytes, 16-byte blobs and 8-byte alignment, two blobs start at 24 and 40, below the
// end at 20 + 32 = 52.
bool CDataRecord::IsInBuffer(const DBBlob* blob) const {
    const auto at = reinterpret_cast<uintptr_t>(blob), begin = reinterpret_cast<uintptr_t>(buffer_);
    return buffer_ && at >= begin && at < begin + bufferSize_ + sizeof(DBBlob) * bufferBlobs_;
}

// Frees the item arrays but not the holders that their items or the keyed objects point to; the
// record does not own those.
void CDataRecord::ClearKeyedLists() {
    for (int i = 1; i <= keyedLists_.GetCount(); ++i) delete keyedLists_.GetAt(i).items;
    keyedLists_.RemoveAll();
    keyedObjects_.RemoveAll();
}

void CDataRecord::ClearFields() {
    modified = 0;
    written = 0;
    // Runs while index_ and buffer_ still match, as FreeBlobs needs both. ReleaseIndex also clears
    // shared_, so a record that borrowed its layout can take fields of its own afterwards.
    FreeBlobs();
    ClearKeyedLists();
    ReleaseIndex();
    index_ = new FieldNameIndex;  // an empty record of its own, ready for new fields
    delete[] buffer_;
    buffer_ = nullptr;
    bufferSize_ = 0;
    bufferBlobs_ = 0;
    std::memset(roleTable_, 0, sizeof roleTable_);
}

void CDataRecord::CopyFrom(const CDataRecord* source) {
    // Copying a record onto itself would release the very layout and values that are about to be
    // read.
    if (source == this) return;
    // This record's own blobs go with its old layout.
    FreeBlobs();
    ReleaseIndex();
    // Without a source layout the record is left with no index: its field count is 0 and adders
    // fail until ClearFields or another CopyFrom supplies one.
    if (!source || !source->index_) return;
    index_ = source->index_;
    shared_ = 1;

    ClearKeyedLists();

    delete[] buffer_;
    buffer_ = nullptr;
    bufferSize_ = 0;
    bufferBlobs_ = 0;
    // Blobs are never shared, and their bytes are not copied. The record's own
    // blobs live behind its values, in the same block: a row read from a list
    // costs one allocation less per binary field.
    const int count = GetFieldCount();
    // Counts only blobs whose field lies inside the source's buffer. The layout's owner may have
    // gained fields since the source was filled, and those have no bytes here.
    uint32_t blobs = 0;
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = GetFieldInfo(i);
        if (info && info->vartype == VT_BLOB_OBJECT && source->FieldBytes(info)) ++blobs;
    }
    if (source->bufferSize_) {
        // With 8-byte alignment, 13 value bytes put the first blob at offset 16. Two 16-byte blobs
        // then make the block 48 bytes, while bufferSize_ stays 13 and so never counts the blobs
        // as field data.
        const size_t blobsAt = BlobsOffset(source->bufferSize_);
        buffer_ = new uint8_t[blobsAt + sizeof(DBBlob) * blobs];
        // This also copies the source's blob pointers. The loop below must replace each of them,
        // or both records would free the same blob.
        std::memcpy(buffer_, source->buffer_, source->bufferSize_);
        bufferSize_ = source->bufferSize_;
        bufferBlobs_ = blobs;
    }
    // The entries are field indexes, and both records use the same index, so they hold here
    // unchanged.
    std::memcpy(roleTable_, source->roleTable_, sizeof roleTable_);

    DBBlob* nextBlob = buffer_ ? reinterpret_cast<DBBlob*>(buffer_ + BlobsOffset(bufferSize_)) : nullptr;
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = GetFieldInfo(i);
        if (!info) continue;
        if (info->vartype == VT_BLOB_OBJECT) {
            // Each binary field gets an empty blob of its own. The test matches the one used for
            // counting, as both buffers have the same size, so nextBlob cannot run past the space
            // set aside.
            if (uint8_t* field = FieldBytes(info)) WritePointer(field, info->size, new (nextBlob++) DBBlob);
        }
        // Copies start with an empty item array per keyed field; the source's keyed children are
        // not taken over.
        if (IsKeyedRole(info->role)) keyedLists_.Add({i, new COneBasedArray<KeyedListItem>});
    }
    modified = 0;
    written = 0;
}

// ======================================================================
// Adding and removing fields
// ======================================================================

bool CDataRecord::CanChangeLayout(const char* what) const {
    if (!index_) return false;
    if (shared_) {
        DebugPrintf("CDataRecord::%s: the field layout is shared with another record and cannot change\n",
                    what);
        return false;
    }
    return true;
}

// Takes the descriptor over in every case and deletes it on failure, so the caller must not use it
// after a false result. Name and expression may be temporary, because they are copied before the
// descriptor is indexed.
bool CDataRecord::AddFieldInfo(_datainfo* info, const Variant* initial) {
    if (!info) return false;
    if (!index_ || !info->name || index_->GetIndex(info->name) != 0 || !CanChangeLayout("AddFieldInfo")) {
        delete info;  // the first definition of a name wins; the caller keeps its strings
        return false;
    }
    // The role is used as an index into roleTable_, so it is checked before the first access.
    if (info->role >= kFieldRoleCount) {
        delete info;
        return false;
    }
    // A second key or parent link replaces the first. The old field has to go before the offset is
    // taken, because its removal shortens the buffer and moves later fields down.
    if (IsUniqueKind(info->role) && roleTable_[info->role] != 0) RemoveFieldAt(roleTable_[info->role]);

    const uint32_t offset = bufferSize_;
    // Types with a fixed size override the adder's figure: a VT_DISPATCH field added with 4 takes
    // 8 bytes where pointers have 8. VT_LPSTR, VT_DATE and types above VT_BLOB_OBJECT keep what
    // the adder gave.
    if (info->vartype != VT_LPSTR && info->vartype != VT_DATE && info->vartype <= VT_BLOB_OBJECT) {
        if (const uint32_t fixed = FieldTypeSize(info->vartype)) info->size = fixed;
    }
    // Summed in 64 bits so that a huge size cannot wrap, and capped so that the offset fits the
    // descriptor's signed 32-bit field.
    const uint64_t newSize = static_cast<uint64_t>(offset) + info->size;
    if (newSize > INT32_MAX) {
        delete info;
        return false;
    }
    info->offset = static_cast<int32_t>(offset);

    // The block starts zeroed, so a field without a usable initial value reads as zero bytes. It
    // is held by a unique_ptr until the descriptor is indexed, and the old buffer stays in place
    // until then.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[newSize ? newSize : 1]());
    if (bufferSize_) std::memcpy(buffer.get(), buffer_, bufferSize_);
    if (info->vartype == VT_BLOB_OBJECT) {
        // A binary field points to its own blob from the start; an initial value passed for it is
        // ignored.
        WritePointer(buffer.get() + offset, info->size, new DBBlob);
    } else if (initial) {
        try {
            VariantToField(*initial, buffer.get() + offset, info->vartype, info->size);
        } catch (const ComError&) {
            // A value the type refuses leaves the field's zero bytes.
        }
    }

    // From here on the descriptor owns its texts, so the failure path below frees them too, unlike
    // the earlier ones.
    info->name = CopyText(info->name);
    info->expression = CopyText(info->expression);
    const int index = index_->SetAt(info->name, info);
    if (index <= 0) {
        if (info->vartype == VT_BLOB_OBJECT) delete ReadBlobPointer(buffer.get() + offset);
        FreeDescriptorTexts(info);
        delete info;
        return false;
    }
    // For roles that may repeat, such as data fields, the entry is overwritten by each add and
    // names the field added last.
    roleTable_[info->role] = index;
    if (IsKeyedRole(info->role)) keyedLists_.Add({index, new COneBasedArray<KeyedListItem>});

    delete[] buffer_;
    buffer_ = buffer.release();
    bufferSize_ = static_cast<uint32_t>(newSize);
    return true;
}

bool CDataRecord::RemoveFieldAt(int index) {
    const _datainfo* info = GetFieldInfo(index);
    return info ? RemoveFieldInfo(info) : false;
}

bool CDataRecord::RemoveField(const char* name) {
    if (!name || !*name) return false;
    return RemoveFieldAt(FindField(name));
}

// The target must be the very descriptor the index holds under that name; an equal one from
// another layout is refused. On success it is deleted, so the caller's pointer is dead afterwards.
bool CDataRecord::RemoveFieldInfo(const _datainfo* target) {
    if (!target || !index_ || !target->name) return false;
    const int index = index_->GetIndex(target->name);
    _datainfo* info = index_->indexArray.GetAt(index);
    if (index == 0 || info != target || !CanChangeLayout("RemoveFieldInfo")) return false;

    // A removed binary field takes its blob with it.
    if (info->vartype == VT_BLOB_OBJECT) {
        if (uint8_t* field = FieldBytes(info)) {
            if (DBBlob* blob = ReadBlobPointer(field)) {
                delete[] blob->bytes;
                // Plain delete is right here: only an unshared record gets this far, and
                // AddFieldInfo allocated its blobs one by one.
                delete blob;
            }
        }
    }

    const uint32_t offset = static_cast<uint32_t>(info->offset);
    const uint32_t size = info->size;
    // Fields of 4, 8 and 4 bytes lie at offsets 0, 4 and 12. Removing the second makes a buffer of
    // 8: the first 4 bytes are kept, the last 4 move from 12 to 4, and the third descriptor's
    // offset drops by 8 to match.
    const uint32_t newSize = bufferSize_ >= size ? bufferSize_ - size : 0;
    uint8_t* buffer = newSize ? new uint8_t[newSize] : nullptr;
    if (buffer) {
        if (offset) std::memcpy(buffer, buffer_, offset);
        if (offset + size < bufferSize_)
            std::memcpy(buffer + offset, buffer_ + offset + size, bufferSize_ - offset - size);
    }

    if (IsKeyedRole(info->role)) {
        for (int k = 1; k <= keyedLists_.GetCount(); ++k) {
            if (keyedLists_.GetAt(k).fieldIndex == index) {
                delete keyedLists_.GetAt(k).items;
                keyedLists_.RemoveAt(static_cast<unsigned>(k));
                break;
            }
        }
    }
    // Later fields move down one place, so stored indexes above the removed one must follow, here
    // and in roleTable_. Otherwise they would name the next field along.
    for (int k = 1; k <= keyedLists_.GetCount(); ++k) {
        if (keyedLists_.GetAt(k).fieldIndex > index) --keyedLists_.GetAt(k).fieldIndex;
    }
    for (int& entry : roleTable_) {
        if (entry == index)
            entry = 0;
        else if (entry > index)
            --entry;
    }

    // A null value takes the name out of the index, and the following descriptors move down, so
    // the loop starts at the removed position. The name is still needed for this call, which is
    // why the texts are freed after it.
    index_->SetAt(info->name, nullptr);
    const int count = index_->GetCount();
    for (int i = index; i <= count; ++i) {
        if (_datainfo* later = index_->indexArray.GetAt(i)) later->offset -= static_cast<int32_t>(size);
    }

    FreeDescriptorTexts(info);
    delete info;
    delete[] buffer_;
    buffer_ = buffer;
    bufferSize_ = newSize;
    return true;
}

// The common end of the adders. A negative size becomes 0, and the strings are only lent to
// AddFieldInfo. That makes its own copies of name and expression, but linkName is kept as passed
// and must outlive the layout.
bool CDataRecord::AddDescriptor(const char* name, int vartype, int size, int role, const Variant* initial,
                                const char* expression, int relatedField, const char* linkName) {
    if (!name) return false;
    auto* info = new _datainfo;
    info->name = name;
    info->vartype = static_cast<uint8_t>(vartype);
    info->size = size > 0 ? static_cast<uint32_t>(size) : 0;
    info->role = static_cast<uint8_t>(role);
    info->expression = expression;
    info->relatedField = relatedField;
    info->linkName = linkName;
    return AddFieldInfo(info, initial);
}

bool CDataRecord::AddField(const char* name, const Variant& initial, int size, int role) {
    const int type = initial.vt & 0xFF;
    // Callers give a VT_BSTR size in UTF-16 units and the field needs bytes, so 50 becomes 100. A
    // size whose double would overflow an int becomes 0.
    if (type == VT_BSTR) size = size > INT32_MAX / 2 ? 0 : size * 2;
    return AddDescriptor(name, type, size, role, &initial);
}

bool CDataRecord::AddFlaggedField(const char* name, const Variant& initial, int size, int role) {
    if (!AddField(name, initial, size, role)) return false;
    // New fields are appended, so the highest index is the one just added. The other adders that
    // set a flag afterwards rely on this too.
    GetFieldInfo(GetFieldCount())->groupFlag = 1;
    return true;
}

// Unlike AddField this does not double a VT_BSTR size, so it is taken in bytes. A null initial
// value adds a field of the empty type.
bool CDataRecord::AddFieldFromVariant(const char* name, const Variant* initial, int size, int role) {
    const Variant empty;
    if (!initial) initial = &empty;
    return AddDescriptor(name, initial->vt & 0xFF, size, role, initial);
}

bool CDataRecord::AddTextField(const char* name, const char* initial, int size) {
    const Variant value(initial ? initial : "");
    return AddDescriptor(name, VT_LPSTR, size, FieldRoleData, &value);
}

bool CDataRecord::AddTypedField(const char* name, int vartype, int size, int role) {
    Variant value;
    // Converting an empty value gives the type's zero. Where that conversion fails the value is
    // cleared, and AddFieldInfo copes with a value the type refuses.
    if (vartype != VT_BLOB_OBJECT && Failed(value.ChangeType(static_cast<VARTYPE>(vartype)))) value.Clear();
    return AddDescriptor(name, vartype, size, role, &value);
}

bool CDataRecord::AddBlobField(const char* name) {
    // The 4 does not stand: AddFieldInfo replaces it with the pointer size, which ReadBlobPointer
    // counts on.
    return AddDescriptor(name, VT_BLOB_OBJECT, 4, FieldRoleData, nullptr);
}

bool CDataRecord::AddChildField(const char* name, CRecordHolder* prototype) {
    if (!name || std::strlen(name) > kMaxChildListNameLength) return false;
    const Variant value = Variant::Pointer(prototype);
    if (!AddDescriptor(name, VT_DISPATCH, 4, FieldRoleChildList, &value)) return false;
    const std::string countName = std::string(name) + "_Count";
    // The list has to be in the index before this, as the aggregate looks it up by name for its
    // related field. Adding "Orders" also adds "Orders_Count", a real that starts at 0. The result
    // reports on the list field alone.
    AddAggregateField(countName.c_str(), 0, name, "Count(*)", nullptr);
    return true;
}

bool CDataRecord::AddChildFieldOnly(const char* name, CRecordHolder* prototype) {
    if (!name || std::strlen(name) > kMaxNameLength) return false;
    const Variant value = Variant::Pointer(prototype);
    return AddDescriptor(name, VT_DISPATCH, 4, FieldRoleChildList, &value);
}

bool CDataRecord::AddKeyedChildListField(const char* name, CRecordHolder* prototype) {
    if (!name || std::strlen(name) > kMaxNameLength) return false;
    const Variant value = Variant::Pointer(prototype);
    return AddDescriptor(name, VT_DISPATCH, 4, FieldRoleKeyedChildList, &value);
}

bool CDataRecord::AddKeyedObjectField(const char* name, CRecordHolder* prototype) {
    if (!name || std::strlen(name) > kMaxNameLength) return false;
    const Variant value = Variant::Pointer(prototype);
    return AddDescriptor(name, VT_DISPATCH, 4, FieldRoleKeyedObject, &value);
}

bool CDataRecord::AddAggregateField(const char* name, double initial, const char* relatedField,
                                    const char* expression, const char* linkName) {
    const Variant value(initial);
    // A null or unknown name gives 0, which is no valid field index.
    const int related = relatedField ? FindField(relatedField) : 0;
    return AddDescriptor(name, VT_R8, 8, FieldRoleChildAggregate, &value, expression, related, linkName);
}

bool CDataRecord::AddExpressionField(const char* name, int64_t initial, const char* relatedField,
                                     const char* expression, const char* linkName, bool expressionFlag) {
    if (!AddAggregateField(name, static_cast<double>(initial), relatedField, expression, linkName))
        return false;
    GetFieldInfo(GetFieldCount())->expressionFlag = expressionFlag ? 1 : 0;
    return true;
}

bool CDataRecord::AddParentKeyField(const char* parentTable) {
    if (!parentTable || std::strlen(parentTable) > kMaxNameLength) return false;
    const Variant value = Variant::OfType(VT_INT, -1);
    return AddDescriptor(parentTable, VT_INT, 4, FieldRoleParentLink, &value);
}

bool CDataRecord::AddParentKeyFieldValue(const char* name, const Variant& value) {
    return AddDescriptor(name, value.vt & 0xFF, 4, FieldRoleParentLink, &value);
}

bool CDataRecord::AddDateField(const char* name, int32_t value) {
    if (!name || std::strlen(name) > kMaxNameLength) return false;
    const Variant initial(value);
    // VT_DATE has no fixed size in FieldTypeSize, so the 4 bytes asked for here stand.
    if (!AddDescriptor(name, VT_DATE, 4, FieldRoleData, &initial)) return false;
    GetFieldInfo(GetFieldCount())->dateFlag = 1;
    return true;
}

bool CDataRecord::AddFilterField(const char* name, int32_t value) {
    if (!name || std::strlen(name) > kMaxNameLength) return false;
    const Variant initial(value);
    return AddDescriptor(name, VT_I4, 4, FieldRoleGrandParentFilter, &initial);
}

bool CDataRecord::AddLinkField(const char* name) {
    if (!name || std::strlen(name) > kMaxNameLength) return false;
    const Variant value = Variant::OfType(VT_INT, -1);
    return AddDescriptor(name, VT_INT, 4, FieldRoleLink, &value);
}

bool CDataRecord::AddSecondaryKeyField(const char* name) {
    if (!name || std::strlen(name) > kMaxNameLength) return false;
    const Variant value = Variant::OfType(VT_INT, -1);
    return AddDescriptor(name, VT_INT, 4, FieldRoleSecondaryKey, &value);
}

// ======================================================================
// Lookup
// ======================================================================

int CDataRecord::FindField(const char* name) const { return index_ && name ? index_->GetIndex(name) : 0; }

bool CDataRecord::HasField(const char* name) const { return FindField(name) != 0; }

// A role outside the table gives 0, the same answer as a role without a field, and GetFieldInfo
// turns 0 into null.
int CDataRecord::GetIndexOfKind(int role) const {
    return role >= 0 && role < kFieldRoleCount ? roleTable_[role] : 0;
}

const char* CDataRecord::GetFieldNameOfKind(int role) const {
    if (!index_) return "";
    const _datainfo* info = GetFieldInfo(GetIndexOfKind(role));
    return info ? info->name : nullptr;
}

int CDataRecord::GetIntValueOfKind(int role) const {
    const int index = GetIndexOfKind(role);
    if (!index) return 0;
    Variant value = GetValueAt(index);
    // Works on a copy, so the field keeps its type and value. A result of 0 can mean a stored
    // zero, a missing role or a failed conversion.
    if (Failed(value.ChangeType(VT_I4))) return 0;
    return value.lVal;
}

void CDataRecord::SetIntValueOfKind(int32_t value, int role) {
    const int index = GetIndexOfKind(role);
    if (index) SetValueAt(index, Variant(value), false);
}

// Gives a 0-based position that counts only roles with a column here. With key, data, child list
// and parent link in that order, the parent link is at 1, as the key and the list are passed over.
// A role that is not found also gives 0, so the caller must know that it exists.
int CDataRecord::GetColumnPositionOfKind(int role) const {
    int position = 0;
    const int count = GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = GetFieldInfo(i);
        switch (info->role) {
            case FieldRoleChildList:
            case FieldRoleKey:
            case FieldRoleKeyedChildList:
            case FieldRoleKeyedObject:
            case FieldRoleHidden:
            case FieldRoleChildAggregate:
            case FieldRoleGrandParentFilter:
                continue;
            default:
                break;
        }
        if (info->role == role) return position;
        ++position;
    }
    return 0;
}

CRecordHolder* CDataRecord::FindChildObject(const char* tableName) const {
    if (!tableName || !*tableName) return nullptr;
    return FindChildObject(tableName, 0);
}

// Searches depth first: a list's whole subtree is looked through before the next field, so a
// nested match under an earlier list wins over a later direct one. Names are compared
// case-sensitively, and keyed objects are not entered.
CRecordHolder* CDataRecord::FindChildObject(const char* tableName, int depth) const {
    if (depth > kMaxChildDepth) return nullptr;
    const int count = GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = GetFieldInfo(i);
        if (info->role != FieldRoleChildList && info->role != FieldRoleKeyedChildList) continue;
        CRecordHolder* object = GetObjectAt(i);
        if (!object) continue;
        if (std::strcmp(info->name, tableName) == 0) return object;
        if (const CDataRecord* record = object->GetHolderRecord()) {
            if (CRecordHolder* found = record->FindChildObject(tableName, depth + 1)) return found;
        }
    }
    return nullptr;
}

int CDataRecord::FindField(const CDataRecord* record, const char* name) {
    return IsValidRecordPointer(record) ? record->FindField(name) : 0;
}

bool CDataRecord::HasField(const CDataRecord* record, const char* name) {
    return IsValidRecordPointer(record) && record->HasField(name);
}

int CDataRecord::GetFieldCount(const CDataRecord* record) {
    return IsValidRecordPointer(record) ? record->GetFieldCount() : 0;
}

const char* CDataRecord::GetFieldNameOfKind(const CDataRecord* record, int role) {
    return IsValidRecordPointer(record) ? record->GetFieldNameOfKind(role) : "";
}

int CDataRecord::GetIntValueOfKind(const CDataRecord* record, int role) {
    return IsValidRecordPointer(record) ? record->GetIntValueOfKind(role) : 0;
}

std::string CDataRecord::GetStringAt(const CDataRecord* record, int index) {
    return IsValidRecordPointer(record) ? record->GetStringAt(index) : std::string();
}

std::string CDataRecord::GetString(const CDataRecord* record, const char* name) {
    return IsValidRecordPointer(record) ? record->GetString(name) : std::string();
}

std::u16string CDataRecord::GetWideStringAt(const CDataRecord* record, int index) {
    return IsValidRecordPointer(record) ? record->GetWideStringAt(index) : std::u16string();
}

std::u16string CDataRecord::GetWideString(const CDataRecord* record, const char* name) {
    return IsValidRecordPointer(record) ? record->GetWideString(name) : std::u16string();
}

bool CDataRecord::CopyTextTo(const CDataRecord* record, int index, char* buffer, size_t size) {
    if (IsValidRecordPointer(record)) return record->CopyTextTo(index, buffer, size);
    // The buffer is terminated even when there is no record to read, so the caller can use it as
    // text whatever the result.
    if (buffer && size) buffer[0] = 0;
    return false;
}

std::unique_ptr<char[]> CDataRecord::DuplicateTextAt(const CDataRecord* record, int index) {
    return IsValidRecordPointer(record) ? record->DuplicateTextAt(index) : nullptr;
}

std::string CDataRecord::GetTextCopyAt(const CDataRecord* record, int index) {
    return IsValidRecordPointer(record) ? record->GetTextCopyAt(index) : std::string();
}

// ======================================================================
// Field bytes
// ======================================================================

void CDataRecord::WritePointer(uint8_t* field, uint32_t size, const void* pointer) {
    const size_t n = size < sizeof(void*) ? size : sizeof(void*);
    std::memcpy(field, &pointer, n);
}

void* CDataRecord::ReadPointer(const uint8_t* field, uint32_t size) {
    // Starting from null gives the bytes a narrow field lacks a value of zero.
    void* pointer = nullptr;
    const size_t n = size < sizeof(void*) ? size : sizeof(void*);
    std::memcpy(&pointer, field, n);
    return pointer;
}

DBBlob* CDataRecord::ReadBlobPointer(const uint8_t* field) {
    return static_cast<DBBlob*>(ReadPointer(field, sizeof(void*)));
}

}  // namespace zem

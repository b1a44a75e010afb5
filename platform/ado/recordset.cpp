/*
 * Moves a caller through the rows of a provider cursor and gathers changes to a row in a buffer
 * until they are stored. Opening runs the statement through the connection's session, builds one
 * Field per column and fetches the first row into row_. AddNew or a first assignment fills edit_
 * and sets editMode_; from then on fields read and write edit_ until Update hands it to the cursor
 * or CancelUpdate drops it. A Field holds no value itself, reaches its data through its owner and
 * is destroyed by Close.
 */
#include "platform/ado/recordset.h"

#include <algorithm>
#include <cstring>

#include "platform/ado/connection.h"

namespace vexo::ado {

namespace {

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

bool IsByteArray(const Variant& v) { return v.vt == kByteArray && v.parray && v.parray->Bytes(); }

// The type of tail decides the result: bytes give a byte array, anything else is converted to
// text. A head of the other kind is left out, so an Empty head simply yields tail in its stored
// form.
Variant Concatenate(const Variant& head, const Variant& tail) {
    if (IsByteArray(tail)) {
        std::vector<uint8_t> bytes;
        if (IsByteArray(head))
            bytes.assign(head.parray->Bytes(), head.parray->Bytes() + head.parray->GetCount());
        bytes.insert(bytes.end(), tail.parray->Bytes(), tail.parray->Bytes() + tail.parray->GetCount());
        return Variant::Bytes(bytes.data(), bytes.size());
    }
    Variant text = tail;
    text.ChangeTypeOrThrow(VT_BSTR);
    std::u16string joined;
    if (head.vt == VT_BSTR && head.bstrVal) joined.assign(head.bstrVal, SysStringLen(head.bstrVal));
    if (text.bstrVal) joined.append(text.bstrVal, SysStringLen(text.bstrVal));
    return Variant(std::u16string_view(joined));
}

}  // namespace

// ---- Field ----

int32_t Field::ActualSize() const {
    Variant v = Value();
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return 0;
    if (IsByteArray(v)) return static_cast<int32_t>(v.parray->GetCount());
    // Counts bytes, not characters: the text "abc" gives 6.
    if (v.vt == VT_BSTR) return static_cast<int32_t>(SysStringByteLen(v.bstrVal));
    return info_.definedSize;
}

Variant Field::Value() const {
    // The edit buffer needs no current record, so a new row can be read back even in an empty
    // recordset.
    if (owner_->editMode_ != Recordset::EditMode::kNone) return owner_->edit_[index_];
    return owner_->CurrentValue(index_);
}

void Field::SetValue(const Variant& value) {
    owner_->BeginEdit();
    owner_->edit_[index_] = value;
    owner_->changed_[index_] = true;
}

// chunkOffset_ remembers how far this field has been read. For "hello" and length 2 the calls give
// "he", "ll", "o" and then Null; an empty value gives Null at once.
Variant Field::GetChunk(int32_t length) {
    Variant v = Value();
    if (v.vt == VT_NULL || v.vt == VT_EMPTY || length <= 0) return Variant::Null();
    if (IsByteArray(v)) {
        const size_t total = v.parray->GetCount();
        if (chunkOffset_ >= total) return Variant::Null();
        const size_t n = std::min(total - chunkOffset_, static_cast<size_t>(length));
        Variant piece = Variant::Bytes(v.parray->Bytes() + chunkOffset_, n);
        chunkOffset_ += n;
        return piece;
    }
    if (v.vt == VT_BSTR) {
        const size_t total = SysStringLen(v.bstrVal);
        if (chunkOffset_ >= total) return Variant::Null();
        const size_t n = std::min(total - chunkOffset_, static_cast<size_t>(length));
        Variant piece(std::u16string_view(v.bstrVal + chunkOffset_, n));
        chunkOffset_ += n;
        return piece;
    }
    Raise(hr::kFeatureNotAvailable,
          "GetChunk reads text and binary fields only; field '" + info_.name + "' is neither.");
}

void Field::AppendChunk(const Variant& data) {
    owner_->BeginEdit();
    Variant& target = owner_->edit_[index_];
    // The first chunk of an edit replaces the old value, and later ones extend it. BeginEdit and
    // AddNew clear appending_, so the next edit starts afresh.
    target = appending_ ? Concatenate(target, data) : Concatenate(Variant(), data);
    appending_ = true;
    owner_->changed_[index_] = true;
}

// ---- Fields ----

Field& Fields::Item(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= fields_.size())
        Raise(hr::kItemNotFound, "The recordset has no field at position " + std::to_string(index) + ".");
    return *fields_[static_cast<size_t>(index)];
}

Field& Fields::Item(std::string_view name) {
    if (Field* f = Find(name)) return *f;
    Raise(hr::kItemNotFound, "The recordset has no field '" + std::string(name) + "'.");
}

// With duplicate column names the first one wins; the others can be reached by position.
Field* Fields::Find(std::string_view name) {
    for (auto& f : fields_)
        if (SameName(f->Name(), name)) return f.get();
    return nullptr;
}

// ---- Recordset ----

Recordset::~Recordset() { Close(); }

void Recordset::Open(const std::string& sql, Connection& connection, CursorTypeEnum cursorType,
                     LockTypeEnum lockType, int32_t options) {
    if (cursor_) Raise(hr::kObjectOpen, "The recordset is already open.");
    if (options != adCmdText && options != adCmdUnspecified && options != adCmdUnknown)
        Raise(hr::kNotSupported, "Recordsets are opened on SQL text only.");
    // If the query raises, nothing has been attached yet and the recordset stays closed.
    std::unique_ptr<Cursor> cursor = connection.GetSession().Query(sql, cursorType, lockType);
    Attach(std::move(cursor), sql, cursorType, lockType);
}

void Recordset::Attach(std::unique_ptr<Cursor> cursor, std::string source, CursorTypeEnum cursorType,
                       LockTypeEnum lockType) {
    Close();
    // A statement without rows may come with a null cursor; the recordset is then left closed
    // instead of open and empty.
    if (!cursor) return;
    cursor_ = std::move(cursor);
    source_ = std::move(source);
    cursorType_ = cursorType;
    lockType_ = lockType;
    const auto& columns = cursor_->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        fields_.fields_.push_back(std::unique_ptr<Field>(new Field(this, i, columns[i])));
    bof_ = false;
    eof_ = false;
    Advance();
    // Both flags are true together only when the first fetch found no row.
    bof_ = eof_;
}

// Drops an unfinished edit without storing it. Field references handed out earlier become invalid
// here.
void Recordset::Close() {
    cursor_.reset();
    fields_.fields_.clear();
    row_.clear();
    edit_.clear();
    changed_.clear();
    editMode_ = EditMode::kNone;
    bof_ = eof_ = true;
    deleted_ = false;
}

void Recordset::CheckOpen() const {
    if (!cursor_) Raise(hr::kObjectClosed, "The recordset is closed.");
}

void Recordset::CheckCurrent() const {
    CheckOpen();
    if (bof_ || eof_ || deleted_)
        Raise(hr::kNoCurrentRecord,
              "There is no current record: the recordset is at its end or the record was deleted.");
}

const Variant& Recordset::CurrentValue(size_t index) const {
    CheckCurrent();
    return row_[index];
}

bool Recordset::IsEof() const {
    CheckOpen();
    return eof_;
}

bool Recordset::IsBof() const {
    CheckOpen();
    return bof_;
}

// Sets eof_ but does not clear it, so callers must have it false beforehand. At the end row_ is
// refilled with Empty values to keep one entry per field.
void Recordset::Advance() {
    for (auto& f : fields_.fields_) f->chunkOffset_ = 0;
    deleted_ = false;
    if (!cursor_->Fetch(row_)) {
        row_.assign(fields_.fields_.size(), Variant());
        eof_ = true;
    }
}

void Recordset::MoveNext() {
    CheckOpen();
    // Storing comes before the end check because Update clears eof_: after AddNew in an empty
    // recordset, MoveNext stores the row and then reaches the end without raising.
    if (editMode_ != EditMode::kNone) Update();
    if (eof_) Raise(hr::kNoCurrentRecord, "MoveNext: the recordset is already at its end.");
    bof_ = false;
    Advance();
}

void Recordset::MoveFirst() {
    CheckOpen();
    if (editMode_ != EditMode::kNone) Update();
    cursor_->Rewind();
    eof_ = false;
    Advance();
    bof_ = eof_;
}

Fields& Recordset::GetFields() {
    CheckOpen();
    return fields_;
}

void Recordset::CheckChangeable() {
    CheckOpen();
    if (lockType_ == adLockReadOnly || lockType_ == adLockUnspecified)
        Raise(hr::kFeatureNotAvailable, "The recordset was opened read-only and cannot be changed.");
    cursor_->CheckWritable();
}

// Does nothing during an edit, so assignments after AddNew go to the new row. Both checks run
// before any state changes, and row_ stays untouched as the original that UpdateRow receives.
void Recordset::BeginEdit() {
    if (editMode_ != EditMode::kNone) return;
    CheckChangeable();
    CheckCurrent();
    edit_ = row_;
    changed_.assign(row_.size(), false);
    for (auto& f : fields_.fields_) f->appending_ = false;
    editMode_ = EditMode::kEdit;
}

void Recordset::AddNew() {
    CheckChangeable();
    // A pending edit is stored, not discarded, before the new row begins.
    if (editMode_ != EditMode::kNone) Update();
    edit_.assign(fields_.fields_.size(), Variant());
    changed_.assign(fields_.fields_.size(), false);
    for (auto& f : fields_.fields_) f->appending_ = false;
    editMode_ = EditMode::kAdd;
}

// If the cursor raises, the edit stays pending and the caller can retry or cancel.
void Recordset::Update() {
    CheckOpen();
    if (editMode_ == EditMode::kNone) return;
    if (editMode_ == EditMode::kAdd)
        cursor_->InsertRow(edit_, changed_);
    else
        cursor_->UpdateRow(row_, edit_, changed_);
    // The cursor may have completed edit_, for example with a generated key, so the stored row is
    // taken from there and becomes the current record.
    row_ = std::move(edit_);
    edit_.clear();
    changed_.clear();
    editMode_ = EditMode::kNone;
    bof_ = eof_ = false;
    deleted_ = false;
    for (auto& f : fields_.fields_) f->chunkOffset_ = 0;
}

void Recordset::CancelUpdate() {
    CheckOpen();
    edit_.clear();
    changed_.clear();
    editMode_ = EditMode::kNone;
}

void Recordset::Delete() {
    CheckChangeable();
    // During AddNew there is nothing stored to delete: only the new row is dropped, and the record
    // that was current before remains.
    if (editMode_ == EditMode::kAdd) {
        CancelUpdate();
        return;
    }
    CancelUpdate();
    CheckCurrent();
    cursor_->DeleteRow(row_);
    // The position stays on the deleted record, and reading it raises until a move or a stored new
    // row clears the flag.
    deleted_ = true;
}

}  // namespace vexo::ado

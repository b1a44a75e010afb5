// ADO Recordset with its Fields collection and Field objects.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ado_types.h"
#include "platform/ado/provider.h"
#include "platform/variant.h"

namespace vexo::ado {

class Connection;
class Recordset;

class Field {
public:
    const std::string& Name() const { return info_.name; }
    DataTypeEnum Type() const { return info_.type; }
    int32_t DefinedSize() const { return info_.definedSize; }
    // Bytes of the current value: binary length, UTF-16 bytes of a text, the
    // fixed size of other types; 0 for Null. Raises without a current record.
    int32_t ActualSize() const;
    int32_t Attributes() const { return info_.attributes; }
    uint8_t Precision() const { return info_.precision; }
    uint8_t NumericScale() const { return info_.numericScale; }
    const ColumnInfo& Info() const { return info_; }

    // Value of the current record (or of the row being edited); raises
    // without a current record.
    Variant Value() const;
    // Assigns a value to the current or new row; raises when the recordset cannot be changed.
    void SetValue(const Variant& value);
    // Next piece of a long value: up to `length` bytes of a binary value
    // (VT_ARRAY | VT_UI1) or characters of a text (VT_BSTR); Null once the
    // value is used up or when it is Null. Starts again on each record.
    Variant GetChunk(int32_t length);
    // Appends bytes (VT_ARRAY | VT_UI1) or text to the value being written.
    void AppendChunk(const Variant& data);

private:
    friend class Recordset;
    Field(Recordset* owner, size_t index, ColumnInfo info)
        : owner_(owner), index_(index), info_(std::move(info)) {}

    Recordset* owner_;
    size_t index_;
    ColumnInfo info_;
    size_t chunkOffset_ = 0;
    bool appending_ = false;
};

class Fields {
public:
    int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
    // By 0-based position or by name (without regard to case); raise when absent.
    Field& Item(int32_t index);
    Field& Item(std::string_view name);
    // Null when absent.
    Field* Find(std::string_view name);

private:
    friend class Recordset;
    std::vector<std::unique_ptr<Field>> fields_;
};

class Recordset {
public:
    Recordset() = default;
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens the rows of an SQL text on an open connection. options: CommandTypeEnum.
    void Open(const std::string& sql, Connection& connection, CursorTypeEnum cursorType = adOpenForwardOnly,
              LockTypeEnum lockType = adLockReadOnly, int32_t options = adCmdText);
    void Close();
    ObjectStateEnum State() const { return cursor_ ? adStateOpen : adStateClosed; }
    const std::string& Source() const { return source_; }
    CursorTypeEnum CursorType() const { return cursorType_; }
    LockTypeEnum LockType() const { return lockType_; }

    // EOF: after the last record (or no records); BOF: before the first.
    bool IsEof() const;
    bool IsBof() const;
    void MoveNext();
    // Back to the first record (the provider reads the rows again).
    void MoveFirst();

    Fields& GetFields();
    Field& GetField(std::string_view name) { return GetFields().Item(name); }
    Field& GetField(int32_t index) { return GetFields().Item(index); }

    // Starts a new row; its fields are Empty until assigned.
    void AddNew();
    // Stores the new or changed row.
    void Update();
    void CancelUpdate();
    // Deletes the current record.
    void Delete();
    // True between AddNew or a value assignment and Update / CancelUpdate.
    bool IsEditing() const { return editMode_ != EditMode::kNone; }

    // A recordset over a provider cursor (Connection::Execute, OpenSchema).
    void Attach(std::unique_ptr<Cursor> cursor, std::string source, CursorTypeEnum cursorType,
                LockTypeEnum lockType);

private:
    friend class Field;
    enum class EditMode { kNone, kAdd, kEdit };

    void CheckOpen() const;
    void CheckCurrent() const;
    void CheckChangeable();
    void Advance();
    void BeginEdit();
    const Variant& CurrentValue(size_t index) const;

    std::unique_ptr<Cursor> cursor_;
    std::string source_;
    CursorTypeEnum cursorType_ = adOpenForwardOnly;
    LockTypeEnum lockType_ = adLockReadOnly;
    Fields fields_;
    std::vector<Variant> row_;   // current record
    std::vector<Variant> edit_;  // row being added or changed
    std::vector<bool> changed_;  // fields assigned while editing
    EditMode editMode_ = EditMode::kNone;
    bool bof_ = true;
    bool eof_ = true;
    bool deleted_ = false;  // the current record was deleted
};

}  // namespace vexo::ado

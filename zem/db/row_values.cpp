// Copying a record's values from the current row of a recordset, and into
// the parameters of a prepared INSERT or UPDATE.
#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/encoding.h"
#include "platform/variant.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/db/recordset.h"
#include "zem/db/sqlite_retry.h"

namespace zem {

namespace {

using namespace vexo;

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass for
// ASCII. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The column's text up to its first zero when every byte of it is ASCII;
// nothing otherwise (or for no text).
std::optional<std::string_view> ColumnAscii(sqlite3_stmt* statement, int column) {
    // The text is fetched before its byte count, because fetching may convert the value to UTF-8
    // and so change the count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return std::nullopt;
    const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(statement, column));
    size_t n = 0;
    while (n < bytes && text[n] != '\0') ++n;
    // The view points into SQLite's memory and lasts only until the next step, or until the column
    // is converted to another encoding. ReadValues therefore stores it at once.
    const std::string_view ascii(text, n);
    if (!IsAscii(ascii)) return std::nullopt;
    return ascii;
}

// UTF-16 text of a column up to its first zero character (stored texts end with one).
std::u16string ColumnText16(sqlite3_stmt* statement, int column) {
    // Fetching the text as UTF-16 may convert the column in place, which ends the life of pointers
    // from ColumnAscii; the result is copied for the same reason.
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    if (!text) return std::u16string();
    // The count is in bytes, two for each unit: "ab" stored with its zero has 6 bytes, so 3 units,
    // and the loop stops at 2.
    const size_t units = static_cast<size_t>(sqlite3_column_bytes16(statement, column)) / 2;
    size_t n = 0;
    while (n < units && text[n] != u'\0') ++n;
    return std::u16string(text, n);
}

// What SetValueAt writes for a whole number or a real into a field of its
// own kind (the row's flags aside, which the read sets itself): the field
// zeroed, then as many of the value's bytes as it holds.
void StoreBytes(uint8_t* field, uint32_t size, const void* value, size_t n) {
    // Zeroing first clears what a shorter value would leave behind: a 4-byte value in an 8-byte
    // field fills the first four bytes and the rest stay zero. In a 2-byte field just the first
    // two bytes of the value are kept.
    std::memset(field, 0, size);
    std::memcpy(field, value, n < size ? n : size);
}

// Converts a copy, so the caller's value keeps its type. A value that cannot be converted becomes
// 0, not NULL. An unsigned result keeps its bits: 4294967295 is returned as -1, and ReadValues
// gets the large number back by casting to uint32_t.
int32_t IntOf(const Variant& value, VARTYPE type) {
    Variant v(value);
    if (v.ChangeType(type) < 0) return 0;
    return type == VT_UI4 ? static_cast<int32_t>(v.ulVal) : v.lVal;
}

int BindText(sqlite3_stmt* statement, int position, const std::string& utf8) {
    // The byte count takes the terminating zero along: stored texts end with one.
    // ASCII text is bound as it is: the same characters as its UTF-16 form.
    if (IsAscii(utf8))
        return sqlite3_bind_text(statement, position, utf8.c_str(), static_cast<int>(utf8.size() + 1),
                                 SQLITE_TRANSIENT);
    // Other text goes in as UTF-16, the form ColumnText16 asks for when reading it back.
    const std::u16string text = Utf8ToUtf16(utf8);
    // Two bytes for each unit and two for the terminating zero: two units make 6 bytes.
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because text is gone when
    // this function returns.
    return sqlite3_bind_text16(statement, position, text.c_str(), static_cast<int>(text.size() * 2 + 2),
                               SQLITE_TRANSIENT);
}

// Binds the value of a record field to the parameter. Objects, types without
// a binding and empty blobs bind NULL.
int BindField(sqlite3_stmt* statement, int position, const CDataRecord& record, int index) {
    // Used without a null test: WriteValues skips fields without info before it calls this.
    const _datainfo* info = record.GetFieldInfo(index);
    const uint8_t* bytes = record.FieldBytes(index);
    switch (info->vartype) {
        case VT_I4:
        case VT_INT:
            // The common case skips the Variant. memcpy is used because the field's bytes need not
            // be aligned for an int32_t. A field of another size, or without bytes, goes through
            // the conversion below.
            if (bytes && info->size == 4) {  // stored as a 32-bit integer
                int32_t value;
                std::memcpy(&value, bytes, sizeof value);
                return sqlite3_bind_int(statement, position, value);
            }
            return sqlite3_bind_int(statement, position, IntOf(record.GetValueAt(index), VT_I4));
        case VT_I2:
        case VT_I1:
            return sqlite3_bind_int(statement, position, IntOf(record.GetValueAt(index), VT_I4));
        case VT_BOOL:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
            // Bound through a signed 32-bit call, so an unsigned value above 2147483647 is stored
            // as a negative number with the same bits.
            return sqlite3_bind_int(statement, position, IntOf(record.GetValueAt(index), VT_UI4));
        case VT_I8:
        case VT_UI8: {
            Variant v = record.GetValueAt(index);
            // Converting to the field's own type makes sure that the 64-bit member holds the value
            // before it is read. Unlike in IntOf, a failure here is stored as NULL.
            if (v.ChangeType(info->vartype) < 0) return sqlite3_bind_null(statement, position);
            return sqlite3_bind_int64(statement, position, v.llVal);
        }
        case VT_R8:
            if (bytes && info->size == 8) {  // stored as a double
                double value;
                std::memcpy(&value, bytes, sizeof value);
                return sqlite3_bind_double(statement, position, value);
            }
            [[fallthrough]];
        case VT_R4: {
            Variant v = record.GetValueAt(index);
            // SQLite has a single floating-point type, the 8-byte one, so a 4-byte real is
            // widened; a value that cannot be converted is stored as NULL.
            if (v.ChangeType(VT_R8) < 0) return sqlite3_bind_null(statement, position);
            return sqlite3_bind_double(statement, position, v.dblVal);
        }
        case VT_LPSTR:
            return BindText(statement, position, record.GetStringAt(index));
        case VT_DATE:
            // A whole OLE date (days since 1899-12-30, as read from Access) is kept
            // as the number it is; a shorter date field has no binding.
            if (bytes && info->size >= sizeof(DATE)) {
                DATE value;
                std::memcpy(&value, bytes, sizeof value);
                return sqlite3_bind_double(statement, position, value);
            }
            return sqlite3_bind_null(statement, position);
        case VT_DECIMAL: {
            // Whole numbers exactly, others as the nearest double.
            Variant v = record.GetValueAt(index);
            // A scale of 0 means no decimal places. The value 12345 with scale 2 is 123.45 and
            // goes on to the double below.
            if (v.vt == VT_DECIMAL && v.decVal.scale == 0) {
                // The conversion is tried on a copy: a whole number too large for 64 bits fails
                // here, and v must still be the decimal for the attempt as a double.
                Variant whole(v);
                if (whole.ChangeType(VT_I8) >= 0) return sqlite3_bind_int64(statement, position, whole.llVal);
            }
            if (v.ChangeType(VT_R8) < 0) return sqlite3_bind_null(statement, position);
            return sqlite3_bind_double(statement, position, v.dblVal);
        }
        case VT_BSTR:  // stored as UTF-16: bound as its UTF-8 text
            return BindText(statement, position, record.GetValueAt(index).ToUtf8());
        case VT_BLOB_OBJECT: {
            const DBBlob* blob = record.GetBlobAt(index);
            if (!blob || blob->count == 0 || !blob->bytes) return sqlite3_bind_null(statement, position);
            // Not copied: the record stays unchanged until the statement has run.
            return sqlite3_bind_blob(statement, position, blob->bytes, static_cast<int>(blob->count),
                                     SQLITE_STATIC);
        }
        default:
            return sqlite3_bind_null(statement, position);
    }
}

}  // namespace

// WriteValues only remembers the record; this marks it once the row is stored. The pointer is
// cleared afterwards, so a later call cannot mark the same record again. The recordset does not
// own the record, which must therefore live until this has run.
void CDBDatabase::MarkWritten(CDBRecordset* rs) {
    if (CDataRecord* record = rs->pendingRecord_) {
        record->written = 1;
        record->modified = 0;
    }
    rs->pendingRecord_ = nullptr;
}

// Fills the record from the current row without moving the cursor. SQLite values are matched to
// fields by position and not by name, so the statement has to select its columns in the order of
// the record's readable fields.
void CDBDatabase::ReadValues(CDBRecordset* rs, CDataRecord* record, const char* tableName) {
    if (!record) return;
    if (record->modified && !record->written) return;  // unsaved changes are left alone
    // The flags are cleared before the row is looked at, so they change even if there turns out to
    // be no current row.
    record->modified = 0;
    record->written = 0;
    if (engine_ == DBEngineTextFile) {
        ReadTextValues(record, tableName);
        return;
    }
    if (engine_ == DBEngineAccess) {
        if (rs) AccessReadValues(rs, record);
        record->modified = 0;
        return;
    }
    if ((engine_ != DBEngineSqlite && engine_ != DBEngineSqliteMemory) || !rs) return;
    sqlite3_stmt* statement = rs->statement_;
    // Column values are defined only while the last step returned a row; before the first row and
    // after the last one the record keeps its values.
    if (!statement || rs->stepResult_ != SQLITE_ROW) return;
    // The fields to fill, gathered once per field layout: a list's rows share theirs.
    const int fields = record->GetFieldCount();
    // Layout key and field count are the whole test, so a record of another layout rebuilds the
    // plan, while further rows of the same layout reuse it.
    if (rs->readPlanLayout_ != record->GetLayoutKey() || rs->readPlanFields_ != fields) {
        rs->readPlan_.clear();
        const int columns = sqlite3_column_count(statement);
        int column = 0;
        for (int i = 1; i <= fields; ++i) {
            const _datainfo* info = record->GetFieldInfo(i);
            if (!info || !IsReadRole(info->role)) continue;
            // Counts on for each readable field, whether or not the column exists. If fields 1 and
            // 3 are readable and 2 is not, they take columns 0 and 1. Fields beyond the
            // statement's last column get no step and keep their values.
            const int c = column++;
            if (c < columns) rs->readPlan_.push_back({i, c, info->vartype, info->size, info->offset});
        }
        rs->readPlanLayout_ = record->GetLayoutKey();
        rs->readPlanFields_ = fields;
    }
    for (const CDBRecordset::ReadStep& step : rs->readPlan_) {
        const int i = step.index;
        const int c = step.column;
        // The try stands inside the loop, so a field that fails does not keep the later ones from
        // being read. The error text is replaced each time and ends up naming the last failure.
        try {
            switch (step.vartype) {
                case VT_I2:
                case VT_I4:
                case VT_I1:
                case VT_INT:
                    if (uint8_t* field = record->FieldBytesAt(step.offset, step.size)) {
                        // SQLite returns 0 for NULL here, so a NULL column sets the field to zero
                        // instead of leaving the old value.
                        const int32_t value = sqlite3_column_int(statement, c);
                        StoreBytes(field, step.size, &value, sizeof value);
                    }
                    break;
                case VT_BOOL:
                    if (uint8_t* field = record->FieldBytesAt(step.offset, step.size)) {
                        // Any number other than 0 becomes 1, which also covers the 65535 that
                        // WriteVariant may store for true.
                        const uint8_t flag = sqlite3_column_int(statement, c) != 0 ? 1 : 0;
                        StoreBytes(field, step.size, &flag, sizeof flag);
                    }
                    break;
                case VT_UI4:
                    if (uint8_t* field = record->FieldBytesAt(step.offset, step.size)) {
                        // Reverses the signed binding of BindField: a stored -1 becomes 4294967295
                        // again.
                        const auto value = static_cast<uint32_t>(sqlite3_column_int(statement, c));
                        StoreBytes(field, step.size, &value, sizeof value);
                    }
                    break;
                case VT_UI1:
                case VT_UI2:
                case VT_UINT:
                    record->SetValueAt(i, Variant(static_cast<uint32_t>(sqlite3_column_int(statement, c))),
                                       true);
                    break;
                case VT_I8:
                    record->SetValueAt(i, Variant(int64_t{sqlite3_column_int64(statement, c)}), true);
                    break;
                case VT_UI8:
                    record->SetValueAt(i, Variant(static_cast<uint64_t>(sqlite3_column_int64(statement, c))),
                                       true);
                    break;
                case VT_R8:
                    if (uint8_t* field = record->FieldBytesAt(step.offset, step.size)) {
                        const double value = sqlite3_column_double(statement, c);
                        StoreBytes(field, step.size, &value, sizeof value);
                    }
                    break;
                case VT_R4:
                    record->SetValueAt(i, Variant(sqlite3_column_double(statement, c)), true);
                    break;
                case VT_LPSTR: {
                    // ASCII text is the same in every encoding: taken as it is,
                    // without the round trip through UTF-16 that the rest takes.
                    if (const std::optional<std::string_view> ascii = ColumnAscii(statement, c))
                        record->SetStringAt(i, *ascii, true);
                    else
                        record->SetStringAt(i, Utf16ToUtf8(ColumnText16(statement, c)), true);
                    break;
                }
                case VT_BSTR:
                    // The view refers to a temporary string that lives until the end of this
                    // statement, long enough for the record to take the value.
                    record->SetValueAt(i, Variant(std::u16string_view(ColumnText16(statement, c))), true);
                    break;
                case VT_BLOB_OBJECT: {
                    // The pointer is asked for before the size, the order SQLite recommends. An
                    // empty blob and NULL both give a null pointer, and the field then gets a size
                    // of 0.
                    const void* bytes = sqlite3_column_blob(statement, c);
                    const int size = sqlite3_column_bytes(statement, c);
                    record->SetBlobAt(i, static_cast<const uint8_t*>(bytes), size > 0 && bytes ? size : 0,
                                      true);
                    break;
                }
                default:
                    break;  // dates, objects, decimals: left unchanged
            }
        } catch (const std::exception& e) {
            rs->errorText_ = std::string("RECORDSET_READ_VALUES: ") + e.what() + "\n";
        }
    }
    // Cleared again after the setters have run: values that were just loaded are not changes to be
    // saved.
    record->modified = 0;
}

// Binds the record's fields to the parameters of the prepared statement, numbered from 1 in field
// order, so the SQL must list its columns in that order. Nothing is stored until the statement is
// run. A false result does not always come with an error text: a record already written is turned
// down without one unless force is set.
bool CDBDatabase::WriteValues(CDBRecordset* rs, CDataRecord* record, bool force, const char* tableName,
                              bool withKey, bool keyLast, bool linksOnly) {
    if (!record) return false;
    if (record->written && !force && engine_ != DBEngineTextFile) return false;
    switch (engine_) {
        case DBEngineSqlite:
        case DBEngineSqliteMemory:
            break;
        case DBEngineAccess:
            return rs && AccessWriteValues(rs, record, withKey, linksOnly);
        case DBEngineTextFile:
            return WriteTextValues(record, tableName);
        default:
            return true;  // nothing to write
    }
    if (!rs || !rs->statement_) return false;
    sqlite3_stmt* statement = rs->statement_;
    int parameter = 0;
    // 0 means that no key was put off; field numbers start at 1.
    int keyIndex = 0;
    for (int i = 1, n = record->GetFieldCount(); i <= n; ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info || !IsWrittenRole(info->role, withKey, linksOnly)) continue;
        // An UPDATE names its key in the WHERE clause, after the assigned columns. With the fields
        // key, a and b, the parameters are a = 1, b = 2 and key = 3. Without keyLast the key keeps
        // its place among the fields.
        if (withKey && keyLast && info->role == FieldRoleKey) {
            keyIndex = i;
            continue;
        }
        // Only fields that are bound take a number. It is taken outside the lambda, so that
        // running the lambda again binds the same parameter and not the next one.
        const int position = ++parameter;
        const int rc = RetryWhileBusy([&] { return BindField(statement, position, *record, i); });
        if (rc != SQLITE_OK) {
            rs->errorText_ =
                std::string("RECORDSET_WRITE_VALUES: ") + info->name + ": " + sqlite3_errstr(rc) + "\n";
            return false;
        }
    }
    if (keyIndex) {
        const int position = ++parameter;
        // The key is bound as a 32-bit integer whatever the type of its field, and as 0 if it
        // cannot be converted.
        const int32_t key = IntOf(record->GetValueAt(keyIndex), VT_I4);
        const int rc = RetryWhileBusy([&] { return sqlite3_bind_int(statement, position, key); });
        if (rc != SQLITE_OK) {
            rs->errorText_ = std::string("RECORDSET_WRITE_VALUES: ") + sqlite3_errstr(rc) + "\n";
            return false;
        }
    }
    // Written once Update has stored the row (MarkWritten).
    rs->pendingRecord_ = record;
    return true;
}

// Binds one value outside the record mechanism. Access finds its target by the column name, SQLite
// by the parameter position, which counts from 1; the name has to be given in both cases.
// pendingRecord_ is not touched.
bool CDBDatabase::WriteVariant(CDBRecordset* rs, const char* column, int position, const Variant& value) {
    if (!rs || !column) return false;
    if (engine_ == DBEngineAccess) return AccessWriteVariant(rs, column, value);
    if (engine_ != DBEngineSqlite && engine_ != DBEngineSqliteMemory) return false;
    if (!rs->statement_) return false;
    sqlite3_stmt* statement = rs->statement_;
    const int rc = RetryWhileBusy([&] {
        switch (value.vt) {
            case VT_I2:
                return sqlite3_bind_int(statement, position, value.iVal);
            case VT_I4:
            case VT_INT:
                return sqlite3_bind_int(statement, position, value.lVal);
            case VT_I1:
                return sqlite3_bind_int(statement, position, value.cVal);
            case VT_BOOL:
                // An OLE true is -1, which the cast turns into 65535; ReadValues accepts any
                // nonzero number as true.
                return sqlite3_bind_int(statement, position, static_cast<uint16_t>(value.boolVal));
            case VT_UI1:
                return sqlite3_bind_int(statement, position, value.bVal);
            case VT_UI2:
                return sqlite3_bind_int(statement, position, value.uiVal);
            case VT_UI4:
            case VT_UINT:
                return sqlite3_bind_int(statement, position, static_cast<int>(value.ulVal));
            case VT_I8:
            case VT_UI8:
                return sqlite3_bind_int64(statement, position, value.llVal);
            case VT_R4:
                return sqlite3_bind_double(statement, position, value.fltVal);
            case VT_R8:
                return sqlite3_bind_double(statement, position, value.dblVal);
            case VT_BSTR:
                return BindText(statement, position, value.ToUtf8());
            // Types not listed above, dates and decimals among them, are bound as NULL and still
            // count as a success.
            default:
                return sqlite3_bind_null(statement, position);
        }
    });
    if (rc == SQLITE_OK) return true;
    rs->errorText_ = "RECORDSET_WRITE_VARIANT\n";
    return false;
}

// Binds raw bytes to one parameter. A null pointer is refused, so this cannot be used to store
// NULL.
bool CDBDatabase::WriteBlob(CDBRecordset* rs, const char* column, int position, const uint8_t* bytes,
                            uint32_t count) {
    if (!rs || !column || !bytes) return false;
    if (engine_ == DBEngineAccess) return AccessWriteBlob(rs, column, bytes, count);
    if (engine_ != DBEngineSqlite && engine_ != DBEngineSqliteMemory) return false;
    if (!rs->statement_) return false;
    const int rc = RetryWhileBusy([&] {
        // SQLite copies the bytes, so the caller may release its buffer right after the call.
        // BindField can do without the copy because its record stays in place until the statement
        // has run.
        return sqlite3_bind_blob(rs->statement_, position, bytes, static_cast<int>(count), SQLITE_TRANSIENT);
    });
    if (rc == SQLITE_OK) return true;
    rs->errorText_ = "RECORDSET_WRITE_BLOB\n";
    return false;
}

}  // namespace zem

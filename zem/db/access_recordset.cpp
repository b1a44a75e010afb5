// Recordsets of the Access engine: an ADO recordset on the pooled connection,
// its cursor steps, single values, chunked long values and the transfer of a
// record's values in and out of its fields.
#include <cstring>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/encoding.h"
#include "platform/variant.h"
#include "zem/db/access_engine.h"
#include "zem/db/connection_pool.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/db/recordset.h"

namespace zem {

namespace {

using namespace vexo;
using vexo::ado::Field;

// Bytes per GetChunk call.
constexpr int32_t kChunkSize = 16384;
// Texts up to this size (bytes) are written as a value, longer ones in chunks.
constexpr uint32_t kShortTextLimit = 511;
// Wide texts above this size (bytes) are read in chunks.
constexpr uint32_t kWideTextLimit = 1020;

bool IsNull(const Variant& v) { return v.vt == VT_EMPTY || v.vt == VT_NULL; }

// A COM error's description, or the operation's own text when it carries none.
std::string FailureText(const ComError& e, const char* fallback) {
    return e.Description().empty() ? std::string(fallback) : e.Description();
}

// Text of a value (UTF-8); empty for Null.
std::string TextOf(const Variant& value) {
    // An unset variant counts as Null too, so both give an empty text. Other types than BSTR are
    // converted into a second variant, which leaves the field's value as it was.
    if (IsNull(value)) return std::string();
    if (value.vt == VT_BSTR) return value.ToUtf8();
    Variant text;
    ThrowIfFailed(VariantChangeType(&text, &value, 0, VT_BSTR));
    return text.ToUtf8();
}

// Reads a long value piece by piece until `total` bytes are had or the field
// has no more. Binary pieces give their bytes; text pieces (memo columns give
// BSTR pieces) their UTF-16 bytes.
std::vector<uint8_t> ReadChunks(Field& field, size_t total) {
    std::vector<uint8_t> out;
    out.reserve(total);
    // A binary value of 40000 bytes takes three calls when the pieces come full: 16384, 16384 and
    // 7232 bytes. The loop ends at the total or at the first piece that adds nothing, so a field
    // that gives less than it announced cannot hang it.
    while (out.size() < total) {
        const Variant piece = field.GetChunk(kChunkSize);
        size_t before = out.size();
        if (piece.vt == (VT_ARRAY | VT_UI1) && piece.parray && piece.parray->Bytes()) {
            const uint8_t* bytes = piece.parray->Bytes();
            out.insert(out.end(), bytes, bytes + piece.parray->GetCount());
        } else if (piece.vt == VT_BSTR && piece.bstrVal) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(piece.bstrVal);
            // The length is in bytes and comes from the BSTR itself, so zero characters inside a
            // piece do not cut it short.
            out.insert(out.end(), bytes, bytes + SysStringByteLen(piece.bstrVal));
        } else if (!IsNull(piece)) {
            // A piece that is neither bytes, text nor Null would be lost silently; the throw makes
            // the whole read fail instead.
            throw ComError(DISP_E_TYPEMISMATCH);
        }
        if (out.size() == before) break;  // the value is used up
    }
    // The last piece can overshoot, since each call asks for a full chunk whatever is still
    // missing.
    if (out.size() > total) out.resize(total);
    return out;
}

// Half the byte count gives the number of UTF-16 units, so an odd last byte is dropped: 7 bytes
// make 3 units. The text then ends before its first zero unit, if it has one.
std::u16string WideFromBytes(const std::vector<uint8_t>& bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

// A date field that holds a whole OLE date (8 bytes) gives and takes it as VT_DATE.
bool HoldsOleDate(const _datainfo* info) { return info->vartype == VT_DATE && info->size >= sizeof(DATE); }

}  // namespace

bool CDBDatabase::AccessOpenRecordset(CDBRecordset* rs, const std::string& sql, bool writable,
                                      std::string* error) {
    std::shared_ptr<ado::Connection> connection = AcquireAdo();
    if (!connection) {
        // Without a connection there is no recordset: a failure, not an empty result.
        *error = pool_ && !pool_->LastError().empty() ? pool_->LastError() : "no connection";
        return false;
    }
    // The connection and the pool use are noted on the recordset before Open is tried. When Open
    // fails, they stay there and are not released here, so whoever closes the recordset has to
    // give them back.
    rs->adoConnection_ = connection;
    rs->holdsPoolUse_ = true;
    try {
        // The new object reaches rs only after Open has succeeded. The other methods rely on this:
        // a null adoRecordset_ tells them that there is nothing to work on.
        auto recordset = std::make_shared<ado::Recordset>();
        recordset->Open(sql, *connection, ado::adOpenForwardOnly,
                        writable ? ado::adLockOptimistic : ado::adLockReadOnly, ado::adCmdText);
        rs->adoRecordset_ = std::move(recordset);
        return true;
    } catch (const ComError& e) {
        *error = e.Description();
        return false;
    }
}

bool CDBDatabase::AccessIsEof(CDBRecordset* rs) {
    try {
        if (!rs->adoRecordset_) throw ComError(E_POINTER, "the recordset has no ADO recordset");
        return rs->adoRecordset_->IsEof();
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_GET_EOF\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_GET_EOF\n";
    }
    // A failed test reports the end, so a loop that runs until the end stops instead of spinning
    // on a broken cursor. The caller tells the two cases apart by errorText_.
    return true;
}

bool CDBDatabase::AccessMoveNext(CDBRecordset* rs) {
    try {
        if (!rs->adoRecordset_) throw ComError(E_POINTER, "the recordset has no ADO recordset");
        rs->adoRecordset_->MoveNext();
        return true;
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_MOVENEXT\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_MOVENEXT\n";
    }
    return false;
}

bool CDBDatabase::AccessAddNew(CDBRecordset* rs) {
    // Each AddNew starts with a clear flag. It is set again below when the row could not be
    // started, and AccessUpdate then knows that there is nothing to store.
    rs->adoChangeRefused_ = false;
    try {
        if (!rs->adoRecordset_) throw ComError(E_POINTER, "the recordset has no ADO recordset");
        rs->adoRecordset_->AddNew();
        return true;
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_ADDNEW\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_ADDNEW\n";
    }
    rs->adoChangeRefused_ = true;
    return false;
}

bool CDBDatabase::AccessUpdate(CDBRecordset* rs) {
    // The flag is read and cleared in one go, so a refusal spoils one Update and not the next ones
    // on the same recordset.
    const bool refused = rs->adoChangeRefused_;
    rs->adoChangeRefused_ = false;
    try {
        if (!rs->adoRecordset_) throw ComError(E_POINTER, "the recordset has no ADO recordset");
        // A change that could not even be started is not stored by an Update
        // with nothing pending: it fails with the refusal's text.
        if (refused && !rs->adoRecordset_->IsEditing()) return false;
        // MarkWritten must follow Update: when Update throws, the record handed over by
        // AccessWriteValues must not count as stored.
        rs->adoRecordset_->Update();
        MarkWritten(rs);
        return true;
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_UPDATE\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_UPDATE\n";
    }
    return false;
}

void CDBDatabase::AccessCloseRecordset(CDBRecordset* rs) {
    // The recordset is closed and dropped before the connection it works on. Calling this again
    // does no harm, as the pointers are null by then. holdsPoolUse_ is not touched, so the pool
    // use has to be ended elsewhere.
    if (rs->adoRecordset_) rs->adoRecordset_->Close();
    rs->adoRecordset_.reset();
    rs->adoConnection_.reset();
}

// Gives 0 for a missing recordset, column or field, for Null and for a failure alike. Only the
// failure also sets errorText_, so a caller that needs the difference has to look there.
int64_t CDBDatabase::AccessKeyFieldValue(CDBRecordset* rs, const char* column) {
    if (!rs->adoRecordset_ || !column) return 0;
    try {
        Field* field = rs->adoRecordset_->GetFields().Find(column);
        if (!field) return 0;
        Variant value = field->Value();
        if (IsNull(value)) return 0;
        value.ChangeTypeOrThrow(VT_I4);
        // Going through uint32_t avoids sign extension: a stored -1 comes back as 4294967295, not
        // as -1.
        return static_cast<uint32_t>(value.lVal);  // the 32-bit value, zero-extended
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_GET_KEYFIELDVALUE\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_GET_KEYFIELDVALUE\n";
    }
    return 0;
}

// The text counterpart of AccessKeyFieldValue: a missing column or a Null gives an empty text
// without an error, since Find returns null where a throwing lookup would raise.
std::string CDBDatabase::AccessKeyFieldText(CDBRecordset* rs, const char* column) {
    if (!rs->adoRecordset_ || !column) return std::string();
    try {
        Field* field = rs->adoRecordset_->GetFields().Find(column);
        return field ? TextOf(field->Value()) : std::string();
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_GET_KEYFIELDVALUE\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_GET_KEYFIELDVALUE\n";
    }
    return std::string();
}

int32_t CDBDatabase::AccessNewId(CDBRecordset* rs, const char* keyColumn) {
    try {
        Variant value;
        // With a key column the id is read from the recordset's own current row. Without one the
        // engine is asked for the last identity value, which belongs to a connection, so the
        // question must go over the connection that did the insert.
        if (keyColumn && *keyColumn) {
            if (!rs->adoRecordset_) return 0;
            value = rs->adoRecordset_->GetField(keyColumn).Value();
        } else if (rs->adoConnection_) {
            std::unique_ptr<ado::Recordset> identity =
                rs->adoConnection_->Execute("SELECT @@IDENTITY AS NewID", nullptr, ado::adCmdUnspecified);
            value = identity->GetField("NewID").Value();
            identity->Close();
        } else {
            return 0;
        }
        // No id is reported as 0, the same value a failure gives; only the failure leaves a text
        // in errorText_.
        if (IsNull(value)) return 0;
        value.ChangeTypeOrThrow(VT_I4);
        return value.lVal;
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_GET_AUTOKEYFIELDVALUE\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_GET_AUTOKEYFIELDVALUE\n";
    }
    return 0;
}

bool CDBDatabase::AccessReadBlob(CDBRecordset* rs, const char* column, std::vector<uint8_t>* block) {
    try {
        if (!rs->adoRecordset_) throw ComError(E_POINTER, "the recordset has no ADO recordset");
        Field& field = rs->adoRecordset_->GetField(column);
        const int32_t size = field.ActualSize();
        // An empty or Null column is a success with an empty block. On failure the block keeps
        // what it held, because it is assigned only after all chunks are read.
        if (size <= 0) {
            block->clear();
            return true;
        }
        *block = ReadChunks(field, static_cast<size_t>(size));
        return true;
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_READ_BLOB\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_READ_BLOB\n";
    }
    return false;
}

void CDBDatabase::AccessReadValues(CDBRecordset* rs, CDataRecord* record) {
    if (!rs->adoRecordset_) return;
    ado::Fields& fields = rs->adoRecordset_->GetFields();
    // Record fields count from 1 to n inclusive. Each field has its own try, so one unreadable
    // value does not stop the others; errorText_ then holds the text of the last failure.
    for (int i = 1, n = record->GetFieldCount(); i <= n; ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info || !info->name || !IsReadRole(info->role)) continue;
        // A column missing from the recordset raises to the caller.
        Field& field = fields.Item(info->name);
        const int type = info->vartype;
        // The declared size decides, not the length of the stored text: a wide text of 1020 bytes
        // is read as one value, one of 1021 in chunks. Blobs are read in chunks at any size.
        const bool chunked = type == VT_BLOB_OBJECT || (type == VT_BSTR && info->size > kWideTextLimit);
        // Skipped only after the lookup above, so a missing column raises for this type as well.
        if (type == VT_DISPATCH) continue;
        if (!chunked) {
            try {
                // Only fields wide enough for a whole OLE date are converted. Null is left out
                // because it has no date to convert to and goes to the record as Null.
                Variant value = field.Value();
                // Texts are UTF-8 here, so a narrow text field of any size takes its text.
                if (HoldsOleDate(info) && !IsNull(value)) value.ChangeTypeOrThrow(VT_DATE);
                record->SetValueAt(i, std::move(value), true);
            } catch (const ComError& e) {
                rs->errorText_ = FailureText(e, "RECORDSET_READ_VALUES: VARIANT\n");
            } catch (...) {
                rs->errorText_ = "RECORDSET_READ_VALUES: VARIANT\n";
            }
            continue;
        }
        try {
            const int32_t size = field.ActualSize();
            if (size <= 0) {
                // An empty column is stored as an empty blob or text and not passed over;
                // otherwise the record would keep the value it held before this row.
                if (type == VT_BLOB_OBJECT)
                    record->SetBlobAt(i, nullptr, 0, true);
                else
                    record->SetValueAt(i, Variant(std::u16string_view()), true);
                continue;
            }
            const std::vector<uint8_t> bytes = ReadChunks(field, static_cast<size_t>(size));
            if (type == VT_BLOB_OBJECT)
                record->SetBlobAt(i, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
            else
                record->SetValueAt(i, Variant(std::u16string_view(WideFromBytes(bytes))), true);
        } catch (const ComError& e) {
            rs->errorText_ = FailureText(e, "RECORDSET_READ_VALUES: GETCHUNK\n");
        } catch (...) {
            rs->errorText_ = "RECORDSET_READ_VALUES: GETCHUNK\n";
        }
    }
}

// Returns false only without a recordset. A field that cannot be written leaves its text in
// errorText_ and the loop goes on, so true does not mean that every value was taken; AccessUpdate
// gives the final answer.
bool CDBDatabase::AccessWriteValues(CDBRecordset* rs, CDataRecord* record, bool withKey, bool linksOnly) {
    if (!rs->adoRecordset_) return false;
    ado::Fields& fields = rs->adoRecordset_->GetFields();
    for (int i = 1, n = record->GetFieldCount(); i <= n; ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info || !info->name || !IsWrittenRole(info->role, withKey, linksOnly)) continue;
        // A column missing from the recordset raises to the caller.
        Field& field = fields.Item(info->name);
        const int type = info->vartype;
        // Names the step in progress. The branches below change it just before their call, so the
        // catch blocks report the step that failed when the error has no description.
        const char* failure = "RECORDSET_WRITE_VALUES: VT_VARIANT\n";
        try {
            if (type == VT_BSTR || type == VT_LPSTR) {
                const Variant text(std::string_view(record->GetStringAt(i)));
                // Again the declared size decides: a field of 510 goes in as one value, a field of
                // 511 through AppendChunk, even when the text itself is short.
                if (info->size < kShortTextLimit) {
                    failure = "RECORDSET_WRITE_VALUES: VT_BSTR\n";
                    field.SetValue(text);
                } else {
                    failure = "RECORDSET_WRITE_VALUES: APPENDCHUNK\n";
                    field.AppendChunk(text);
                }
            } else if (type == VT_BLOB_OBJECT) {
                failure = "RECORDSET_WRITE_VALUES: APPENDCHUNK\n";
                const DBBlob* blob = record->GetBlobAt(i);
                // An empty blob writes nothing: the column keeps its stored bytes.
                if (blob && blob->count > 0 && blob->bytes)
                    field.AppendChunk(Variant::Bytes(blob->bytes, blob->count));
            } else if (HoldsOleDate(info)) {
                // A field without bytes is written as date 0, which is 30 December 1899 in OLE
                // dates, and not as Null. The copy through memcpy avoids reading a DATE from an
                // address that may not be aligned for it.
                DATE date = 0;
                if (const uint8_t* bytes = record->FieldBytes(i)) std::memcpy(&date, bytes, sizeof date);
                field.SetValue(Variant::Date(date));
            } else {
                field.SetValue(record->GetValueAt(i));
            }
        } catch (const ComError& e) {
            rs->errorText_ = FailureText(e, failure);
            // Not editing after the error means that the change never started. The flag makes
            // AccessUpdate fail instead of reporting success with nothing pending. When an edit is
            // under way the flag stays as it was and Update still runs.
            if (!rs->adoRecordset_->IsEditing()) rs->adoChangeRefused_ = true;
        } catch (...) {
            rs->errorText_ = failure;
        }
    }
    // Written once Update has stored the row (MarkWritten).
    rs->pendingRecord_ = record;
    return true;
}

// Sets a single column by name, outside the record transfer. The value is pending until
// AccessUpdate stores the row, and pendingRecord_ is not changed, so no record is tied to this
// write.
bool CDBDatabase::AccessWriteVariant(CDBRecordset* rs, const char* column, const Variant& value) {
    try {
        if (!rs->adoRecordset_) throw ComError(E_POINTER, "the recordset has no ADO recordset");
        rs->adoRecordset_->GetField(column).SetValue(value);
        return true;
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_WRITE_VARIANT\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_WRITE_VARIANT\n";
    }
    return false;
}

// Hands the bytes over in one AppendChunk call, whatever their number. Unlike AccessWriteValues it
// does not pass over an empty block, so a count of 0 reaches the field too.
bool CDBDatabase::AccessWriteBlob(CDBRecordset* rs, const char* column, const uint8_t* bytes,
                                  uint32_t count) {
    try {
        if (!rs->adoRecordset_) throw ComError(E_POINTER, "the recordset has no ADO recordset");
        rs->adoRecordset_->GetField(column).AppendChunk(Variant::Bytes(bytes, count));
        return true;
    } catch (const ComError& e) {
        rs->errorText_ = FailureText(e, "RECORDSET_WRITE_BLOB: APPENDCHUNK\n");
    } catch (...) {
        rs->errorText_ = "RECORDSET_WRITE_BLOB\n";
    }
    return false;
}

}  // namespace zem

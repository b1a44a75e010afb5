// The export copy: the checked part of a tree, and what is always exported
// with it, copied into the matching tree of another database.
#include <exception>

#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/db/access_engine.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {

bool TakesPart(const CDataRecord* record) {
    return RecordInt(record, "$$Checked") != 0 || RecordInt(record, "$$ForExportNeeded") != 0;
}

// Copies between two lists that may be missing; a missing source copies nothing.
bool CopyList(DBChildren* source, DBChildren* target) {
    if (!source || !TakesPart(source->GetRecord())) return true;
    return target && source->CopyCheckedTo(target);
}

}  // namespace

bool DBChildren::CopyCheckedTo(DBChildren* target) {
    try {
        if (!TakesPart(record_)) return true;
        if (!target) return false;
        bool ok = true;
        for (int i = 1; i <= entries_.GetCount(); ++i) {
            CDataObject* row = GetItem(i, false);
            if (!row) {
                ok = false;  // a row that cannot be read is not exported
                continue;
            }
            if (!TakesPart(row->GetRecord())) continue;
            CDataObject* copy = target->AddNew();
            if (!copy) {
                ok = false;
                continue;
            }
            ok = row->CopyCheckedTo(copy) && ok;
        }
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

bool CDataObject::CopyCheckedTo(CDataObject* target) {
    if (IsList()) return static_cast<DBChildren*>(this)->CopyCheckedTo(AsList(target));
    try {
        if (!TakesPart(record_)) return true;
        if (!target || target->IsList()) return false;
        CDataRecord* to = target->record_;
        bool ok = true;
        for (int i = 1; i <= record_->GetFieldCount(); ++i) {
            const _datainfo* info = record_->GetFieldInfo(i);
            if (!info) continue;
            switch (info->role) {
                case FieldRoleChildList:
                    ok = CopyList(GetChildList(i, 0, false, false),
                                  target->GetChildList(i, 0, false, false)) &&
                         ok;
                    break;
                case FieldRoleKeyedChildList:
                case FieldRoleKeyedObject:
                    ok = CopyList(GetKeyedChildList(i, 0, 0), target->GetKeyedChildList(i, 0, 0)) && ok;
                    break;
                case FieldRoleData:
                    if (info->vartype == vexo::VT_BLOB_OBJECT)
                        to->SetBlobFrom(i, record_->GetBlobAt(i), false);
                    else
                        to->SetValueAt(i, record_->GetValueAt(i), false);
                    break;
                default:
                    break;  // keys, links, hidden fields and aggregates stay the target's own
            }
        }
        return target->Save(false, true) && ok;
    } catch (const vexo::ComError& e) {
        vexo::DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace zem

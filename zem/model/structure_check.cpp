// Binding a data object tree to a database: the structure check of its
// tables and, when that fails, the repair questions.
#include <memory>

#include "platform/user_prompt.h"
#include "zem/db/access_engine.h"
#include "zem/db/database.h"
#include "zem/db/db_messages.h"
#include "zem/db/table_def.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {

// Compactions tried on a file that fails its check before going on as for No.
constexpr int kMaxRepairs = 3;

// Reads the schema, lifts the not-null constraints and makes every table fit.
bool CheckStructure(CDBDatabase& db, CDataObject* object, const char* filter, bool onlyThisTable,
                    std::string* errorText) {
    CDBSchema* schema = nullptr;
    bool ok = false;
    if (db.HasFailedIntegrityCheck()) {
        if (errorText) *errorText += "DATABASE_INTEGRITY_CHECK: " + db.GetDisplayName() + "\n";
        return false;
    }
    try {
        ok = db.ReadSchema(schema, filter, errorText, object) &&
             db.CheckObjectTables(schema, filter, errorText, object) &&
             db.VerifyObjectTable(object, schema, onlyThisTable, errorText);
    } catch (...) {
        ok = false;
    }
    delete schema;
    return ok;
}

}  // namespace

bool CDBDatabase::AttachObject(CDataObject* object, bool onlyThisTable, std::string* errorText,
                               bool askBeforeRepair) {
    if (!object) return false;
    object->SetDatabase(nullptr, true);
    const std::string table = object->GetTableName();
    const char* filter = onlyThisTable ? table.c_str() : nullptr;
    bool result = CheckStructure(*this, object, filter, onlyThisTable, errorText);
    int repairs = 0;
    while (!result) {
        const std::string question =
            Text(dbtext::kDatabase) + " [" + GetDisplayName() + "]\n\n" + Text(dbtext::kRepairDatabase);
        // A file that compaction has not mended after a few tries is handled as for No.
        if (askBeforeRepair && repairs < kMaxRepairs &&
            Show(question, dbtext::kError, vexo::MB_YESNO | vexo::MB_ICONQUESTION) == vexo::IDYES) {
            ++repairs;
            Compact(0);
            result = CheckStructure(*this, object, filter, onlyThisTable, errorText);
            continue;
        }
        if (IsServerEngine(engine_)) break;
        Show(Text(dbtext::kCheckTableError), dbtext::kError, vexo::MB_OK | vexo::MB_ICONERROR);
        // A user's Access file is only read here: it is never renamed aside for a new one.
        if (engine_ == DBEngineAccess || access::IsAccessFile(GetDisplayName())) break;
        if (Show(Text(dbtext::kRenameAndCreate), dbtext::kTitle, vexo::MB_YESNO | vexo::MB_ICONQUESTION) ==
            vexo::IDYES) {
            result = RenameAndRecreate(errorText) &&
                     CheckStructure(*this, object, filter, onlyThisTable, errorText);
        }
        break;
    }
    object->SetDatabase(this, true);
    return result;
}

}  // namespace zem

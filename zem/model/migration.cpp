/*
 * Decides whether the stored level of a database fits the step table and moves an older one up.
 * CheckDatabaseVersion attaches a temporary info table to the root's database and passes its first
 * row, or a new one, to UpgradeDatabase. That finds the row's level among the steps, asks the user
 * if told to, runs the statements in the engine's dialect from UpgradeStepSql and writes the new
 * level into the same row. Problems are shown in message boxes, and the caller gets false.
 */
#include "zem/model/migration.h"

#include <cstdio>

#include "platform/user_prompt.h"
#include "zem/base/date_time.h"
#include "zem/base/text_helpers.h"
#include "zem/db/database.h"
#include "zem/model/data_object.h"
#include "zem/model/record_types.h"

namespace zem {

// Rows stand in rising order of version, because after a step the level becomes the version of the
// next row. A database at 108 runs rows 108 and 109 and then stands at 110, the END row. A further
// step goes in front of END, whose version must rise with it. In row 105 the EXISTS clause of the
// SQLite text leaves sessions without a project untouched; without it their subqueries would set
// both devices to NULL.
const DatabaseUpgradeStep kDatabaseUpgradeSteps[] = {
    {-1, UpgradeChange, "Projects"},
    // SQLite keeps any value in any column, and the structure check has made
    // the columns on the other engines: a retype has nothing to change there.
    {100, UpgradeChange, "ALTER TABLE Sessions ALTER COLUMN UnitForce double", ""},
    {101, UpgradeChange, "ALTER TABLE Sessions ALTER COLUMN UnitWay double", ""},
    {102, UpgradeChange, "ALTER TABLE Sessions ALTER COLUMN UnitTORVA double", ""},
    {103, UpgradeChange, "ALTER TABLE Sessions ALTER COLUMN SampleRate double", ""},
    {104, UpgradeChange, "ALTER TABLE Sessions ALTER COLUMN SampleRateTORVA double", ""},
    {105, UpgradeChange,
     "Update Sessions, Projects  set Sessions.HardwareDevice1 = Projects.HardwareDevice1, "
     "Sessions.HardwareDevice2 = "
     "Projects.HardwareDevice2 where Sessions.Projects = Projects.ID",
     "UPDATE SESSIONS SET HardwareDevice1 = (SELECT PROJECTS.HardwareDevice1 FROM PROJECTS WHERE PROJECTS.ID "
     "= "
     "SESSIONS.PROJECTS), HardwareDevice2 = (SELECT PROJECTS.HardwareDevice2 FROM PROJECTS WHERE PROJECTS.ID "
     "= "
     "SESSIONS.PROJECTS) WHERE EXISTS (SELECT 1 FROM PROJECTS WHERE PROJECTS.ID = SESSIONS.PROJECTS)"},
    {106, UpgradeChange,
     "Update Sessions set MaxDigiPeakForce = 999, MaxDigiPeakWay=999, MaxDigiPeakForce_Device2=999"},
    {107, UpgradeChange, "Update Sessions set Way_Range = 1000"},
    {108, UpgradeChange,
     "Update DEVICES set Description = '[KALDRONET TORVA]', DeviceType = 2 where DeviceType = 6"},
    {109, UpgradeChange, "Update [PARAMETERS] set OptimumHeight = 135.78 where OptimumHeight < 0"},
    {110, UpgradeEnd, "END"},
};
const int kDatabaseUpgradeStepCount = sizeof(kDatabaseUpgradeSteps) / sizeof(kDatabaseUpgradeSteps[0]);

namespace {

constexpr const char* kLevelMark = "\xC2\xA7\xC2\xA7\xC2\xA7";  // "§§§"

// Dividing by 100.0 instead of 100 keeps the decimals: 105 reads "1.05".
std::string Level(int32_t level) { return SprintfStd("%.2f", level / 100.0); }

// The text of the id with "$$$" and "§§§" filled.
std::string Message(CDBDatabase* db, int id, const char* defaultText, const std::string& name,
                    const std::string& level) {
    // Without a database or a lookup the default text is used, so a message can be built in either
    // case.
    const DBTextLookup lookup = db ? db->GetTextLookup() : nullptr;
    std::string text = lookup ? lookup(id, defaultText) : defaultText;
    ReplaceAllStd(text, "$$$", name);
    ReplaceAllStd(text, kLevelMark, level);
    return text;
}

int Show(CDBDatabase* db, const std::string& text, unsigned flags) {
    const DBTextLookup lookup = db ? db->GetTextLookup() : nullptr;
    return vexo::UserPrompt().MessageBox(text, lookup ? lookup(552, "ZEM") : "ZEM", flags);
}

// Only reports. A transaction begun by UpgradeDatabase is rolled back before this call, so it is
// not held open while the box waits for the user.
void ShowUpdateError(CDBDatabase* db, const std::string& name, int32_t level, const std::string& errors) {
    std::string text = Message(
        db, 10233, "Database update error in $$$ at \xC2\xA7\xC2\xA7\xC2\xA7 !\nRollback update\xE2\x80\xA6",
        name, Level(level));
    if (!errors.empty()) text += "\n\n" + errors;
    Show(db, text, vexo::MB_OK | vexo::MB_ICONWARNING);
}

}  // namespace

std::string GetNowText() {
    const SystemTime now = GetLocalTimeNow();
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", now.wDay, now.wMonth, now.wYear,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

std::string UpgradeStepSql(const DatabaseUpgradeStep& step, int engine) {
    const std::string text = step.text ? step.text : "";
    switch (engine) {
        case DBEngineAccess:
            return text;
        case DBEngineSqlite:
        case DBEngineSqliteMemory:
            // Tests the pointer, not the text: null falls back to the common statement, while ""
            // stays empty and the step runs nothing.
            return step.sqliteText ? step.sqliteText : text;
        case DBEngineMySql: {
            // "ALTER TABLE Sessions ALTER COLUMN UnitWay double" becomes "ALTER TABLE Sessions
            // MODIFY COLUMN UnitWay double". Only one bracketed name is replaced, since step 108
            // has brackets inside a data value that must stay as it is.
            std::string sql = text;
            ReplaceAllStd(sql, " ALTER COLUMN ", " MODIFY COLUMN ");
            ReplaceAllStd(sql, "[PARAMETERS]", "`PARAMETERS`");
            return sql;
        }
        default:
            return std::string();  // the text file runs no statements
    }
}

bool RunSpecialUpgradeStep(CDataObject* row, const DatabaseUpgradeStep&, const std::string&, std::string*) {
    // No step of the project database ("ZEM7101") has work of its own.
    return row != nullptr;
}

bool UpgradeDatabase(CDataObject* row, const DatabaseUpgradeStep* steps, int stepCount, bool ask,
                     const std::string& rootName) {
    // The table needs at least its name row and an end row; with fewer, or without a row to check,
    // the database passes.
    if (!row || !steps || stepCount < 2) return true;
    CDBDatabase* db = row->GetDatabase();
    const std::string name = steps[0].text ? steps[0].text : "";
    bool began = false;
    int32_t level = 0;
    try {
        level = RecordInt(row->GetRecord(), "VERSION");
        int j = 1;  // the step at the row's level; 1 when no step has it
        int end = 1;
        // Row 0 is left out because it holds the name. The scan stops at the end row: at level
        // 105, j becomes 6 and end becomes 11.
        for (int i = 1; i < stepCount; ++i) {
            if (steps[i].version == level) j = i;
            end = i;
            if (steps[i].kind == UpgradeEnd) break;
        }
        if (steps[end].kind != UpgradeEnd) return false;  // a table without its end row
        const int32_t target = steps[end].version;
        if (level == target) return true;
        if (level > target) {
            Show(db,
                 Message(db, 10235,
                         "Database version \"$$$\" (\xC2\xA7\xC2\xA7\xC2\xA7) is too new. Please update the "
                         "software!",
                         name, Level(level) + " <- " + Level(target)),
                 vexo::MB_OK | vexo::MB_ICONWARNING);
            return false;
        }
        // Level 100 also leaves j at 1, so j alone does not show an unknown level. A level below
        // the first step, such as 0, starts with step 1; a higher one without a row of its own is
        // refused, as it has no starting step.
        if (level > steps[1].version && j == 1) {
            Show(db,
                 Message(db, 10234, "Database \"$$$\" version unknown (\xC2\xA7\xC2\xA7\xC2\xA7)!", name,
                         Level(level)),
                 vexo::MB_OK | vexo::MB_ICONWARNING);
            return false;
        }
        // When the end row is the only step there is no statement to run, so the level is written
        // without a question or a transaction.
        const bool hasSteps = end != 1;
        if (hasSteps) {
            if (ask) {
                const std::string question =
                    Message(db, 10232,
                            "Database update necessary: \"$$$\" will be updated!\nLevel: "
                            "\xC2\xA7\xC2\xA7\xC2\xA7 - Execute update?",
                            name, Level(level) + " -> " + Level(target));
                if (Show(db, question, vexo::MB_OKCANCEL | vexo::MB_ICONQUESTION) != vexo::IDOK) return false;
            }
            if (!db) return false;
            // The steps change rows: they run only where a failure can be taken back.
            began = db->BeginTransaction();
            // If a transaction is already open, the steps join it and began stays false, which
            // leaves its rollback to whoever opened it.
            if (!began && !db->InTransaction()) {
                ShowUpdateError(db, name, level, "no transaction");
                return false;
            }
            std::string errors;
            // j cannot run past the end row, because reaching that row makes level equal to
            // target.
            while (level != target) {
                const DatabaseUpgradeStep& step = steps[j];
                bool ok = true;
                std::string error;
                if (step.kind == UpgradeChange || step.kind == UpgradeChangeOptional) {
                    const std::string sql = UpgradeStepSql(step, db->GetEngineType());
                    // Empty SQL counts as done, so on SQLite the retype steps 100 to 104 only
                    // raise the level.
                    ok = sql.empty() || db->ExecuteSql(false, sql.c_str(), &error);
                    if (!ok && step.kind == UpgradeChangeOptional) ok = true;
                } else if (step.kind == UpgradeSpecial) {
                    ok = RunSpecialUpgradeStep(row, step, rootName, &error);
                }
                if (!ok) {
                    errors += error;
                    if (began) db->RollbackTransaction();
                    // Cleared so that the catch block does not roll back a second time if showing
                    // the message throws.
                    began = false;
                    ShowUpdateError(db, name, step.version, errors);
                    return false;
                }
                ++j;
                level = steps[j].version;
            }
        }
        // The row is saved while the transaction is still open, so the new level belongs to the
        // same unit as the changes made by the steps.
        CDataRecord* record = row->GetRecord();
        record->SetString("CreateDate", GetNowText(), false);
        record->SetValue("VERSION", vexo::Variant(target), false);
        std::string commitError;
        if (!row->Save(true, true) || (began && db->CommitTransaction(&commitError))) {
            if (began) db->RollbackTransaction();
            began = false;
            ShowUpdateError(db, name, level, commitError);
            return false;
        }
        return true;
    } catch (...) {
        if (began && db) db->RollbackTransaction();
        // level moves on after each step, so the message names the level reached when the
        // exception came.
        ShowUpdateError(db, name, level, std::string());
        return false;
    }
}

bool CheckDatabaseVersion(CDataObject* root, bool ask) {
    // A missing root or a single row has nothing to check and passes; a list without a database
    // does not.
    if (!root || !root->IsList()) return true;
    CDBDatabase* db = root->GetDatabase();
    if (!db) return false;
    auto* info = new CDatabaseInfoTable;
    bool answer = false;
    try {
        info->SetDatabase(db, false);
        std::string error;
        if (db->AttachObject(info, true, &error, true)) {
            info->Load(false, 0, false, false);
            // An empty info table gets a new row, so a database with no stored level takes the
            // same path as the others.
            CDataObject* row = info->GetCount() > 0 ? info->GetItem(1) : info->AddNew();
            // Roots of other tables pass without a look at the level, but only once the info table
            // is attached; until then answer stays false.
            if (row && root->GetTableName() == "ZEM7101")
                answer = UpgradeDatabase(row, kDatabaseUpgradeSteps, kDatabaseUpgradeStepCount, ask,
                                         root->GetTableName());
            else
                answer = row != nullptr || root->GetTableName() != "ZEM7101";
        }
    } catch (...) {
        answer = false;
    }
    // Reached after an exception too, since the catch block does not return: the table is detached
    // from the database before it is destroyed.
    info->SetDatabase(nullptr, true);
    info->Destroy();
    return answer;
}

}  // namespace zem

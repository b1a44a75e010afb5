// The schema level of the project database ("DATABASEINFO" "VERSION", the
// level times 100) and the migration of an older database to the current
// level, step by step inside one transaction.
#pragma once

#include <cstdint>
#include <string>

namespace zem {

class CDataObject;

enum DatabaseUpgradeKind : int32_t {
    UpgradeChange = 0,          // its failure ends the migration
    UpgradeSpecial = 1,         // run by RunSpecialUpgradeStep; its failure ends the migration
    UpgradeChangeOptional = 2,  // its failure is ignored
    UpgradeEnd = 9,             // its version is the current level
};

// One step: the level at which it applies, its kind and its statement as the
// Access engine reads it. sqliteText is the statement on the SQLite engines:
// null when it is the same, empty when the step has nothing to change there.
struct DatabaseUpgradeStep {
    int32_t version;
    int32_t kind;
    const char* text;
    const char* sqliteText = nullptr;
};

// Row 0 names the database in the messages; the table ends with its kind-9 row.
extern const DatabaseUpgradeStep kDatabaseUpgradeSteps[];
extern const int kDatabaseUpgradeStepCount;

// The statement of a step on the engine; empty when there is nothing to run.
std::string UpgradeStepSql(const DatabaseUpgradeStep& step, int engine);

// False when the database must not be used. Only a root of table "ZEM7101"
// is checked; the root's database must be open.
bool CheckDatabaseVersion(CDataObject* root, bool ask);
// The check and migration on the "DATABASEINFO" row.
bool UpgradeDatabase(CDataObject* row, const DatabaseUpgradeStep* steps, int stepCount, bool ask,
                     const std::string& rootName);
bool RunSpecialUpgradeStep(CDataObject* row, const DatabaseUpgradeStep& step, const std::string& rootName,
                           std::string* errorText);

// Local date and time as "%d-%m-%Y %H:%M:%S".
std::string GetNowText();

}  // namespace zem

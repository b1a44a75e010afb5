// User texts of the database layer: id and default text, fetched through the
// database object's text lookup. "$$$" stands for text 10304.
#pragma once

#include <string>

#include "zem/db/db_types.h"

namespace zem {

struct DbText {
    int id;
    const char* defaultText;
};

namespace dbtext {
// "\xC2\xA0" is the non-breaking space of the default texts.
inline constexpr DbText kTitle{552, "ZEM"};
inline constexpr DbText kError{10001, "Error"};
inline constexpr DbText kCheckTableError{10003, "Check-Table-Error"};
inline constexpr DbText kRenameAndCreate{10005, "Rename database and create new Database?"};
inline constexpr DbText kNotify{10014, "Notify"};
inline constexpr DbText kNoWritePermission{
    10017, "No write permission for database:\n%s\nPlease contact your Administrator"};
inline constexpr DbText kCouldNotAccess{10300, "Could not access database!"};
inline constexpr DbText kContactAdministrator{10301,
                                              "Please\xC2\xA0"
                                              "contact\xC2\xA0"
                                              "your\xC2\xA0"
                                              "Administrator"};
inline constexpr DbText kFileNotFound{10302, "$$$ file not found!"};
inline constexpr DbText kWillBeRecreated{10303, "$$$ will be recreated."};
inline constexpr DbText kDatabase{10304, "Database"};
inline constexpr DbText kCouldNotOpen{10305, "Could not open database!"};
inline constexpr DbText kUnknownFormat{10306,
                                       "Database\xC2\xA0"
                                       "type/format\xC2\xA0"
                                       "unknown\xC2\xA0"
                                       "or\xC2\xA0"
                                       "broken!"};
inline constexpr DbText kOutdatedFormat{10307,
                                        "The current used database format is outdated!\nThe database must be "
                                        "converted to a new format.\nThis can "
                                        "take some minutes.\nStart conversion?"};
inline constexpr DbText kCriticalSize{
    10308,
    "Database size has reached a critical point!\nTo be able to continue working, the database must be "
    "converted to a new format.\nThis can take some minutes.\nStart conversion?"};
inline constexpr DbText kRecommendConversion{10309,
                                             "It is recommended to convert the database to a modern format, "
                                             "because it has reached a certain size. This "
                                             "can be done by an administrator at the Path options."};
inline constexpr DbText kCannotCreate{10310, "$$$ cannot be created in the specified directory!"};
inline constexpr DbText kTargetExists{10311, "Conversion target database already exists!"};
inline constexpr DbText kRepairDatabase{10312, "Database error! Repair Database?"};
inline constexpr DbText kDeleteOrUseTarget{
    10313,
    "Delete target Database or use it?\nYes = Delete target database and start conversion\nNo = Use existing "
    "target database\nCancel = No change"};
inline constexpr DbText kLockedByOther{10314, "Database locked by other computer / user!"};
inline constexpr DbText kCouldNotConvert{10315,
                                         "Could\xC2\xA0"
                                         "not\xC2\xA0"
                                         "convert\xC2\xA0"
                                         "database!"};
}  // namespace dbtext

// The text of the id through the lookup ("" without a lookup), with every
// "$$$" replaced by text 10304.
std::string LookupDbText(DBTextLookup lookup, DbText text);
// Replaces every "$$$" in the text by text 10304.
void ReplaceDatabasePlaceholder(DBTextLookup lookup, std::string& text);
// Message box without owner window, titled by the text of titleText.
int ShowDbMessage(DBTextLookup lookup, const std::string& message, DbText titleText, unsigned flags);

}  // namespace zem

// Record types of the language database, used only while loading texts.
#pragma once

#include "zem/model/record_types.h"

namespace zem {

class CDataObject;

// LANGUAGES: Short, Description, CodePage, DefaultFont, UIFont.
class CLanguagesTable : public CRecordType {
public:
    CLanguagesTable();
    // Fills a new row with the default language and saves it at once.
    static bool AddDefaultRow(CDataObject* row);
};

// LANGUAGEDATA: CtrlID, then one 510-byte text column per language, added
// while loading and named by the language's Short.
class CLanguageDataTable : public CRecordType {
public:
    CLanguageDataTable();
    bool AddLanguageColumn(const char* shortName);
};

}  // namespace zem

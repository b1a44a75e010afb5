/*
 * Describes the columns of the two language tables to the record layer: the constructors set the
 * fixed ones, and the text columns of LANGUAGEDATA follow through AddLanguageColumn, once the
 * languages are known and before that table is loaded.
 */
#include "zem/ui/language_tables.h"

#include "zem/ui/language_store.h"

namespace zem {

CLanguagesTable::CLanguagesTable() : CRecordType("LANGUAGES") {
    Text("Short", 10);
    Text("Description", 50);
    Int4("CodePage");
    Text("DefaultFont", 255);
    Text("UIFont", 255);
    HiddenFlag("$$ForExportNeeded", true);
}

bool CLanguagesTable::AddDefaultRow(CDataObject* row) {
    if (!row || !row->GetRecord()) return false;
    const LanguageRow def = DefaultLanguageRow();
    CDataRecord* r = row->GetRecord();
    try {
        r->SetString("Short", def.Short, false);
        r->SetString("Description", def.Description, false);
        r->SetString("DefaultFont", def.DefaultFont, false);
        r->SetString("UIFont", def.UIFont, false);
        r->SetIntValue("CodePage", def.CodePage, false);
    } catch (const std::exception&) {
        return false;
    }
    return row->Save(false, true);
}

CLanguageDataTable::CLanguageDataTable() : CRecordType("LANGUAGEDATA") {
    Int4("CtrlID");
    HiddenFlag("$$ForExportNeeded", true);
}

bool CLanguageDataTable::AddLanguageColumn(const char* shortName) {
    // A name that is already a column is refused, so two languages with the same Short end up
    // reading one column.
    if (!shortName || !*shortName || record_->HasField(shortName)) return false;
    return record_->AddTextField(shortName, "", 510);
}

}  // namespace zem

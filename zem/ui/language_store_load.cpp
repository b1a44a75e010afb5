// Loading the language store from "Languages.db" of the program folder, or
// from the built-in copy when that file is missing or cannot be opened.
#include <memory>

#include "platform/paths.h"
#include "zem/base/file_helpers.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database_factory.h"
#include "zem/ui/language_store.h"
#include "zem/ui/language_tables.h"

namespace zem {

namespace {

// An exception from the record becomes an empty text, so one unreadable field does not end the
// load.
std::string Field(CDataObject* row, const char* name) {
    try {
        return row->GetRecord()->GetString(name);
    } catch (const std::exception&) {
        return {};
    }
}

// The build tool stores CodePage as text, so the value is converted to a 32-bit integer first; 0
// stands for a failed conversion or read.
int IntField(CDataObject* row, const char* name) {
    try {
        vexo::Variant value = row->GetRecord()->GetValue(name);
        return value.ChangeType(vexo::VT_I4) >= 0 ? value.lVal : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

bool CLanguageStore::Load(const char* programFolder) {
    const std::string path = vexo::JoinPath(programFolder ? programFolder : "", kLanguageFileName);
    // From here until LoadRows the list is empty, so IsLoaded is false after an early return.
    ClearLanguages();

    auto languages = std::make_unique<CLanguagesTable>();
    std::unique_ptr<CDBDatabase> db;
    bool fileDatabase = false;
    if (FileExists(path)) {
        db = OpenDatabase(path, DBEngineSqlite, false, nullptr, false, false, false, false, LookupLangText);
        fileDatabase = db && db->IsOpen();
        // A file that exists but does not open is dropped here, which makes the built-in copy the
        // next try.
        if (!fileDatabase) db.reset();
    }
    if (!db) db = OpenResourceDatabase(kLanguageResourceId, true, LookupLangText);
    if (!db || !db->IsOpen()) return false;
    CDBDatabase* database = db.release();
    languages->SetDatabase(database, false);  // the LANGUAGES list closes it when destroyed

    // Declared after `languages`, so on leaving the function the detaching comes first, then this
    // list goes, and last the list that closes the database.
    auto texts = std::make_unique<CLanguageDataTable>();
    // Whatever happens, the LANGUAGEDATA list lets go of the database before it goes.
    struct Detach {
        CLanguageDataTable* list;
        ~Detach() { list->SetDatabase(nullptr, false); }
    } detach{texts.get()};

    if (fileDatabase && !database->AttachObject(languages.get(), true, nullptr, true)) return false;
    if (!languages->Load(true, 0, false, false)) return false;
    if (languages->GetCount() == 0) {
        CDataObject* row = languages->AddNew();
        CLanguagesTable::AddDefaultRow(row);  // read-only database: the row is used all the same
    }

    texts->SetDatabase(database, false);
    std::vector<LanguageRow> languageRows;
    for (int i = 1; i <= languages->GetCount(); ++i) {
        CDataObject* row = languages->GetItem(i);
        if (!row) continue;
        LanguageRow lr;
        lr.Short = Field(row, "Short");
        lr.Short = lr.Short.substr(0, lr.Short.find('\0'));
        lr.Description = Field(row, "Description");
        lr.CodePage = IntField(row, "CodePage");
        lr.DefaultFont = Field(row, "DefaultFont");
        lr.UIFont = Field(row, "UIFont");
        // The columns have to be known before texts->Load reads the rows, which is why the
        // LANGUAGES rows are read first.
        texts->AddLanguageColumn(lr.Short.c_str());
        languageRows.push_back(std::move(lr));
    }

    if (fileDatabase && !database->AttachObject(texts.get(), true, nullptr, true)) {
        // The languages are kept even though their texts cannot be read, so the list still shows
        // them; the result stays false.
        LoadRows(languageRows, {});
        return false;
    }
    if (!texts->Load(true, 0, false, false)) {
        LoadRows(languageRows, {});
        return false;
    }
    std::vector<int> columns;
    // Field numbers are looked up once and stay in language order, so entry p of a row's texts
    // belongs to language p + 1.
    for (auto& lr : languageRows) columns.push_back(texts->GetRecord()->FindField(lr.Short.c_str()));
    std::vector<TextRow> textRows;
    textRows.reserve(static_cast<size_t>(texts->GetCount()));
    for (int i = 1; i <= texts->GetCount(); ++i) {
        CDataObject* row = texts->GetItem(i);
        if (!row) continue;
        TextRow tr;
        tr.CtrlID = IntField(row, "CtrlID");
        for (int column : columns) {
            std::string text;
            if (column > 0) {
                try {
                    text = row->GetRecord()->GetStringAt(column);
                } catch (const std::exception&) {
                }
            }
            // Pushed for an unfound or unreadable column as well: a skipped entry would shift the
            // later languages by one. LoadRows fills the gap with language 1's text.
            tr.texts.push_back(std::move(text));
        }
        textRows.push_back(std::move(tr));
    }
    return LoadRows(languageRows, textRows);
}

}  // namespace zem

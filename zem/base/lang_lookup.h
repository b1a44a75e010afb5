// Language-text lookup handed to every database object (the DBTextLookup
// callback): the store's text once a language is loaded, else the default.
#pragma once

#include <string>

namespace zem {

// What the lookup needs of the program-wide language store.
class ILanguageTexts {
public:
    virtual ~ILanguageTexts() = default;
    virtual bool IsLoaded() const = 0;
    // Text of the id in the current language; "" for an unknown id.
    virtual const char* GetText(int id) = 0;
};

// Registers the program-wide store (null: none).
void SetLanguageTexts(ILanguageTexts* store);
ILanguageTexts* LanguageTexts();

// Store text when a language is loaded (empty for an id the table lacks),
// else the default text ("" for a null default).
std::string LookupLangText(int id, const char* defaultText);
// The same choice; the framework-string variant of the Windows build.
std::string GetLangTextOrDefault(int id, const char* defaultText);

}  // namespace zem

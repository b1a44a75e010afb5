// The program-wide language table: every text the user sees, by text id, in the
// chosen language; the language list, the current language (kept in the
// registry) and the device placeholders substituted into the texts. The
// window and menu translation works on the Qt-free window and menu models of
// menu_translation.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zem/base/avl_tree.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/one_based_array.h"

namespace zem {

constexpr int kLanguageResourceId = 41000;  // BINARY resource of the built-in database
constexpr const char* kLanguageFileName = "Languages.db";
constexpr const char* kLanguageRegistryKey = "SOFTWARE\\VEXO\\ZEM2";
constexpr const char* kLanguageRegistryValue = "language";

// One language.
struct CLanguageInfo {
    std::string DefaultFont;
    std::string UIFont;
    std::string Short;
    std::string Description;
    int CodePage = 0;
};

// The texts of one id, one slot per language (index = language number - 1).
struct _LangItem {
    std::vector<std::string> texts;
    std::vector<std::string> substituted;  // the texts with placeholders filled in
    bool useSubstituted = false;
};

struct CLangPlaceholder {
    std::string name;
    std::string value;
};

// One LANGUAGES row as read from the language database (rows in key order).
struct LanguageRow {
    std::string Short;
    std::string Description;
    int CodePage = 0;
    std::string DefaultFont;
    std::string UIFont;
};

// One LANGUAGEDATA row: its CtrlID and its text of each language, in the order
// of the language rows (a missing column reads as an empty text).
struct TextRow {
    int CtrlID = 0;
    std::vector<std::string> texts;
};

// The row an empty LANGUAGES table is given before loading.
LanguageRow DefaultLanguageRow();

// What the store needs of a drop-down list.
class ILanguageCombo {
public:
    virtual ~ILanguageCombo() = default;
    virtual void AddString(const std::string& text) = 0;
    // 0-based entry; an index without an entry clears the selection.
    virtual void SetCurSel(int index) = 0;
};

class ITranslatableWindow;
class IMenuModel;
struct CMenuTextEntry;
using CMenuTextEntryList = COneBasedArray<CMenuTextEntry>;

class CLanguageStore final : public ILanguageTexts {
public:
    CLanguageStore();
    ~CLanguageStore() override;
    CLanguageStore(const CLanguageStore&) = delete;
    CLanguageStore& operator=(const CLanguageStore&) = delete;

    // Reads "Languages.db" of the program folder, else the built-in copy, and
    // hands the rows to LoadRows. Needs the database engine and the data
    // object model; see language_store.cpp.
    bool Load(const char* programFolder);

    // The per-row part of loading: replaces the language list by the given
    // rows, sets the current language to 1 and builds the texts of each text
    // row (an empty text of language 2 or later is language 1's text; a
    // backslash-"n" pair becomes a line feed; a later row with the same id
    // replaces an earlier one). Values are cut at their first NUL. False, with
    // nothing changed, for an empty language list.
    bool LoadRows(const std::vector<LanguageRow>& languages, const std::vector<TextRow>& texts);

    // ---- lookups ----
    bool IsLoaded() const override { return languages_.GetCount() > 0; }
    // Text of the id in the current language (the substituted text when the id
    // has one); "" for an unknown id. Valid until placeholders are applied again.
    const char* GetText(int id) override;
    // Copies the text into a buffer of `size` bytes (255 by default), cut to
    // whole characters so that the NUL fits. Nothing for a null buffer.
    void CopyText(int id, char* buffer, int size = 255);
    // The text with every occurrence of `search` replaced, when both are given.
    std::string GetTextReplaced(int id, const char* search, const char* replacement);
    // prefix + text + suffix; null parts are left out.
    std::string GetTextWrapped(int id, const char* prefix, const char* suffix);
    bool HasSubstitution(int id) const;

    // ---- languages ----
    int GetLanguage() const { return current_; }
    // Values <= 0 are ignored.
    void SetLanguage(int language);
    int GetLanguageCount() const { return languages_.GetCount(); }
    const CLanguageInfo* GetLanguageInfo(int language) const;
    // Descriptions in language order; selects `selection` (1-based), or the
    // current language for -1.
    void FillLanguageCombo(ILanguageCombo* combo, int selection) const;
    // First language whose Short equals the text exactly; 1 when none or empty.
    int FindLanguage(const char* shortName) const;
    // Language of the system's locale (LC_ALL, LC_MESSAGES, LANG) by its code.
    int GetSystemLanguageIndex() const;
    int GetCharset() const;
    // Appends each language's Description (or its Short) to the list.
    void ListLanguageNames(std::vector<std::string>& list, bool descriptions) const;
    std::string GetShortName(int language) const;
    std::string GetDescription(int language) const;
    std::string GetCurrentShortName() const;
    int GetCodePage() const;
    bool IsJapaneseCodePage() const;
    void ClearLanguages();
    // Drops the texts and the languages: the store is as before its first load.
    void Unload();

    // ---- registry ----
    // Created key: writes the current language. Existing key: a "language"
    // value in 1..count becomes the current language. False when the key
    // cannot be opened or created.
    bool SyncRegistry();
    bool SaveToRegistry();

    // ---- placeholders ----
    void ClearPlaceholders();
    // Returns the placeholder's 1-based number.
    int AddPlaceholder(const char* name, const char* value);
    // Nothing for a number without a placeholder.
    void SetPlaceholderValue(int number, const char* value);
    int GetPlaceholderCount() const { return placeholders_.GetCount(); }
    // Rebuilds the substituted texts: an id is substituted when language 1's
    // text holds a placeholder's name; then every language's text is.
    void ApplyPlaceholders();

    // Reloads the texts that other parts keep copies of (plot captions, serial
    // setting lists); those parts hand in one function that does it.
    void SetTextCacheRefresh(std::function<void()> refresh) { refreshTextCaches_ = std::move(refresh); }
    void RefreshTextCaches();

    // CSV of two languages: header, then one line per id in ascending order;
    // without keepDuplicates an id whose text a equals that of a smaller id is
    // left out. False for an empty path, a language outside 1..count or a
    // file that cannot be written (nothing half-written stays).
    bool ExportCsv(const char* path, int languageA, int languageB, bool keepDuplicates);

    // ---- window and menu translation ----
    // Caption from the text of `id`, direct child controls from their ids.
    void TranslateWindow(ITranslatableWindow* window, int id);
    void TranslateChildren(ITranslatableWindow* window);
    // True when a command entry of this menu level got a text.
    bool TranslateMenu(IMenuModel* menu, int base);
    // Records the entries whose texts use placeholders (path: none for the main menu).
    void CollectMenuEntries(IMenuModel* menu, CMenuTextEntryList& list, const COneBasedArray<int>* path,
                            int base);
    // Re-texts the recorded entries, starting at the main menu.
    void RetranslateMenuEntries(IMenuModel* mainMenu, const CMenuTextEntryList& list);

    int GetTextCount() const { return texts_.GetCount(); }

private:
    void ClearTexts();

    int current_ = 1;
    CHeapTree<_LangItem*> texts_;
    COneBasedArray<CLanguageInfo*> languages_;
    COneBasedArray<CLangPlaceholder> placeholders_;
    std::function<void()> refreshTextCaches_;
};

// The one store, registered as the program's language texts.
extern CLanguageStore g_languageStore;

// Every occurrence of `search` (non-empty) replaced, left to right, without
// looking at replaced text again.
std::string ReplaceAllOccurrences(const std::string& text, const std::string& search,
                                  const std::string& replacement);

}  // namespace zem

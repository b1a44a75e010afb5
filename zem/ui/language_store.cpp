/*
 * Keeps each text under its id with one slot per language and picks the slot by a single current
 * language number. LoadRows fills the language list and the slots, GetText reads slot current_ -
 * 1, and SetLanguage and SyncRegistry change just that number, so switching the language rebuilds
 * nothing. ApplyPlaceholders writes a second set of texts beside the loaded ones; it has to run
 * again after LoadRows, which drops that set, and after a placeholder changes. SyncRegistry
 * belongs after loading, since LoadRows resets the number to 1 and the registry value is checked
 * against the language count.
 */
#include "zem/ui/language_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/settings.h"
#include "zem/base/hex_text.h"

namespace zem {

// Must stay above g_storeRegistration: objects of one source file are built in order of definition
// and destroyed in reverse, and the registration hands out this object's address.
CLanguageStore g_languageStore;

namespace {

// Registered after the store is built and withdrawn before it is destroyed.
struct StoreRegistration {
    StoreRegistration() { SetLanguageTexts(&g_languageStore); }
    ~StoreRegistration() {
        if (LanguageTexts() == &g_languageStore) SetLanguageTexts(nullptr);
    }
} g_storeRegistration;

// Stored values end in a NUL that belongs to the value; a text ends there.
std::string UpToNul(const std::string& value) {
    const size_t nul = value.find('\0');
    return nul == std::string::npos ? value : value.substr(0, nul);
}

std::string ConvertLineBreaks(const std::string& text) {
    if (text.find("\\n") == std::string::npos) return text;
    return ReplaceAllOccurrences(text, "\\n", "\n");
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

std::string ReplaceAllOccurrences(const std::string& text, const std::string& search,
                                  const std::string& replacement) {
    // An empty search would be found at `from` again and again without moving on, and the loop
    // would never end.
    if (search.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (;;) {
        const size_t hit = text.find(search, from);
        if (hit == std::string::npos) break;
        out.append(text, from, hit - from);
        out += replacement;
        // Goes on behind the hit in the source, so "aaaa" with "aa" replaced by "a" gives "aa",
        // not "a".
        from = hit + search.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

LanguageRow DefaultLanguageRow() {
    LanguageRow row;
    row.Short = "EN";
    row.Description = "English";
    row.DefaultFont = "Arial Unicode MS";
    row.UIFont = "";
    row.CodePage = 1252;
    return row;
}

CLanguageStore::CLanguageStore() = default;

CLanguageStore::~CLanguageStore() {
    ClearPlaceholders();
    ClearTexts();
    ClearLanguages();
}

void CLanguageStore::ClearTexts() {
    // The tree holds plain pointers and the store owns the items, so they are deleted before the
    // nodes go.
    texts_.ForEach([](int, _LangItem*& item) {
        delete item;
        item = nullptr;
    });
    texts_.RemoveAll();
}

void CLanguageStore::ClearLanguages() {
    for (int i = 1; i <= languages_.GetCount(); ++i) delete languages_.GetAt(i);
    languages_.RemoveAll();
}

void CLanguageStore::Unload() {
    ClearTexts();
    ClearLanguages();
}

// Reloading works in place: an id already in the tree keeps its item and gets new slots, while an
// id that the new rows do not name keeps its old texts and slot count.
bool CLanguageStore::LoadRows(const std::vector<LanguageRow>& languages, const std::vector<TextRow>& texts) {
    if (languages.empty()) return false;
    ClearLanguages();
    for (const LanguageRow& row : languages) {
        auto* info = new CLanguageInfo;
        info->Short = UpToNul(row.Short);
        info->Description = UpToNul(row.Description);
        info->DefaultFont = UpToNul(row.DefaultFont);
        info->UIFont = UpToNul(row.UIFont);
        info->CodePage = row.CodePage;
        languages_.Add(info);
    }
    current_ = 1;

    const size_t n = languages.size();
    for (const TextRow& row : texts) {
        _LangItem* item = nullptr;
        if (_LangItem** found = texts_.Lookup(row.CtrlID)) item = *found;
        if (!item) {
            item = new _LangItem;
            if (!texts_.Add(row.CtrlID, item)) {  // only at the tree's depth limit
                delete item;
                continue;
            }
        }
        item->texts.assign(n, std::string());
        // The filled-in texts were made from the old slots; until ApplyPlaceholders runs again the
        // loaded texts are shown.
        item->substituted.clear();
        item->useSubstituted = false;
        // Slot 0 is filled first because later slots fall back to it. With two languages, {"Open",
        // ""} gives "Open" twice; a value holding just its NUL is cut to empty before the test and
        // falls back as well, as does a column the row lacks.
        for (size_t p = 0; p < n; ++p) {
            std::string text = p < row.texts.size() ? UpToNul(row.texts[p]) : std::string();
            if (text.empty() && p > 0)
                item->texts[p] = item->texts[0];  // already converted
            else
                item->texts[p] = ConvertLineBreaks(text);
        }
    }
    return true;
}

// The pointer leads into the item's own string, so LoadRows for the same id and Unload end its
// life too.
const char* CLanguageStore::GetText(int id) {
    _LangItem** found = texts_.Lookup(id);
    if (!found || !*found) return "";
    const _LangItem* item = *found;
    // A language the item has no slot for (a number set beyond the list) reads as empty.
    const size_t k = static_cast<size_t>(current_ - 1);
    if (current_ < 1 || k >= item->texts.size()) return "";
    if (item->useSubstituted && k < item->substituted.size()) return item->substituted[k].c_str();
    return item->texts[k].c_str();
}

void CLanguageStore::CopyText(int id, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const char* text = GetText(id);
    size_t len = std::strlen(text);
    if (len > static_cast<size_t>(size - 1)) {
        // text[len] is the first byte dropped; while it is a UTF-8 continuation byte, the cut lies
        // inside a character. With size 5 and three ASCII letters followed by a two-byte
        // character, len starts at 4, text[4] is the second byte of that character, and len drops
        // to 3.
        len = static_cast<size_t>(size - 1);
        // Back off to the start of a character.
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    }
    std::memcpy(buffer, text, len);
    buffer[len] = '\0';
}

std::string CLanguageStore::GetTextReplaced(int id, const char* search, const char* replacement) {
    std::string text = GetText(id);
    if (search && replacement) return ReplaceAllOccurrences(text, search, replacement);
    return text;
}

std::string CLanguageStore::GetTextWrapped(int id, const char* prefix, const char* suffix) {
    std::string text;
    if (prefix) text += prefix;
    text += GetText(id);
    if (suffix) text += suffix;
    return text;
}

bool CLanguageStore::HasSubstitution(int id) const {
    const _LangItem* const* found = texts_.Lookup(id);
    return found && *found && (*found)->useSubstituted;
}

// No upper limit is checked: a number beyond the list is kept, and then GetText gives "" for items
// without that slot and GetLanguageInfo gives null.
void CLanguageStore::SetLanguage(int language) {
    if (language > 0) current_ = language;
}

const CLanguageInfo* CLanguageStore::GetLanguageInfo(int language) const {
    if (language < 1 || language > languages_.GetCount()) return nullptr;
    return languages_.GetAt(language);
}

void CLanguageStore::FillLanguageCombo(ILanguageCombo* combo, int selection) const {
    if (!combo) return;
    for (int i = 1; i <= languages_.GetCount(); ++i) combo->AddString(languages_.GetAt(i)->Description);
    // Language numbers start at 1 and combo entries at 0: language 2 selects entry 1.
    combo->SetCurSel((selection == -1 ? current_ : selection) - 1);
}

int CLanguageStore::FindLanguage(const char* shortName) const {
    if (!shortName || !*shortName) return 1;
    for (int i = 1; i <= languages_.GetCount(); ++i)
        if (languages_.GetAt(i)->Short == shortName) return i;
    return 1;
}

int CLanguageStore::GetSystemLanguageIndex() const {
    const char* locale = nullptr;
    // The first variable that is set and not empty decides, even when its language is not in the
    // table below.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    struct Code {
        const char* prefix;
        const char* shortName;
    };
    static const Code kCodes[] = {{"zh", "CN"}, {"cs", "CZ"}, {"de", "DE"}, {"es", "ES"}, {"fr", "FR"},
                                  {"ja", "JP"}, {"ko", "KR"}, {"pl", "PL"}, {"pt", "PT"}, {"ru", "RU"}};
    const char* shortName = "EN";
    // Two letters are compared, so "de_AT.UTF-8" gives "DE"; an unlisted locale such as "C" keeps
    // "EN", and FindLanguage turns a short name that is not loaded into 1.
    if (locale)
        for (const Code& code : kCodes)
            if (std::strncmp(locale, code.prefix, 2) == 0) shortName = code.shortName;
    return FindLanguage(shortName);
}

int CLanguageStore::GetCharset() const { return CodePageToCharset(GetCodePage()); }

void CLanguageStore::ListLanguageNames(std::vector<std::string>& list, bool descriptions) const {
    for (int i = 1; i <= languages_.GetCount(); ++i) {
        const CLanguageInfo* info = languages_.GetAt(i);
        list.push_back(descriptions ? info->Description : info->Short);
    }
}

std::string CLanguageStore::GetShortName(int language) const {
    const CLanguageInfo* info = GetLanguageInfo(language);
    return info ? info->Short : std::string();
}

std::string CLanguageStore::GetDescription(int language) const {
    const CLanguageInfo* info = GetLanguageInfo(language);
    return info ? info->Description : std::string();
}

std::string CLanguageStore::GetCurrentShortName() const { return GetShortName(current_); }

int CLanguageStore::GetCodePage() const {
    const CLanguageInfo* info = GetLanguageInfo(current_);
    return info ? info->CodePage : 0;
}

bool CLanguageStore::IsJapaneseCodePage() const { return GetCodePage() == 932; }

bool CLanguageStore::SyncRegistry() {
    bool created = false;
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, kLanguageRegistryKey, &created);
    if (!key) return false;
    if (created) return key->SetString(kLanguageRegistryValue, std::to_string(current_));
    const std::optional<std::string> value = key->GetString(kLanguageRegistryValue);
    // The value is read into 10 bytes, its NUL included; a longer one is unreadable.
    if (!value || value->size() + 1 > 10) return true;
    errno = 0;
    const long number = std::strtol(value->c_str(), nullptr, 10);
    // strtol takes leading digits, so "2x" counts as 2, while text without digits gives 0 and
    // fails the range test. Before loading the count is 0 and no value is accepted.
    if (errno == 0 && number >= 1 && number <= languages_.GetCount()) current_ = static_cast<int>(number);
    return true;
}

bool CLanguageStore::SaveToRegistry() {
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, kLanguageRegistryKey);
    return key && key->SetString(kLanguageRegistryValue, std::to_string(current_));
}

void CLanguageStore::ClearPlaceholders() { placeholders_.RemoveAll(); }

// The new pair has no effect on the texts until ApplyPlaceholders runs; its number stays usable
// with SetPlaceholderValue until ClearPlaceholders.
int CLanguageStore::AddPlaceholder(const char* name, const char* value) {
    CLangPlaceholder placeholder;
    placeholder.name = name ? name : "";
    placeholder.value = value ? value : "";
    return placeholders_.Add(placeholder);
}

void CLanguageStore::SetPlaceholderValue(int number, const char* value) {
    if (number < 1 || number > placeholders_.GetCount()) return;
    placeholders_.GetAt(number).value = value ? value : "";
}

// Starts afresh from the loaded texts, so it can be repeated after a value changes without
// stacking replacements.
void CLanguageStore::ApplyPlaceholders() {
    texts_.ForEach([this](int, _LangItem*& item) {
        if (!item) return;
        item->substituted.clear();
        item->useSubstituted = false;
        if (item->texts.empty()) return;
        const size_t n = item->texts.size();
        for (int i = 1; i <= placeholders_.GetCount(); ++i) {
            const CLangPlaceholder& placeholder = placeholders_.GetAt(i);
            // An empty name would match everywhere and replace nothing.
            if (placeholder.name.empty() || !Contains(item->texts[0], placeholder.name)) continue;
            if (!item->useSubstituted) {
                item->substituted.assign(n, std::string());
                item->useSubstituted = true;
            }
            // Placeholders build on each other in their order. "A on B" with A = "X1" and B =
            // "COM3" becomes "X1 on B" and then "X1 on COM3"; an empty slot means that the loaded
            // text is still the source.
            for (size_t k = 0; k < n; ++k) {
                const std::string& source =
                    item->substituted[k].empty() ? item->texts[k] : item->substituted[k];
                item->substituted[k] = ReplaceAllOccurrences(source, placeholder.name, placeholder.value);
            }
        }
    });
}

void CLanguageStore::RefreshTextCaches() {
    if (refreshTextCaches_) refreshTextCaches_();
}

bool CLanguageStore::ExportCsv(const char* path, int languageA, int languageB, bool keepDuplicates) {
    if (!path || !*path) return false;
    const int count = languages_.GetCount();
    if (languageA < 1 || languageB < 1 || languageA > count || languageB > count) return false;
    const std::string target = path;
    const std::string temp = target + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fprintf(file, "\"%s\";\"%s\";\"%s\"\n", "CtrlID", GetShortName(languageA).c_str(),
                           GetShortName(languageB).c_str()) >= 0;
    std::set<std::string> seen;
    const size_t a = static_cast<size_t>(languageA - 1);
    const size_t b = static_cast<size_t>(languageB - 1);
    // Works on the loaded texts, so placeholder names appear in the file as they are. After a
    // failed write the remaining items are passed over.
    texts_.ForEach([&](int id, _LangItem*& item) {
        if (!ok || !item || a >= item->texts.size() || b >= item->texts.size()) return;
        const std::string& textA = item->texts[a];
        if (!keepDuplicates && !seen.insert(textA).second) return;
        const std::string lineA = ReplaceAllOccurrences(textA, "\n", "\\n");
        ok = std::fprintf(file, "%d;\"%s\";\"%s\"\n", id, lineA.c_str(), item->texts[b].c_str()) >= 0;
    });
    // fclose comes first in the expression so that it runs after a failed write too; an error in
    // writing out buffered data may show up only here.
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace zem

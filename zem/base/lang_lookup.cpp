/*
 * Keeps one process-wide pointer to a language store it does not own, and chooses between the
 * store's text and the caller's default.
 */
#include "zem/base/lang_lookup.h"

#include <atomic>

namespace zem {

namespace {
std::atomic<ILanguageTexts*> g_store{nullptr};
}

void SetLanguageTexts(ILanguageTexts* store) { g_store.store(store); }
ILanguageTexts* LanguageTexts() { return g_store.load(); }

std::string LookupLangText(int id, const char* defaultText) {
    // Read once, so the check and the query use the same store even if another is registered
    // meanwhile.
    ILanguageTexts* store = g_store.load();
    if (store && store->IsLoaded()) {
        const char* text = store->GetText(id);
        return text ? text : "";
    }
    return defaultText ? defaultText : "";
}

std::string GetLangTextOrDefault(int id, const char* defaultText) { return LookupLangText(id, defaultText); }

}  // namespace zem

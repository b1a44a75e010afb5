/*
 * Checks when LookupLangText uses the caller's default and when it uses the installed store. The
 * store is held through a program-wide pointer and can be swapped at run time.
 */
#include "zem/base/lang_lookup.h"

#include <gtest/gtest.h>

#include <map>

namespace zem {
namespace {

class FakeStore : public ILanguageTexts {
public:
    bool loaded = false;
    std::map<int, std::string> texts;
    bool IsLoaded() const override { return loaded; }
    const char* GetText(int id) override {
        auto it = texts.find(id);
        // The pointer refers to the string in the map and stays valid until that entry changes.
        return it == texts.end() ? "" : it->second.c_str();
    }
};

TEST(LookupLangText, DefaultUntilLoadedThenStoreTextEvenWhenEmpty) {
    FakeStore store;
    store.texts[10302] = "Database not found";
    SetLanguageTexts(&store);
    EXPECT_EQ(LookupLangText(10302, "fallback"), "fallback");
    EXPECT_EQ(LookupLangText(10302, nullptr), "");
    store.loaded = true;
    EXPECT_EQ(LookupLangText(10302, "fallback"), "Database not found");
    EXPECT_EQ(LookupLangText(4711, "fallback"), "");  // unknown id: empty, not the default
    EXPECT_EQ(GetLangTextOrDefault(4711, "fallback"), "");
    // The store is a local object, so it must be uninstalled before it goes out of scope.
    SetLanguageTexts(nullptr);
    EXPECT_EQ(LookupLangText(10302, "fallback"), "fallback");
}

}  // namespace
}  // namespace zem

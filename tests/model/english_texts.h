// The built-in English texts that labels and trees read, installed as the
// program's caption table and language store while a test object lives
// (the ones before it come back after it).
#pragma once

#include <map>
#include <string>

#include "zem/base/lang_lookup.h"
#include "zem/model/caption_table.h"

namespace zem::test {

class EnglishTexts : public ICaptionTable, public ILanguageTexts {
public:
    EnglishTexts() : previousCaptions_(GetCaptionTable()), previousTexts_(LanguageTexts()) {
        SetCaptionTable(this);
        SetLanguageTexts(this);
    }
    ~EnglishTexts() override {
        SetCaptionTable(previousCaptions_);
        SetLanguageTexts(previousTexts_);
    }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

    std::string Caption(int textId) const override { return Find(textId); }
    std::string ForceUnitCaption(int) const override { return "kN"; }
    bool IsLoaded() const override { return true; }
    const char* GetText(int id) override {
        auto it = texts_.find(id);
        return it == texts_.end() ? "" : it->second.c_str();
    }
    void Set(int id, const std::string& text) { texts_[id] = text; }

private:
    const ICaptionTable* previousCaptions_;
    ILanguageTexts* previousTexts_;
    std::string Find(int id) const {
        auto it = texts_.find(id);
        return it == texts_.end() ? std::string() : it->second;
    }
    // 10087 has no text in the built-in table.
    std::map<int, std::string> texts_{
        {10046, "entry"},    {10047, "entries"},         {10063, "Press ID"},
        {10085, "Session"},  {10086, "Working Session"}, {10088, "Projects"},
        {10089, "Sessions"}, {10090, "Curves"},          {10109, "Available  Devices"}};
};

}  // namespace zem::test

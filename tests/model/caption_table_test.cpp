/*
 * Installs a map-backed caption table and checks that the free lookup functions answer from it,
 * and give empty strings while none is installed or a text id is unknown.
 */
#include "zem/model/caption_table.h"

#include <gtest/gtest.h>

#include <map>

namespace zem {
namespace {

class MapCaptions : public ICaptionTable {
public:
    std::map<int, std::string> texts;
    std::string Caption(int textId) const override {
        auto it = texts.find(textId);
        return it == texts.end() ? std::string() : it->second;
    }
    // Type 3 has no unit, so an empty answer from an installed table is covered too.
    std::string ForceUnitCaption(int deviceType) const override { return deviceType == 3 ? "" : "kN"; }
};

TEST(CaptionTable, EmptyUntilInstalledAndAfterRemoval) {
    SetCaptionTable(nullptr);
    EXPECT_EQ(GetCaptionTable(), nullptr);
    EXPECT_EQ(CaptionText(10085), "");
    EXPECT_EQ(ForceUnitCaptionText(1), "");

    MapCaptions table;
    table.texts[10085] = "Session";
    SetCaptionTable(&table);
    EXPECT_EQ(GetCaptionTable(), &table);
    EXPECT_EQ(CaptionText(10085), "Session");
    EXPECT_EQ(CaptionText(10087), "");
    EXPECT_EQ(ForceUnitCaptionText(1), "kN");
    EXPECT_EQ(ForceUnitCaptionText(3), "");

    // The installed pointer refers to a local object, so it is taken out before that object is
    // destroyed.
    SetCaptionTable(nullptr);
    EXPECT_EQ(CaptionText(10085), "");
}

}  // namespace
}  // namespace zem

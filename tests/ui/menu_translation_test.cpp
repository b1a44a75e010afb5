/*
 * Checks how a language store puts texts into windows and menus by numeric id, with plain vectors
 * in place of controls and menus. LoadRows gives each id an English and a German text, SetLanguage
 * picks one of them, and the translate calls write through the fake interfaces. Commands use their
 * own id as text id, while popup titles get theirs from 34000 plus a base plus the popup number.
 * Placeholders such as $DEVICE1$ are filled by ApplyPlaceholders, and the entries that contain
 * them can be collected once and retexted alone when a device name changes.
 */
#include "zem/ui/menu_translation.h"

#include <gtest/gtest.h>

#include <map>

#include "zem/ui/language_store.h"

namespace zem {
namespace {

// ---- fakes ----

struct FakeControl {
    int id;
    std::string text;
};

class FakeWindow final : public ITranslatableWindow {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    int GetChildCount() const override { return static_cast<int>(controls.size()); }
    int GetChildId(int i) const override { return controls[static_cast<size_t>(i)].id; }
    std::string GetChildText(int i) const override { return controls[static_cast<size_t>(i)].text; }
    void SetChildText(int i, const std::string& text) override {
        controls[static_cast<size_t>(i)].text = text;
    }
    std::string caption;
    std::vector<FakeControl> controls;
};

struct FakeItem;
using FakeMenu = std::vector<FakeItem>;
struct FakeItem {
    int id;  // command id; 0 separator; popups -1
    std::string text;
    std::shared_ptr<FakeMenu> sub;
};

FakeItem Cmd(int id, const char* text) { return {id, text, nullptr}; }
FakeItem Sep() { return {0, "", nullptr}; }
FakeItem Popup(const char* text, FakeMenu items) {
    return {IMenuModel::kPopup, text, std::make_shared<FakeMenu>(std::move(items))};
}

// The model borrows the menu and owns no items. GetSubMenu hands out a new model on the same
// nested storage, so texts written through it arrive in the menu the test inspects. The menu has
// to outlive its models.
class FakeMenuModel final : public IMenuModel {
public:
    explicit FakeMenuModel(FakeMenu* menu) : menu_(menu) {}
    int GetItemCount() const override { return static_cast<int>(menu_->size()); }
    int GetItemId(int p) const override { return InRange(p) ? (*menu_)[static_cast<size_t>(p)].id : 0; }
    std::unique_ptr<IMenuModel> GetSubMenu(int p) override {
        if (!InRange(p) || !(*menu_)[static_cast<size_t>(p)].sub) return nullptr;
        return std::make_unique<FakeMenuModel>((*menu_)[static_cast<size_t>(p)].sub.get());
    }
    void SetItemText(int p, const std::string& text) override {
        if (InRange(p)) (*menu_)[static_cast<size_t>(p)].text = text;
    }

private:
    bool InRange(int p) const { return p >= 0 && p < GetItemCount(); }
    FakeMenu* menu_;
};

// The order sets the language number: EN is 1 and DE is 2, as in SetLanguage(2).
std::vector<LanguageRow> EnDe() {
    return {{"EN", "English", 1252, "Arial", ""}, {"DE", "Deutsch", 1252, "Arial", ""}};
}

// Titles as the menu bar shows them, by path ("3/1" = first popup of the third).
const std::string& Title(FakeMenu& menu, std::initializer_list<int> path) {
    // Path steps are positions, counted from 0 with commands and separators included. A step goes
    // down when the item has a submenu, so a path can end on a popup or a command; it needs at
    // least one step.
    FakeMenu* m = &menu;
    const FakeItem* item = nullptr;
    for (int p : path) {
        item = &(*m)[static_cast<size_t>(p)];
        if (item->sub) m = item->sub.get();
    }
    return item->text;
}

// ---- windows ----

TEST(TranslateWindow, CaptionAndDirectControlsWithTexts) {
    CLanguageStore store;
    // Id 1 has no German text and falls back to the English "Ok".
    ASSERT_TRUE(store.LoadRows(EnDe(), {{100, {"About", "Info"}},
                                        {1, {"Ok", ""}},
                                        {2, {"Cancel", "Abbrechen"}},
                                        {1200, {"Name:", "Name:"}},
                                        {1201, {"Never", "Nie"}}}));
    store.SetLanguage(2);
    FakeWindow window;
    window.caption = "ZEM About";
    // The controls with ids -1 and 0 get no translation, 1999 has no row in the store, and 1201
    // has the text "Nie" but its control is empty, so all four stay as they are.
    window.controls = {{1, "OK"},       {2, "Cancel"}, {-1, "static without id"}, {0, "id 0"}, {1201, ""},
                       {1999, "keeps"}, {1200, "Name"}};
    store.TranslateWindow(&window, 100);
    EXPECT_EQ(window.caption, "Info");
    const std::vector<std::string> expected = {"Ok",    "Abbrechen", "static without id", "id 0", "",
                                               "keeps", "Name:"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(window.controls[i].text, expected[i]) << i;

    // A dialog id without text keeps its caption; its controls are still translated.
    FakeWindow other;
    other.caption = "Resource caption";
    other.controls = {{2, "Cancel"}};
    store.TranslateWindow(&other, 4711);
    EXPECT_EQ(other.caption, "Resource caption");
    EXPECT_EQ(other.controls[0].text, "Abbrechen");

    FakeWindow bar;
    bar.caption = "bar";
    bar.controls = {{2, "Cancel"}};
    store.TranslateChildren(&bar);
    EXPECT_EQ(bar.caption, "bar");
    EXPECT_EQ(bar.controls[0].text, "Abbrechen");
    store.TranslateWindow(nullptr, 100);
}

// ---- menus ----

// The shape of the main menu: eight popups; "Curves" holds "Compare",
// "Control" holds "Relay", "Options" the two device popups, "Window" two more.
FakeMenu MainMenu() {
    // Titles depend on the popup number within their level, where commands do not count. "Gaussian
    // distributions" is the second popup of the seventh and takes 34000 + 70 + 2 = 34072, so
    // moving a popup can change its text.
    return {
        Popup("Project", {Cmd(57600, "New"), Cmd(57601, "Open"), Sep(), Cmd(57665, "Exit")}),
        Popup("Session", {Cmd(32101, "New Session")}),
        Popup("Curves", {Cmd(32129, "Curves"), Popup("Compare", {Cmd(32140, "Previous")})}),
        Popup("Control", {Cmd(32121, "Monitor"), Popup("Relay", {Cmd(32150, "Relay on")})}),
        Popup("Options",
              {Cmd(32123, "First device"), Popup("Device 1", {Cmd(32173, "Settings of $DEVICE1$")}),
               Popup("Device 2", {Cmd(32174, "Settings of $DEVICE2$")})}),
        Popup("View", {Cmd(59392, "Toolbar")}),
        Popup("Window",
              {Cmd(32144, "Curve $DEVICE1$"), Popup("Statistic Windows", {Cmd(32146, "Stat $DEVICE1$")}),
               Popup("Gaussian distributions", {Cmd(32148, "Gauss $DEVICE1$")})}),
        Popup("Help", {Cmd(57664, "About")}),
    };
}

class MenuTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<TextRow> rows = {
            {34001, {"&Project", "&Projekt"}},
            {34002, {"&Session", "&Sitzung"}},
            {34003, {"&Curves", "&Kurven"}},
            {34004, {"C&ontrol", "&Steuerung"}},
            {34005, {"&Options", "&Optionen"}},
            {34006, {"&View", "&Ansicht"}},
            {34007, {"&Window", "&Fenster"}},
            {34008, {"&Help", "&Hilfe"}},
            {34031, {"Compare", "Vergleich"}},
            {34041, {"Relay", "Relais"}},
            {34051, {"$ACTIVEDEVICE1$", ""}},
            {34052, {"$ACTIVEDEVICE2$", ""}},
            {34071, {"Statistic Windows", "Statistikfenster"}},
            {34072, {"Gaussian distributions", "Normalverteilungen"}},
            {57600, {"&New", "&Neu"}},
            {57601, {"&Open...", "Ö&ffnen..."}},
            {57665, {"E&xit", "&Beenden"}},
            {32101, {"New Session", "Neue Sitzung"}},
            {32129, {"&Curves", "&Kurven"}},
            {32140, {"Previous", "Vorherige"}},
            {32121, {"Monitor", "Monitor"}},
            {32150, {"Relay on", "Relais ein"}},
            {32123, {"First device", "Erstes Gerät"}},
            {32173, {"Settings $DEVICE1$", "Einstellungen $DEVICE1$"}},
            {32174, {"Settings $DEVICE2$", "Einstellungen $DEVICE2$"}},
            {59392, {"&Toolbar", "&Symbolleiste"}},
            {32144, {"Curve $DEVICE1$", "Kurve $DEVICE1$"}},
            {32146, {"Statistics $DEVICE1$", "Statistik $DEVICE1$"}},
            {32148, {"Gauss $DEVICE1$", "Gauß $DEVICE1$"}},
            {57664, {"&About ZEM...", "&Info über ZEM..."}},
        };
        ASSERT_TRUE(store.LoadRows(EnDe(), rows));
        // The order of these calls numbers the placeholders from 1, and SetPlaceholderValue later
        // uses the numbers: 1 is $DEVICE1$ and 3 is $ACTIVEDEVICE1$. ApplyPlaceholders comes last
        // because it needs both the rows and the values.
        store.AddPlaceholder("$DEVICE1$", "ZEM Device");
        store.AddPlaceholder("$DEVICE2$", "ext. Device");
        store.AddPlaceholder("$ACTIVEDEVICE1$", "ZEM Device");
        store.AddPlaceholder("$ACTIVEDEVICE2$", "ext. Device");
        store.ApplyPlaceholders();
    }
    // The result says whether a command directly in this level got a text; commands in submenus do
    // not count for it.
    bool Translate(FakeMenu& menu, int base = 0) {
        FakeMenuModel model(&menu);
        return store.TranslateMenu(&model, base);
    }
    CLanguageStore store;
};

TEST_F(MenuTranslationTest, PopupTitlesAreNumberedByPositionAndBase) {
    FakeMenu menu = MainMenu();
    EXPECT_FALSE(Translate(menu)) << "the main menu level holds popups only";
    EXPECT_EQ(Title(menu, {0}), "&Project");
    EXPECT_EQ(Title(menu, {2}), "&Curves");
    EXPECT_EQ(Title(menu, {2, 1}), "Compare");
    EXPECT_EQ(Title(menu, {3, 1}), "Relay");
    EXPECT_EQ(Title(menu, {4, 1}), "ZEM Device");
    EXPECT_EQ(Title(menu, {4, 2}), "ext. Device");
    EXPECT_EQ(Title(menu, {6, 1}), "Statistic Windows");
    EXPECT_EQ(Title(menu, {6, 2}), "Gaussian distributions");
    EXPECT_EQ(Title(menu, {7}), "&Help");
    EXPECT_EQ(Title(menu, {0, 1}), "&Open...");
    EXPECT_EQ(Title(menu, {0, 2}), "") << "separators stay";
    // The words "Settings of" from the menu are gone: the whole text comes from the store, with
    // the device name filled in.
    EXPECT_EQ(Title(menu, {4, 1, 0}), "Settings ZEM Device");

    store.SetLanguage(2);
    EXPECT_FALSE(Translate(menu));
    EXPECT_EQ(Title(menu, {0}), "&Projekt");
    EXPECT_EQ(Title(menu, {2, 1}), "Vergleich");
    EXPECT_EQ(Title(menu, {2, 1, 0}), "Vorherige");
    EXPECT_EQ(Title(menu, {4, 2}), "ext. Device");
    EXPECT_EQ(Title(menu, {0, 1}), "Ö&ffnen...");

    // The ids do not change: translating again gives the same menu.
    FakeMenu again = menu;
    Translate(again);
    // The copy shares its submenus with the first menu, so the top-level titles are what can be
    // compared.
    for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(again[i].text, menu[i].text);
}

TEST_F(MenuTranslationTest, PopupWithoutTranslatedCommandsNeitherCountsNorChanges) {
    // The first popup holds only a popup, the second only an unknown command:
    // neither counts, so "Third" is popup 1 and gets 34001.
    FakeMenu menu = {Popup("Nested", {Popup("Inner", {Cmd(57600, "New")})}),
                     Popup("Unknown", {Cmd(32999, "No text"), Sep()}), Popup("Third", {Cmd(32101, "x")})};
    EXPECT_FALSE(Translate(menu));
    // Inside "Nested" the walk works with popup number 1, which gives that level base 10 and
    // "Inner" the id 34011. As "Nested" has no translated command of its own, number 1 stays free
    // for a later popup.
    EXPECT_EQ(Title(menu, {0}), "Nested");
    EXPECT_EQ(Title(menu, {0, 0}), "Inner") << "34011 has no text";
    // Commands go by their own id, so this one is translated even below a popup that does not
    // count.
    EXPECT_EQ(Title(menu, {0, 0, 0}), "&New");
    EXPECT_EQ(Title(menu, {1}), "Unknown");
    EXPECT_EQ(Title(menu, {2}), "&Project");
}

TEST_F(MenuTranslationTest, CommandEntriesReportAChangeAndBasesNest) {
    FakeMenu level = {Cmd(32101, "x"), Popup("P", {Cmd(32140, "y")})};
    EXPECT_TRUE(Translate(level, 30));
    EXPECT_EQ(level[0].text, "New Session");
    EXPECT_EQ(level[1].text, "Compare") << "popup 1 of base 30 is 34031";
}

TEST_F(MenuTranslationTest, EntriesWithPlaceholdersAreRecordedAndRetexted) {
    FakeMenu menu = MainMenu();
    Translate(menu);
    FakeMenuModel model(&menu);
    CMenuTextEntryList list;
    list.Add(CMenuTextEntry{{}, 99, 1, 1});  // emptied first
    store.CollectMenuEntries(&model, list, nullptr, 0);

    std::map<int, std::pair<std::vector<int>, int>> recorded;  // text id -> (path, position)
    for (int i = 1; i <= list.GetCount(); ++i) {
        const CMenuTextEntry& e = list.GetAt(i);
        std::vector<int> path;
        // The path lists popup positions from the top, starting at 0, though the list itself is
        // read from 1. For 32173, path 4, 1 and position 0 mean the first item in "Device 1" under
        // "Options".
        for (int k = 1; k <= e.path.GetCount(); ++k) path.push_back(e.path.GetAt(k));
        recorded[e.textId] = {path, e.position};
        // A popup entry is recorded with command id 0. The recorded commands all have ids below
        // 34000, so the text id tells the two kinds apart.
        EXPECT_EQ(e.commandId, e.textId >= 34000 ? 0 : e.textId);
    }
    using P = std::pair<std::vector<int>, int>;
    // 34051 is a popup title: its path ends at the menu that contains it, "Options", and 1 is its
    // position there.
    const std::map<int, P> expected = {
        {32173, P{{4, 1}, 0}}, {32174, P{{4, 2}, 0}}, {34051, P{{4}, 1}},    {34052, P{{4}, 2}},
        {32144, P{{6}, 0}},    {32146, P{{6, 1}, 0}}, {32148, P{{6, 2}, 0}},
    };
    EXPECT_EQ(recorded, expected);

    // New device names: only the recorded entries get new texts.
    menu[0].text = "untouched";
    store.SetPlaceholderValue(1, "ZEM7200");
    store.SetPlaceholderValue(3, "ZEM7200");
    // The placeholders were already filled once in SetUp, so the store must still have the raw
    // texts to put the new name in.
    store.ApplyPlaceholders();
    store.RetranslateMenuEntries(&model, list);
    EXPECT_EQ(Title(menu, {4, 1}), "ZEM7200");
    EXPECT_EQ(Title(menu, {4, 1, 0}), "Settings ZEM7200");
    EXPECT_EQ(Title(menu, {6, 0}), "Curve ZEM7200");
    EXPECT_EQ(Title(menu, {6, 2, 0}), "Gauss ZEM7200");
    EXPECT_EQ(Title(menu, {4, 2}), "ext. Device");
    // A full translation would have put "&Project" back here, so this shows that retexting leaves
    // unrecorded entries alone.
    EXPECT_EQ(menu[0].text, "untouched");
    ASSERT_TRUE(menu[4].sub->at(1).sub) << "the popup keeps its submenu";

    // A path that no longer leads to a menu leaves the entry alone.
    FakeMenu shorter = {Popup("Project", {Cmd(57600, "New")})};
    FakeMenuModel shortModel(&shorter);
    // The recorded paths start at 4 or 6, and this menu has a single popup at 0, so no entry can
    // be placed.
    store.RetranslateMenuEntries(&shortModel, list);
    EXPECT_EQ(shorter[0].text, "Project");
    EXPECT_EQ(shorter[0].sub->at(0).text, "New");
}

}  // namespace
}  // namespace zem

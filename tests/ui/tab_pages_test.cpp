// The tab control's page model: ids, layout, page switching, focus search.
#include "zem/ui/tab_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zem {
namespace {

class FakeView final : public ITabPagesView {
public:
    // Logs the index of the control in the order it was added, not its id.
    void ShowControl(size_t index, bool show) override {
        log.push_back((show ? "show " : "hide ") + std::to_string(index));
    }
    int FocusedTab() const override { return tab; }
    void SelectTab(int page) override {
        // Keeps the tab in step, so that FocusedTab answers with the new page from then on.
        tab = page;
        log.push_back("tab " + std::to_string(page));
    }
    void FocusControl(size_t index) override {
        focused = int(index);
        log.push_back("focus " + std::to_string(index));
    }
    int tab = 0;
    int focused = -1;
    std::vector<std::string> log;
};

CTabPages Pages() {
    CTabPages pages;
    pages.baseId = 40000;
    pages.idStride = 1000;
    pages.InitPages();
    return pages;
}

TEST(TabPages, IdTranslation) {
    CTabPages pages = Pages();
    FakeView view;
    // An id below the base is local to its page: 40000 + 1 * 1000 + 23 = 41023. An id from the
    // base up, such as 40500 or 40000 itself, is already complete and stays as it is, whatever
    // page is passed.
    EXPECT_EQ(pages.TranslateId(23, 1), 41023);
    EXPECT_EQ(pages.TranslateId(40500, 1), 40500);
    EXPECT_EQ(pages.TranslateId(40000, 2), 40000);
    EXPECT_EQ(pages.TranslateId(0, 0), 40000);
    pages.SelectPage(3, view);
    // Page -1 stands for the current page, here 3.
    EXPECT_EQ(pages.TranslateId(23, -1), 43023);
    EXPECT_TRUE(pages.Themed());
}

TEST(TabPages, LayoutFlags) {
    CTabPages pages = Pages();
    // Without flags a control goes to the page's starting point (10, 30) plus the offsets.
    EXPECT_EQ(pages.NextPosition(0, 0, 0), (vexo::Point{10, 30}));
    EXPECT_EQ(pages.NextPosition(kPlaceBelow | kPlaceRight, 5, 6), (vexo::Point{5, 6}));  // cursor at 0
    pages.Add(40001, 0, true, {20, 40, 120, 60});
    struct Case {
        unsigned flags;
        int dx, dy;
        vexo::Point expected;
    };
    // Positions count from the control added last, with its edges at 20, 40, 120 and 60. Below
    // takes its bottom, 60 + 5 = 65, and right takes its right edge, 120 + 8 = 128. Aligning takes
    // its left or top edge. An axis that no flag mentions falls back to 10 or 30.
    const Case cases[] = {
        {0, 3, 4, {13, 34}},
        {kPlaceBelow, 0, 5, {10, 65}},
        {kPlaceRight, 8, 0, {128, 30}},
        {kPlaceRight | kPlaceBelow, 0, 0, {120, 60}},
        {kPlaceRight | kAlignLeft, 0, 0, {20, 30}},  // aligned left wins
        {kPlaceBelow | kAlignLeft, 0, 2, {20, 62}},
        {kAlignTop | kPlaceRight, 4, 0, {124, 40}},
        {kPlaceBelow | kAlignTop, 0, 0, {10, 40}},  // aligned top wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(pages.NextPosition(c.flags, c.dx, c.dy), c.expected) << std::hex << c.flags;
    pages.Add(40002, 0, true, {124, 40, 150, 45});
    // The newest control is now the reference, so the left edge is 124 and no longer 20.
    EXPECT_EQ(pages.NextPosition(kPlaceRight | kAlignLeft, 0, 0), (vexo::Point{124, 30}));
}

TEST(TabPages, SelectPageHidesOldShowsNew) {
    CTabPages pages = Pages();
    FakeView view;
    // The controls get the indices 0 to 4. Page 0 owns 0 and 2, page 1 owns 1 and 4, and page 2
    // owns 3.
    for (int page : {0, 1, 0, 2, 1}) {
        EXPECT_EQ(pages.VisibleOnAdd(page), page == 0);
        pages.Add(0, page, true, {});
    }
    pages.SelectPage(1, view);
    // Index 3 is missing because its page was hidden before and stays hidden: just the old and the
    // new page are touched.
    EXPECT_EQ(view.log, (std::vector<std::string>{"tab 1", "hide 0", "show 1", "hide 2", "show 4"}));
    view.log.clear();
    pages.SelectPage(1, view);
    EXPECT_TRUE(view.log.empty());
    // From the tab's own change: the tab is already there.
    view.tab = 2;
    pages.SelectPage(2, view);
    // No "tab 2" entry: selecting a tab that is already selected could send the change round
    // again.
    EXPECT_EQ(view.log, (std::vector<std::string>{"hide 1", "show 3", "hide 4"}));
    EXPECT_EQ(pages.CurrentPage(), 2);
}

TEST(TabPages, FocusSearchStaysAtTheEnds) {
    CTabPages pages = Pages();
    FakeView view;
    // page 0: 0 static, 1 edit, 2 (page 1) edit, 3 check, 4 group, then page 1's 5.
    pages.Add(1, 0, false, {});
    pages.Add(2, 0, true, {});
    pages.Add(3, 1, true, {});
    pages.Add(4, 0, true, {});
    pages.Add(5, 0, false, {});
    pages.Add(6, 1, true, {});
    // False means Down and true means Up. With no focus index yet, Down starts at index 0 and
    // passes over the static.
    pages.MoveFocus(false, view);
    EXPECT_EQ(pages.FocusIndex(), 1);
    pages.MoveFocus(false, view);
    // Index 2 can take the focus but lies on page 1, so the search passes it by.
    EXPECT_EQ(pages.FocusIndex(), 3);
    view.log.clear();
    pages.MoveFocus(false, view);  // Down on the last focusable one
    EXPECT_EQ(pages.FocusIndex(), 3);
    EXPECT_TRUE(view.log.empty());
    pages.MoveFocus(true, view);
    EXPECT_EQ(pages.FocusIndex(), 1);
    view.log.clear();
    pages.MoveFocus(true, view);  // Up on the first
    EXPECT_EQ(pages.FocusIndex(), 1);
    EXPECT_TRUE(view.log.empty());
    // Up with no focus index starts at the first entry.
    pages.ResetFocusIndex();
    pages.MoveFocus(true, view);
    // That first entry is a static, so nothing takes the focus and the index stays at -1.
    EXPECT_EQ(pages.FocusIndex(), -1);
    // On page 1 (the focused tab) Down from the end of the list finds the last one.
    pages.SelectPage(1, view);
    pages.MoveFocus(false, view);
    EXPECT_EQ(pages.FocusIndex(), 2);
    pages.MoveFocus(false, view);
    pages.MoveFocus(false, view);
    EXPECT_EQ(pages.FocusIndex(), 5);
    EXPECT_EQ(view.focused, 5);
}

TEST(TabPages, ComboItems) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitComboItems("a\nb"), (V{"a", "b"}));
    // There is one item more than there are line breaks, and empty items are kept, so even an
    // empty string gives one item.
    EXPECT_EQ(SplitComboItems(""), (V{""}));
    EXPECT_EQ(SplitComboItems("a\n"), (V{"a", ""}));
    EXPECT_EQ(SplitComboItems("\n\nc"), (V{"", "", "c"}));
}

TEST(TabPages, ReportedCombos) {
    for (int id : {40034, 42062, 43131, 44034, 45034}) EXPECT_TRUE(ReportsComboSelChange(id)) << id;
    // The match is on the whole id, not on the part within the page: 40034 and 44034 report, but
    // 41034 does not. 42061 sits right beside a reported id.
    for (int id : {40008, 41034, 42061}) EXPECT_FALSE(ReportsComboSelChange(id)) << id;
}

}  // namespace
}  // namespace zem

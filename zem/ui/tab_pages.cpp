/*
 * Keeps track of which control belongs to which tab page, where the next one goes and which one
 * has the keyboard focus. It touches no widgets: showing, hiding and focusing go through the view,
 * which knows a control by its index in the list. An owner asks NextPosition for a place and then
 * reports the final rectangle through Add, which the following placement is measured from.
 */
#include "zem/ui/tab_pages.h"

#include <algorithm>

namespace zem {

bool ReportsComboSelChange(int windowId) {
    static constexpr int kIds[] = {40034, 42062, 43131, 44034, 45034};
    return std::find(std::begin(kIds), std::end(kIds), windowId) != std::end(kIds);
}

std::vector<std::string> SplitComboItems(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            items.emplace_back(text.substr(start));
            return items;
        }
        items.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

void CTabPages::InitPages() {
    // The control list and the id settings are left as they are; Clear empties the list.
    currentPage_ = 0;
    last_ = {};
    focusIndex_ = -1;
    // The pages are always drawn themed: statics on the page background.
    themed_ = true;
}

int CTabPages::TranslateId(int localId, int page) const {
    if (localId >= baseId) return localId;
    // With base 40000, stride 1000 and page 2, local id 34 becomes 42034. Local ids must stay
    // below the stride, or ids of neighbouring pages can collide.
    return baseId + idStride * ResolvePage(page) + localId;
}

vexo::Point CTabPages::NextPosition(unsigned flags, int dx, int dy) const {
    vexo::Point p{kPageOriginX, kPageOriginY};
    // After a control at (10,30)-(110,50), kPlaceRight with kAlignTop and dx 5 gives (115,30).
    if (flags & kPlaceBelow) p.y = last_.bottom;
    if (flags & kPlaceRight) p.x = last_.right;
    if (flags & kAlignLeft) p.x = last_.left;
    if (flags & kAlignTop) p.y = last_.top;
    return {p.x + dx, p.y + dy};
}

size_t CTabPages::Add(int id, int page, bool focusable, const vexo::Rect& rect) {
    last_ = rect;
    controls_.push_back({id, ResolvePage(page), focusable});
    return controls_.size() - 1;
}

void CTabPages::SelectPage(int page, ITabPagesView& view) {
    // Comes before the early return, so selecting the current page again also restarts the focus
    // search.
    focusIndex_ = -1;
    if (page == currentPage_) return;
    const int old = currentPage_;
    // Set before the view is called, so if SelectTab leads back here with the same page, that call
    // ends at the check above.
    currentPage_ = page;
    if (view.FocusedTab() != page) view.SelectTab(page);
    for (size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].page == old)
            view.ShowControl(i, false);
        else if (controls_[i].page == page)
            view.ShowControl(i, true);
    }
}

void CTabPages::MoveFocus(bool previous, ITabPagesView& view) {
    if (controls_.empty()) return;
    const int page = view.FocusedTab();
    const int before = focusIndex_;
    const int count = static_cast<int>(controls_.size());
    // Clamping means there is no wrap-around: from -1 both directions start at 0, and at the last
    // control Down tries that same control again.
    int from = std::max(std::min(focusIndex_ + (previous ? -1 : 1), count - 1), 0);
    auto take = [&](int i) {
        const TabPageControl& c = controls_[size_t(i)];
        if (c.page != page || !c.focusable) return false;
        focusIndex_ = i;
        view.FocusControl(size_t(i));
        return true;
    };
    if (previous) {
        for (int i = from; i >= 0; --i)
            if (take(i)) return;
    } else {
        for (int i = from; i < count; ++i)
            if (take(i)) return;
    }
    focusIndex_ = before;
}

// If an id was added twice, the earlier control is found.
int CTabPages::IndexOfId(int id) const {
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace zem

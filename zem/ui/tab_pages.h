// Page model of the tab control that carries the controls of all its pages
// itself: window ids unique across pages, the layout cursor of the Add
// operations, the control list with each control's page, page switching and
// the Up/Down focus search.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "zem/ui/slider_draw.h"

namespace zem {

// Layout flags of the Add operations, applied in this order.
constexpr unsigned kPlaceBelow = 0x80000000;  // top := last bottom
constexpr unsigned kPlaceRight = 0x40000000;  // left := last right
constexpr unsigned kAlignLeft = 0x20000000;   // left := last left (wins over kPlaceRight)
constexpr unsigned kAlignTop = 0x10000000;    // top := last top
// Where the first control sits: below the tab headers.
constexpr int kPageOriginX = 10;
constexpr int kPageOriginY = 30;

// Kinds of a page control event.
constexpr int kPageEventButtonUp = 0;
constexpr int kPageEventSpaceUp = 1;  // also a user's combo box choice
constexpr int kPageEventButtonDown = 2;

// Window style bits that the page controls honour.
constexpr unsigned WS_DISABLED = 0x08000000;
constexpr unsigned SS_CENTER = 0x0001;
constexpr unsigned SS_RIGHT = 0x0002;
constexpr unsigned ES_CENTER = 0x0001;
constexpr unsigned ES_RIGHT = 0x0002;
constexpr unsigned ES_PASSWORD = 0x0020;
constexpr unsigned ES_READONLY = 0x0800;
constexpr unsigned TBS_AUTOTICKS = 0x0001;
constexpr unsigned TBS_BOTH = 0x0008;
constexpr unsigned TBS_NOTICKS = 0x0010;
constexpr unsigned WS_EX_CLIENTEDGE = 0x00000200;
constexpr unsigned WS_EX_STATICEDGE = 0x00020000;

// Combo boxes (by window id) whose selection changes are reported.
bool ReportsComboSelChange(int windowId);

// The items of a combo box text: the pieces between line feeds, an empty
// last one included; an empty text is one empty item.
std::vector<std::string> SplitComboItems(std::string_view text);

// What the page model asks of the tab control's view.
class ITabPagesView {
public:
    virtual ~ITabPagesView() = default;
    virtual void ShowControl(size_t index, bool show) = 0;
    virtual int FocusedTab() const = 0;
    virtual void SelectTab(int page) = 0;
    virtual void FocusControl(size_t index) = 0;
};

struct TabPageControl {
    int id = 0;  // window id
    int page = 0;
    bool focusable = false;
};

class CTabPages {
public:
    // Written by the owner before controls are added.
    int baseId = 0;
    int idStride = 0;

    // Page 0 current, layout cursor at 0, no focus index; themed.
    void InitPages();

    // A local id below the base id becomes base + stride * page + local id,
    // page -1 meaning the current page; other ids stay as they are.
    int TranslateId(int localId, int page) const;
    int ResolvePage(int page) const { return page == -1 ? currentPage_ : page; }

    // Top-left corner of a new control from the layout flags and offsets.
    vexo::Point NextPosition(unsigned flags, int dx, int dy) const;
    // Appends a control placed at `rect` and moves the layout cursor to it;
    // returns its index. Whether it starts visible: VisibleOnAdd.
    size_t Add(int id, int page, bool focusable, const vexo::Rect& rect);
    bool VisibleOnAdd(int page) const { return page == currentPage_; }

    // Clears the focus index; when `page` is not the current page, makes it
    // current, selects its tab and hides the old page's controls and shows
    // the new page's.
    void SelectPage(int page, ITabPagesView& view);
    // Up (previous) or Down (next): focuses the nearest focusable control of
    // the focused tab's page from the focus index on; the focus index stays
    // when there is none.
    void MoveFocus(bool previous, ITabPagesView& view);
    void ResetFocusIndex() { focusIndex_ = -1; }

    // Index of the control with the window id, or -1.
    int IndexOfId(int id) const;
    const std::vector<TabPageControl>& Controls() const { return controls_; }
    void Clear() { controls_.clear(); }

    int CurrentPage() const { return currentPage_; }
    int FocusIndex() const { return focusIndex_; }
    bool Themed() const { return themed_; }

private:
    std::vector<TabPageControl> controls_;
    vexo::Rect last_;  // layout cursor: the last control's rectangle
    int currentPage_ = 0;
    int focusIndex_ = -1;
    bool themed_ = false;
};

}  // namespace zem

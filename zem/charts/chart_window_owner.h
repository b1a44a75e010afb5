// What a chart window needs of the view that opens it: the open flag of its
// slot, which the window sets when it opens and clears from its own close.
// The view keeps the window objects of its slots; the display reaches the
// open windows through IDisplayHost, which the view answers with them.
#pragma once

namespace zem {

// The view's chart window slots.
enum ChartWindowSlot : int {
    kForceWindowSlot = 0,       // curve window, kind 0
    kWayWindowSlot = 1,         // curve window, kind 1
    kTorvaForceWindowSlot = 2,  // curve window, kind 2
    kForceWayWindowSlot = 3,    // curve window, kind 4
    kNormalForce1WindowSlot = 4,
    kNormalWay1WindowSlot = 5,
    kNormalForce2WindowSlot = 6,
    kCorrelationWindowSlot = 7,
    kStatisticWindowSlot1 = 8,  // statistic windows 0 to 2
    kStatisticWindowSlot2 = 9,
    kStatisticWindowSlot3 = 10,
    kChartWindowSlotCount = 11,
};

class IChartWindowOwner {
public:
    virtual ~IChartWindowOwner() = default;
    virtual bool IsChartWindowOpen(int slot) const = 0;
    virtual void SetChartWindowOpen(int slot, bool open) = 0;
};

}  // namespace zem

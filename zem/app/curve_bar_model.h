// The curve bar's two scroll bars as data: the compare bar (1241) and the
// measured bar (1242) run from 1 to their curve count, an empty bar (count
// 0) from 1 to 0. A scroll decides the bar's new position and the display
// step it asks for; the display steps only while it shows a project.
#pragma once

namespace zem {

class IAppView;

// Scroll codes of a horizontal scroll bar.
enum ScrollCode : int {
    kScrollLineLeft = 0,
    kScrollLineRight = 1,
    kScrollPageLeft = 2,
    kScrollPageRight = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollLeft = 6,
    kScrollRight = 7,
    kScrollEnd = 8,
};

// What a scroll does: handled codes set the position; step 0 asks the
// display for nothing, else CDisplay::StepCurve (step, value).
struct CurveScroll {
    bool handled = false;
    int position = 0;
    unsigned step = 0;
    int value = 0;
};

class CCurveBarModel {
public:
    static constexpr int kCompareBar = 1241;
    static constexpr int kMeasuredBar = 1242;

    void SetCompareCurveRange(int count) { compareCount_ = count; }
    void SetMeasuredCurveRange(int count) { measuredCount_ = count; }
    int CompareCount() const { return compareCount_; }
    int MeasuredCount() const { return measuredCount_; }

    // A scroll of the bar at its position; thumb is the thumb's position
    // (track or release).
    CurveScroll Scroll(int barId, int code, int position, int thumb) const;

private:
    int compareCount_ = 0;
    int measuredCount_ = 0;
};

// The scroll's display step, while the view's display shows a project; true when stepped.
bool StepShownCurve(IAppView* view, const CurveScroll& scroll);

}  // namespace zem

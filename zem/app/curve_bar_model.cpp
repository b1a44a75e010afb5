/*
 * Works out what a scroll of either curve bar should do, and carries the resulting step out on the
 * display. Scroll only computes and leaves the model unchanged; the caller passes its result to
 * StepShownCurve, which needs a view and an open project.
 */
#include "zem/app/curve_bar_model.h"

#include "zem/app/app_view.h"
#include "zem/charts/display.h"

namespace zem {

CurveScroll CCurveBarModel::Scroll(int barId, int code, int position, int thumb) const {
    const bool measured = barId == kMeasuredBar;
    if (!measured && barId != kCompareBar) return {};
    const int count = measured ? measuredCount_ : compareCount_;
    CurveScroll s;
    s.position = position;
    switch (code) {
        case kScrollLineLeft:
            s.handled = true;
            // At either end the scroll still counts as handled but keeps step 0: with count 3, a
            // right scroll at 3 stays at 3 and StepShownCurve returns false.
            if (position > 1) {
                s.position = position - 1;
                s.step = measured ? 2 : 5;
            }
            break;
        case kScrollLineRight:
            s.handled = true;
            if (position < count) {
                s.position = position + 1;
                s.step = measured ? 1 : 4;
            }
            break;
        case kScrollThumbPosition:
        case kScrollThumbTrack:
            s.handled = true;
            s.position = thumb;
            s.step = measured ? 8 : 7;
            s.value = thumb;
            break;
        default:
            break;
    }
    return s;
}

bool StepShownCurve(IAppView* view, const CurveScroll& scroll) {
    if (!scroll.step || !view) return false;
    CDisplay* display = view->Display();
    if (!display || !display->ProjectOpen()) return false;
    display->StepCurve(scroll.step, scroll.value);
    return true;
}

}  // namespace zem

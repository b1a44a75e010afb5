// The view's calls into the dialog bars of the main frame.

#include "zem/app/dialog_bars.h"
#include "zem/app/program_objects.h"
#include "zem/app/zem_view.h"

namespace zem {

namespace {
// Null when there is no app or the app has no bars set. Each caller tests the result, so without
// bars these calls quietly do nothing.
IDialogBars* BarsOf(CZEMApp* app) { return app ? app->m_dialogBars : nullptr; }
}  // namespace

// Null without bars, so whoever asks for the items must be ready for a null host.
ITextControlHost* CZEMView::DialogBar() {
    IDialogBars* bars = BarsOf(app_);
    return bars ? bars->CurveBarItems() : nullptr;
}

void CZEMView::SetCompareCurveRange(int count) {
    if (IDialogBars* bars = BarsOf(app_)) bars->SetCompareCurveRange(count);
}

void CZEMView::SetMeasuredCurveRange(int count) {
    if (IDialogBars* bars = BarsOf(app_)) bars->SetMeasuredCurveRange(count);
}

void CZEMView::SetCurveScrollPos(int scrollBarId, int position) {
    if (IDialogBars* bars = BarsOf(app_)) bars->SetCurveScrollPos(scrollBarId, position);
}

void CZEMView::RestoreGauges() {
    if (IDialogBars* bars = BarsOf(app_)) bars->RestoreGauges();
}

void CZEMView::UpdateState(CSessionContext* context) {
    if (IDialogBars* bars = BarsOf(app_)) bars->UpdateState(context);
}

void CZEMView::PresentGauges() {
    if (IDialogBars* bars = BarsOf(app_)) bars->PresentGauges();
}

void CZEMView::PaintGauges() {
    if (IDialogBars* bars = BarsOf(app_)) bars->PaintGauges();
}

// Goes to the app itself and not through BarsOf, so the call is made even while m_dialogBars is
// null; app_ is the one pointer tested here.
void CZEMView::ShowMotorBar(bool show) {
    if (app_) app_->ShowMotorBar(show);
}

void CZEMView::UpdateMotorForcePosition() {
    if (IDialogBars* bars = BarsOf(app_)) bars->UpdateMotorForcePosition();
}

void CZEMView::UpdateMotorHeight() {
    if (IDialogBars* bars = BarsOf(app_)) bars->UpdateMotorHeight();
}

}  // namespace zem

// The dialog bars of the main frame as the main view drives them: the curve
// bar's items and scroll bars, the state bar and its gauges, and the motor
// bar's slider and texts. The program's frame makes them; the view forwards
// the display's calls to them.
#pragma once

namespace zem {

class CSessionContext;
class ITextControlHost;

class IDialogBars {
public:
    virtual ~IDialogBars() = default;

    // ---- curve bar ----
    // Its items by id (counters, relay text, temperatures).
    virtual ITextControlHost* CurveBarItems() = 0;
    virtual void SetCompareCurveRange(int count) = 0;
    virtual void SetMeasuredCurveRange(int count) = 0;
    virtual void SetCurveScrollPos(int scrollBarId, int position) = 0;

    // ---- state bar ----
    virtual void RestoreGauges() = 0;
    virtual void UpdateState(CSessionContext* context) = 0;
    virtual void PresentGauges() = 0;
    virtual void PaintGauges() = 0;

    // ---- motor bar ----
    virtual void UpdateMotorForcePosition() = 0;
    virtual void UpdateMotorHeight() = 0;
};

}  // namespace zem

/*
 * Keeps the colour each status light shows and tells its widget to repaint.
 */
#include "vekstation/vek/VekPanelModel.h"

namespace vek {

void TLed::SetState(uint8_t state) {
    state_ = state;
    fill_ = state == 1 ? on_ : off_;
    // Called even when the state is unchanged, so a new colour can be shown by setting the same
    // state.
    if (OnChanged) OnChanged();
}

TVekPanel::TVekPanel() {
    for (TLed* led : {&ledVekReady, &ledVekTrig1, &ledVekTrig2, &ledVekPass, &ledVekBad, &ledVekStop})
        led->SetOnColor(clLime);
    ledVekError.SetOnColor(clRed);
    LedVekWarning.SetOnColor(clRed);
    for (TLed* led : {&ledVekReady, &ledVekError, &LedVekWarning, &ledVekTrig1, &ledVekTrig2, &ledVekPass,
                      &ledVekBad, &ledVekStop})
        led->SetOffColor(clSilver);
    // Has to follow the colour setup, since SetState is what copies a colour into fill_.
    AllOff();
}

void TVekPanel::AllOff() {
    for (TLed* led : {&ledVekReady, &ledVekError, &LedVekWarning, &ledVekPass, &ledVekBad, &ledVekStop,
                      &ledVekTrig1, &ledVekTrig2})
        led->SetState(0);
}

}  // namespace vek

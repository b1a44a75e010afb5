// The status lights of vekStation without a screen: one LED (state, on and
// off colour) and the panel of eight LEDs that show what the press reported
// last. Main thread only; the widgets repaint from OnChanged.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/canvas.h"

namespace vek {

using vexo::Colour;
constexpr Colour clLime = vexo::Rgb(0, 255, 0);
constexpr Colour clRed = vexo::Rgb(255, 0, 0);
constexpr Colour clSilver = vexo::Rgb(192, 192, 192);
constexpr Colour clYellow = vexo::Rgb(255, 255, 0);

class TLed {
public:
    // A new colour shows only with the next SetState.
    void SetOnColor(Colour colour) { on_ = colour; }
    void SetOffColor(Colour colour) { off_ = colour; }
    // State 1 fills with the on colour, every other value with the off colour.
    void SetState(uint8_t state);

    uint8_t State() const { return state_; }
    Colour OnColor() const { return on_; }
    Colour OffColor() const { return off_; }
    Colour Fill() const { return fill_; }

    // Runs after every SetState (the widget's repaint).
    std::function<void()> OnChanged;

private:
    uint8_t state_ = 0;
    Colour on_ = clLime;
    Colour off_ = clSilver;
    Colour fill_ = clSilver;
};

class TVekPanel {
public:
    TVekPanel();
    TVekPanel(const TVekPanel&) = delete;
    TVekPanel& operator=(const TVekPanel&) = delete;

    void ReadyOn() { ledVekReady.SetState(1); }
    void ErrorOn() { ledVekError.SetState(1); }
    void WarningOn() { LedVekWarning.SetState(1); }
    void PassOn() { ledVekPass.SetState(1); }
    void BadOn() { ledVekBad.SetState(1); }
    void StopOn() { ledVekStop.SetState(1); }
    void Trig1On() { ledVekTrig1.SetState(1); }
    void Trig2On() { ledVekTrig2.SetState(1); }
    // Ready, Error, Warning, Pass, Bad, Stop, Trig 1, Trig 2 to state 0.
    void AllOff();

    TLed ledVekReady;
    TLed ledVekError;
    TLed LedVekWarning;
    TLed ledVekTrig1;
    TLed ledVekTrig2;
    TLed ledVekPass;
    TLed ledVekBad;
    TLed ledVekStop;
};

}  // namespace vek

// Window scaling and the message-pumping wait of vekStation's windows.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace vek {

// The factor ScaleToScreen applies: 96 / the screen's dots per inch (1 for
// a screen that reports none). The forms are laid out in device-independent
// pixels, so the windows keep their design size and nothing is scaled by it.
double ScaleToScreenFactor(int dotsPerInch);

// Returns after at least `ms` of the clock's time, running processMessages
// in every pass (at least one pass, also for 0). The tick difference is
// taken in 32 bits and compared signed, so a wrap of the tick count is
// harmless. `idle` (optional) runs between passes.
void Delay(uint32_t ms, const std::function<void()>& processMessages,
           vexo::IClock& clock = vexo::SystemClock(), const std::function<void()>& idle = {});

}  // namespace vek

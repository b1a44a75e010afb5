/*
 * Computes a scale factor from a screen's resolution, for example 0.5 at 192 dpi, and waits while
 * pumping messages.
 */
#include "vekstation/vek/Screen.h"

namespace vek {

double ScaleToScreenFactor(int dotsPerInch) { return dotsPerInch > 0 ? 96.0 / dotsPerInch : 1.0; }

void Delay(uint32_t ms, const std::function<void()>& processMessages, vexo::IClock& clock,
           const std::function<void()>& idle) {
    const uint32_t start = clock.TickCount();
    for (;;) {
        // Read before the messages run, so the time they take counts only from the next pass.
        const uint32_t now = clock.TickCount();
        if (processMessages) processMessages();
        if (static_cast<int32_t>(now - start) >= static_cast<int32_t>(ms)) return;
        if (idle) idle();
    }
}

}  // namespace vek

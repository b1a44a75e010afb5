// Window scaling and the wait that keeps the user interface alive.
#pragma once

#include <cstdint>

class QWidget;

namespace vek {

// Qt lays windows out in device-independent pixels, so a window keeps its
// design size on every screen: nothing to scale. The factor the screen
// would ask for is ScaleToScreenFactor(logical dots per inch).
void ScaleToScreen(QWidget* control);

// Returns after at least `ms` on the program clock, processing the
// application's events in every pass (at least once, also for 0).
void Delay(uint32_t ms);

}  // namespace vek

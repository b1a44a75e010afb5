// What the main frame and its view area need of the main view: the display's
// resize and paint path, and the shutdown before the frame closes. The
// application sets it once the view exists.
#pragma once

namespace zem {

class IFrameView {
public:
    virtual ~IFrameView() = default;
    // The view area got a new size (client pixels); called before the view is laid out.
    virtual void Resize(int cx, int cy) = 0;
    // A paint of the frame or of the view area (the display's paint path, flag 0x800).
    virtual void Paint() = 0;
    // Chart windows, session saving, timers, devices and the transaction, before the frame closes.
    virtual void Shutdown() = 0;
};

}  // namespace zem

// The motor bar of a ZEM7200 in slot 1 as data: the jog and preset buttons
// with the CAL commands they send, and the slider position, force text and
// height text it shows. The bar is not translated.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zem {

class CHardware;
class CSessionContext;

// One button of the bar. A preset (force > 0) sends the motor position of
// that force; "MAX" sends the device's motor position maximum.
struct MotorButton {
    int id;
    const char* text;
    int32_t command;  // 181 relative move, 182 absolute position
    int32_t index;
    int32_t value;
    int32_t force;  // N; 0 for a fixed value
    bool maximum;   // the motor position maximum
    bool anyMode;   // sent in device mode 1 too
};

struct MotorCommand {
    int32_t command = 0;
    int32_t index = 0;
    int32_t value = 0;
};

class CMotorBarModel {
public:
    static constexpr int kSlider = 1834;
    static constexpr int kForceText = 1841;
    static constexpr int kHeightText = 1849;
    static constexpr int32_t kMotorMode = 1;  // device mode in which the motor moves alone

    static const std::array<MotorButton, 17>& Buttons();
    static const MotorButton* Button(int id);

    // The command of the button for the device; false when nothing is sent
    // (no device, an unknown button, or device mode 1 for all but "2KN").
    static bool CommandFor(const CHardware* device, int buttonId, MotorCommand* out);
    // Sends the button's command through device 1's link (CAL set request);
    // false when nothing was sent.
    static bool Send(CSessionContext* context, int buttonId);

    // The slider and force text from device 1 of the context (null: no view
    // or no context, nothing to show). True when the slider (range 0 ..
    // Maximum(), position Position()) and the text are to be written.
    bool UpdateForcePosition(CSessionContext* context);
    // The height text of device 1; true when it is to be written.
    bool UpdateHeight(CSessionContext* context);

    int32_t Position() const { return position_; }
    int32_t Maximum() const { return maximum_; }
    const std::string& ForceText() const { return forceText_; }
    const std::string& HeightText() const { return heightText_; }

private:
    int32_t maximum_ = -1;
    int32_t position_ = -1;
    std::string forceText_;
    std::string heightText_;
};

}  // namespace zem

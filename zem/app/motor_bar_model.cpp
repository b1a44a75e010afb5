/*
 * Turns the motor bar's buttons into device commands and keeps the force and height texts the bar
 * shows. A button id is looked up in a constant table, CommandFor works out the value for the
 * connected device, and Send passes the result to the device's link. The two update methods read
 * from the same first device of the session.
 */
#include "zem/app/motor_bar_model.h"

#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"

namespace zem {

namespace {

// The step rows carry a signed value that is sent as it stands. Rows with a force, such as 2000
// for "2KN", are converted to a motor position for the device at hand when pressed.
constexpr std::array<MotorButton, 17> kButtons = {{
    {1829, "-2T", kCalMotorStep, 0, -2000, 0, false, false},
    {1830, "-1T", kCalMotorStep, 0, -1000, 0, false, false},
    {1831, "-5H", kCalMotorStep, 0, -500, 0, false, false},
    {1832, "-1H", kCalMotorStep, 0, -100, 0, false, false},
    {1835, "+1H", kCalMotorStep, 0, 100, 0, false, false},
    {1836, "+5H", kCalMotorStep, 0, 500, 0, false, false},
    {1837, "+1T", kCalMotorStep, 0, 1000, 0, false, false},
    {1838, "+2T", kCalMotorStep, 0, 2000, 0, false, false},
    {1833, "SLOW", kCalMotorPosition, 0, 0, 0, false, false},
    {1839, "MAX", kCalMotorPosition, 0, 0, 0, true, false},
    // The device takes index 1 with value 1 as its 8 kN position.
    {1842, "8KN", kCalMotorPosition, 1, 1, 0, false, false},
    {1848, "2KN", kCalMotorPosition, 0, 0, 2000, false, true},
    {1846, "4KN", kCalMotorPosition, 0, 0, 4000, false, false},
    {1845, "6KN", kCalMotorPosition, 0, 0, 6000, false, false},
    {1843, "10KN", kCalMotorPosition, 0, 0, 10000, false, false},
    {1844, "12KN", kCalMotorPosition, 0, 0, 12000, false, false},
    {1847, "14KN", kCalMotorPosition, 0, 0, 14000, false, false},
}};

// This is shown while the session has no device.
constexpr char kNoValue[] = "---";

}  // namespace

const std::array<MotorButton, 17>& CMotorBarModel::Buttons() { return kButtons; }

const MotorButton* CMotorBarModel::Button(int id) {
    for (const MotorButton& b : kButtons)
        if (b.id == id) return &b;
    return nullptr;
}

// All checks come before the first write, so a false result leaves *out as it was.
bool CMotorBarModel::CommandFor(const CHardware* device, int buttonId, MotorCommand* out) {
    const MotorButton* b = Button(buttonId);
    const CCalDeviceData* cal = device ? device->CalData() : nullptr;  // only a ZEM7200 has the motor
    if (!cal || !b || !out) return false;
    // While the device is in kMotorMode, a button without anyMode is refused.
    if (!b->anyMode && device->DeviceMode == kMotorMode) return false;
    out->command = b->command;
    out->index = b->index;
    // A force takes precedence over the maximum, and the table's fixed value is used when neither
    // applies.
    if (b->force > 0)
        out->value = static_cast<uint16_t>(cal->ForceToMotorPosition(static_cast<uint16_t>(b->force)));
    else if (b->maximum)
        out->value = cal->Word183;
    else
        out->value = b->value;
    return true;
}

bool CMotorBarModel::Send(CSessionContext* context, int buttonId) {
    CHardware* device = context ? context->GetFirstDevice() : nullptr;
    MotorCommand c;
    // CommandFor refuses a null device, so the link is asked for only when there is one.
    if (!CommandFor(device, buttonId, &c) || !device->GetLink()) return false;
    // The send result is not reported; a failed write is only traced by the link.
    device->GetLink()->SendCommand(c.command, kCalModeSet, c.index, c.value, 1);
    return true;
}

// False means the old text stays. Without a device the text becomes "---" and the result is true,
// while position_ and maximum_ keep their last values.
bool CMotorBarModel::UpdateForcePosition(CSessionContext* context) {
    std::string text = kNoValue;
    if (!context) return false;
    if (CHardware* device = context->GetFirstDevice())
        if (!device->GetForcePositionText(&position_, &maximum_, &text)) return false;
    forceText_ = text;
    return true;
}

// This follows the same rule as UpdateForcePosition: a failed read keeps the last height, a
// missing device shows "---".
bool CMotorBarModel::UpdateHeight(CSessionContext* context) {
    std::string text = kNoValue;
    if (!context) return false;
    if (CHardware* device = context->GetFirstDevice())
        if (!device->GetHeightText(&text)) return false;
    heightText_ = text;
    return true;
}

}  // namespace zem

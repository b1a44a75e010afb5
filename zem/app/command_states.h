// Which commands of the main menu, the toolbar, the motor bar and the
// device state bar are enabled or checked. The view gathers the state of
// the shown project, its sessions and the two live devices into a plain
// record; UpdateCommandStates turns it into the 58 flags, and
// CommandUpdate gives each command id its menu item: shown, enabled,
// checked.
#pragma once

#include <array>
#include <cstdint>

#include "zem/devices/comm/device_kinds.h"

namespace zem {

constexpr int kCommandStateCount = 58;
using CommandStates = std::array<uint8_t, kCommandStateCount>;

// The flags by the commands they enable or check; 0, 9, 11, 18, 56 and 57
// are never set.
enum CommandFlag : int {
    kFlagStartComPortSearch = 1,
    kFlagStopComPortSearch = 2,
    kFlagRelayStart = 3,
    kFlagRelayStop = 4,
    kFlagRelayStep = 5,
    kFlagDevice1ForceWindows = 6,  // the force windows of device 1 (force, force/way, its distribution)
    kFlagDevice1WayWindows = 7,    // the way windows of device 1
    kFlagDevice2ForceWindows = 8,  // the force windows of device 2
    kFlagDebugWindow = 10,
    kFlagCorrelationWindow = 12,
    kFlagCloseStatisticWindows = 13,
    kFlagAddStatisticWindow = 14,
    kFlagSessionNotes = 15,
    kFlagUnits = 16,
    kFlagHardware = 17,
    kFlagDevice1Setup = 19,
    kFlagDevice2Setup = 20,
    kFlagRelaySettings = 21,
    kFlagReport = 22,  // print, print setup, the spreadsheet, JPEG and PDF
    kFlagSessionClose = 23,
    kFlagDevice2Calibration = 24,
    kFlagDevice1Calibration = 25,
    kFlagForceCalibration = 26,
    kFlagSessionNew = 27,
    kFlagDevice1SwitchOff = 28,
    kFlagDevice1FirmwareUpdate = 29,
    kFlagDevice2FirmwareUpdate = 30,
    kFlagDevice1Information = 31,
    kFlagDevice2Information = 32,
    kFlagImportFromDevice = 33,  // no project shown
    kFlagMotorBar = 34,          // every control of the motor bar
    kFlagDevice1Enable = 35,
    kFlagDevice2Enable = 36,
    kFlagDevice1Enabled = 37,  // the check marks of the enable commands
    kFlagDevice2Enabled = 38,
    kFlagSessionLoad = 39,
    kFlagSessionUnload = 40,
    kFlagCurvePrevious = 41,
    kFlagCurveNext = 42,
    kFlagCurveDelete = 43,
    kFlagComparePrevious = 44,
    kFlagCompareNext = 45,
    kFlagCompareDelete = 46,
    kFlagProjectNew = 47,
    kFlagProject = 48,  // a project shown: close, its settings, the service items
    kFlagProjectOpen = 49,
    kFlagSessionSave = 50,
    kFlagExportDatabase = 51,
    kFlagCloseExternalDatabase = 52,
    kFlagViewExternalDatabase = 53,
    kFlagDatabaseFile = 54,  // compact and the database location
    kFlagParameters = 55,
};

// One live device as the command states read it.
struct CommandDeviceState {
    bool present = false;
    bool enabled = false;     // its "Enable" setting
    bool identified = false;  // firmware accepted by its task machine
    bool measuring = false;   // task machine in its measuring state
    bool taughtIn = false;
    int32_t deviceType = 0;
    uint32_t features = 0;  // bit n: the device offers feature n (1..31)

    bool Has(int feature) const { return feature > 0 && feature < 32 && (features >> feature) & 1u; }
};

struct CommandStateInput {
    bool database = false;        // a project database is open (its object tree exists)
    bool context = false;         // the display has a session context
    bool project = false;         // the context has a project row
    bool external = false;        // an external database is shown for viewing
    bool syncOpen = false;        // the synchronisation window exists
    bool suspended = false;       // the display's timers are suspended
    bool unsavedSession = false;  // the context has a session with unsaved curves
    bool measuringSession = false;
    bool relayOn = false;
    int32_t measuredIndex = 0;
    int32_t compareIndex = 0;
    bool opened = false;   // the context has an opened session
    bool compare = false;  // the context has a compare session
    CommandDeviceState device1;
    CommandDeviceState device2;
    int statisticWindowsOpen = 0;
    bool comPortSearch = false;
};

// The 58 flags from scratch.
CommandStates UpdateCommandStates(const CommandStateInput& in);

// What a command's menu item, button or action shows.
struct CommandUi {
    bool shown = true;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

// What the per-id rules read beside the flags.
struct CommandUiInput {
    bool restricted = true;          // the service mode has not been entered
    bool conversionOffered = false;  // no context, and the database's engine would change by a conversion
};

// A control of the motor bar: all of them take the flag 34.
bool IsMotorBarControl(int id);

// The flag that enables the command; -1 for a command without one.
int CommandEnableFlag(int id);
// The flag that sets the command's check mark; -1 for none.
int CommandCheckFlag(int id);
// The menu item of the command: its flags copied, or the rule of its row in
// the command table (never offered, service mode only, the conversion). A
// command without flags is enabled.
CommandUi CommandUpdate(int id, const CommandStates& states, const CommandUiInput& in);

// A command of the view's map (the others belong to the application object
// or the frame).
bool IsViewCommand(int id);

// The process-wide restricted flag: set at start, cleared when the service
// mode is entered.
bool IsRestricted();
void SetRestricted(bool restricted);

}  // namespace zem

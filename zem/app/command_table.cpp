#include "zem/app/command_table.h"

#include <iterator>

namespace zem {

namespace {

using enum CommandOwner;
using enum CommandRule;

// id, menu text, owner, enable flag, check flag, rule, the command a state bar button runs
constexpr CommandRow kCommands[] = {
    // Project
    {kCmdProjectNew, "&New", kApp, 47},
    {kCmdProjectOpen, "&Open...", kApp, 49},
    {kCmdProjectClose, "&Close", kView, 48},
    {kCmdViewExternalDatabase, "&View external Database", kApp, 53},
    {kCmdCloseExternalDatabase, "C&lose external Database", kApp, 52},
    {kCmdExportDatabase, "&Export Database", kView, 51},
    {kCmdPrint, "&Print ...", kView, 22},
    {kCmdPrintSetup, "P&rint Setup...", kApp, 22},
    {kCmdExportSpreadsheet, "Export to Excel Shee&t", kView, 22},
    {kCmdSaveJpeg, "Save as JPEG", kView, 22},
    {kCmdSavePdf, "Save as PDF", kView, 22},
    {kCmdExit, "E&xit", kFrame},

    // Sessions
    {kCmdSessionNew, "&New", kView, 27},
    {kCmdSessionLoad, "&Load", kView, 39},
    {kCmdSessionUnload, "&Unload", kView, 40},
    {kCmdSessionSave, "&Save", kView, 50},
    {kCmdSessionClose, "&Close", kView, 23},
    {kCmdSessionNotes, "N&otes", kView, 15},
    {kCmdRandomSample, "Random Sample", kNone, -1, -1, kNeverOffered},

    // Curves
    {kCmdCurveNext, "&Next", kView, 42},
    {kCmdCurvePrevious, "&Previous", kView, 41},
    {kCmdCurveDelete, "&Delete", kView, 43, -1, kServiceMode},
    {kCmdCompareNext, "&Next", kView, 45},
    {kCmdComparePrevious, "&Previous", kView, 44},
    {kCmdCompareDelete, "&Delete", kView, 46, -1, kServiceMode},

    // Control
    {kCmdRelayStart, "&Start", kView, 3},
    {kCmdRelayStop, "St&op", kView, 4},
    {kCmdRelayStep, "St&ep", kView, 5},
    {kCmdStartComPortSearch, "&Start COM-Port Search", kView, 1},
    {kCmdStopComPortSearch, "Stop COM-Port Searc&h", kView, 2},
    {kCmdForceCalibration, "Force Calibration", kView, 26},
    {kCmdImportFromDevice, "Import from Device", kView, 33},

    // Options
    {kCmdProjectSettings, "&Project", kView, 48},
    {kCmdRelaySettings, "&Relay", kView, 21},
    {kCmdParameters, "&Parameters", kView, 55},
    {kCmdUnits, "Units", kView, 16},
    {kCmdHardware, "&Hardware", kView, 17},
    {kCmdDevice1Setup, "S&etup", kView, 19},
    {kCmdDevice1Enable, "E&nabled", kView, 35, 37},
    {kCmdDevice1Information, "&Information", kView, 31},
    {kCmdDevice1FirmwareUpdate, "&Firmware update", kView, 29},
    {kCmdDevice1SwitchOff, "&Switch off", kView, 28},
    {kCmdDevice2Setup, "&Setup", kView, 20},
    {kCmdDevice2Enable, "&Enabled", kView, 36, 38},
    {kCmdDevice2Information, "&Information", kView, 32},
    {kCmdDevice2FirmwareUpdate, "&Firmware update", kView, 30},
    {kCmdCalculations, "Calculations", kNone, -1, -1, kNeverOffered},
    {kCmdLanguage, "Language", kView},
    {kCmdCompactDatabase, "Compact Database", kView, 54},
    {kCmdConvertDatabase, "Convert Database to new SQL format", kView, -1, -1, kConversion},
    {kCmdDatabaseLocation, "&Set Database location", kView, 54},

    // The service mode's items
    {kCmdComTimeout, "Com.Time-Out", kView, 48},
    {kCmdGlobalParameters, "Global Projects Parameters", kView, 48},
    {kCmdDebugWindow, "&Debug Window", kView, 10},
    {kCmdDevice1Calibration, "Device Calibration", kView, 25},
    {kCmdDevice2Calibration, "Device Calibration", kView, 24},

    // View
    {kCmdToolbar, "&Toolbar", kFrame},
    {kCmdBandArea, "&Device Control Bar", kFrame},

    // Window
    {kCmdForceWindow, "&$DEVICE1$ Force Window", kView, 6},
    {kCmdWayWindow, "$DEVICE1$ &Way Window", kView, 7},
    {kCmdTorvaForceWindow, "&$DEVICE2$ Force Window", kView, 8},
    {kCmdForceWayWindow, "$DEVICE1$ Force / Way Window", kView, 6},
    {kCmdCorrelationWindow, "Correlation Coefficient ($DEVICE1$) Force / ($DEVICE2$) Force Graph", kView, 12},
    {kCmdAddStatisticWindow, "Add Statistic Window", kView, 14},
    {kCmdCloseStatisticWindows, "Close all Statistic Windows", kView, 13},
    {kCmdNormalForce1Window, "$DEVICE1$ Force", kView, 6},
    {kCmdNormalWay1Window, "$DEVICE1$ Way", kView, 7},
    {kCmdNormalForce2Window, "$DEVICE2$ Force", kView, 8},
    {kCmdGraphWindow, "&Graph Window", kNone, -1, -1, kNeverOffered},
    {kCmdForceAreaWindow, "Force Area Window", kNone, -1, -1, kNeverOffered},

    // Help
    {kCmdManual710x, "ZEM710x Manual", kView},
    {kCmdManual720x, "ZEM720x Manual", kView},
    {kCmdAbout, "&About ZEM Software...", kApp},

    // The device state bar's buttons
    {kCmdDevice1StateButton, "", kView, -1, -1, kFlags, kCmdDevice1Enable},
    {kCmdDevice1NameButton, "", kView, -1, -1, kFlags, kCmdDevice1Setup},
    {kCmdDevice2StateButton, "", kView, -1, -1, kFlags, kCmdDevice2Enable},
    {kCmdDevice2NameButton, "", kView, -1, -1, kFlags, kCmdDevice2Setup},
};

constexpr bool EachIdOnce() {
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        if (kCommands[i].id == kCmdNone) return false;
        for (size_t j = i + 1; j < std::size(kCommands); ++j)
            if (kCommands[i].id == kCommands[j].id) return false;
    }
    return true;
}
static_assert(EachIdOnce());

// A state bar button stands for a command of the menu, not for another button.
constexpr bool ButtonsStandForMenuCommands() {
    for (const CommandRow& button : kCommands) {
        if (button.standsFor == kCmdNone) continue;
        bool found = false;
        for (const CommandRow& target : kCommands)
            if (target.id == button.standsFor) found = target.standsFor == kCmdNone;
        if (!found) return false;
    }
    return true;
}
static_assert(ButtonsStandForMenuCommands());

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

const CommandRow* FindCommand(int id) {
    for (const CommandRow& row : kCommands)
        if (row.id == id) return &row;
    return nullptr;
}

const char* CommandText(int id) {
    const CommandRow* row = FindCommand(id);
    return row ? row->text : "";
}

bool IsStateBarCommand(int id) {
    const CommandRow* row = FindCommand(id);
    return row && row->standsFor != kCmdNone;
}

}  // namespace zem

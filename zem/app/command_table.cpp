/*
 * Holds the command table as a compile-time array and answers lookups on it by id. A row gives its
 * fields by position, and the ones left off take the struct's defaults: no flags, the plain flag
 * rule and no target command. That is why a row with just an id, text and owner is enabled at all
 * times. Two compile-time checks guard the ids and the button targets, and the lookups rely on
 * them. FindCommand does the search; CommandText and IsStateBarCommand build on it and supply an
 * answer for ids that have no row.
 */
#include "zem/app/command_table.h"

#include <iterator>

#include "zem/app/command_states.h"

namespace zem {

namespace {

using enum CommandOwner;
using enum CommandRule;

// id, menu text, owner, enable flag, check flag, rule, the command a state bar button runs
constexpr CommandRow kCommands[] = {
    // Project
    {kCmdProjectNew, "&New", kApp, kFlagProjectNew},
    {kCmdProjectOpen, "&Open...", kApp, kFlagProjectOpen},
    {kCmdProjectClose, "&Close", kView, kFlagProject},
    {kCmdViewExternalDatabase, "&View external Database", kApp, kFlagViewExternalDatabase},
    {kCmdCloseExternalDatabase, "C&lose external Database", kApp, kFlagCloseExternalDatabase},
    {kCmdExportDatabase, "&Export Database", kView, kFlagExportDatabase},
    {kCmdPrint, "&Print ...", kView, kFlagReport},
    {kCmdPrintSetup, "P&rint Setup...", kApp, kFlagReport},
    {kCmdExportSpreadsheet, "Export to Excel Shee&t", kView, kFlagReport},
    {kCmdSaveJpeg, "Save as JPEG", kView, kFlagReport},
    {kCmdSavePdf, "Save as PDF", kView, kFlagReport},
    {kCmdExit, "E&xit", kFrame},

    // Sessions
    {kCmdSessionNew, "&New", kView, kFlagSessionNew},
    {kCmdSessionLoad, "&Load", kView, kFlagSessionLoad},
    {kCmdSessionUnload, "&Unload", kView, kFlagSessionUnload},
    {kCmdSessionSave, "&Save", kView, kFlagSessionSave},
    {kCmdSessionClose, "&Close", kView, kFlagSessionClose},
    {kCmdSessionNotes, "N&otes", kView, kFlagSessionNotes},
    {kCmdRandomSample, "Random Sample", kNone, -1, -1, kNeverOffered},

    // Curves
    {kCmdCurveNext, "&Next", kView, kFlagCurveNext},
    {kCmdCurvePrevious, "&Previous", kView, kFlagCurvePrevious},
    {kCmdCurveDelete, "&Delete", kView, kFlagCurveDelete, -1, kServiceMode},
    {kCmdCompareNext, "&Next", kView, kFlagCompareNext},
    {kCmdComparePrevious, "&Previous", kView, kFlagComparePrevious},
    {kCmdCompareDelete, "&Delete", kView, kFlagCompareDelete, -1, kServiceMode},

    // Control
    {kCmdRelayStart, "&Start", kView, kFlagRelayStart},
    {kCmdRelayStop, "St&op", kView, kFlagRelayStop},
    {kCmdRelayStep, "St&ep", kView, kFlagRelayStep},
    {kCmdStartComPortSearch, "&Start COM-Port Search", kView, kFlagStartComPortSearch},
    {kCmdStopComPortSearch, "Stop COM-Port Searc&h", kView, kFlagStopComPortSearch},
    {kCmdForceCalibration, "Force Calibration", kView, kFlagForceCalibration},
    {kCmdImportFromDevice, "Import from Device", kView, kFlagImportFromDevice},

    // Options
    {kCmdProjectSettings, "&Project", kView, kFlagProject},
    {kCmdRelaySettings, "&Relay", kView, kFlagRelaySettings},
    {kCmdParameters, "&Parameters", kView, kFlagParameters},
    {kCmdUnits, "Units", kView, kFlagUnits},
    {kCmdHardware, "&Hardware", kView, kFlagHardware},
    {kCmdDevice1Setup, "S&etup", kView, kFlagDevice1Setup},
    {kCmdDevice1Enable, "E&nabled", kView, kFlagDevice1Enable, kFlagDevice1Enabled},
    {kCmdDevice1Information, "&Information", kView, kFlagDevice1Information},
    {kCmdDevice1FirmwareUpdate, "&Firmware update", kView, kFlagDevice1FirmwareUpdate},
    {kCmdDevice1SwitchOff, "&Switch off", kView, kFlagDevice1SwitchOff},
    {kCmdDevice2Setup, "&Setup", kView, kFlagDevice2Setup},
    {kCmdDevice2Enable, "&Enabled", kView, kFlagDevice2Enable, kFlagDevice2Enabled},
    {kCmdDevice2Information, "&Information", kView, kFlagDevice2Information},
    {kCmdDevice2FirmwareUpdate, "&Firmware update", kView, kFlagDevice2FirmwareUpdate},
    {kCmdCalculations, "Calculations", kNone, -1, -1, kNeverOffered},
    {kCmdLanguage, "Language", kView},
    {kCmdCompactDatabase, "Compact Database", kView, kFlagDatabaseFile},
    {kCmdConvertDatabase, "Convert Database to new SQL format", kView, -1, -1, kConversion},
    {kCmdDatabaseLocation, "&Set Database location", kView, kFlagDatabaseFile},

    // The service mode's items
    {kCmdComTimeout, "Com.Time-Out", kView, kFlagProject},
    {kCmdGlobalParameters, "Global Projects Parameters", kView, kFlagProject},
    {kCmdDebugWindow, "&Debug Window", kView, kFlagDebugWindow},
    {kCmdDevice1Calibration, "Device Calibration", kView, kFlagDevice1Calibration},
    {kCmdDevice2Calibration, "Device Calibration", kView, kFlagDevice2Calibration},

    // View
    {kCmdToolbar, "&Toolbar", kFrame},
    {kCmdBandArea, "&Device Control Bar", kFrame},

    // Window
    {kCmdForceWindow, "&$DEVICE1$ Force Window", kView, kFlagDevice1ForceWindows},
    {kCmdWayWindow, "$DEVICE1$ &Way Window", kView, kFlagDevice1WayWindows},
    {kCmdTorvaForceWindow, "&$DEVICE2$ Force Window", kView, kFlagDevice2ForceWindows},
    {kCmdForceWayWindow, "$DEVICE1$ Force / Way Window", kView, kFlagDevice1ForceWindows},
    {kCmdCorrelationWindow, "Correlation Coefficient ($DEVICE1$) Force / ($DEVICE2$) Force Graph", kView,
     kFlagCorrelationWindow},
    {kCmdAddStatisticWindow, "Add Statistic Window", kView, kFlagAddStatisticWindow},
    {kCmdCloseStatisticWindows, "Close all Statistic Windows", kView, kFlagCloseStatisticWindows},
    {kCmdNormalForce1Window, "$DEVICE1$ Force", kView, kFlagDevice1ForceWindows},
    {kCmdNormalWay1Window, "$DEVICE1$ Way", kView, kFlagDevice1WayWindows},
    {kCmdNormalForce2Window, "$DEVICE2$ Force", kView, kFlagDevice2ForceWindows},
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

// Compares each row with the ones after it, so a pair is tested once. The cost grows with the
// square of the table size, but it is paid while compiling.
constexpr bool EachIdOnce() {
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        // kCmdNone marks "no target" in standsFor. A row carrying it as its own id would make that
        // marker ambiguous, and FindCommand(kCmdNone) would no longer return null.
        if (kCommands[i].id == kCmdNone) return false;
        for (size_t j = i + 1; j < std::size(kCommands); ++j)
            if (kCommands[i].id == kCommands[j].id) return false;
    }
    return true;
}
// Adding a row with an id already in use stops the build; without this the second row could not be
// reached through FindCommand.
static_assert(EachIdOnce());

// A state bar button stands for a command of the menu, not for another button.
constexpr bool ButtonsStandForMenuCommands() {
    for (const CommandRow& button : kCommands) {
        // Menu commands have no target and need no check.
        if (button.standsFor == kCmdNone) continue;
        bool found = false;
        // Ids are unique by the assertion above, so at most one row decides the result. For
        // kCmdDevice1NameButton the match is the kCmdDevice1Setup row, whose standsFor is
        // kCmdNone, so found becomes true. A target that is itself a button leaves it false, as
        // does a target missing from the table.
        for (const CommandRow& target : kCommands)
            if (target.id == button.standsFor) found = target.standsFor == kCmdNone;
        if (!found) return false;
    }
    return true;
}
// CommandEnableFlag follows standsFor by calling itself; this check keeps that to one step and
// rules out a cycle, such as two buttons naming each other.
static_assert(ButtonsStandForMenuCommands());

}  // namespace

// The span views the static array, so it and pointers to its rows stay valid for the whole run.
// Its order is the order of the rows above.
std::span<const CommandRow> CommandTable() { return kCommands; }

// A linear search that stops at the first match, which is the only one since ids are unique. The
// caller does not own the row and must test for null, because ids such as those of the motor bar
// may be passed in too.
const CommandRow* FindCommand(int id) {
    for (const CommandRow& row : kCommands)
        if (row.id == id) return &row;
    return nullptr;
}

// Returns the text as it stands in the row, with its "&" shortcut marks and $DEVICE1$ or $DEVICE2$
// placeholders still in place. The state bar buttons have empty texts, so "" does not prove that
// an id is unknown; FindCommand tells the two apart.
const char* CommandText(int id) {
    const CommandRow* row = FindCommand(id);
    return row ? row->text : "";
}

// Decided by the target alone, so a new button is recognised as soon as its row names the command
// it stands for.
bool IsStateBarCommand(int id) {
    const CommandRow* row = FindCommand(id);
    return row && row->standsFor != kCmdNone;
}

}  // namespace zem

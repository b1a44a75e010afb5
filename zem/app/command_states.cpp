/*
 * Works out which commands can be used from a snapshot of the application's state.
 * UpdateCommandStates fills a fresh flag array from the input record and keeps nothing between
 * calls; CommandUpdate then finds a command's row, applies its rule, and reads its enable and
 * check flags from that array by index. A caller therefore has to rebuild the flags after a state
 * change before asking for menu items. The restricted setting is the one piece of state held here,
 * and CommandUpdate takes it through its input rather than reading it itself.
 */
#include "zem/app/command_states.h"

#include <atomic>

#include "zem/app/command_table.h"
#include "zem/stats/evaluated_device.h"

namespace zem {

// Starts with all flags at 0. The set helper writes 0 as well as 1, so a later block can overrule
// an earlier one, which makes the order of the two device blocks matter for the relay flags.
CommandStates UpdateCommandStates(const CommandStateInput& in) {
    CommandStates f{};
    auto set = [&f](int index, bool on = true) { f[index] = on ? 1 : 0; };
    // A project counts only together with a context; in.project alone leaves the project commands
    // off and the import on.
    const bool project = in.context && in.project;
    const CommandDeviceState& d1 = in.device1;
    const CommandDeviceState& d2 = in.device2;

    // The commands that read the lists of the project database (units,
    // hardware, new and open project, export, compact, location,
    // parameters) need one open: after a failed switch the lists are gone.
    if (!in.syncOpen) {
        if (in.external) {
            set(kFlagCloseExternalDatabase);
        } else {
            set(kFlagViewExternalDatabase);
            if (in.database) {
                set(kFlagExportDatabase);
                set(kFlagProjectNew);
                if (!in.context) set(kFlagDatabaseFile);
            }
        }
        // Unlike new and export above, this one stays on while an external database is shown.
        if (in.database) set(kFlagUnits);
    }
    if (in.database) {
        set(kFlagHardware);
        set(kFlagParameters);
    }

    if (in.context) {
        if (!in.external && !in.syncOpen && in.unsavedSession) set(kFlagSessionSave);
        set(kFlagDebugWindow);
        if (in.opened && !in.measuringSession) set(kFlagSessionClose);
        if (project) {
            set(kFlagProject);
            set(kFlagSessionLoad);
            set(kFlagSessionNotes);
            set(kFlagRelaySettings, !in.relayOn);
            if (in.measuringSession || in.opened) {
                set(kFlagCurveNext);
                set(kFlagCurvePrevious);
                // Index 1 leaves the deletion off; from 2 on it is offered.
                if (in.measuredIndex > 1) set(kFlagCurveDelete);
            }
            if (in.compare) {
                set(kFlagSessionUnload);
                set(kFlagCompareNext);
                set(kFlagComparePrevious);
                if (in.compareIndex > 1 && !in.suspended) set(kFlagCompareDelete);
            }
        }
        if (in.measuringSession || in.opened || in.compare) set(kFlagReport, project);

        if (d1.present) {
            if (!in.suspended) set(kFlagDevice1Enable);
            set(kFlagDevice1Setup);
            if (project) {
                set(kFlagDevice1ForceWindows);
                set(kFlagDevice1WayWindows);
            }
            if (d1.identified) {
                set(kFlagDevice1Information, d1.Has(kFeatureInformation));
                set(kFlagDevice1FirmwareUpdate, project && d1.Has(kFeatureFirmwareUpdate));
                set(kFlagDevice1Calibration, project && d1.Has(kFeatureCalibration));
                set(kFlagMotorBar, project && d1.Has(kFeatureMotorControl));
            }
            // The relay waits for both devices: device 2 blocks it while it is present and enabled
            // but not yet measuring. Start and stop are opposites, so one of them is on at a time.
            if (project && d1.measuring && (!d2.present || !d2.enabled || d2.measuring)) {
                set(kFlagRelayStart, !in.relayOn);
                set(kFlagRelayStep, !in.relayOn);
                set(kFlagRelayStop, in.relayOn);
            }
            if (d1.identified && d1.Has(kFeatureSwitchOff)) set(kFlagDevice1SwitchOff, project);
            if (d1.enabled) set(kFlagDevice1Enabled);
        }
        if (project && d2.present) {
            if (!in.suspended) set(kFlagDevice2Enable);
            set(kFlagDevice2Setup);
            set(kFlagDevice2ForceWindows);
            if (d2.identified) {
                set(kFlagDevice2Information, d2.Has(kFeatureInformation));
                set(kFlagDevice2FirmwareUpdate, d2.Has(kFeatureFirmwareUpdate));
                set(kFlagDevice2Calibration, d2.Has(kFeatureCalibration));
            }
            // Mirrors the test above for a second device of this type and overwrites its result.
            // With both devices measuring and the relay off, start stays 1, while step goes from 1
            // back to 0.
            if (d2.deviceType == kDeviceQmv && d2.measuring && (!d1.present || !d1.enabled || d1.measuring)) {
                set(kFlagRelayStart, !in.relayOn);
                set(kFlagRelayStep, false);
                set(kFlagRelayStop, in.relayOn);
            }
            if (d2.enabled) set(kFlagDevice2Enabled);
        }
        if (in.statisticWindowsOpen > 0) set(kFlagCloseStatisticWindows);
        if (d1.present || d2.present) {
            if (in.statisticWindowsOpen < 2) set(kFlagAddStatisticWindow, project);
            set(kFlagSessionNew, project && (d1.measuring || d2.measuring));
            if (d1.enabled || d2.enabled) {
                set(kFlagStartComPortSearch, !in.comPortSearch);
                set(kFlagStopComPortSearch, in.comPortSearch);
            }
        }
        if (d1.present && d2.present) {
            set(kFlagCorrelationWindow);
            // Both devices must be taught in, and measuredIndex must be at least 5.
            if (d1.taughtIn && d2.Has(kFeatureForceCalibration) && d2.taughtIn && in.measuredIndex > 4)
                set(kFlagForceCalibration);
        }
    }
    set(kFlagImportFromDevice, !project);
    set(kFlagProjectOpen, !in.context && !in.syncOpen && in.database);
    return f;
}

namespace {

constexpr int kMotorBarFirst = 1829;
constexpr int kMotorBarLast = 1849;

}  // namespace

bool IsMotorBarControl(int id) { return id >= kMotorBarFirst && id <= kMotorBarLast; }

// Gives the index into the flag array. Motor bar ids are caught before the table lookup, so they
// need no row. The recursion ends after one step, because the table asserts at compile time that a
// button's target stands for nothing itself.
int CommandEnableFlag(int id) {
    if (IsMotorBarControl(id)) return kFlagMotorBar;
    const CommandRow* row = FindCommand(id);
    if (!row) return -1;
    // The buttons of the device state bar take the flag of the command they
    // stand for.
    if (row->standsFor != kCmdNone) return CommandEnableFlag(row->standsFor);
    return row->enableFlag;
}

// Does not follow standsFor, so a state bar button shows no check mark even when its target
// command has one.
int CommandCheckFlag(int id) {
    const CommandRow* row = FindCommand(id);
    return row ? row->checkFlag : -1;
}

CommandUi CommandUpdate(int id, const CommandStates& states, const CommandUiInput& in) {
    CommandUi ui;
    const CommandRow* row = FindCommand(id);
    // An id without a row falls under the flag rule, which is how motor bar controls get their
    // state; other unknown ids have no flag and keep the enabled default.
    const CommandRule rule = row ? row->rule : CommandRule::kFlags;
    if (rule == CommandRule::kNeverOffered || (rule == CommandRule::kServiceMode && in.restricted)) {
        ui.shown = false;
        ui.enabled = false;
        return ui;
    }
    if (rule == CommandRule::kConversion) {
        ui.enabled = in.conversionOffered;
        return ui;
    }
    const int flag = CommandEnableFlag(id);
    if (flag >= 0) ui.enabled = states[flag] != 0;
    const int check = CommandCheckFlag(id);
    if (check >= 0) {
        ui.checkable = true;
        ui.checked = states[check] != 0;
    }
    return ui;
}

bool IsViewCommand(int id) {
    const CommandRow* row = FindCommand(id);
    return row && row->owner == CommandOwner::kView;
}

namespace {
// Atomic, so one thread may read the setting while another changes it.
std::atomic<bool> g_restricted{true};
}

bool IsRestricted() { return g_restricted.load(); }
void SetRestricted(bool restricted) { g_restricted.store(restricted); }

}  // namespace zem

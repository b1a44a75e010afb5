#include "zem/app/command_states.h"

#include <atomic>

#include "zem/app/command_table.h"

namespace zem {

CommandStates UpdateCommandStates(const CommandStateInput& in) {
    CommandStates f{};
    auto set = [&f](int index, bool on = true) { f[index] = on ? 1 : 0; };
    const bool project = in.context && in.project;
    const CommandDeviceState& d1 = in.device1;
    const CommandDeviceState& d2 = in.device2;

    // The commands that read the lists of the project database (units,
    // hardware, new and open project, export, compact, location,
    // parameters) need one open: after a failed switch the lists are gone.
    if (!in.syncOpen) {
        if (in.external) {
            set(52);
        } else {
            set(53);
            if (in.database) {
                set(51);
                set(47);
                if (!in.context) set(54);
            }
        }
        if (in.database) set(16);
    }
    if (in.database) {
        set(17);
        set(55);
    }

    if (in.context) {
        if (!in.external && !in.syncOpen && in.unsavedSession) set(50);
        set(10);
        if (in.opened && !in.measuringSession) set(23);
        if (project) {
            set(48);
            set(39);
            set(15);
            set(21, !in.relayOn);
            if (in.measuringSession || in.opened) {
                set(42);
                set(41);
                if (in.measuredIndex > 1) set(43);
            }
            if (in.compare) {
                set(40);
                set(45);
                set(44);
                if (in.compareIndex > 1 && !in.suspended) set(46);
            }
        }
        if (in.measuringSession || in.opened || in.compare) set(22, project);

        if (d1.present) {
            if (!in.suspended) set(35);
            set(19);
            if (project) {
                set(6);
                set(7);
            }
            if (d1.identified) {
                set(31, d1.Has(1));
                set(29, project && d1.Has(2));
                set(25, project && d1.Has(3));
                set(34, project && d1.Has(14));
            }
            if (project && d1.measuring && (!d2.present || !d2.enabled || d2.measuring)) {
                set(3, !in.relayOn);
                set(5, !in.relayOn);
                set(4, in.relayOn);
            }
            if (d1.identified && d1.Has(5)) set(28, project);
            if (d1.enabled) set(37);
        }
        if (project && d2.present) {
            if (!in.suspended) set(36);
            set(20);
            set(8);
            if (d2.identified) {
                set(32, d2.Has(1));
                set(30, d2.Has(2));
                set(24, d2.Has(3));
            }
            if (d2.deviceType == kPressProgramDeviceType && d2.measuring &&
                (!d1.present || !d1.enabled || d1.measuring)) {
                set(3, !in.relayOn);
                set(5, false);
                set(4, in.relayOn);
            }
            if (d2.enabled) set(38);
        }
        if (in.statisticWindowsOpen > 0) set(13);
        if (d1.present || d2.present) {
            if (in.statisticWindowsOpen < 2) set(14, project);
            set(27, project && (d1.measuring || d2.measuring));
            if (d1.enabled || d2.enabled) {
                set(1, !in.comPortSearch);
                set(2, in.comPortSearch);
            }
        }
        if (d1.present && d2.present) {
            set(12);
            if (d1.taughtIn && d2.Has(4) && d2.taughtIn && in.measuredIndex > 4) set(26);
        }
    }
    set(33, !project);
    set(49, !in.context && !in.syncOpen && in.database);
    return f;
}

namespace {

constexpr int kMotorBarFirst = 1829;
constexpr int kMotorBarLast = 1849;
constexpr int kMotorBarFlag = 34;

}  // namespace

bool IsMotorBarControl(int id) { return id >= kMotorBarFirst && id <= kMotorBarLast; }

int CommandEnableFlag(int id) {
    if (IsMotorBarControl(id)) return kMotorBarFlag;
    const CommandRow* row = FindCommand(id);
    if (!row) return -1;
    // The buttons of the device state bar take the flag of the command they
    // stand for.
    if (row->standsFor != kCmdNone) return CommandEnableFlag(row->standsFor);
    return row->enableFlag;
}

int CommandCheckFlag(int id) {
    const CommandRow* row = FindCommand(id);
    return row ? row->checkFlag : -1;
}

CommandUi CommandUpdate(int id, const CommandStates& states, const CommandUiInput& in) {
    CommandUi ui;
    const CommandRow* row = FindCommand(id);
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
std::atomic<bool> g_restricted{true};
}

bool IsRestricted() { return g_restricted.load(); }
void SetRestricted(bool restricted) { g_restricted.store(restricted); }

}  // namespace zem

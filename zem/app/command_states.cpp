#include "zem/app/command_states.h"

#include <atomic>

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

struct FlagEntry {
    int id;
    int flag;
};

constexpr FlagEntry kEnableFlags[] = {
    {33806, 1},
    {33808, 2},
    {32134, 3},
    {32136, 4},
    {32135, 5},
    {32146, 6},
    {32823, 6},
    {32173, 6},
    {32148, 7},
    {32174, 7},
    {32144, 8},
    {32175, 8},
    {32145, 10},
    {32813, 12},
    {32811, 13},
    {32810, 14},
    {32140, 15},
    {32149, 16},
    {32172, 17},
    {32123, 19},
    {32121, 20},
    {32125, 21},
    {57607, 22},
    {57606, 22},
    {32817, 22},
    {32821, 22},
    {32822, 22},
    {32138, 23},
    {32814, 24},
    {32128, 25},
    {32111, 26},
    {32112, 27},
    {32108, 28},
    {32129, 29},
    {32815, 30},
    {32130, 31},
    {32816, 32},
    {32826, 33},
    {32106, 35},
    {32107, 36},
    {32104, 39},
    {32105, 40},
    {32103, 41},
    {32102, 42},
    {32101, 43},
    {32118, 44},
    {32117, 45},
    {32114, 46},
    {57600, 47},
    {57602, 48},
    {32124, 48},
    {32120, 48},
    {32127, 48},
    {57601, 49},
    {57603, 50},
    {32113, 51},
    {32131, 52},
    {32143, 53},
    {33010, 54},
    {32825, 54},
    {32126, 55},
    // The buttons of the device state bar take the flag of the command they
    // stand for.
    {1853, 35},
    {1854, 19},
    {1855, 36},
    {1856, 20},
};

constexpr int kMotorBarFirst = 1829;
constexpr int kMotorBarLast = 1849;
constexpr int kMotorBarFlag = 34;

bool NeverOffered(int id) { return id == 32824 || id == 32176 || id == 32147 || id == 134; }

}  // namespace

int CommandEnableFlag(int id) {
    if (id >= kMotorBarFirst && id <= kMotorBarLast) return kMotorBarFlag;
    for (const FlagEntry& e : kEnableFlags)
        if (e.id == id) return e.flag;
    return -1;
}

int CommandCheckFlag(int id) {
    if (id == 32106) return 37;
    if (id == 32107) return 38;
    return -1;
}

CommandUi CommandUpdate(int id, const CommandStates& states, const CommandUiInput& in) {
    CommandUi ui;
    if (NeverOffered(id) || ((id == 32101 || id == 32114) && in.restricted)) {
        ui.shown = false;
        ui.enabled = false;
        return ui;
    }
    if (id == 33011) return ui;
    if (id == 33012) {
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
    static constexpr int kViewCommands[] = {
        57607, 32172, 32113, 32121, 32123, 32124, 32125, 32106, 32107, 32134, 32136, 32135, 32108,
        32112, 32103, 32102, 32101, 32130, 32129, 32816, 32815, 32128, 32814, 32118, 32117, 32114,
        32104, 32105, 57602, 57603, 32126, 32145, 32148, 32146, 32144, 32120, 32127, 32111, 33010,
        33012, 33011, 33806, 33808, 32827, 32828, 32138, 32140, 32149, 32810, 32811, 32813, 32823,
        32817, 32173, 32174, 32175, 32821, 32822, 32825, 32826, 1853,  1854,  1855,  1856};
    for (int command : kViewCommands)
        if (command == id) return true;
    return false;
}

namespace {
std::atomic<bool> g_restricted{true};
}

bool IsRestricted() { return g_restricted.load(); }
void SetRestricted(bool restricted) { g_restricted.store(restricted); }

}  // namespace zem

// The service mode: the restricted flag (command_states.h) cleared by the
// first correct service code of the run, and the service commands it adds
// to the main menu.
#pragma once

#include "zem/app/command_states.h"

namespace zem {

class IMenuModel;

// Appends the service commands to the menu bar: the popup 33009 with 32120,
// 32127 and 32145 at its end, 32128 to device 1's popup (the one holding
// 32123) and 32814 to device 2's (the one holding 32121). Popups are found by
// what they hold; one that is missing gets nothing.
void AddServiceCommands(IMenuModel& menuBar);

// Clears the restricted flag and adds the service commands to the menu bar
// (null: none); false, adding nothing, when the flag was clear already.
bool EnterServiceMode(IMenuModel* menuBar);

}  // namespace zem

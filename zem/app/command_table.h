// The main window's commands, one row each: the English text of its menu
// item, who runs it, the command state flags that enable and check it, the
// rule its item follows beside the flags, and for a button of the device
// state bar the command it runs. The menu, the command states, the view's
// command map and the frame read it.
#pragma once

#include <cstdint>
#include <span>

#include "zem/ui/command_ids.h"

namespace zem {

// Who runs a command: the view's command map, the application object, the
// main frame itself, or nobody (an item that is never offered).
enum class CommandOwner : uint8_t { kNone, kView, kApp, kFrame };

// What a command's item follows beside its flags.
enum class CommandRule : uint8_t {
    kFlags,         // enabled by its enable flag (without one: always), checked by its check flag
    kNeverOffered,  // hidden and disabled
    kServiceMode,   // hidden and disabled until the service mode is entered, then by its flags
    kConversion,    // enabled while a database conversion is offered
};

struct CommandRow {
    CommandId id = kCmdNone;
    const char* text = "";  // English default of the menu item; the language store has the shown text
    CommandOwner owner = CommandOwner::kNone;
    int enableFlag = -1;  // index into the command states, -1 for none
    int checkFlag = -1;
    CommandRule rule = CommandRule::kFlags;
    CommandId standsFor = kCmdNone;  // a state bar button: the command it runs and whose flag it takes
};

// Every command, each id once.
std::span<const CommandRow> CommandTable();

// The row of the command; null for an id that is not a command.
const CommandRow* FindCommand(int id);

// The English text of the command's menu item ("" for none).
const char* CommandText(int id);

// A button of the device state bar (it stands for a device command).
bool IsStateBarCommand(int id);

}  // namespace zem

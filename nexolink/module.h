// Module-wide state of the control module.
#pragma once

#include <string>

namespace nexolink {

// Counts live controls (DllCanUnloadNow).
void ModuleLock(bool lock);
int LiveObjects();
// Absolute path of this module's library file.
std::string ModulePath();

}  // namespace nexolink

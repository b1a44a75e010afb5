// The filter texts of the file dialogs ("description|patterns|...||", as the
// language table stores them) as the filter list of a file chooser.
#pragma once

#include <string>
#include <vector>

#include "platform/user_prompt.h"

namespace zem {

// Description|patterns pairs up to the closing "||" (or the end of the text).
std::vector<vexo::FileFilter> ParseFileFilters(const std::string& spec);

}  // namespace zem

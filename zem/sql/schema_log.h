// Log lines of the schema tools: "tag: [text]\n" appended to a caller's log
// text (the database layer's error line without a statement). A null log
// makes every append a no-op.
#pragma once

#include <string>

namespace zem {

// Appends tag, ": [", text, "]\n"; an empty tag or text is left out.
void FormatDbLogLine(std::string* log, const char* tag, const std::string& text);
void FormatDbLogLine(std::string* log, const char* tag, const char* text);

}  // namespace zem

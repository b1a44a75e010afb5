#include "zem/sql/schema_log.h"

namespace zem {

void FormatDbLogLine(std::string* log, const char* tag, const std::string& text) {
    if (!log) return;
    if (tag && *tag) *log += tag;
    *log += ": [";
    *log += text;
    *log += "]\n";
}

void FormatDbLogLine(std::string* log, const char* tag, const char* text) {
    FormatDbLogLine(log, tag, std::string(text ? text : ""));
}

}  // namespace zem

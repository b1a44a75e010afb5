/*
 * Forwards both overloads to the database layer's error formatter with null where the statement
 * would go.
 */
#include "zem/sql/schema_log.h"

#include "zem/db/db_types.h"

namespace zem {

void FormatDbLogLine(std::string* log, const char* tag, const std::string& text) {
    FormatDbErrorLine(log, tag, nullptr, text.c_str());
}

void FormatDbLogLine(std::string* log, const char* tag, const char* text) {
    FormatDbErrorLine(log, tag, nullptr, text);
}

}  // namespace zem

// printf-style formatting into a standard string (LC_NUMERIC "C").
#pragma once

#include <string>

namespace zem {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zem

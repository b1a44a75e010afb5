// A number split into three digit groups: below 1000 its hundreds, tens and
// units, from 1000 on its thousands, hundreds and the last two digits (the
// seconds flag set). Devices report firmware versions this way; the reports
// print the groups.
#pragma once

#include <cstdint>

namespace zem {

class CDurationDigits {
public:
    // Splits the value (divisions truncate toward zero) and keeps it.
    CDurationDigits& SetMilliseconds(int32_t value);

    int32_t Milliseconds = 0;
    int32_t First = 0;
    int32_t Second = 0;
    int32_t Third = 0;
    uint8_t Seconds = 0;
};

}  // namespace zem

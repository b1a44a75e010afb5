/*
 * Splits a number into digit groups by integer division.
 */
#include "zem/base/duration_digits.h"

namespace zem {

CDurationDigits& CDurationDigits::SetMilliseconds(int32_t value) {
    Milliseconds = value;
    // 1234 uses unit 1000 and sub 100, giving 1, 2 and 34; 567 gives 5, 6 and 7.
    const int32_t unit = value < 1000 ? 100 : 1000;
    const int32_t sub = unit / 10;
    First = value / unit;
    Second = (value - First * unit) / sub;
    Third = value - First * unit - Second * sub;
    Seconds = value < 1000 ? 0 : 1;
    return *this;
}

}  // namespace zem

/*
 * Checks how a duration is split for display. Below 1000 ms the groups are the three decimal
 * digits; from 1000 ms on they are whole seconds, tenths and the remaining milliseconds, so 2345
 * becomes 2, 3 and 45.
 */
#include "zem/base/duration_digits.h"

#include <gtest/gtest.h>

namespace zem {
namespace {

TEST(DurationDigits, SplitsIntoThreeGroups) {
    struct Case {
        int32_t value, first, second, third;
        bool seconds;
    };
    const Case cases[] = {
        {845, 8, 4, 5, false}, {2345, 2, 3, 45, true}, {999, 9, 9, 9, false},
        {1000, 1, 0, 0, true}, {0, 0, 0, 0, false},    {12099, 12, 0, 99, true},
    };
    for (const Case& c : cases) {
        CDurationDigits d;
        d.SetMilliseconds(c.value);
        EXPECT_EQ(d.Milliseconds, c.value);
        EXPECT_EQ(d.First, c.first) << c.value;
        EXPECT_EQ(d.Second, c.second) << c.value;
        EXPECT_EQ(d.Third, c.third) << c.value;
        EXPECT_EQ(d.Seconds != 0, c.seconds) << c.value;
    }
    // A new object must read as zero before SetMilliseconds is called.
    CDurationDigits fresh;
    EXPECT_EQ(fresh.First + fresh.Second + fresh.Third + fresh.Milliseconds + fresh.Seconds, 0);
}

}  // namespace
}  // namespace zem

/*
 * Pins the program's local time to fixed moments and checks that the readers and formatters called
 * without a time follow it. The override is shared by the whole program, so the test must clear it
 * at the end or later tests would see a frozen clock.
 */
#include "zem/base/date_time.h"

#include <gtest/gtest.h>

namespace zem {
namespace {

TEST(LocalTimeOverride, FixesEveryReaderUntilCleared) {
    SetLocalTimeOverride(MakeSystemTime(2026, 2, 3, 14, 5, 9));
    const SystemTime now = GetLocalTimeNow();
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 3);
    EXPECT_EQ(now.wSecond, 9);
    EXPECT_EQ(now.wDayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(FormatDateTimeText(), "03.02.2026 14:05");
    EXPECT_EQ(FormatDatePicture(now, "dddd d MMM yy"), "Tuesday 3 Feb 26");
    EXPECT_EQ(GetTimeStampFileName(), "03.02.2026 14-05");

    // The dates sit around leap days: 2000 has a 29 February, 1900 has none. Sunday counts as 0.
    const struct {
        int year, month, day, dayOfWeek;
    } days[] = {{2000, 1, 1, 6}, {2000, 2, 29, 2}, {2024, 12, 31, 2}, {1900, 3, 1, 4}, {2026, 3, 1, 0}};
    for (const auto& d : days) {
        SCOPED_TRACE(d.year * 10000 + d.month * 100 + d.day);
        EXPECT_EQ(MakeSystemTime(d.year, d.month, d.day).wDayOfWeek, d.dayOfWeek);
        SetLocalTimeOverride(MakeSystemTime(d.year, d.month, d.day));
        EXPECT_EQ(GetLocalTimeNow().wDayOfWeek, d.dayOfWeek);
    }

    SetLocalTimeOverride(std::nullopt);
    EXPECT_NE(GetLocalTimeNow().wYear, 1900);
    EXPECT_GE(GetLocalTimeNow().wYear, 2024);
}

}  // namespace
}  // namespace zem

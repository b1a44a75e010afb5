// Calendar time in the Windows SYSTEMTIME layout, and date/time texts in the
// Windows picture formats ("dd.MM.yyyy", "HH:mm").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zem {

struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;      // 1..12
    uint16_t wDayOfWeek = 0;  // 0 = Sunday
    uint16_t wDay = 0;        // 1..31
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// A calendar time of the date and time given, its day of the week derived.
SystemTime MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

SystemTime GetSystemTimeUtc();
// The current local time; while an override is set, that fixed time.
SystemTime GetLocalTimeNow();
// Fixes the local time every reader of it sees (tests, replays); nullopt
// returns to the clock. The day of the week is derived from the date.
void SetLocalTimeOverride(std::optional<SystemTime> time);

// Windows date picture: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, g gg; text in
// single quotes is copied ('' gives a quote). Day and month names are English.
std::string FormatDatePicture(const SystemTime& time, const std::string& picture);
// Windows time picture: h hh H HH, m mm, s ss, t tt; quotes as above.
std::string FormatTimePicture(const SystemTime& time, const std::string& picture);

// The short date and time formats and the separator between them ("dd.MM.yyyy",
// "HH:mm", " "). Each output is optional.
void GetLocaleDateTimeFormats(std::string* dateFormat, std::string* timeFormat, std::string* separator);
// Date, separator, time; null = the current local time. Each part is cut to 254 characters.
std::string FormatDateTimeText(const SystemTime* time = nullptr);
// FormatDateTimeText of now made safe as a file name, e.g. "17.12.2026 20-41".
std::string GetTimeStampFileName();

}  // namespace zem

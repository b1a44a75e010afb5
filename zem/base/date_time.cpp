/*
 * Reads the clock into SystemTime records and turns such records into text by way of pictures.
 * FormatPicture walks a picture once and hands each unquoted run of equal characters to the date
 * or time callback, which either writes a field or declines, in which case the run is copied as it
 * stands. The local time can be replaced by a fixed value kept under a mutex. FormatDateTimeText
 * asks GetLocalTimeNow when it is given no time, so time stamp file names follow that fixed value
 * too.
 */
#include "zem/base/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "zem/base/text_helpers.h"

namespace zem {

namespace {

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Applied by FormatPicture to its own result, so a date and a time joined together may be longer.
constexpr size_t kPartMax = 254;

SystemTime FromTm(const std::tm& tm, int milliseconds) {
    SystemTime t;
    // std::tm counts years from 1900 and months from 0, while SystemTime holds the full year and
    // months from 1.
    t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    t.wDay = static_cast<uint16_t>(tm.tm_mday);
    t.wHour = static_cast<uint16_t>(tm.tm_hour);
    t.wMinute = static_cast<uint16_t>(tm.tm_min);
    t.wSecond = static_cast<uint16_t>(tm.tm_sec);
    t.wMilliseconds = static_cast<uint16_t>(milliseconds);
    return t;
}

SystemTime Now(bool utc) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Seconds and milliseconds come from one clock reading, so they cannot straddle a change of
    // second.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // The _r variants write into the caller's tm, not into a buffer shared between threads.
    if (utc)
        gmtime_r(&seconds, &tm);
    else
        localtime_r(&seconds, &tm);
    return FromTm(tm, static_cast<int>(ms % 1000));
}

// As a static inside a function, the mutex is built on first use, so it is ready even for a call
// made during static initialization.
std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<SystemTime>& LocalTimeOverride() {
    static std::optional<SystemTime> time;
    return time;
}

// 0 = Sunday, for the Gregorian calendar (Sakamoto's method).
uint16_t DayOfWeek(int year, int month, int day) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Keeps the table index in range; the 0 returned here is the same value as Sunday.
    if (month < 1 || month > 12) return 0;
    // January and February count with the year before, so that a leap day falls at the end of the
    // counted year. For 17.12.2026 the sum is 2026 + 506 - 20 + 5 + 4 + 17 = 2538, and 2538 % 7 =
    // 4, a Thursday.
    if (month < 3) year -= 1;
    const int dow = (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
    return static_cast<uint16_t>(dow < 0 ? dow + 7 : dow);
}

std::string Number(int value, int width) {
    char buffer[16];
    // The width is a minimum filled with zeros: 7 at width 2 gives "07", while 123 at width 2
    // stays "123".
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// Walks a picture: runs of one letter go to the field callback, quoted text is copied.
template <typename Field>
std::string FormatPicture(const std::string& picture, Field field) {
    std::string out;
    size_t k = 0;
    while (k < picture.size()) {
        const char c = picture[k];
        if (c == '\'') {
            ++k;
            while (k < picture.size()) {
                if (picture[k] == '\'') {
                    // Inside quoted text a doubled quote stands for one quote and the quoting goes
                    // on: 'o''clock' gives o'clock. Text without a closing quote runs to the end
                    // of the picture.
                    if (k + 1 < picture.size() && picture[k + 1] == '\'') {
                        out.push_back('\'');
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                out.push_back(picture[k++]);
            }
            continue;
        }
        size_t run = 1;
        while (k + run < picture.size() && picture[k + run] == c) ++run;
        // Characters the callback declines, such as the dots of "dd.MM.yyyy", are copied with
        // their full run length.
        if (!field(c, static_cast<int>(run), out)) out.append(run, c);
        k += run;
    }
    if (out.size() > kPartMax) out.resize(kPartMax);
    return out;
}

}  // namespace

SystemTime MakeSystemTime(int year, int month, int day, int hour, int minute, int second) {
    // wMilliseconds keeps its default of 0, as there is no argument for it.
    SystemTime t;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wDayOfWeek = DayOfWeek(year, month, day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    return t;
}

SystemTime GetSystemTimeUtc() { return Now(true); }
SystemTime GetLocalTimeNow() {
    {
        // The override is tested and copied under one lock, which is released before the clock is
        // read.
        std::lock_guard<std::mutex> lock(OverrideMutex());
        if (LocalTimeOverride()) return *LocalTimeOverride();
    }
    return Now(false);
}

void SetLocalTimeOverride(std::optional<SystemTime> time) {
    // Works on the by-value parameter before the lock is taken; a weekday set by the caller is
    // overwritten.
    if (time) time->wDayOfWeek = DayOfWeek(time->wYear, time->wMonth, time->wDay);
    std::lock_guard<std::mutex> lock(OverrideMutex());
    LocalTimeOverride() = time;
}

std::string FormatDatePicture(const SystemTime& time, const std::string& picture) {
    return FormatPicture(picture, [&](char c, int run, std::string& out) {
        switch (c) {
            case 'd':
                // Runs of four or more give the full name. The remainder by 7 keeps the index
                // inside the name table whatever wDayOfWeek holds.
                if (run == 1)
                    out += Number(time.wDay, 1);
                else if (run == 2)
                    out += Number(time.wDay, 2);
                else if (run == 3)
                    out += std::string(kDayNames[time.wDayOfWeek % 7]).substr(0, 3);
                else
                    out += kDayNames[time.wDayOfWeek % 7];
                return true;
            case 'M': {
                // A month outside 1..12, such as the 0 of a default SystemTime, is shown as
                // January, which also keeps m - 1 a valid index.
                const int m = (time.wMonth >= 1 && time.wMonth <= 12) ? time.wMonth : 1;
                if (run == 1)
                    out += Number(m, 1);
                else if (run == 2)
                    out += Number(m, 2);
                else if (run == 3)
                    out += std::string(kMonthNames[m - 1]).substr(0, 3);
                else
                    out += kMonthNames[m - 1];
                return true;
            }
            case 'y':
                // For 2005, "y" gives 5, "yy" gives 05, and three or more letters give 2005.
                if (run == 1)
                    out += Number(time.wYear % 100, 1);
                else if (run == 2)
                    out += Number(time.wYear % 100, 2);
                else
                    out += Number(time.wYear, 4);
                return true;
            case 'g':
                out += "A.D.";
                return true;
            default:
                return false;
        }
    });
}

std::string FormatTimePicture(const SystemTime& time, const std::string& picture) {
    return FormatPicture(picture, [&](char c, int run, std::string& out) {
        // Longer runs are padded like a run of two; the 't' case looks at the run itself.
        const int width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'h': {
                // Hours 0 and 12 both show as 12 on the 12-hour clock; 15 shows as 3.
                const int h12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
                out += Number(h12, width);
                return true;
            }
            case 'H':
                out += Number(time.wHour, width);
                return true;
            case 'm':
                out += Number(time.wMinute, width);
                return true;
            case 's':
                out += Number(time.wSecond, width);
                return true;
            case 't':
                out += time.wHour < 12 ? (run >= 2 ? "AM" : "A") : (run >= 2 ? "PM" : "P");
                return true;
            default:
                return false;
        }
    });
}

void GetLocaleDateTimeFormats(std::string* dateFormat, std::string* timeFormat, std::string* separator) {
    if (dateFormat) *dateFormat = "dd.MM.yyyy";
    if (timeFormat) *timeFormat = "HH:mm";
    if (separator) *separator = " ";
}

std::string FormatDateTimeText(const SystemTime* time) {
    // Taken once, so that date and time describe the same moment even around midnight.
    const SystemTime t = time ? *time : GetLocalTimeNow();
    std::string dateFormat;
    std::string timeFormat;
    std::string separator;
    GetLocaleDateTimeFormats(&dateFormat, &timeFormat, &separator);
    return FormatDatePicture(t, dateFormat) + separator + FormatTimePicture(t, timeFormat);
}

// The text ends at the minute, so two calls within the same minute start from the same text.
std::string GetTimeStampFileName() { return MakeSafeFileName(FormatDateTimeText(nullptr)); }

}  // namespace zem

// Date-times as day counts and their fixed text; see DateTimeText.h.
#include "core/text/DateTimeText.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Used both to split a day's fraction into whole seconds and to turn seconds back into a fraction
// of a day.
constexpr long long kDayTextSecondsPerDay = 86400;
// Day zero of the count: 0.0 is midnight at the start of this day, and negative values fall before
// it.
constexpr std::chrono::sys_days kDayTextEpoch{std::chrono::year{1899} / std::chrono::December / 30};

// Counts whole days from the epoch to the given calendar date using sys_days arithmetic, so
// 1900-01-01 gives 2.
double dayCount(int year, unsigned month, unsigned day)
{
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    return static_cast<double>((std::chrono::sys_days{date} - kDayTextEpoch).count());
}

} // namespace

std::string DayDateTimeToText(double dateTime)
{
    // A NaN, an infinity or a value beyond three million days in either direction is written as
    // the epoch, "1899-12-30 00:00:00".
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
        dateTime = 0;
    // floor, not truncation, keeps the fraction positive for negative values: -0.25 gives day -1
    // and fraction 0.75, so 18:00 on 1899-12-29.
    double days = std::floor(dateTime);
    long long seconds = std::llround((dateTime - days) * kDayTextSecondsPerDay);
    // Rounding can reach a full day: 0.9999999 rounds to 86400 seconds, which becomes 00:00:00 of
    // the next day.
    if (seconds >= kDayTextSecondsPerDay) {
        seconds -= kDayTextSecondsPerDay;
        days += 1;
    }
    // Adding the whole days to the epoch yields a valid calendar date, so month and day need no
    // further check before formatting.
    const std::chrono::year_month_day date{kDayTextEpoch + std::chrono::days{static_cast<long>(days)}};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), seconds / 3600,
                  (seconds / 60) % 60, seconds % 60);
    return buffer;
}

std::optional<double> TextToDayDateTime(std::string_view text)
{
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    // The length must match the shape exactly, so a missing leading zero ("2024-3-05 ...") or any
    // trailing text is refused.
    if (text.size() != kShape.size())
        return std::nullopt;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return std::nullopt;
    }
    // Reads count digits starting at index at; the shape check has already made every one of them
    // '0' to '9'.
    const auto number = [text](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                           std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // date.ok() rejects impossible days such as 2023-02-29 or month 13; leap seconds (second 60)
    // are refused.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Example: "1900-01-01 12:00:00" gives 2 whole days plus 43200 / 86400, so 2.5.
    return static_cast<double>((std::chrono::sys_days{date} - kDayTextEpoch).count())
           + (hour * 3600 + minute * 60 + second) / static_cast<double>(kDayTextSecondsPerDay);
}

// The local calendar date from localtime_r goes through dayCount, and the local wall-clock time
// plus milliseconds becomes the fraction.
double LocalNowDayDateTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds come from the same now as the whole seconds, so the two agree; before 1970
    // the remainder can be negative and is then treated as 0.
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    // A leap second counts as the last second of its minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return dayCount(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday))
           + ((local.tm_hour * 3600 + local.tm_min * 60 + second) * 1000.0
              + static_cast<double>(millis < 0 ? 0 : millis))
                 / (1000.0 * kDayTextSecondsPerDay);
}

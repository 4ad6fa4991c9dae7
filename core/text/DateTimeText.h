#pragma once
// Date-times of our own files: days since 30 December 1899 in local time, the fraction
// the time of day, written as "yyyy-MM-dd HH:mm:ss" whatever the locale. No Qt, so the
// voice library can use them too.

#include <optional>
#include <string>
#include <string_view>

// The text of a date-time, to the second (rounded); a value that is not a plausible
// date-time is written as the start of the count.
std::string DayDateTimeToText(double dateTime);
// Exactly "yyyy-MM-dd HH:mm:ss" with a real day and time; nothing otherwise.
std::optional<double> TextToDayDateTime(std::string_view text);
// Now, on the local clock, to the millisecond.
double LocalNowDayDateTime();

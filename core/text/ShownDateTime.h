#pragma once
// Date-times as the user reads them: the language of the moment writes them (Qt's default
// locale, which follows the language). What our files keep stays in the fixed format of
// DateTimeText.h; this is for the screen only.

#include <QString>

#include <string>

// A date-time of DateTimeText.h (days since 30 December 1899, local time) as the locale's
// short date and its time to the second, without a time zone: "3/5/24 2:03:07 PM" in
// American English, "2024-03-05 14:03:07" in Swedish.
QString ShownDateTime(double dateTime);
// The same as Latin-1 for texts kept that way; a space the locale writes outside Latin-1
// (a narrow no-break space before "PM") is a plain space.
std::string ShownDateTimeLatin1(double dateTime);

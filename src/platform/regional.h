// Regional date and time settings, and the pure formatting that uses them.
#pragma once

#include <string>

namespace quillmark::platform {

// The settings a stamp is made from, as the system's regional settings give them.
struct RegionalSettings {
    // Short date pattern: d, dd, M, MM, yy, yyyy, text in single quotes, anything else literal.
    std::u16string shortDatePattern = u"dd/MM/yyyy";
    char16_t timeSeparator = u':';
    bool leadingZeroHours = true;
    bool twelveHourClock = false;
    std::u16string amDesignator = u"AM";
    std::u16string pmDesignator = u"PM";
    bool designatorBeforeTime = false;
};

// The user's current settings, as Windows keeps them (defined on Windows only; elsewhere the
// window reads them through Qt's system locale).
RegionalSettings systemRegionalSettings();

struct Date {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

struct Time {
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59
};

// The date written with the short date pattern.
std::u16string formatShortDate(const Date& date, const std::u16string& pattern);

// Hours, minutes and seconds with the time separator; minutes and seconds always two digits,
// the hour two only with the leading zero. On a 12-hour clock the hour runs 1..12 and the AM or
// PM designator stands behind the time after a space, or before it followed by a space.
std::u16string formatTime(const Time& time, const RegionalSettings& settings);

// The history's stamp: the short date, " - ", the time.
std::u16string formatStamp(const Date& date, const Time& time, const RegionalSettings& settings);

}  // namespace quillmark::platform

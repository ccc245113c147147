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

struct Date {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

// The date written with the short date pattern.
std::u16string formatShortDate(const Date& date, const std::u16string& pattern);

}  // namespace quillmark::platform

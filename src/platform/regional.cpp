// Date formatting with a regional short date pattern.
#include "platform/regional.h"

namespace quillmark::platform {
namespace {

std::u16string number(int value, int digits) {
    std::u16string out;
    for (int v = value; v > 0 || out.empty(); v /= 10) out.insert(out.begin(), char16_t(u'0' + v % 10));
    while (int(out.size()) < digits) out.insert(out.begin(), u'0');
    return out;
}

// 0 for Monday .. 6 for Sunday (Sakamoto's method).
int weekday(const Date& date) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int year = date.year - (date.month < 3 ? 1 : 0);
    const int sunday0 = (year + year / 4 - year / 100 + year / 400 + offsets[date.month - 1] + date.day) % 7;
    return (sunday0 + 6) % 7;
}

}  // namespace

std::u16string formatShortDate(const Date& date, const RegionalSettings& settings) {
    const std::u16string& pattern = settings.shortDatePattern;
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        if (c == u'\'') {  // quoted text; '' is a quote
            const std::size_t close = pattern.find(u'\'', i + 1);
            if (close == i + 1) {
                out += u'\'';
                i += 2;
                continue;
            }
            out += pattern.substr(i + 1, close == std::u16string::npos ? std::u16string::npos : close - i - 1);
            i = close == std::u16string::npos ? pattern.size() : close + 1;
            continue;
        }
        if (c == u'd') {
            out += run <= 2 ? number(date.day, int(run))
                   : run == 3 ? settings.shortDayNames[std::size_t(weekday(date))]
                              : settings.longDayNames[std::size_t(weekday(date))];
        } else if (c == u'M') {
            out += run <= 2 ? number(date.month, int(run))
                   : run == 3 ? settings.shortMonthNames[std::size_t(date.month - 1)]
                              : settings.longMonthNames[std::size_t(date.month - 1)];
        } else if (c == u'y') {
            out += run <= 2 ? number(date.year % 100, 2) : number(date.year, int(run));
        } else {
            out.append(run, c);
        }
        i += run;
    }
    return out;
}

std::u16string formatTime(const Time& time, const RegionalSettings& settings) {
    int hour = time.hour;
    if (settings.twelveHourClock) hour = hour % 12 == 0 ? 12 : hour % 12;
    std::u16string out = number(hour, settings.leadingZeroHours ? 2 : 1);
    out += settings.timeSeparator;
    out += number(time.minute, 2);
    out += settings.timeSeparator;
    out += number(time.second, 2);
    if (!settings.twelveHourClock) return out;
    const std::u16string& designator = time.hour < 12 ? settings.amDesignator : settings.pmDesignator;
    return settings.designatorBeforeTime ? designator + u' ' + out : out + u' ' + designator;
}

std::u16string formatStamp(const Date& date, const Time& time, const RegionalSettings& settings) {
    return formatShortDate(date, settings) + u" - " + formatTime(time, settings);
}

}  // namespace quillmark::platform
